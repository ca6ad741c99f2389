/*
 * Opens proposal entry windows for tests and waits until each has read its file. openEntryWindow
 * writes the file if given contents, shows the window, waits for it to become active, lets a
 * DialogAnswerer answer the dialogs raised while loading, then waits for isLoaded().
 * EntryWindowFixture holds one window at a time in a QPointer and deletes the previous one before
 * opening the next. It numbers its files inside its temporary folder and finds the window's
 * widgets by object name.
 */
#include "EntryWindowHelper.h"

#include "DialogAnswerer.h"
#include "Fixtures.h"
#include "entry/LancamentoProposta.h"
#include "widgets/ItemsGrid.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QtTest/QTest>

namespace TestSupport {

TFLancamentoProposta *openEntryWindow(const QString &path,
                                      const QByteArray &contents,
                                      DialogAnswerer *answerer)
{
    writeFile(path, contents);
    return openEntryWindow(path, answerer);
}

TFLancamentoProposta *openEntryWindow(const QString &path, DialogAnswerer *answerer)
{
    auto *window = new TFLancamentoProposta(path);
    window->show();
    if (!QTest::qWaitForWindowActive(window, TestSupport::longWaitMs))
        qWarning("entry window did not become active");
    // Loading can stop at a modal dialog, so its queued answers are given before the wait on
    // isLoaded().
    if (answerer)
        answerer->waitDone();
    if (!QTest::qWaitFor([window] { return window->isLoaded(); }, TestSupport::longWaitMs))
        qWarning("entry window did not load");
    return window;
}

TFLancamentoProposta *EntryWindowFixture::open(const QByteArray &contents,
                                               DialogAnswerer *answerer,
                                               bool activate)
{
    // The counter belongs to the fixture: its first open writes PROPOSTA1.TXT, its second
    // PROPOSTA2.TXT, so no window reopens an earlier file.
    return openAs(QStringLiteral("PROPOSTA%1.TXT").arg(++m_files), contents, answerer, activate);
}

TFLancamentoProposta *EntryWindowFixture::openAs(const QString &name,
                                                 const QByteArray &contents,
                                                 DialogAnswerer *answerer,
                                                 bool activate)
{
    // The QPointer turns null once the window is destroyed elsewhere, so this delete then does
    // nothing.
    delete m_window;
    // QDir::filePath returns an absolute name unchanged and puts a relative one below the folder.
    m_path = QDir(m_dir.path()).filePath(name);
    m_window = openEntryWindow(m_path, contents, answerer);
    if (activate && m_window) {
        QApplication::setActiveWindow(m_window);
        if (!QTest::qWaitForWindowActive(m_window, TestSupport::longWaitMs))
            qWarning("the entry window is not active");
    }
    return m_window;
}

TFLancamentoProposta *EntryWindowFixture::openFixture(const QString &name, DialogAnswerer *answerer)
{
    return open(readFile(fixturePath(name)), answerer);
}

ItemsGrid *EntryWindowFixture::grid() const
{
    return shown<ItemsGrid>("dbgItens");
}

QTableView *EntryWindowFixture::gridView() const
{
    return shown<QTableView>("dbgItensDados");
}

void EntryWindowFixture::adopt(TFLancamentoProposta *window)
{
    // The window held before is deleted first, since the fixture keeps only one.
    cleanup();
    m_window = window;
}

void EntryWindowFixture::cleanup()
{
    delete m_window;
}

} // namespace TestSupport
