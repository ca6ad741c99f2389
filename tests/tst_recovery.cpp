// Recovery after a crash: a program killed (SIGKILL) after typing leaves its changes in the
// journal, and the next opening of the same file offers them back, through the real window.
//
// The program that is killed is this test itself, started again with "--child FILE": it
// opens the entry window on the file, types into it as a user would, waits until the changes
// are on disk and says so; the test then kills it.

#include "DialogAnswerer.h"
#include "EntryWindowHelper.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Typing.h"
#include "entry/LancamentoProposta.h"
#include "proposal/ItemsGridModel.h"
#include "session/ProposalSession.h"
#include "session/RecoveryJournal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>

using namespace TestSupport;

namespace {

constexpr char readyLine[] = "pronto";

// Three lots, value pricing; item 1 of lot 1 holds "Bic" at 2,50.
QByteArray proposalFile()
{
    return readFile(fixturePath(QStringLiteral("proposta_valor.txt")));
}

// The child: types a brand into the first item, the observations, and waits for the journal.
int typeAndWaitToBeKilled(const QString &path)
{
    auto *window = new TFLancamentoProposta(path);
    window->show();
    if (!QTest::qWaitForWindowActive(window, TestSupport::longWaitMs)
        || !QTest::qWaitFor([window] { return window->isLoaded(); }, TestSupport::longWaitMs))
        return 2;
    auto *view = part<QTableView>(window, "dbgItensDados");
    view->setFocus();
    view->setCurrentIndex(
        view->model()->index(0, ItemsGridModel::columnOfField(ItemField::DS_MARCA)));
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    typeText(nullptr, QStringLiteral("Faber-Castell"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *observations = part<QPlainTextEdit>(window, "mmObs");
    observations->setFocus();
    observations->selectAll();
    typeText(nullptr, QStringLiteral("Entrega em 5 dias"));
    // Written through by the journal's own timer, however long a busy machine makes that.
    if (!QTest::qWaitFor([window] { return window->session().journalWritten(); }, 120000))
        return 4;
    std::printf("%s\n", readyLine);
    std::fflush(stdout);
    QTest::qWait(60000);
    return 3;
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedAfterTypingOffersTheChangesBack_data();
    void killedAfterTypingOffersTheChangesBack();
    void aFileChangedSinceIsNeverReplayed();
    void givingUpOnClosingRemovesTheJournal();
    void aWindowOfAnotherCopyIsNoCrash();

private:
    // Writes the file and runs the child over it until it has typed.
    void startTyping(QProcess &child);
    // The same, then kills it.
    void typeAndKill();
    QString journal() const
    {
        return RecoveryJournal::pathFor(RecoveryJournal::defaultFolder(), m_path);
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("PROPOSTA.TXT"));
    EntryWindowFixture m_fixture;
};

void TestRecovery::init()
{
    QDir(RecoveryJournal::defaultFolder()).removeRecursively();
}

void TestRecovery::cleanup()
{
    m_fixture.cleanup();
}

void TestRecovery::startTyping(QProcess &child)
{
    writeFile(m_path, proposalFile());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), m_path});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains(readyLine), 30000);
}

void TestRecovery::typeAndKill()
{
    QProcess child;
    startTyping(child);
    if (QTest::currentTestFailed())
        return;
    child.kill(); // SIGKILL: nothing of the program runs after it
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFile::exists(journal()));
}

void TestRecovery::killedAfterTypingOffersTheChangesBack_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Sim") << "&Sim";
    QTest::newRow("Não") << "&Não";
    // No answer: the changes wait for the next opening.
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("title bar's close") << "fechar";
}

