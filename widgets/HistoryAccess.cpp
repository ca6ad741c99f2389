#include "widgets/HistoryAccess.h"

#include "proposal/ProposalError.h"

namespace HistoryAccess {

bool isServer(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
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
