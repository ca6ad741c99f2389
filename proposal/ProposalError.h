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
