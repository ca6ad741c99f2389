#include "DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

namespace TestSupport {

DialogAnswerer::DialogAnswerer()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::answer(const QString &caption, std::function<void()> meanwhile)
{
    m_answers.enqueue({false, caption, Answer::Button, std::move(meanwhile)});
    m_timer.start();
}

void DialogAnswerer::answerFile(const QString &path)
{
    m_answers.enqueue({true, path});
    m_timer.start();
}

void DialogAnswerer::answerEscape()
{
    m_answers.enqueue({false, QStringLiteral("Esc"), Answer::Escape});
    m_timer.start();
}

void DialogAnswerer::answerClose()
{
    m_answers.enqueue({false, QStringLiteral("fechar"), Answer::Close});
    m_timer.start();
}

bool DialogAnswerer::waitDone(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_answers.isEmpty() && !deadline.hasExpired())
        QTest::qWait(10);
    // Let the window left behind become active again before the test goes on.
    QTest::qWait(20);
    return m_answers.isEmpty();
}

void DialogAnswerer::poll()
{
    if (m_answers.isEmpty()) {
        m_timer.stop();
        return;
    }
    QWidget *dialog = QApplication::activeModalWidget();
    // A window shown modally (the entry window over the selection window) is not a dialog to
    // answer: between two dialogs it is the modal widget while the program works.
    if (!qobject_cast<QDialog *>(dialog) || !dialog->isVisible())
        return;
    // Let the dialog become the active window first, so the program's activation hook
    // has had its turn; give up waiting for that after a while and record what shows.
    if (dialog != m_seenSince) {
        m_seenSince = dialog;
        m_waitTicks = 0;
    }
    if (!dialog->isActiveWindow() && ++m_waitTicks < 50)
        return;
    m_seenSince = nullptr;
    handle(dialog);
}

void DialogAnswerer::handle(QWidget *dialog)
{
    const Answer answer = m_answers.dequeue();
    if (m_answers.isEmpty())
        m_timer.stop();

    DialogRecord record;
    record.className = QString::fromLatin1(dialog->metaObject()->className());
    record.title = dialog->windowTitle();

    if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog)) {
        record.text = fileDialog->nameFilters().join(QLatin1String(";;"));
        record.offered = fileDialog->selectedFiles().value(0);
        record.pressed = answer.value;
        records.append(record);
        if (!answer.isFile)
            errors << QStringLiteral("file dialog where a message was expected");
        if (answer.value.isEmpty()) {
            fileDialog->reject();
        } else {
            // Type the path into the name box, as a user would, and press the dialog's
            // accept button.
            fileDialog->selectFile(answer.value);
            if (auto *nameBox = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                nameBox->setText(answer.value);
            QMetaObject::invokeMethod(fileDialog, "accept");
            if (fileDialog->isVisible()) {
                errors << QStringLiteral("file dialog refused \"%1\"").arg(answer.value);
                fileDialog->reject();
            }
        }
        return;
    }

    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        record.text = box->text();
        record.icon = box->icon();
    } else {
        QStringList labels;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                labels << label->text();
        }
        record.text = labels.join(QLatin1Char('\n'));
    }
    const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
    QAbstractButton *target = nullptr;
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible())
            continue;
        record.buttons << button->text();
        if (auto *push = qobject_cast<QPushButton *>(button); push && push->isDefault())
            record.defaultButton = push->text();
        if (!target && button->text() == answer.value && button->isEnabled())
            target = button;
    }
    record.pressed = answer.value;
    records.append(record);
    if (answer.isFile)
        errors << QStringLiteral("message dialog \"%1\" where a file dialog was expected")
                      .arg(record.text);
    if (answer.way == Answer::Escape) {
        // To the button with the focus, as a user's key goes, which passes it to the dialog.
        QWidget *focus = dialog->focusWidget();
        QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
        return;
    }
    if (answer.way == Answer::Close) {
        dialog->close();
        return;
    }
    if (!target) {
        errors << QStringLiteral("no button \"%1\" in dialog \"%2\" (buttons: %3)")
                      .arg(answer.value, record.text, record.buttons.join(QLatin1String(", ")));
        dialog->close();
        return;
    }
    if (answer.meanwhile)
        answer.meanwhile();
    target->click();
}

} // namespace TestSupport
