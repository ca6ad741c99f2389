/*
 * Finds and opens signing certificates through NSS: tokens and smart cards shown by the database's
 * modules and by p11-kit's proxy, and A1 files imported into a throw-away database. NSS starts
 * once per process through startNss, which the listing and both openers call first, so the
 * database must be chosen before any of them runs. tokenCertificates lists what tokens show
 * without a PIN, keyed by nickname, and openTokenCertificate takes one of those ids back.
 * openCertificateFile decodes a PKCS #12 file into a fresh private folder locked with a random
 * password. Both openers produce an OpenCertificate, which looks its key up at each signature and,
 * when destroyed, logs out and closes its own database.
 */
#include "signing/CertificateStore.h"

#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"
#include "proposal/WorkFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cert.h>
#include <ciferfam.h>
#include <cryptohi.h>
#include <keyhi.h>
#include <nss.h>
#include <p12.h>
#include <p12plcy.h>
#include <pk11pub.h>
#include <prerror.h>
#include <prprf.h>
#include <secerr.h>
#include <secmod.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The directory given by setCertificateDatabase. It is read only inside startNss's one-time start,
// so setting it afterwards has no effect.
QString g_database;
// Tells a chosen empty directory apart from no choice: chosen-but-empty skips the shared default
// and starts NSS with no database.
bool g_databaseChosen = false;

// Set once loadSystemModules succeeds and owned here until releaseOnQuit unloads it. While it is
// set, releaseAtExit leaves NSS running.
SECMODModule *g_systemModules = nullptr;

// When the application object goes, the token modules are unloaded and NSS is shut down. This
// comes before the exit handlers: a PKCS #11 module's own static objects (SoftHSM's) are gone
// by then, and finalizing the module afterwards crashes.
void releaseOnQuit()
{
    if (!NSS_IsInitialized())
        return;
    if (g_systemModules) {
        SECMOD_UnloadUserModule(g_systemModules);
        SECMOD_DestroyModule(g_systemModules);
        // Cleared because the module is gone; releaseAtExit, which runs later, then finds NSS
        // already shut down and does nothing.
        g_systemModules = nullptr;
    }
    NSS_Shutdown();
}

// For a process without an application object.
void releaseAtExit()
{
    // While the proxy module is still loaded, that is, no application object ran releaseOnQuit,
    // NSS is left running instead of being shut down, the case the comment on releaseOnQuit
    // describes.
    if (NSS_IsInitialized() && !g_systemModules)
        NSS_Shutdown();
}

QString defaultDatabase()
{
    // Returns the shared directory only when its cert9.db, the file of NSS's SQL format, exists.
    // Otherwise it returns empty, which makes startNss fall back to no database.
    const QString shared = QDir::home().filePath(QStringLiteral(".pki/nssdb"));
    return QFileInfo::exists(shared + QStringLiteral("/cert9.db")) ? shared : QString();
}

// NSS is started once per process: read only on the chosen database, or with no database at
// all.
bool startNss(QString *error)
{
    // call_once makes concurrent first calls wait for a single start. A failed start is not
    // retried, so later calls keep returning false.
    static std::once_flag once;
    std::call_once(once, [] {
        // NSS already started elsewhere in the process is used as it is, without the cleanup
        // routines or the cipher policy below.
        if (NSS_IsInitialized())
            return;
        // The only database written to is the throw-away one of an A1 file, locked with 192
        // random bits: stretching that password (10,000 rounds for each part of the key, a
        // tenth of a second) adds nothing.
        if (!qEnvironmentVariableIsSet("NSS_MAX_MP_PBE_ITERATION_COUNT"))
            qputenv("NSS_MAX_MP_PBE_ITERATION_COUNT", "1");
        const QString directory = g_databaseChosen ? g_database : defaultDatabase();
        SECStatus status = SECFailure;
        if (!directory.isEmpty()) {
            const QByteArray config = "sql:" + QFile::encodeName(directory);
            // The shared database is opened read only, so it is never written. Any failure here
            // falls through to the start with no database.
            status = NSS_Initialize(config.constData(), "", "", SECMOD_DB, NSS_INIT_READONLY);
        }
        if (status != SECSuccess)
            status = NSS_NoDB_Init(nullptr);
        if (status != SECSuccess)
            return;
        // Registered only after a successful start, so the cleanup routines never run for an NSS
        // that this code did not start.
        qAddPostRoutine(releaseOnQuit);
        std::atexit(releaseAtExit);
        // Every cipher that A1 files are exported with, old ones included.
        for (long cipher : {PKCS12_RC2_CBC_40,
                            PKCS12_RC2_CBC_128,
                            PKCS12_RC4_40,
                            PKCS12_RC4_128,
                            PKCS12_DES_56,
                            PKCS12_DES_EDE3_168,
                            PKCS12_AES_CBC_128,
                            PKCS12_AES_CBC_192,
                            PKCS12_AES_CBC_256})
            SEC_PKCS12EnableCipher(cipher, PR_TRUE);
    });
    // Checked outside call_once so that every caller, not only the first, learns whether NSS is
    // running.
    if (NSS_IsInitialized())
        return true;
    *error = QStringLiteral("Não foi possível iniciar o serviço de certificados digitais (NSS).");
    return false;
}

