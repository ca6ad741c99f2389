#include "widgets/HistoryAccess.h"

#include "proposal/ProposalError.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace HistoryAccess {

namespace {

const QString service = QStringLiteral("Ofertix");

// Jobs answer asynchronously: their own small loop waits for them.
void runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    // A password never goes into the settings file, not even when the system has no secret
    // store.
    job.setInsecureFallback(false);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString storeFailure(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return QStringLiteral("o sistema não tem um cofre de senhas disponível");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("o acesso ao cofre de senhas do sistema foi negado");
    default:
        // QtKeychain's own text is English, and says little more.
        return QStringLiteral("o cofre de senhas do sistema não está disponível");
    }
}

} // namespace

bool isServer(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<QString> readPassword(const QString &location)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(location);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw ProposalError(
            QStringLiteral("A senha do servidor não pôde ser lida: %1.").arg(storeFailure(job)));
    return job.textData();
}

void writePassword(const QString &location, const QString &password)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(location);
    job.setTextData(password);
    runJob(job);
    if (job.error() != QKeychain::NoError)
        throw ProposalError(QStringLiteral("A senha do servidor não pôde ser guardada: %1. "
                                           "Ela não foi gravada em nenhum outro lugar.")
                                .arg(storeFailure(job)));
}

std::unique_ptr<History::PriceHistory> open(const QString &location, const QString &password)
{
    if (!isServer(location) || !password.isEmpty())
        return History::PriceHistory::open(location, password);
    // A server that asks for no password is reached without the secret store; one that asks
    // is told why the password was missing.
    QString kept;
    QString failure;
    try {
        kept = readPassword(location).value_or(QString());
    } catch (const ProposalError &error) {
        failure = error.message();
    }
    try {
        return History::PriceHistory::open(location, kept);
    } catch (const ProposalError &error) {
        if (failure.isEmpty())
            throw;
        throw ProposalError(error.message() + u' ' + failure);
    }
}

std::unique_ptr<History::PriceHistory> openConfigured()
{
    return open(History::PriceHistory::configuredLocation());
}

} // namespace HistoryAccess
