// A server's password in the system's secret store through QtKeychain (the desktop's
// Secret Service on Linux).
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

} // namespace HistoryAccess