// p11-kit's proxy module shows every module registered with the system in one. Loaded once,
// when tokens are first asked for, and kept: loading it again in the same process does not
// bring its tokens back.

void loadSystemModules()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The bare library name is tried first, through the loader's search path, and then one
        // absolute path.
        static const char *const candidates[]
            = {"p11-kit-proxy.so", "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so"};
        for (const char *library : candidates) {
            QByteArray moduleConfig
                = QByteArrayLiteral("name=\"Ofertix p11-kit\" library=") + library;
            // The module's loaded flag is checked as well as the pointer. A module object that did
            // not load is destroyed and the next candidate is tried.
            SECMODModule *module = SECMOD_LoadUserModule(moduleConfig.data(), nullptr, PR_FALSE);
            if (module && module->loaded) {
                g_systemModules = module;
                return;
            }
            if (module)
                SECMOD_DestroyModule(module);
        }
    });
}

QDateTime fromPrTime(PRTime time)
{
    // PRTime counts microseconds since the epoch. Dividing by PR_USEC_PER_MSEC (1000) gives
    // milliseconds, read as UTC: for example, 1,700,000,000,000,000 µs becomes 1,700,000,000,000
    // ms.
    return QDateTime::fromMSecsSinceEpoch(time / PR_USEC_PER_MSEC, QTimeZone::utc());
}

QString takeNssString(char *text)
{
    // Takes ownership of a string NSS allocated and frees it with PORT_Free after copying. A null
    // string gives an empty QString.
    const QString result = text ? QString::fromUtf8(text) : QString();
    if (text)
        PORT_Free(text);
    return result;
}

// The text inside an otherName's value: [0] EXPLICIT around a string type (ICP-Brasil uses
// OCTET STRING, some authorities PrintableString or UTF8String).
QByteArray otherNameText(const SECItem &item)
{
    // Walks at most three nested DER headers. Each constructed tag ([0] EXPLICIT) is unwrapped
    // into its content, and the first primitive element's content is returned. For example, with
    // A0 0A 04 08 followed by 8 bytes, A0 has bit 0x20 set, so the walk descends into its 10
    // bytes; 04 is primitive, so its 8 bytes are returned.
    QByteArray der(reinterpret_cast<const char *>(item.data), qsizetype(item.len));
    for (int depth = 0; depth < 3 && der.size() >= 2; ++depth) {
        const auto tag = static_cast<unsigned char>(der[0]);
        qsizetype length = static_cast<unsigned char>(der[1]);
        qsizetype start = 2;
        // 0x80 marks the long form, whose low bits count the length bytes. For example, 81 C8
        // means one byte follows, giving a length of 200. Only one or two length bytes are
        // accepted.
        if (length & 0x80) {
            const int bytes = int(length & 0x7F);
            if (bytes < 1 || bytes > 2 || der.size() < 2 + bytes)
                return {};
            length = 0;
            for (int i = 0; i < bytes; ++i)
                length = (length << 8) | static_cast<unsigned char>(der[2 + i]);
            start = 2 + bytes;
        }
        // A length that runs past the available bytes gives an empty result instead of a partial
        // one.
        if (start + length > der.size())
            return {};
        const QByteArray content = der.mid(start, length);
        if (tag & 0x20) { // constructed: [0] EXPLICIT
            der = content;
            continue;
        }
        return content;
    }
    // An element still constructed after three levels, or data shorter than a header, counts as
    // having no text.
    return {};
}

