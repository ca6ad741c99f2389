#include "widgets/CommandGuard.h"

#include "widgets/MessageDialogs.h"

#include <exception>

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    QString message;
    try {
        command();
        return;
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Erro inesperado.");
    }
    messageDlg(message, MsgDlgType::Error, QMessageBox::Ok, parent);
}