void TestRecovery::killedAfterTypingOffersTheChangesBack()
{
    QFETCH(QString, answer);
    const bool recover = answer == u"&Sim";
    const bool unanswered = answer == u"Esc" || answer == u"fechar";
    typeAndKill();
    if (QTest::currentTestFailed())
        return;
    const QDateTime when = QFileInfo(journal()).lastModified();
    const QByteArray journalBefore = readFile(journal());

    DialogAnswerer answerer;
    if (answer == u"Esc")
        answerer.answerEscape();
    else if (answer == u"fechar")
        answerer.answerClose();
    else
        answerer.answer(answer);
    TFLancamentoProposta *w = openEntryWindow(m_path, &answerer);
    m_fixture.adopt(w);
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().text,
             QStringLiteral("Existem alterações não salvas desta proposta, de %1. Deseja "
                            "recuperá-las?")
                 .arg(when.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    QCOMPARE(answerer.last().buttons, (QStringList{"&Sim", "&Não"}));

    const ProposalSession &session = w->session();
    const ItemRow &first = session.proposal().items.front();
    if (recover) {
        QCOMPARE(first.DS_MARCA, QStringLiteral("Faber-Castell"));
        QCOMPARE(session.values().observacoes, QStringLiteral("Entrega em 5 dias"));
        QCOMPARE(part<QPlainTextEdit>(w, "mmObs")->toPlainText(),
                 QStringLiteral("Entrega em 5 dias"));
        QCOMPARE(m_fixture.gridView()
                     ->model()
                     ->index(0, ItemsGridModel::columnOfField(ItemField::DS_MARCA))
                     .data()
                     .toString(),
                 QStringLiteral("Faber-Castell"));
        QVERIFY(session.isModified());
        // One step: undone, the file as read.
        w->session().undo();
        QCOMPARE(first.DS_MARCA.trimmed(), QStringLiteral("Bic"));
    } else if (!unanswered) {
        QCOMPARE(first.DS_MARCA.trimmed(), QStringLiteral("Bic"));
        QVERIFY(!session.isModified());
        QVERIFY(!QFile::exists(journal()));
    } else {
        // The file as read, and the journal as the crash left it, also after typing more and
        // closing without saving.
        QCOMPARE(first.DS_MARCA.trimmed(), QStringLiteral("Bic"));
        QVERIFY(!session.isModified());
        auto *observations = part<QPlainTextEdit>(w, "mmObs");
        observations->setFocus();
        typeText(nullptr, QStringLiteral("outra"));
        w->session().flushJournal();
        QCOMPARE(readFile(journal()), journalBefore);
        DialogAnswerer closing;
        closing.answer(QStringLiteral("&Não"));
        QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
        QVERIFY2(closing.waitDone(), qPrintable(closing.errors.join(u'\n')));
        QTRY_VERIFY(!m_fixture.window() || !m_fixture.window()->isVisible());
        QCOMPARE(readFile(journal()), journalBefore);

        // Asked again at the next opening, the changes come back whole.
        DialogAnswerer again;
        again.answer(QStringLiteral("&Sim"));
        TFLancamentoProposta *next = openEntryWindow(m_path, &again);
        m_fixture.adopt(next);
        QVERIFY2(again.errors.isEmpty(), qPrintable(again.errors.join(u'\n')));
        QVERIFY(again.last().text.startsWith(
            QStringLiteral("Existem alterações não salvas desta proposta")));
        QCOMPARE(next->session().proposal().items.front().DS_MARCA,
                 QStringLiteral("Faber-Castell"));
        QCOMPARE(next->session().values().observacoes, QStringLiteral("Entrega em 5 dias"));
    }
}

void TestRecovery::aFileChangedSinceIsNeverReplayed()
{
    typeAndKill();
    if (QTest::currentTestFailed())
        return;
    // The body sent the file again, changed.
    QByteArray changed = proposalFile();
    changed.replace("Caneta", "CANETA");
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Ok"));
    writeFile(m_path, changed);
    TFLancamentoProposta *w = openEntryWindow(m_path, &answerer);
    m_fixture.adopt(w);
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().title, QStringLiteral("Atenção"));
    QVERIFY2(answerer.last().text.contains(QStringLiteral("mas o arquivo foi alterado depois "
                                                          "delas. Elas não foram recuperadas")),
             qPrintable(answerer.last().text));
    // Where to find them: the folder, said as the system writes paths.
    QVERIFY2(answerer.last().text.contains(
                 QStringLiteral("na pasta \"%1\"")
                     .arg(QDir::toNativeSeparators(RecoveryJournal::defaultFolder()))),
             qPrintable(answerer.last().text));
    QCOMPARE(w->session().proposal().items.front().DS_MARCA.trimmed(), QStringLiteral("Bic"));
    QVERIFY(!w->session().isModified());
    // Kept aside, not lost.
    QVERIFY(!QFile::exists(journal()));
    const QStringList aside = QDir(RecoveryJournal::defaultFolder())
                                  .entryList({QFileInfo(journal()).fileName() + ".*"});
    QCOMPARE(aside.size(), 1);
}

