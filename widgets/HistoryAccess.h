#pragma once

#include "history/PriceHistory.h"

#include <QString>

#include <memory>
#include <optional>

// The price history as the program reaches it: a server's password kept in the system's
// secret store (never in the settings), under the service "Ofertix" and the server's address
// without the password.
namespace HistoryAccess {

// Whether the location names a server (postgresql://...) rather than a file.
bool isServer(const QString &location);

// The password kept for the location: none when none is kept; throws ProposalError when the
// secret store cannot be read.
std::optional<QString> readPassword(const QString &location);
// Keeps it; throws ProposalError when the secret store refuses it.
void writePassword(const QString &location, const QString &password);

// Opens the store at `location`; a server without a password given gets the one kept.
// Throws ProposalError.
std::unique_ptr<History::PriceHistory> open(const QString &location,
                                            const QString &password = QString());
// The configured store, so opened.
std::unique_ptr<History::PriceHistory> openConfigured();

} // namespace HistoryAccess