QList<SubjectOtherName> otherNames(CERTCertificate *cert)
{
    QList<SubjectOtherName> names;
    // Only otherName entries are kept, with their OID in dotted form and their raw text. Every
    // other general-name type is skipped.
    SECItem extension{siBuffer, nullptr, 0};
    if (CERT_FindCertExtension(cert, SEC_OID_X509_SUBJECT_ALT_NAME, &extension) != SECSuccess)
        return names;
    PLArenaPool *arena = PORT_NewArena(DER_DEFAULT_CHUNKSIZE);
    // The decoded names live in the arena and form a circular list, so the loop stops when
    // CERT_GetNextGeneralName comes back to the first.
    CERTGeneralName *first = arena ? CERT_DecodeAltNameExtension(arena, &extension) : nullptr;
    for (CERTGeneralName *name = first; name;) {
        if (name->type == certOtherName) {
            char *oid = CERT_GetOidString(&name->name.OthName.oid);
            QString dotted = oid ? QString::fromLatin1(oid) : QString();
            if (oid)
                PR_smprintf_free(oid);
            // The "OID." prefix that CERT_GetOidString adds is stripped, so that only the dotted
            // numbers remain.
            if (dotted.startsWith(QLatin1String("OID.")))
                dotted.remove(0, 4);
            names.append({dotted, otherNameText(name->name.OthName.name)});
        }
        name = CERT_GetNextGeneralName(name);
        if (name == first)
            break;
    }
    // Freeing the arena releases every decoded name at once. The extension's data is freed
    // separately, and PR_FALSE keeps the SECItem struct itself, which lives on the stack.
    if (arena)
        PORT_FreeArena(arena, PR_FALSE);
    SECITEM_FreeItem(&extension, PR_FALSE);
    return names;
}

SigningCertificate describe(CERTCertificate *cert, PK11SlotInfo *slot)
{
    // The holder's name and document come from the subject's common name, falling back to the
    // whole subject text, and from the subjectAltName otherNames. tokenName stays empty for the
    // internal slot and for a null slot, which is how isOnToken tells an A1 file from a token. id
    // is the NSS nickname that openTokenCertificate later matches.
    SigningCertificate c;
    QString commonName = takeNssString(CERT_GetCommonName(&cert->subject));
    if (commonName.isEmpty())
        commonName = QString::fromUtf8(cert->subjectName);
    c.holderName = icpBrasilHolderName(commonName);
    c.document = icpBrasilDocument(commonName, otherNames(cert));
    c.issuerName = takeNssString(CERT_GetCommonName(&cert->issuer));
    if (c.issuerName.isEmpty())
        c.issuerName = takeNssString(CERT_GetOrgName(&cert->issuer));
    PRTime notBefore = 0;
    PRTime notAfter = 0;
    // When the validity times cannot be read, validFrom and validUntil stay default, null
    // QDateTimes.
    if (CERT_GetCertTimes(cert, &notBefore, &notAfter) == SECSuccess) {
        c.validFrom = fromPrTime(notBefore);
        c.validUntil = fromPrTime(notAfter);
    }
    // Without the extension every use is allowed.
    c.signingKeyUsage = !cert->keyUsagePresent
                        || (cert->rawKeyUsage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION));
    c.rsaKeyBits = certificateRsaKeyBits(QByteArrayView(
        reinterpret_cast<const char *>(cert->derCert.data), qsizetype(cert->derCert.len)));
    if (slot && !PK11_IsInternal(slot))
        c.tokenName = QString::fromUtf8(PK11_GetTokenName(slot));
    if (cert->nickname)
        c.id = QString::fromUtf8(cert->nickname);
    return c;
}

QString a1FolderPrefix()
{
    return QStringLiteral("ofertix-a1-");
}

// A folder only this user reads, in memory where the system offers one: the throw-away
// database then never reaches the disk, and its writes cost nothing.
QString privateTemporaryBase()
{
    // XDG_RUNTIME_DIR is tried first, then /dev/shm, and the system temporary folder last. A path
    // containing a single quote is skipped because openFile puts the directory inside single
    // quotes in NSS's configuration string.
    for (const QString &candidate :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()
            && QFileInfo(candidate).isWritable() && !candidate.contains(u'\''))
            return candidate;
    }
    return QDir::tempPath();
}

QString privateKeyMismatch()
{
    return QStringLiteral("a chave privada não corresponde ao certificado, ou o arquivo está "
                          "danificado");
}

// Called by the PKCS #12 decoder for a certificate the file gives no nickname. A process-wide
// counter makes each name differ: the first is "Certificado A1 1". cancel stays false, so the
// import goes on.
SECItem *nicknameForUnnamed(SECItem *oldNickname, PRBool *cancel, void *)
{
    *cancel = PR_FALSE;
    static int counter = 0;
    const QByteArray name = QByteArrayLiteral("Certificado A1 ") + QByteArray::number(++counter);
    Q_UNUSED(oldNickname);
    // One byte more than the text is allocated so that the copy carries its terminating zero,
    // while len counts only the characters.
    SECItem *item = SECITEM_AllocItem(nullptr, nullptr, unsigned(name.size() + 1));
    if (!item)
        return nullptr;
    std::memcpy(item->data, name.constData(), size_t(name.size()) + 1);
    item->len = unsigned(name.size());
    return item;
}

