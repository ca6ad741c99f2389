// A server's password in the system's secret store through QtKeychain (the desktop's
// Secret Service on Linux).
#include "widgets/HistoryAccess.h"

#include "proposal/ProposalError.h"

#include <QEventLoop>

#include <optional>

#include <qt6keychain/keychain.h>

namespace HistoryAccess {

namespace {

const QString service = QStringLiteral("Ofertix");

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

void readPassword(const QString &location,
                  QObject *context,
                  std::function<void(const QString &password, const QString &problem)> done)
{
    // On the heap and deleting itself: a window that closes before the store answers leaves
    // the job to end on its own.
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(location);
    QObject::connect(job,
                     &QKeychain::Job::finished,
                     context,
                     [done = std::move(done)](QKeychain::Job *finished) {
                         if (finished->error() == QKeychain::NoError) {
                             done(static_cast<QKeychain::ReadPasswordJob *>(finished)->textData(),
                                  QString());
                         } else if (finished->error() == QKeychain::EntryNotFound) {
                             done(QString(), QString());
                         } else {
                             done(QString(),
                                  QStringLiteral("A senha do servidor não pôde ser lida: %1.")
                                      .arg(storeFailure(*finished)));
                         }
                     });
    job->start();
}

void writePassword(const QString &location, const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setAutoDelete(true);
    // A password never goes into the settings file, not even when the system has no secret
    // store.
    job->setInsecureFallback(false);
    job->setKey(location);
    job->setTextData(password);
    // The dialog that keeps it waits for the answer before it closes.
    QEventLoop loop;
    std::optional<QString> failure;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        failure = finished->error() == QKeychain::NoError ? QString() : storeFailure(*finished);
        loop.quit();
    });
    job->start();
    if (!failure)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failure && !failure->isEmpty())
        throw ProposalError(QStringLiteral("A senha do servidor não pôde ser guardada: %1. "
                                           "Ela não foi gravada em nenhum outro lugar.")
                                .arg(*failure));
}

} // namespace HistoryAccess
