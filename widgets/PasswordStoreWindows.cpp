// A server's password in Windows' Credential Manager: a generic credential of this user,
// named "Ofertix/" and the server's address without the password.
#include "widgets/HistoryAccess.h"

#include "proposal/ProposalError.h"

#include <windows.h>
// After windows.h, which defines its types.
#include <wincred.h>

namespace HistoryAccess {

namespace {

// Reading and writing both name the credential through this, so they always meet the same target.
std::wstring targetOf(const QString &location)
{
    return QString(QStringLiteral("Ofertix/") + location).toStdWString();
}

// Gives a clause that is placed inside a sentence; an unknown code shows its number.
QString reasonOf(DWORD error)
{
    switch (error) {
    case ERROR_NO_SUCH_LOGON_SESSION:
        return QStringLiteral("o Gerenciador de Credenciais do Windows não está disponível "
                              "nesta sessão");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("o acesso ao Gerenciador de Credenciais do Windows foi negado");
    default:
        return QStringLiteral("o Gerenciador de Credenciais do Windows recusou a operação "
                              "(código %1)")
            .arg(error);
    }
}

} // namespace

namespace {

// nullopt means no credential is stored, which is distinct from a stored empty password; other
// failures throw. The blob size is in bytes, so dividing by two gives UTF-16 units.
std::optional<QString> readKept(const QString &location)
{
    const std::wstring target = targetOf(location);
    PCREDENTIALW credential = nullptr;
    // On success CredReadW allocates the credential, which must be released with CredFree.
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND)
            return std::nullopt;
        throw ProposalError(
            QStringLiteral("A senha do servidor não pôde ser lida: %1.").arg(reasonOf(error)));
    }
    // The password is kept as UTF-16, as Windows' own tools keep it.
    const QString password
        = QString::fromUtf16(reinterpret_cast<const char16_t *>(credential->CredentialBlob),
                             qsizetype(credential->CredentialBlobSize / sizeof(char16_t)));
    // Wiped before freeing so the Windows buffer does not keep the password; the QString already
    // holds its own copy.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return password;
}

} // namespace

// Calls done before returning and ignores the context; a missing credential gives an empty
// password and no problem.
void readPassword(const QString &location,
                  QObject *,
                  std::function<void(const QString &password, const QString &problem)> done)
{
    // The Credential Manager answers at once.
    try {
        done(readKept(location).value_or(QString()), QString());
    } catch (const ProposalError &error) {
        done(QString(), error.message());
    }
}

// wchar_t is 16 bits on Windows, so the blob is UTF-16, the form readKept reads back.
void writePassword(const QString &location, const QString &password)
{
    std::wstring target = targetOf(location);
    std::wstring user = QStringLiteral("Ofertix").toStdWString();
    std::wstring secret = password.toStdWString();
    // Zero-initialised so fields not set here, such as the comment and attributes, stay empty.
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = DWORD(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    // Kept across logon sessions for this user on this machine.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    // Read straight after the call, before SecureZeroMemory could touch the last error.
    const DWORD error = written ? 0 : GetLastError();
    // The copy is wiped whether or not the write succeeded, before any throw.
    SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
    if (!written)
        throw ProposalError(QStringLiteral("A senha do servidor não pôde ser guardada: %1. "
                                           "Ela não foi gravada em nenhum outro lugar.")
                                .arg(reasonOf(error)));
}

} // namespace HistoryAccess