void TestRecovery::givingUpOnClosingRemovesTheJournal()
{
    TFLancamentoProposta *w = m_fixture.open(proposalFile(), nullptr, true);
    const QString journalPath
        = RecoveryJournal::pathFor(RecoveryJournal::defaultFolder(), m_fixture.path());
    auto *observations = part<QPlainTextEdit>(w, "mmObs");
    observations->setFocus();
    typeText(nullptr, QStringLiteral("x"));
    w->session().flushJournal();
    QVERIFY(QFile::exists(journalPath));

    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Não"));
    QTest::keyClick(w, Qt::Key_F4, Qt::ControlModifier);
    answerer.waitDone();
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QCOMPARE(answerer.last().text, QStringLiteral("Deseja salvar as alterações da proposta?"));
    // Closed, the window is destroyed: only the fixture's guarded pointer may be asked.
    QTRY_VERIFY(!m_fixture.window() || !m_fixture.window()->isVisible());
    QVERIFY(!QFile::exists(journalPath));
}

// The journal of a proposal open in another copy of the program is that copy's live work, not
// a crash's: the file is not opened at all. Once that copy is gone, its lock is taken over and
// its changes are offered back.
void TestRecovery::aWindowOfAnotherCopyIsNoCrash()
{
    QProcess child;
    startTyping(child);
    if (QTest::currentTestFailed())
        return;
    const QByteArray journalBefore = readFile(journal());
    {
        DialogAnswerer answerer;
        answerer.answer(QStringLiteral("&Ok"));
        QPointer<TFLancamentoProposta> second = new TFLancamentoProposta(m_path);
        second->show();
        QVERIFY2(answerer.waitDone(), qPrintable(answerer.errors.join(u'\n')));
        QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
        QCOMPARE(answerer.records.size(), 1);
        QCOMPARE(answerer.last().text,
                 QStringLiteral("Esta proposta já está aberta em outra janela do Ofertix."));
        QTRY_VERIFY(second.isNull());
    }
    QCOMPARE(readFile(journal()), journalBefore);

    child.kill();
    QVERIFY(child.waitForFinished());
    DialogAnswerer answerer;
    answerer.answer(QStringLiteral("&Sim"));
    TFLancamentoProposta *w = openEntryWindow(m_path, &answerer);
    m_fixture.adopt(w);
    QVERIFY2(answerer.errors.isEmpty(), qPrintable(answerer.errors.join(u'\n')));
    QVERIFY(answerer.last().text.startsWith(
        QStringLiteral("Existem alterações não salvas desta proposta")));
    QCOMPARE(w->session().proposal().items.front().DS_MARCA, QStringLiteral("Faber-Castell"));
    QVERIFY(w->session().holdsFile());
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSupport::installWindowManagerStandIn();
    // Journals go to the test's own data folder (QStandardPaths' test mode).
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return typeAndWaitToBeKilled(QString::fromLocal8Bit(argv[2]));
    QDir(RecoveryJournal::defaultFolder()).removeRecursively();
    TestRecovery tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_recovery.moc"