// NSS's own texts are English: the usual failures are told here, the rest by NSS's name for
// the error, which whoever helps the user can look up.
QString nssErrorText(PRErrorCode error = PR_GetError())
{
    switch (error) {
    case SEC_ERROR_NO_MEMORY:
    case PR_OUT_OF_MEMORY_ERROR:
        return noMemoryReason();
    // These PKCS #12 and key failures are all reported as a key that does not match its
    // certificate or as a damaged file.
    case SEC_ERROR_PKCS12_UNABLE_TO_IMPORT_KEY:
    case SEC_ERROR_PKCS12_CORRUPT_PFX_STRUCTURE:
    case SEC_ERROR_PKCS12_DECODING_PFX:
    case SEC_ERROR_BAD_KEY:
        return privateKeyMismatch();
    case SEC_ERROR_READ_ONLY:
    case SEC_ERROR_BAD_DATABASE:
    case SEC_ERROR_NO_TOKEN:
        return QStringLiteral("a pasta temporária do certificado não pôde ser usada");
    case SEC_ERROR_PKCS11_DEVICE_ERROR:
    case SEC_ERROR_PKCS11_GENERAL_ERROR:
    case SEC_ERROR_PKCS11_FUNCTION_FAILED:
        return QStringLiteral("o token ou cartão informou um erro");
    case SEC_ERROR_TOKEN_NOT_LOGGED_IN:
        return QStringLiteral("o token ou cartão não aceitou a entrada");
    default:
        break;
    }
    // Other codes are shown by NSS's symbolic name, or by the number when NSS has no name for it.
    const char *name = PR_ErrorToName(error);
    return QStringLiteral("erro do serviço de certificados digitais (%1)")
        .arg(name ? QString::fromLatin1(name) : QString::number(error));
}

} // namespace

bool isTokenRemoval(int nssError, bool tokenPresent)
{
    // NSS turns CKR_DEVICE_REMOVED and CKR_TOKEN_NOT_PRESENT into SEC_ERROR_NO_TOKEN.
    return !tokenPresent || nssError == SEC_ERROR_NO_TOKEN
           || nssError == SEC_ERROR_TOKEN_NOT_LOGGED_IN;
}

int sweepCertificateFolders()
{
    // Only folders under the same base and with the same prefix that openFile uses are swept, so a
    // change to either must be made in both places.
    return sweepWorkFolders(privateTemporaryBase(), a1FolderPrefix());
}

void setCertificateDatabase(const QString &directory)
{
    // Takes effect only if called before startNss's first run. Later calls change the variable but
    // not the database that is open.
    g_database = directory;
    g_databaseChosen = true;
}

// Builds OpenCertificate values; a friend so their NSS handles stay private.
struct CertificateOpener
{
    static std::unique_ptr<OpenCertificate> make()
    {
        // OpenCertificate's constructor is private, so std::make_unique cannot reach it; new is
        // called here, inside the friend.
        return std::unique_ptr<OpenCertificate>(new OpenCertificate);
    }
    static OpenResult openFile(const QString &path, SecretText &password);
    static OpenResult openToken(const QString &id, SecretText &pin);
};

OpenCertificate::~OpenCertificate()
{
    // Releases in reverse order of acquisition: the certificate reference, then the login, then an
    // A1 file's own database, and last the slot reference. A token's slot is only released, never
    // closed. m_directory is destroyed after this body runs, so the database is closed before its
    // WorkFolder goes.
    if (m_cert)
        CERT_DestroyCertificate(m_cert);
    if (m_slot) {
        PK11_Logout(m_slot);
        if (m_ownDatabase)
            SECMOD_CloseUserDB(m_slot);
        PK11_FreeSlot(m_slot);
    }
}

bool OpenCertificate::isPresent() const
{
    // A null slot counts as not present.
    return m_slot && PK11_IsPresent(m_slot);
}

bool tokenPinAskedBySystem()
{
    // Always false here: openTokenCertificate gives the PIN to NSS before any signing.
    return false;
}

