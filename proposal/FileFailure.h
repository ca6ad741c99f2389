#pragma once

#include <QString>

class QFile;

// Why a file could not be read or written, in the words the user reads: the system's own
// texts are English ("No space left on device", or "Unknown error" where Qt has none), so
// the reason is worked out here from the system's error code and, where that is missing or
// does not fit, from what the disk and the folder show.
namespace FileFailure {

enum class Access { Read, Write };

// Clears the system's error code before a call whose failure is to be explained: a code left
// by an earlier call (a lookup of a file that does not exist yet) would otherwise pass for
// the reason.
void clearSystemError();
// The system's error code as the failing call left it; 0 where the system gives none that
// can be trusted (Windows, whose calls do not set errno).
int systemError();

// The reason, lower case and without a final period: "não há espaço livre no disco".
// `error` is systemError() right after the failing call, or 0 when there is none.
QString reason(const QString &path, Access access, int error);

// Opens a file for reading: empty when it opened, else why it did not, as reason() words it.
QString openToRead(QFile &file);

// "Não foi possível gravar o arquivo \"<path>\": <reason>."
QString writeMessage(const QString &path, int error);

} // namespace FileFailure
