#pragma once

#include "signing/CmsSignature.h"
#include "signing/SecretText.h"
#include "signing/SigningCertificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class WorkFolder;
#ifdef Q_OS_WIN
struct _CERT_CONTEXT;
#else
struct CERTCertificateStr;
struct PK11SlotInfoStr;
#endif

// The certificate database that NSS opens, read only, with the PKCS #11 modules registered in
// it (for example with modutil). By default the user's shared database, ~/.pki/nssdb, when it
// exists. Takes effect only before the first use of certificates in the process.
void setCertificateDatabase(const QString &directory);

// Removes the throw-away databases of A1 files that a killed program left behind (those a
// running program holds stay). Called once as the program starts. Returns how many went.
int sweepCertificateFolders();

// Besides the database's modules, the tokens and smart cards come from the modules registered
// with the system (p11-kit), when p11-kit's proxy module is installed. On Windows the
// "tokens" are the certificates of the user's store with a private key that may sign, and
// the two functions above do nothing.

// Whether the system asks a token's PIN itself when the key signs (Windows: the key's
// provider), so that the program does not ask it first.
bool tokenPinAskedBySystem();

struct TokenListing
{
    QList<SigningCertificate> certificates;
    QString error; // when the certificate service could not start
};

// The certificates that tokens and smart cards show without their PIN, except those of
// certificate authorities.
TokenListing tokenCertificates();

// A certificate ready to sign: an A1 file imported into a throw-away database kept in a
// private temporary folder and locked with a random password that lives only in memory, or a
// token the user logged in to. Closing it logs out and removes the throw-away database. On
// Windows an A1 file is opened in a store in memory, and a certificate of the user's store is
// used where it is.
class OpenCertificate : public CmsSigner
{
public:
    ~OpenCertificate() override;
    OpenCertificate(const OpenCertificate &) = delete;
    OpenCertificate &operator=(const OpenCertificate &) = delete;

    const SigningCertificate &certificate() const { return m_certificate; }
    // The name by which NSS finds the certificate ("token:nickname"); on Windows its
    // thumbprint.
    QByteArray nickname() const { return m_nickname; }
    bool isOnToken() const { return !m_certificate.tokenName.isEmpty(); }
    // False once the token or card was taken out.
    bool isPresent() const;

    QByteArray certificateDer() const override;
    QList<QByteArray> chainDer() const override;
    Signature signSha256(const QByteArray &data) const override;

private:
    friend struct CertificateOpener;
    OpenCertificate() = default;

    SigningCertificate m_certificate;
    QByteArray m_nickname;
#ifdef Q_OS_WIN
    const _CERT_CONTEXT *m_context = nullptr;
    void *m_fileStore = nullptr; // an A1 file's certificates, in memory
    mutable bool m_removed = false;
#else
    CERTCertificateStr *m_cert = nullptr;
    PK11SlotInfoStr *m_slot = nullptr;
    bool m_ownDatabase = false;
    std::unique_ptr<WorkFolder> m_directory;
    QList<QByteArray> m_fileChain; // the A1 file's other certificates
#endif
};

struct OpenResult
{
    std::unique_ptr<OpenCertificate> certificate;
    QString error; // what to tell the user when certificate is null
    // The password or PIN was wrong: it may be typed again for the same certificate.
    bool wrongSecret = false;
};

// What both systems say when the token or card went away after its PIN was accepted.
QString tokenRemovedMessage();

#ifndef Q_OS_WIN
// Whether a failure of NSS (its error code) while a logged-in token signs means the token or
// card was taken out: the slot no longer shows it, or NSS says there is no token or no login
// any more (a card put back in has lost its login).
bool isTokenRemoval(int nssError, bool tokenPresent);
#endif

// What both systems say of a file that is not an A1 certificate.
QString notA1FileMessage(const QString &path);
// An A1 file's bytes, as both systems read them before opening it; nullopt, with the message
// in `error` and the password cleared, where it cannot be read or is too large to be one.
std::optional<QByteArray> readCertificateFile(const QString &path,
                                              SecretText &password,
                                              QString &error);

// Opens an A1 certificate file (.pfx or .p12) with its password. The password is cleared.
OpenResult openCertificateFile(const QString &path, SecretText &password);

// Logs in to the token holding the certificate of `id` (from tokenCertificates()) with its
// PIN. The PIN is cleared.
OpenResult openTokenCertificate(const QString &id, SecretText &pin);
