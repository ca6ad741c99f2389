/*
 * Shows the program's message dialogs, setting the fixed English titles and captions that the
 * dialog hook in PadraoGeral.cpp translates into Portuguese, plus a few captions that are already
 * Portuguese. showMessage does the work for messageDlg and askRetry: it builds a TMessageForm,
 * applies the English captions and then any own captions, and picks the escape button.
 * ClosedWithoutButton watches the box so that closing without a button can be told apart from a
 * real "Não". ofertixMessageBox uses a plain QMessageBox that the hook passes by, and
 * speakPortuguese relabels Qt's file dialog.
 */
#include "widgets/MessageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>

namespace {

// The hook's title table matches these exact texts, so changing one leaves that title in English;
// an out-of-range value gives an empty title, which matches nothing.
QString englishTitle(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Information:
        return QStringLiteral("Information");
    case MsgDlgType::Warning:
        return QStringLiteral("Warning");
    case MsgDlgType::Confirmation:
        return QStringLiteral("Confirm");
    case MsgDlgType::Error:
        return QStringLiteral("Error");
    }
    return {};
}

// A value outside the enum gets no icon.
QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Captions do not depend on the platform theme, so the hook always sees the same texts.
QString englishCaption(QMessageBox::StandardButton button)
{
    // Each text here is a row of the hook's caption table, e.g. "&Yes" becomes "&Sim"; any other
    // button gets an empty result and keeps Qt's own text.
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return QStringLiteral("Cancel");
    case QMessageBox::Yes:
        return QStringLiteral("&Yes");
    case QMessageBox::No:
        return QStringLiteral("&No");
    case QMessageBox::Abort:
        return QStringLiteral("&Abort");
    case QMessageBox::Retry:
        return QStringLiteral("&Retry");
    case QMessageBox::Ignore:
        return QStringLiteral("&Ignore");
    case QMessageBox::YesToAll:
        return QStringLiteral("Yes to &All");
    case QMessageBox::NoToAll:
        return QStringLiteral("N&o to All");
    case QMessageBox::Help:
        return QStringLiteral("&Help");
    default:
        return {};
    }
}

// Tells whether a dialog was closed without one of its buttons: by Esc or by its window's
// close button. QMessageBox answers both with its escape button, as if it had been pressed.
class ClosedWithoutButton : public QObject
{
public:
    // Parented to the box, so it is destroyed with it and showMessage never frees it.
    explicit ClosedWithoutButton(QMessageBox &box)
        : QObject(&box)
        , m_box(box)
    {
        box.installEventFilter(this);
    }
    bool happened() const { return m_happened; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only records Esc; the event still goes on, so the box does its own escape handling.
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            m_happened = true;
        // A button's answer closes the dialog too, after it was clicked.
        if (event->type() == QEvent::Close && !m_box.clickedButton())
            m_happened = true;
        // Returning false lets the box handle every event as usual.
        return false;
    }

private:
    QMessageBox &m_box;
    bool m_happened = false;
};

// The parent's top-level window, not the widget itself; with no parent, the active window, which
// may be null and leaves the box without one.
QWidget *dialogParent(QWidget *parent)
{
    if (parent)
        return parent->window();
    return QApplication::activeWindow();
}

// A standard button and a caption set after its English one, overriding it.
struct OwnCaption
{
    QMessageBox::StandardButton button;
    QString caption;
};

QMessageBox::StandardButton showMessage(const QString &text,
                                        MsgDlgType type,
                                        QMessageBox::StandardButtons buttons,
                                        QWidget *parent,
                                        QMessageBox::StandardButton defaultButton,
                                        const QList<OwnCaption> &ownCaptions)
{
    // The class name TMessageForm is what makes the hook translate this box.
    TMessageForm box(dialogParent(parent));
    box.setWindowTitle(englishTitle(type));
    box.setIcon(iconOf(type));
    box.setText(text);
    // Plain text, so a message holding '<' is not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(buttons);
    for (QAbstractButton *button : box.buttons()) {
        // An empty caption means Qt's text stays on the button.
        const QString caption = englishCaption(box.standardButton(button));
        if (!caption.isEmpty())
            button->setText(caption);
        // A caption of our own is Portuguese already; the hook leaves it as it is.
        for (const OwnCaption &own : ownCaptions) {
            // Runs after the English caption, so it wins; e.g. Retry becomes "&Tentar novamente",
            // which is in no table row, so the hook leaves it.
            if (box.standardButton(button) == own.button)
                button->setText(own.caption);
        }
    }
    // With NoButton, Qt chooses the default itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Closing the window without a button counts as Cancel, also where the dialog offers
    // "Não" but no "Cancelar": a question left unanswered is not a "Não".
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    const ClosedWithoutButton *closed = new ClosedWithoutButton(box);
    // exec returns the standard button's value for the pressed button, or the escape button's
    // after Esc or a close.
    const int result = box.exec();
    // e.g. Yes|No closed by Esc: the escape button is No and exec returns No, but the result
    // becomes Cancel; with Cancel offered, exec already returns Cancel.
    if (closed->happened() && buttons.testFlag(QMessageBox::No))
        return QMessageBox::Cancel;
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace

// No own captions, so every caption is an English one that the hook translates.
QMessageBox::StandardButton messageDlg(const QString &text,
                                       MsgDlgType type,
                                       QMessageBox::StandardButtons buttons,
                                       QWidget *parent,
                                       QMessageBox::StandardButton defaultButton)
{
    return showMessage(text, type, buttons, parent, defaultButton, {});
}

// True only for Retry; Cancel, Esc and the close button all yield Cancel, the escape button.
bool askRetry(const QString &text, QWidget *parent)
{
    return showMessage(text,
                       MsgDlgType::Error,
                       QMessageBox::Retry | QMessageBox::Cancel,
                       parent,
                       QMessageBox::Retry,
                       {{QMessageBox::Retry, QStringLiteral("&Tentar novamente")}})
           == QMessageBox::Retry;
}

// A plain QMessageBox, not a TMessageForm, so the hook's class-name check skips it and nothing
// here is translated.
void ofertixMessageBox(const QString &text, QWidget *parent)
{
    QMessageBox box(dialogParent(parent));
    box.setWindowTitle(QStringLiteral("Ofertix"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void speakPortuguese(QFileDialog &dialog,
                     const QString &lookIn,
                     const QString &accept,
                     const QString &fileName)
{
    // Label texts only take effect on Qt's own dialog, so this comes first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, lookIn);
    dialog.setLabelText(QFileDialog::FileName, fileName);
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
}