QByteArray OpenCertificate::certificateDer() const
{
    if (!m_cert)
        return {};
    // The DER bytes are copied out of the NSS certificate, so the result outlives it. The result
    // is empty when no certificate is held.
    return QByteArray(reinterpret_cast<const char *>(m_cert->derCert.data),
                      qsizetype(m_cert->derCert.len));
}

QList<QByteArray> OpenCertificate::chainDer() const
{
    // An A1 file's certificates as the file has them; a token's issuers up to a self-signed
    // one, from the token or else from what NSS knows (the database's).
    QList<QByteArray> chain;
    // An A1 file's chain was already collected in openFile, so no lookup happens for it.
    if (!m_cert || m_ownDatabase)
        return m_fileChain;
    CERTCertList *held = m_slot ? PK11_ListCertsInSlot(m_slot) : nullptr;
    CERTCertificate *current = CERT_DupCertificate(m_cert);
    // The walk stops at a self-signed certificate, after ten issuers, when no issuer is found, or
    // when an issuer repeats or is the certificate itself. Each step looks among the token's own
    // certificates by subject first and only then asks NSS. For example, a token holding the user
    // and intermediate certificates, with the root in the database, yields [intermediate, root].
    for (int depth = 0; current && depth < 10; ++depth) {
        if (SECITEM_CompareItem(&current->derIssuer, &current->derSubject) == SECEqual)
            break;
        CERTCertificate *issuer = nullptr;
        for (CERTCertListNode *node = held ? CERT_LIST_HEAD(held) : nullptr;
             node && !CERT_LIST_END(node, held);
             node = CERT_LIST_NEXT(node)) {
            if (SECITEM_CompareItem(&node->cert->derSubject, &current->derIssuer) == SECEqual) {
                issuer = CERT_DupCertificate(node->cert);
                break;
            }
        }
        if (!issuer)
            issuer = CERT_FindCertIssuer(current, PR_Now(), certUsageAnyCA);
        // The previous link's reference is dropped before moving on, so only current holds a
        // reference across iterations.
        CERT_DestroyCertificate(current);
        current = issuer;
        if (!current)
            break;
        const QByteArray der(reinterpret_cast<const char *>(current->derCert.data),
                             qsizetype(current->derCert.len));
        if (chain.contains(der) || der == certificateDer())
            break;
        chain.append(der);
    }
    // current is still non-null here when the loop ended by a break after a match or by the depth
    // limit.
    if (current)
        CERT_DestroyCertificate(current);
    if (held)
        CERT_DestroyCertList(held);
    return chain;
}

CmsSigner::Signature OpenCertificate::signSha256(const QByteArray &data) const
{
    Signature result;
    // The error is cleared so that a stale code from earlier NSS calls is not taken for token
    // removal below.
    PORT_SetError(0);
    // The key is looked up at every signature instead of being kept, so a token taken out since it
    // was opened shows up here as a missing key.
    SECKEYPrivateKey *key
        = m_cert && m_slot ? PK11_FindPrivateKeyFromCert(m_slot, m_cert, nullptr) : nullptr;
    // The key was there when the token was opened: gone now, the token went with it.
    const auto removed = [this] {
        return isOnToken() && isTokenRemoval(PORT_GetError(), PK11_IsPresent(m_slot));
    };
    // With no key and no removal detected, both bytes and error stay empty.
    if (!key) {
        if (m_slot && removed())
            result.error = tokenRemovedMessage();
        return result;
    }
    // SEC_SignData gives PKCS #1 v1.5 for RSA and the DER form of an ECDSA signature.
    const KeyType type = SECKEY_GetPrivateKeyType(key);
    // Only RSA and EC keys are handled. Any other key type gives an empty result with no error.
    const SECOidTag algorithm = type == rsaKey  ? SEC_OID_PKCS1_SHA256_WITH_RSA_ENCRYPTION
                                : type == ecKey ? SEC_OID_ANSIX962_ECDSA_SHA256_SIGNATURE
                                                : SEC_OID_UNKNOWN;
    SECItem signature{siBuffer, nullptr, 0};
    if (algorithm != SEC_OID_UNKNOWN
        && SEC_SignData(&signature,
                        reinterpret_cast<const unsigned char *>(data.constData()),
                        int(data.size()),
                        key,
                        algorithm)
               == SECSuccess) {
        result.bytes
            = QByteArray(reinterpret_cast<const char *>(signature.data), qsizetype(signature.len));
        SECITEM_FreeItem(&signature, PR_FALSE);
    } else if (algorithm != SEC_OID_UNKNOWN && removed()) {
        result.error = tokenRemovedMessage();
    }
    SECKEY_DestroyPrivateKey(key);
    return result;
}

