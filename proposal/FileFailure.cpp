#include "proposal/FileFailure.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace FileFailure {

namespace {

QString noSpace()
{
    return QStringLiteral("não há espaço livre no disco");
}

QString noPermission(Access access)
{
    return access == Access::Write
               ? QStringLiteral("não há permissão para gravar nesta pasta ou neste arquivo")
               : QStringLiteral("não há permissão para ler este arquivo");
}

QString readOnlyDisk()
{
    return QStringLiteral("o disco é somente leitura");
}

QString readOnlyFile()
{
    return QStringLiteral("o arquivo é somente leitura");
}

QString inUse()
{
    return QStringLiteral("o arquivo está aberto em outro programa; feche-o e tente de novo");
}

QString missingFolder()
{
    return QStringLiteral("a pasta não existe");
}

QString missingFile()
{
    return QStringLiteral("o arquivo não existe");
}

QString isFolder()
{
    return QStringLiteral("o caminho informado é uma pasta, não um arquivo");
}

QString diskFault()
{
    return QStringLiteral("houve um erro de leitura ou gravação no disco");
}

QString generic(Access access)
{
    return access == Access::Write
               ? QStringLiteral("o sistema não permitiu a gravação (verifique o disco e a pasta)")
               : QStringLiteral("o sistema não permitiu a leitura (verifique o disco e o arquivo)");
}

// Whether another program holds the file open without sharing it, as a spreadsheet program
// holds its open workbook, or an antivirus or a sync client the file it reads. Only Windows
// has such locks: on Linux every program may replace a file another has open.
bool heldByAnotherProgram(const QString &path, Access access)
{
#ifdef Q_OS_WIN
    // Replacing the file takes the right to delete it, which such a program does not share.
    const DWORD wanted = access == Access::Write ? DELETE : GENERIC_READ;
    const HANDLE handle
        = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                      wanted,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr,
                      OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
#else
    Q_UNUSED(path);
    Q_UNUSED(access);
    return false;
#endif
}

// What the folder, the disk and the file show, for a failure the system's code does not
// explain.
QString diagnosis(const QString &path, Access access)
{
    const QFileInfo file(path);
    if (file.isDir())
        return isFolder();
    if (access == Access::Read) {
        if (!file.exists())
            return missingFile();
        if (!file.isReadable())
            return noPermission(access);
        return generic(access);
    }
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return missingFolder();
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReady()) {
        if (storage.isReadOnly())
            return readOnlyDisk();
        if (storage.bytesAvailable() == 0)
            return noSpace();
    }
    if (file.exists() && !file.isWritable())
        return readOnlyFile();
    if (!folder.isWritable())
        return noPermission(access);
    return generic(access);
}

} // namespace

void clearSystemError()
{
    errno = 0;
#ifdef Q_OS_WIN
    SetLastError(ERROR_SUCCESS);
#endif
}

int systemError()
{
#ifdef Q_OS_WIN
    // Windows' calls leave their code in GetLastError(), not errno; the codes that name a
    // cause are given as the errno values the reasons below are told by.
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        // "Access denied" is also what a file held by another program gives when it is
        // replaced: the file is looked at instead.
        return 0;
    }
#else
    return errno;
#endif
}

QString reason(const QString &path, Access access, int error)
{
    // Whatever code the failing call left, a file held elsewhere is the cause to tell: the
    // user can close that program and try again.
    if (error != EBUSY && heldByAnotherProgram(path, access))
        return inUse();
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return noSpace();
    case EROFS:
        return readOnlyDisk();
    case EACCES:
    case EPERM:
        // A file marked read-only says more than "no permission".
        if (access == Access::Write && QFileInfo(path).isFile() && !QFileInfo(path).isWritable())
            return readOnlyFile();
        return noPermission(access);
    case EBUSY:
    case ETXTBSY:
        return inUse();
    case EISDIR:
        return isFolder();
    case EIO:
        return diskFault();
    default:
        // A missing file or folder is told by looking: the code alone may be an earlier
        // call's.
        return diagnosis(path, access);
    }
}

QString openToRead(QFile &file)
{
    clearSystemError();
    if (file.open(QIODevice::ReadOnly))
        return QString();
    return reason(file.fileName(), Access::Read, systemError());
}

QString writeMessage(const QString &path, int error)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
        .arg(QDir::toNativeSeparators(path), reason(path, Access::Write, error));
}

} // namespace FileFailure
