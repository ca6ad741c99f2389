/*
 * Calls the command and, if it throws, turns the exception into one text and shows it in the error
 * dialog over parent; a command that returns normally shows nothing.
 */
#include "widgets/CommandGuard.h"

#include "proposal/ProposalError.h"
#include "widgets/MessageDialogs.h"

#include <exception>
#include <new>

void runGuarded(QWidget *parent, const std::function<void()> &command)
{
    QString message;
    try {
        command();
        return;
    } catch (const ProposalError &e) {
        message = e.message();
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, from which std::bad_alloc derives; after it, the message
        // would be the exception's own what() text instead of this one.
        message = noMemoryMessage(QStringLiteral("concluir a operação"));
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Erro inesperado.");
    }
    messageDlg(message, MsgDlgType::Error, QMessageBox::Ok, parent);
}