TokenListing tokenCertificates()
{
    TokenListing listing;
    if (!startNss(&listing.error))
        return listing;
    // The proxy module is loaded once NSS has started, so that its tokens appear in
    // PK11_GetAllTokens along with the database's modules.
    loadSystemModules();
    if (PK11SlotList *tokens
        = PK11_GetAllTokens(CKM_INVALID_MECHANISM, PR_FALSE, PR_FALSE, nullptr)) {
        for (PK11SlotListElement *e = tokens->head; e; e = e->next) {
            PK11SlotInfo *slot = e->slot;
            // Skipped are the internal software token, any slot holding built-in root
            // certificates, and readers with no card in them.
            if (PK11_IsInternal(slot) || PK11_HasRootCerts(slot) || !PK11_IsPresent(slot))
                continue;
            CERTCertList *certs = PK11_ListCertsInSlot(slot);
            if (!certs)
                continue;
            for (CERTCertListNode *node = CERT_LIST_HEAD(certs); !CERT_LIST_END(node, certs);
                 node = CERT_LIST_NEXT(node)) {
                // Certificates without a nickname cannot be found again by openTokenCertificate,
                // which matches on the nickname. CA certificates are left out too.
                if (!node->cert->nickname || CERT_IsCACert(node->cert, nullptr))
                    continue;
                const SigningCertificate c = describe(node->cert, slot);
                // A certificate whose id is already listed, such as one token reached through two
                // modules, is added only once, the first time it is seen.
                const bool seen
                    = std::any_of(listing.certificates.cbegin(),
                                  listing.certificates.cend(),
                                  [&c](const SigningCertificate &o) { return o.id == c.id; });
                if (!seen)
                    listing.certificates.append(c);
            }
            CERT_DestroyCertList(certs);
        }
        PK11_FreeSlotList(tokens);
    }
    return listing;
}

