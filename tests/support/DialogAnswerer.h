#pragma once

#include "TestMain.h"

#include <QMessageBox>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace TestSupport {

// What a modal dialog showed when it was answered.
struct DialogRecord
{
    QString className;
    QString title;
    QString text;    // a message's text; another dialog's visible labels, one a line
    QString offered; // a file dialog: the path it offered
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;   // captions as shown, in the dialog's order
    QString defaultButton; // the caption of the button Enter presses
    QString pressed;
};

// Answers the modal dialogs a command raises, in order: waits for the next modal
// dialog, records what it shows, and presses the button with the given caption (as
// shown, e.g. "&Sim"). Queue the answers before running the command that blocks.
class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    DialogAnswerer();
    ~DialogAnswerer() override;

    // Presses the button shown with this caption on the next message dialog; `meanwhile`
    // runs first, while the dialog is up (the user closing another program, say).
    void answer(const QString &caption, std::function<void()> meanwhile = {});
    // Answers the next file dialog with this path; an empty path cancels it.
    void answerFile(const QString &path);
    // Leaves the next message dialog without pressing a button: Esc, or its window's close
    // button (as the title bar's).
    void answerEscape();
    void answerClose();

    // Processes events until every queued answer was given; false on time-out.
    bool waitDone(int timeoutMs = TestSupport::longWaitMs);
    int pending() const { return int(m_answers.size()); }

    QList<DialogRecord> records;
    DialogRecord last() const { return records.value(records.size() - 1); }
    // Problems met (no such button, unexpected dialog kind); empty when all went well.
    QStringList errors;

private:
    struct Answer
    {
        bool isFile = false;
        QString value;
        enum { Button, Escape, Close } way = Button;
        std::function<void()> meanwhile;
    };

    void poll();
    void handle(QWidget *dialog);

    QQueue<Answer> m_answers;
    QTimer m_timer;
    QWidget *m_seenSince = nullptr;
    int m_waitTicks = 0;
};

// Runs `command` (which opens modal dialogs) while `answerer` answers them; fails the
// test when an answer was not used.
#define OFERTIX_ANSWERED(answerer, command) \
    do { \
        command; \
        QVERIFY2((answerer).waitDone(), qPrintable((answerer).errors.join(QLatin1Char('\n')))); \
        QVERIFY2((answerer).errors.isEmpty(), \
                 qPrintable((answerer).errors.join(QLatin1Char('\n')))); \
    } while (false)

} // namespace TestSupport
