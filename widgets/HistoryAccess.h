#pragma once

#include <QString>

#include <functional>

class HistoryService;
class QObject;

// The price history as the program reaches it: a server's password kept in the system's
// secret store (never in the settings), under the service "Ofertix" and the server's address
// without the password. The secret store is used on the window's thread only, without
// waiting for it; the history's thread gets the password by value.
namespace HistoryAccess {

// Whether the location names a server (postgresql://...) rather than a file.
bool isServer(const QString &location);
// Whether a server's address holds its password: it is then used as written, and the secret
// store is never asked.
bool holdsPassword(const QString &location);
// The location as it may be shown: a password in it is replaced by "***".
QString shown(const QString &location);

// The password kept for the location, read on this thread without waiting: `done` gets it
// (empty when none is kept) and, when the secret store could not be read, why (unless
// `context` is gone by then).
void readPassword(const QString &location,
                  QObject *context,
                  std::function<void(const QString &password, const QString &problem)> done);
// Keeps it; throws ProposalError when the secret store refuses it.
void writePassword(const QString &location, const QString &password);

// Points the service at `location`: a file, or a server with the password given, written in
// the address or kept in the secret store (read first, without waiting).
void useLocation(HistoryService &service,
                 const QString &location,
                 const QString &password = QString());

} // namespace HistoryAccess
