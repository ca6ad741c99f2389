#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one way the core (the proposal, its file and the report engine) reports a failure:
// the message is Portuguese and meant for the user as it stands; the window decides how to
// show it.
class ProposalError : public std::exception
{
public:
    explicit ProposalError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure for lack of memory, in the words of the other reasons: "não há memória
// suficiente", or with what could not be done, "não há memória suficiente para ler o
// arquivo" (lower case and without a final period, to follow a sentence's start).
inline QString noMemoryReason(const QString &act = QString())
{
    QString reason = QStringLiteral("não há memória suficiente");
    if (!act.isEmpty())
        reason += QStringLiteral(" para ") + act;
    return reason;
}

// The same as a message of its own: "Não há memória suficiente para gravar o arquivo."
inline QString noMemoryMessage(const QString &act)
{
    QString message = noMemoryReason(act) + u'.';
    message[0] = message[0].toUpper();
    return message;
}

// A file that could not be written: another program holds it, the disk is full, the folder
// refuses it. Nothing was replaced, and the same write may succeed once the cause is gone, so
// the window offers to try again.
class FileWriteError : public ProposalError
{
public:
    using ProposalError::ProposalError;
};
