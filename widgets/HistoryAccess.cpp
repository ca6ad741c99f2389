/*
 * Decides, from the location text alone, whether it names a server and whether a password is
 * written in it, and points the history service there. The secret store is asked only for a server
 * whose address holds no password, when the caller gives none and the service is not already on
 * that location.
 */
#include "widgets/HistoryAccess.h"

#include "history/PriceHistory.h"
#include "session/HistoryService.h"

#include <QPointer>
#include <QUrl>

namespace HistoryAccess {

bool isServer(const QString &location)
{
    return History::PriceHistory::isServer(location);
}

bool holdsPassword(const QString &location)
{
    return isServer(location) && !QUrl(location).password().isEmpty();
}

QString shown(const QString &location)
{
    if (!holdsPassword(location))
        return location;
    QUrl url(location);
    url.setPassword(QStringLiteral("***"));
    return url.toString();
}

void useLocation(HistoryService &service, const QString &location, const QString &password)
{
    if (!isServer(location) || holdsPassword(location) || !password.isEmpty()) {
        service.setLocation(location, password);
        return;
    }
    // Already pointed there, with what the secret store gave.
    if (service.hasLocation() && service.location() == location)
        return;
    // The service may be gone before the store answers; through the QPointer, that late answer
    // then does nothing.
    QPointer<HistoryService> target(&service);
    readPassword(
        location, &service, [target, location](const QString &kept, const QString &problem) {
            if (target)
                target->setLocation(location, kept, problem);
        });
}

} // namespace HistoryAccess
