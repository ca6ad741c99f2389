#include "widgets/MessageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>

namespace {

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

QWidget *dialogParent(QWidget *parent)
{
    if (parent)
        return parent->window();
    return QApplication::activeWindow();
}

} // namespace

QMessageBox::StandardButton messageDlg(const QString &text,
                                       MsgDlgType type,
                                       QMessageBox::StandardButtons buttons,
                                       QWidget *parent,
                                       QMessageBox::StandardButton defaultButton)
{
    TMessageForm box(dialogParent(parent));
    box.setWindowTitle(englishTitle(type));
    box.setIcon(iconOf(type));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(buttons);
    for (QAbstractButton *button : box.buttons()) {
        const QString caption = englishCaption(box.standardButton(button));
        if (!caption.isEmpty())
            button->setText(caption);
    }
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Closing the window without a button counts as Cancel where there is one.
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    const int result = box.exec();
    return static_cast<QMessageBox::StandardButton>(result);
}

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
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, lookIn);
    dialog.setLabelText(QFileDialog::FileName, fileName);
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
}