OpenResult CertificateOpener::openFile(const QString &path, SecretText &password)
{
    OpenResult result;
    const QString shown = QDir::toNativeSeparators(path);
    const QString notA1 = notA1FileMessage(path);
    // On failure, readCertificateFile has already cleared the password and filled result.error.
    std::optional<QByteArray> read = readCertificateFile(path, password, result.error);
    if (!read)
        return result;
    QByteArray der = std::move(*read);
    if (!startNss(&result.error)) {
        password.clear();
        return result;
    }

    auto open = make();
    // The folder belongs to the OpenCertificate, so it lasts as long as the database opened in it.
    open->m_directory = std::make_unique<WorkFolder>(privateTemporaryBase(), a1FolderPrefix());
    const QString directory = open->m_directory->path();
    // A quote in the path would end the quoted configdir value below, so such a folder is refused.
    if (!open->m_directory->isValid() || directory.contains(u'\'')) {
        password.clear();
        result.error = QStringLiteral("Não foi possível preparar uma pasta temporária para o "
                                      "certificado.");
        return result;
    }
    // 24 random bytes become 48 hex characters, the database password. The raw bytes are wiped as
    // soon as the text exists.
    unsigned char random[24];
    PK11_GenerateRandom(random, sizeof random);
    QString hex = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    wipeMemory(random, sizeof random);
    SecretText databasePassword(hex);
    // The token's description is at most 32 characters and must not name another token.
    const QByteArray label
        = "Ofertix A1 " + QByteArray::number(QRandomGenerator::global()->generate64(), 16).left(12);
    // The label is an 11-character prefix plus at most 12 hex digits of a random 64-bit number
    // (fewer when the number is small), so it is 23 characters at most. The configuration opens a
    // new SQL database in the private folder as a slot of its own.
    const QByteArray databaseConfig
        = "configdir='sql:" + QFile::encodeName(directory) + "' tokenDescription='" + label + "'";
    PK11SlotInfo *slot = SECMOD_OpenUserDB(databaseConfig.constData());
    if (!slot) {
        password.clear();
        result.error
            = QStringLiteral("Não foi possível preparar o certificado: %1.").arg(nssErrorText());
        return result;
    }
    open->m_slot = slot;
    // Set at once, so that even on the failures below the destructor logs out, closes this
    // database and frees the slot.
    open->m_ownDatabase = true;
    // A new database needs its user PIN set first, from an empty security-officer password.
    // Logging in with the random password then lets the PKCS #12 import write the private key.
    if ((PK11_NeedUserInit(slot) && PK11_InitPin(slot, "", databasePassword.utf8()) != SECSuccess)
        || PK11_CheckUserPassword(slot, databasePassword.utf8()) != SECSuccess) {
        password.clear();
        result.error
            = QStringLiteral("Não foi possível preparar o certificado: %1.").arg(nssErrorText());
        return result;
    }
    // The random password is no longer needed once logged in. The slot stays logged in until the
    // destructor runs.
    databasePassword.clear();

    // PKCS #12 passwords are given to NSS as a BMPString; the conversion is left to SecretText,
    // and the typed password is cleared as soon as it is converted.
    std::vector<unsigned char> bmp = password.bmpString();
    password.clear();
    SECItem passwordItem{siBuffer, bmp.data(), unsigned(bmp.size())};
    SEC_PKCS12DecoderContext *decoder = SEC_PKCS12DecoderStart(
        &passwordItem, slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SECStatus status = decoder
                           ? SEC_PKCS12DecoderUpdate(decoder,
                                                     reinterpret_cast<unsigned char *>(der.data()),
                                                     static_cast<unsigned long>(der.size()))
                           : SECFailure;
    // Verify checks the file's integrity with the password. Its failure code is kept apart from
    // the import's so that a wrong password is told apart from a damaged file or a key mismatch.
    if (status == SECSuccess)
        status = SEC_PKCS12DecoderVerify(decoder);
    const int decodeError = status == SECSuccess ? 0 : PORT_GetError();
    if (status == SECSuccess)
        status = SEC_PKCS12DecoderValidateBags(decoder, nicknameForUnnamed);
    if (status == SECSuccess)
        status = SEC_PKCS12DecoderImportBags(decoder);
    const int importError = status == SECSuccess ? 0 : PORT_GetError();
    CERTCertList *certs = status == SECSuccess ? SEC_PKCS12DecoderGetCerts(decoder) : nullptr;
    if (decoder)
        SEC_PKCS12DecoderFinish(decoder);
    // The BMP password and the file's bytes, which hold the encrypted key, are both wiped before
    // any of the returns below.
    wipeMemory(bmp.data(), bmp.size());
    wipeMemory(der.data(), size_t(der.size()));

    // Any of these three codes means the password did not open the file. wrongSecret lets the user
    // type it again.
    if (decodeError == SEC_ERROR_BAD_PASSWORD || decodeError == SEC_ERROR_PKCS12_INVALID_MAC
        || decodeError == SEC_ERROR_PKCS12_PRIVACY_PASSWORD_INCORRECT) {
        result.error = QStringLiteral("A senha do certificado %1 está incorreta.").arg(shown);
        result.wrongSecret = true;
        return result;
    }
    // Any other failure while decoding or verifying means the bytes are not a readable PKCS #12
    // file.
    if (decodeError) {
        result.error = notA1;
        return result;
    }
    if (!certs) {
        // A key that does not belong to the file's certificate is refused as the bags go in.
        result.error = importError ? QStringLiteral("Não foi possível ler o certificado %1: %2.")
                                         .arg(shown, nssErrorText(importError))
                                   : notA1;
        return result;
    }

    // The holder's certificate is the one whose private key came in the file.
    CERTCertificate *chosen = nullptr;
    for (CERTCertListNode *node = CERT_LIST_HEAD(certs); !CERT_LIST_END(node, certs);
         node = CERT_LIST_NEXT(node)) {
        SECKEYPrivateKey *key = PK11_FindPrivateKeyFromCert(slot, node->cert, nullptr);
        if (!key)
            continue;
        SECKEY_DestroyPrivateKey(key);
        // The slot's own copy is fetched by DER, so the certificate kept is the one in this
        // database, with the nickname it has there.
        chosen = PK11_FindCertFromDERCertItem(slot, &node->cert->derCert, nullptr);
        if (chosen)
            break;
    }
    if (chosen) {
        // Every certificate except the chosen one goes into the chain, in the file's order.
        for (CERTCertListNode *node = CERT_LIST_HEAD(certs); !CERT_LIST_END(node, certs);
             node = CERT_LIST_NEXT(node)) {
            if (!SECITEM_ItemsAreEqual(&node->cert->derCert, &chosen->derCert))
                open->m_fileChain.append(
                    QByteArray(reinterpret_cast<const char *>(node->cert->derCert.data),
                               qsizetype(node->cert->derCert.len)));
        }
    }
    CERT_DestroyCertList(certs);
    // A chosen certificate without a nickname is refused with the same message as a missing key.
    if (!chosen || !chosen->nickname) {
        if (chosen)
            CERT_DestroyCertificate(chosen);
        result.error
            = QStringLiteral("O arquivo %1 não contém a chave privada do certificado.").arg(shown);
        return result;
    }
    // Only now is the certificate handed over. describe gets a null slot, so tokenName stays empty
    // and isOnToken is false for an A1 file.
    open->m_cert = chosen;
    open->m_nickname = QByteArray(chosen->nickname);
    open->m_certificate = describe(chosen, nullptr);
    result.certificate = std::move(open);
    return result;
}

OpenResult CertificateOpener::openToken(const QString &id, SecretText &pin)
{
    OpenResult result;
    if (!startNss(&result.error)) {
        pin.clear();
        return result;
    }
    auto open = make();
    loadSystemModules();
    const QByteArray nickname = id.toUtf8();
    const QString removed
        = QStringLiteral("O token ou cartão do certificado escolhido não está conectado.");
    // NSS's search by name logs in to the token first; the certificate is found among the
    // ones the token shows without its PIN instead, and the PIN comes after.
    const qsizetype colon = nickname.indexOf(':');
    // The id is "token:nickname", and the part before its first colon names the slot: for example,
    // "Card A:Signer" looks in slot "Card A". An id with no colon, or one starting with a colon,
    // finds no slot.
    PK11SlotInfo *slot
        = colon > 0 ? PK11_FindSlotByName(nickname.left(colon).constData()) : nullptr;
    CERTCertificate *cert = nullptr;
    if (slot && PK11_IsPresent(slot)) {
        if (CERTCertList *certs = PK11_ListCertsInSlot(slot)) {
            for (CERTCertListNode *node = CERT_LIST_HEAD(certs); !CERT_LIST_END(node, certs);
                 node = CERT_LIST_NEXT(node)) {
                // The whole id is compared with each nickname; a token certificate's nickname
                // carries its token name.
                if (node->cert->nickname && nickname == node->cert->nickname) {
                    cert = CERT_DupCertificate(node->cert);
                    break;
                }
            }
            CERT_DestroyCertList(certs);
        }
    }
    // A slot not found, a card taken out and a nickname not found all give the same not-connected
    // message.
    if (!cert) {
        if (slot)
            PK11_FreeSlot(slot);
        pin.clear();
        result.error = removed;
        return result;
    }
    // From here the OpenCertificate owns both references, so every early return frees them through
    // its destructor.
    open->m_cert = cert;
    open->m_slot = slot;
    open->m_nickname = nickname;
    open->m_certificate = describe(cert, open->m_slot);
    // The PIN is tried only when the token needs a login and is not already logged in. Otherwise
    // it is cleared unused.
    if (PK11_NeedLogin(open->m_slot) && !PK11_IsLoggedIn(open->m_slot, nullptr)) {
        const SECStatus status = PK11_CheckUserPassword(open->m_slot, pin.utf8());
        pin.clear();
        if (status != SECSuccess) {
            const int error = PORT_GetError();
            // Only a bad PIN allows another try. A locked PIN, a removed card and other failures
            // do not.
            result.wrongSecret = error == SEC_ERROR_BAD_PASSWORD;
            if (result.wrongSecret)
                result.error = QStringLiteral("O PIN do token ou cartão está incorreto.");
            else if (error == SEC_ERROR_LOCKED_PASSWORD)
                result.error = QStringLiteral("O PIN do token ou cartão está bloqueado.");
            else if (!PK11_IsPresent(open->m_slot))
                result.error = removed;
            else
                result.error = QStringLiteral("Não foi possível entrar no token ou cartão: %1.")
                                   .arg(nssErrorText());
            return result;
        }
    }
    pin.clear();
    // Cleared so that the removal check reads only this lookup's error.
    PORT_SetError(0);
    SECKEYPrivateKey *key = PK11_FindPrivateKeyFromCert(open->m_slot, cert, nullptr);
    if (!key) {
        // The PIN was accepted: a token gone now was taken out as signing began.
        result.error = isTokenRemoval(PORT_GetError(), PK11_IsPresent(open->m_slot))
                           ? tokenRemovedMessage()
                           : QStringLiteral("O token ou cartão não tem a chave privada do "
                                            "certificado escolhido.");
        return result;
    }
    // The key is looked up only to prove it is there; signSha256 finds it again at each signature.
    SECKEY_DestroyPrivateKey(key);
    result.certificate = std::move(open);
    return result;
}

OpenResult openCertificateFile(const QString &path, SecretText &password)
{
    return CertificateOpener::openFile(path, password);
}

OpenResult openTokenCertificate(const QString &id, SecretText &pin)
{
    return CertificateOpener::openToken(id, pin);
}
