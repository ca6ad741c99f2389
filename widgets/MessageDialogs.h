#pragma once

#include <QMessageBox>

class QFileDialog;

// The standard message dialog. Its class name is what the base window's hook looks for
// when it puts the English title and button captions into Portuguese.
class TMessageForm : public QMessageBox
{
    Q_OBJECT
public:
    using QMessageBox::QMessageBox;
};

enum class MsgDlgType { Information, Warning, Confirmation, Error };

// Shows a standard message dialog with the English title of its kind and the standard
// English captions of the buttons; returns the button pressed (Cancel, or the only
// button, when the dialog is closed otherwise). Enter presses `defaultButton` when given.
QMessageBox::StandardButton messageDlg(const QString &text,
                                       MsgDlgType type,
                                       QMessageBox::StandardButtons buttons,
                                       QWidget *parent = nullptr,
                                       QMessageBox::StandardButton defaultButton
                                       = QMessageBox::NoButton);

// A file that could not be written, with "Tentar novamente" (the default) and "Cancelar":
// true to try again. Esc and the window's close button cancel.
bool askRetry(const QString &text, QWidget *parent = nullptr);

// The program's own message box, titled "Ofertix", which the dialog hook leaves alone.
void ofertixMessageBox(const QString &text, QWidget *parent = nullptr);

// Qt's own file dialog (never the desktop's, so that its texts are ours) in Portuguese: the
// folder box's caption, "Nome do arquivo:" unless another is given, "Tipo:", the accept
// button's caption and "Cancelar".
void speakPortuguese(QFileDialog &dialog,
                     const QString &lookIn,
                     const QString &accept,
                     const QString &fileName = QStringLiteral("Nome do arquivo:"));
