// The certificates on Windows: those of the user's certificate store ("MY") with a private key
// that may sign, where tokens and smart cards put theirs through their minidrivers, and A1
// files opened into a store in memory that the user's store never sees. The key signs through
// CNG (NCryptSignHash) or, for an older provider, CryptoAPI (CryptSignHash); a token's PIN is
// asked by its own provider, as every Windows program's signing does.
#include "signing/CertificateStore.h"

#include "proposal/FileFailure.h"
#include "signing/Der.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTimeZone>

#include <windows.h>

#include <bcrypt.h>
#include <ncrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Older SDK headers lack these (Windows 8 and later).
#ifndef PKCS12_NO_PERSIST_KEY
#define PKCS12_NO_PERSIST_KEY 0x00008000
#endif
#ifndef PKCS12_ALWAYS_CNG_KSP
#define PKCS12_ALWAYS_CNG_KSP 0x00000200
#endif
#ifndef CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG
#define CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG 0x00020000
#endif
#ifndef NTE_USER_CANCELLED
#define NTE_USER_CANCELLED _HRESULT_TYPEDEF_(0x80090036L)
#endif
#ifndef NTE_DEVICE_NOT_READY
#define NTE_DEVICE_NOT_READY _HRESULT_TYPEDEF_(0x80090030L)
#endif

namespace {

constexpr DWORD encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

QDateTime fromFileTime(const FILETIME &time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // 100-nanosecond steps since 1601.
    constexpr quint64 unixEpoch = 116444736000000000ULL;
    const qint64 msecs = qint64((value.QuadPart - unixEpoch) / 10000);
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

QString nameOf(PCCERT_CONTEXT context, DWORD flags)
{
    const char *oid = szOID_COMMON_NAME;
    const DWORD size = CertGetNameStringW(
        context, CERT_NAME_ATTR_TYPE, flags, const_cast<char *>(oid), nullptr, 0);
    if (size <= 1)
        return {};
    std::vector<wchar_t> text(size);
    CertGetNameStringW(
        context, CERT_NAME_ATTR_TYPE, flags, const_cast<char *>(oid), text.data(), size);
    return QString::fromWCharArray(text.data());
}

// The text inside an otherName's value: [0] EXPLICIT around a string type (ICP-Brasil uses
// OCTET STRING, some authorities PrintableString or UTF8String). Windows gives the value with
// or without the [0].
QByteArray otherNameText(const CRYPT_OBJID_BLOB &blob)
{
    QByteArray der(reinterpret_cast<const char *>(blob.pbData), qsizetype(blob.cbData));
    for (int depth = 0; depth < 3; ++depth) {
        Der::Reader reader(der);
        Der::Element e;
        if (!reader.next(e))
            return {};
        if (!(e.tag & 0x20))
            return e.content.toByteArray();
        der = e.content.toByteArray();
    }
    return {};
}

QList<SubjectOtherName> otherNames(PCCERT_CONTEXT context)
{
    QList<SubjectOtherName> names;
    const CERT_INFO *info = context->pCertInfo;
    PCERT_EXTENSION extension
        = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (!extension)
        return names;
    CERT_ALT_NAME_INFO *altNames = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(encoding,
                             X509_ALTERNATE_NAME,
                             extension->Value.pbData,
                             extension->Value.cbData,
                             CRYPT_DECODE_ALLOC_FLAG,
                             nullptr,
                             &altNames,
                             &size))
        return names;
    for (DWORD i = 0; i < altNames->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY &entry = altNames->rgAltEntry[i];
        if (entry.dwAltNameChoice != CERT_ALT_NAME_OTHER_NAME || !entry.pOtherName)
            continue;
        names.append({QString::fromLatin1(entry.pOtherName->pszObjId),
                      otherNameText(entry.pOtherName->Value)});
    }
    LocalFree(altNames);
    return names;
}

bool isAuthority(PCCERT_CONTEXT context)
{
    const CERT_INFO *info = context->pCertInfo;
    PCERT_EXTENSION extension
        = CertFindExtension(szOID_BASIC_CONSTRAINTS2, info->cExtension, info->rgExtension);
    if (!extension)
        return false;
    CERT_BASIC_CONSTRAINTS2_INFO constraints{};
    DWORD size = sizeof constraints;
    return CryptDecodeObjectEx(encoding,
                               X509_BASIC_CONSTRAINTS2,
                               extension->Value.pbData,
                               extension->Value.cbData,
                               0,
                               nullptr,
                               &constraints,
                               &size)
           && constraints.fCA;
}

QString thumbprint(PCCERT_CONTEXT context)
{
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(context, CERT_HASH_PROP_ID, hash, &size))
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(hash), qsizetype(size)).toHex());
}

// The provider that keeps the key: a token's or smart card's, or Windows' own for an A1
// certificate installed in the store. Empty without a key.
QString keyProvider(PCCERT_CONTEXT context)
{
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        return {};
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(
            context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return {};
    const auto *info = reinterpret_cast<const CRYPT_KEY_PROV_INFO *>(buffer.data());
    return info->pwszProvName ? QString::fromWCharArray(info->pwszProvName)
                              : QStringLiteral("Windows");
}

SigningCertificate describe(PCCERT_CONTEXT context, const QString &provider)
{
    SigningCertificate c;
    const QString commonName = nameOf(context, 0);
    c.holderName = icpBrasilHolderName(commonName);
    c.document = icpBrasilDocument(commonName, otherNames(context));
    c.issuerName = nameOf(context, CERT_NAME_ISSUER_FLAG);
    c.validFrom = fromFileTime(context->pCertInfo->NotBefore);
    c.validUntil = fromFileTime(context->pCertInfo->NotAfter);
    // Without the extension every use is allowed.
    BYTE usage = 0;
    if (CertGetIntendedKeyUsage(encoding, context->pCertInfo, &usage, 1))
        c.signingKeyUsage
            = (usage & (CERT_DIGITAL_SIGNATURE_KEY_USAGE | CERT_NON_REPUDIATION_KEY_USAGE)) != 0;
    else
        c.signingKeyUsage = GetLastError() == 0;
    c.rsaKeyBits = certificateRsaKeyBits(
        QByteArrayView(reinterpret_cast<const char *>(context->pbCertEncoded),
                       qsizetype(context->cbCertEncoded)));
    c.tokenName = provider;
    c.id = thumbprint(context);
    return c;
}

HCERTSTORE openUserStore()
{
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W,
                         0,
                         0,
                         CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG
                             | CERT_STORE_OPEN_EXISTING_FLAG,
                         L"MY");
}

bool cancelled(SECURITY_STATUS status)
{
    return status == SCARD_W_CANCELLED_BY_USER || status == HRESULT_FROM_WIN32(ERROR_CANCELLED)
           || status == NTE_USER_CANCELLED;
}

bool cardGone(SECURITY_STATUS status)
{
    return status == SCARD_W_REMOVED_CARD || status == SCARD_E_NO_SMARTCARD
           || status == SCARD_E_NO_READERS_AVAILABLE || status == SCARD_E_READER_UNAVAILABLE
           || status == NTE_DEVICE_NOT_READY;
}

} // namespace

void setCertificateDatabase(const QString &) {}

int sweepCertificateFolders()
{
    return 0;
}

bool tokenPinAskedBySystem()
{
    return true;
}

TokenListing tokenCertificates()
{
    TokenListing listing;
    HCERTSTORE store = openUserStore();
    if (!store) {
        listing.error = QStringLiteral("Não foi possível abrir o repositório de certificados do "
                                       "Windows.");
        return listing;
    }
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context;
         context = CertEnumCertificatesInStore(store, context)) {
        const QString provider = keyProvider(context);
        if (provider.isEmpty() || isAuthority(context))
            continue;
        const SigningCertificate c = describe(context, provider);
        if (c.signingKeyUsage && !c.id.isEmpty())
            listing.certificates.append(c);
    }
    CertCloseStore(store, 0);
    return listing;
}

// Builds OpenCertificate values; a friend so their handles stay private.
struct CertificateOpener
{
    static std::unique_ptr<OpenCertificate> make()
    {
        return std::unique_ptr<OpenCertificate>(new OpenCertificate);
    }
    static OpenResult openFile(const QString &path, SecretText &password);
    static OpenResult openToken(const QString &id, SecretText &pin);
};

OpenCertificate::~OpenCertificate()
{
    if (m_context)
        CertFreeCertificateContext(m_context);
    // Closing the store in memory ends its keys (PKCS12_NO_PERSIST_KEY): nothing stays.
    if (m_fileStore)
        CertCloseStore(static_cast<HCERTSTORE>(m_fileStore), 0);
}

bool OpenCertificate::isPresent() const
{
    return m_context && !m_removed;
}

QByteArray OpenCertificate::certificateDer() const
{
    if (!m_context)
        return {};
    return QByteArray(reinterpret_cast<const char *>(m_context->pbCertEncoded),
                      qsizetype(m_context->cbCertEncoded));
}

QList<QByteArray> OpenCertificate::chainDer() const
{
    // The chain Windows builds from its stores and, for an A1 file, the file's certificates;
    // an untrusted chain is still what the file or store holds.
    QList<QByteArray> chain;
    if (!m_context)
        return chain;
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT chainContext = nullptr;
    if (!CertGetCertificateChain(nullptr,
                                 m_context,
                                 nullptr,
                                 static_cast<HCERTSTORE>(m_fileStore),
                                 &parameters,
                                 CERT_CHAIN_CACHE_END_CERT,
                                 nullptr,
                                 &chainContext))
        return chain;
    if (chainContext->cChain > 0) {
        const CERT_SIMPLE_CHAIN *simple = chainContext->rgpChain[0];
        for (DWORD i = 1; i < simple->cElement; ++i) {
            PCCERT_CONTEXT issuer = simple->rgpElement[i]->pCertContext;
            chain.append(QByteArray(reinterpret_cast<const char *>(issuer->pbCertEncoded),
                                    qsizetype(issuer->cbCertEncoded)));
        }
    }
    CertFreeCertificateChain(chainContext);
    return chain;
}

namespace {

// A provider without SHA-256 (where an A1 file's key went to the first CryptoAPI provider, the
// system having no CNG store for it: Wine): the key, imported in memory and exportable, signs
// through CNG instead. Only its modulus, public exponent and primes are taken from the
// provider; CNG works out the rest. Wine spoils a CRT value that is a byte shorter than the
// primes (about one key in a hundred), and a key copied whole then signs wrongly. The
// signature comes most significant byte first.
QByteArray signWithCngCopy(HCRYPTPROV from, DWORD keySpec, const QByteArray &hash)
{
    QByteArray signature;
    HCRYPTKEY userKey = 0;
    if (!CryptGetUserKey(from, keySpec, &userKey))
        return signature;
    DWORD size = 0;
    std::vector<BYTE> blob;
    std::vector<BYTE> key;
    // The private key's bytes, in either form, go as soon as this ends.
    const auto wipe = qScopeGuard([&] {
        wipeMemory(blob.data(), blob.size());
        wipeMemory(key.data(), key.size());
    });
    bool exported = CryptExportKey(userKey, 0, PRIVATEKEYBLOB, 0, nullptr, &size);
    if (exported) {
        blob.resize(size);
        exported = CryptExportKey(userKey, 0, PRIVATEKEYBLOB, 0, blob.data(), &size);
    }
    CryptDestroyKey(userKey);
    // BLOBHEADER, RSAPUBKEY, then modulus and the two primes, least significant byte first.
    const DWORD header = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
    if (!exported || blob.size() < header)
        return signature;
    RSAPUBKEY publicKey;
    std::memcpy(&publicKey, blob.data() + sizeof(BLOBHEADER), sizeof publicKey);
    const DWORD modulusLength = publicKey.bitlen / 8;
    const DWORD primeLength = publicKey.bitlen / 16;
    if (publicKey.magic != 0x32415352 /* "RSA2" */ || modulusLength == 0
        || blob.size() < header + modulusLength + 2 * primeLength)
        return signature;
    BYTE exponent[4];
    for (int i = 0; i < 4; ++i)
        exponent[i] = BYTE(publicKey.pubexp >> (8 * (3 - i)));
    const DWORD skip = DWORD(std::find_if(exponent, exponent + 3, [](BYTE b) { return b; })
                             - exponent);
    BCRYPT_RSAKEY_BLOB cng{};
    cng.Magic = BCRYPT_RSAPRIVATE_MAGIC;
    cng.BitLength = publicKey.bitlen;
    cng.cbPublicExp = 4 - skip;
    cng.cbModulus = modulusLength;
    cng.cbPrime1 = primeLength;
    cng.cbPrime2 = primeLength;
    key.resize(sizeof cng + cng.cbPublicExp + modulusLength + 2 * primeLength);
    BYTE *out = key.data();
    std::memcpy(out, &cng, sizeof cng);
    out += sizeof cng;
    out = std::copy(exponent + skip, exponent + 4, out);
    const BYTE *in = blob.data() + header;
    for (const DWORD length : {modulusLength, primeLength, primeLength}) {
        out = std::reverse_copy(in, in + length, out);
        in += length;
    }

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_RSA_ALGORITHM, nullptr, 0))
        && BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm,
                                              nullptr,
                                              BCRYPT_RSAPRIVATE_BLOB,
                                              &handle,
                                              key.data(),
                                              ULONG(key.size()),
                                              0))) {
        BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
        auto *digest = reinterpret_cast<PUCHAR>(const_cast<char *>(hash.constData()));
        ULONG length = 0;
        if (BCRYPT_SUCCESS(BCryptSignHash(
                handle, &padding, digest, ULONG(hash.size()), nullptr, 0, &length, BCRYPT_PAD_PKCS1))) {
            signature.resize(qsizetype(length));
            if (BCRYPT_SUCCESS(BCryptSignHash(handle,
                                              &padding,
                                              digest,
                                              ULONG(hash.size()),
                                              reinterpret_cast<PUCHAR>(signature.data()),
                                              length,
                                              &length,
                                              BCRYPT_PAD_PKCS1)))
                signature.resize(qsizetype(length));
            else
                signature.clear();
        }
    }
    if (handle)
        BCryptDestroyKey(handle);
    if (algorithm)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    return signature;
}

// Whether a signature (RSA PKCS #1 v1.5, or ECDSA's r and s side by side) of this SHA-256 is
// the certificate's: a key a provider holds wrongly is told, not written into a PDF.
bool signatureMatches(PCCERT_CONTEXT context, const QByteArray &hash, const QByteArray &signature,
                      bool ecdsa)
{
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!CryptImportPublicKeyInfoEx2(
            X509_ASN_ENCODING, &context->pCertInfo->SubjectPublicKeyInfo, 0, nullptr, &key))
        return false;
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    const NTSTATUS status = BCryptVerifySignature(
        key,
        ecdsa ? nullptr : &padding,
        reinterpret_cast<PUCHAR>(const_cast<char *>(hash.constData())),
        ULONG(hash.size()),
        reinterpret_cast<PUCHAR>(const_cast<char *>(signature.constData())),
        ULONG(signature.size()),
        ecdsa ? 0 : BCRYPT_PAD_PKCS1);
    BCryptDestroyKey(key);
    return BCRYPT_SUCCESS(status);
}

} // namespace

CmsSigner::Signature OpenCertificate::signSha256(const QByteArray &data) const
{
    Signature result;
    if (!m_context)
        return result;
    const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
    BOOL release = FALSE;
    // The handle stays with the certificate (the cache flag): a token's provider asks its PIN
    // once for it.
    if (!CryptAcquireCertificatePrivateKey(m_context,
                                           CRYPT_ACQUIRE_CACHE_FLAG
                                               | CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG,
                                           nullptr,
                                           &key,
                                           &keySpec,
                                           &release)) {
        const auto status = SECURITY_STATUS(GetLastError());
        m_removed = cardGone(status);
        return result;
    }
    SECURITY_STATUS status = ERROR_SUCCESS;
    // RSA's signature, or ECDSA's r and s side by side as CNG gives them.
    QByteArray raw;
    bool ecdsa = false;
    if (keySpec == CERT_NCRYPT_KEY_SPEC) {
        const auto handle = NCRYPT_KEY_HANDLE(key);
        wchar_t group[64] = {};
        DWORD size = 0;
        NCryptGetProperty(handle,
                          NCRYPT_ALGORITHM_GROUP_PROPERTY,
                          reinterpret_cast<PBYTE>(group),
                          sizeof group - sizeof(wchar_t),
                          &size,
                          0);
        ecdsa = QString::fromWCharArray(group) == QLatin1String("ECDSA");
        BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
        void *paddingInfo = ecdsa ? nullptr : &padding;
        const DWORD flags = ecdsa ? 0 : BCRYPT_PAD_PKCS1;
        auto *digest = reinterpret_cast<PBYTE>(const_cast<char *>(hash.constData()));
        // A wrong PIN is asked again by the provider at the next attempt, as on Linux our
        // window asks it again; the user ends it with the provider's Cancel.
        for (int attempt = 0; attempt < 10; ++attempt) {
            DWORD length = 0;
            status = NCryptSignHash(
                handle, paddingInfo, digest, DWORD(hash.size()), nullptr, 0, &length, flags);
            if (status == ERROR_SUCCESS) {
                QByteArray signature(qsizetype(length), '\0');
                status = NCryptSignHash(handle,
                                        paddingInfo,
                                        digest,
                                        DWORD(hash.size()),
                                        reinterpret_cast<PBYTE>(signature.data()),
                                        length,
                                        &length,
                                        flags);
                if (status == ERROR_SUCCESS) {
                    signature.resize(qsizetype(length));
                    raw = signature;
                }
            }
            if (status != SCARD_W_WRONG_CHV)
                break;
        }
        if (release)
            NCryptFreeObject(handle);
    } else {
        // An older CryptoAPI provider (RSA): the hash is set and signed; its signature comes
        // least significant byte first.
        const auto provider = HCRYPTPROV(key);
        HCRYPTHASH hashObject = 0;
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hashObject)) {
            DWORD length = 0;
            if (CryptSetHashParam(
                    hashObject, HP_HASHVAL, reinterpret_cast<const BYTE *>(hash.constData()), 0)
                && CryptSignHashW(hashObject, keySpec, nullptr, 0, nullptr, &length)) {
                QByteArray signature(qsizetype(length), '\0');
                if (CryptSignHashW(hashObject,
                                   keySpec,
                                   nullptr,
                                   0,
                                   reinterpret_cast<BYTE *>(signature.data()),
                                   &length)) {
                    signature.resize(qsizetype(length));
                    std::reverse(signature.begin(), signature.end());
                    raw = signature;
                }
            }
            if (raw.isEmpty())
                status = SECURITY_STATUS(GetLastError());
            CryptDestroyHash(hashObject);
        } else if (GetLastError() == DWORD(NTE_BAD_ALGID)) {
            raw = signWithCngCopy(provider, keySpec, hash);
        } else {
            status = SECURITY_STATUS(GetLastError());
        }
        if (release)
            CryptReleaseContext(provider, 0);
    }
    if (!raw.isEmpty()) {
        // Checked with the certificate's public key before any file is written.
        if (!signatureMatches(m_context, hash, raw, ecdsa)) {
            result.error = QStringLiteral("A assinatura feita com a chave deste certificado não "
                                          "confere com o certificado. Nenhum arquivo foi "
                                          "gravado.");
            return result;
        }
        // The CMS wants ECDSA's r and s as DER.
        result.bytes = ecdsa ? Der::ecdsaSignatureFromRaw(raw) : raw;
        return result;
    }
    m_removed = cardGone(status);
    if (cancelled(status))
        result.error = QStringLiteral("A assinatura foi cancelada. Nenhum arquivo foi gravado.");
    else if (status == SCARD_W_WRONG_CHV)
        result.error = QStringLiteral("O PIN do token ou cartão está incorreto.");
    else if (status == SCARD_W_CHV_BLOCKED)
        result.error = QStringLiteral("O PIN do token ou cartão está bloqueado.");
    return result;
}

OpenResult CertificateOpener::openFile(const QString &path, SecretText &password)
{
    OpenResult result;
    const QString shown = QDir::toNativeSeparators(path);
    const QString notA1 = notA1FileMessage(path);
    std::optional<QByteArray> read = readCertificateFile(path, password, result.error);
    if (!read)
        return result;
    QByteArray der = std::move(*read);
    CRYPT_DATA_BLOB blob{DWORD(der.size()), reinterpret_cast<BYTE *>(der.data())};
    if (!PFXIsPFXBlob(&blob)) {
        password.clear();
        wipeMemory(der.data(), size_t(der.size()));
        result.error = notA1;
        return result;
    }
    // The password as Windows takes it (UTF-16), wiped as soon as the file is open.
    const int length = MultiByteToWideChar(CP_UTF8, 0, password.utf8(), -1, nullptr, 0);
    std::vector<wchar_t> wide(size_t(std::max(length, 1)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, password.utf8(), -1, wide.data(), length);
    const bool empty = password.isEmpty();
    password.clear();
    // Keys stay in memory, with the store: the user's store never sees them. They go to a
    // CNG key store where the system takes that flag for a file (Windows 7 and later, not
    // Wine), else to the CryptoAPI provider the file names.
    const auto import = [&blob](const wchar_t *secret) {
        SetLastError(0);
        HCERTSTORE imported
            = PFXImportCertStore(&blob, secret, PKCS12_NO_PERSIST_KEY | PKCS12_ALWAYS_CNG_KSP);
        // Exportable, in memory only, so that signing may move it to a provider that knows
        // SHA-256.
        if (!imported && GetLastError() != ERROR_INVALID_PASSWORD)
            imported = PFXImportCertStore(&blob, secret, PKCS12_NO_PERSIST_KEY | CRYPT_EXPORTABLE);
        return imported;
    };
    HCERTSTORE store = import(wide.data());
    DWORD error = store ? 0 : GetLastError();
    // A file exported without a password may take either an empty one or none.
    if (!store && empty) {
        store = import(nullptr);
        error = store ? 0 : GetLastError();
    }
    wipeMemory(wide.data(), wide.size() * sizeof(wchar_t));
    wipeMemory(der.data(), size_t(der.size()));
    if (!store) {
        if (error == ERROR_INVALID_PASSWORD) {
            result.error = QStringLiteral("A senha do certificado %1 está incorreta.").arg(shown);
            result.wrongSecret = true;
        } else {
            result.error = notA1;
        }
        return result;
    }

    auto open = make();
    open->m_fileStore = store;
    // The holder's certificate is the one whose private key came in the file.
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context;
         context = CertEnumCertificatesInStore(store, context)) {
        HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
        DWORD keySpec = 0;
        BOOL release = FALSE;
        if (!CryptAcquireCertificatePrivateKey(context,
                                               CRYPT_ACQUIRE_SILENT_FLAG | CRYPT_ACQUIRE_CACHE_FLAG
                                                   | CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG,
                                               nullptr,
                                               &key,
                                               &keySpec,
                                               &release))
            continue;
        if (release) {
            if (keySpec == CERT_NCRYPT_KEY_SPEC)
                NCryptFreeObject(NCRYPT_KEY_HANDLE(key));
            else
                CryptReleaseContext(HCRYPTPROV(key), 0);
        }
        open->m_context = CertDuplicateCertificateContext(context);
        CertFreeCertificateContext(context);
        break;
    }
    if (!open->m_context) {
        result.error
            = QStringLiteral("O arquivo %1 não contém a chave privada do certificado.").arg(shown);
        return result;
    }
    open->m_certificate = describe(open->m_context, QString());
    open->m_nickname = open->m_certificate.id.toLatin1();
    result.certificate = std::move(open);
    return result;
}

OpenResult CertificateOpener::openToken(const QString &id, SecretText &pin)
{
    // The provider asks the PIN as the key signs.
    pin.clear();
    OpenResult result;
    const QString removed
        = QStringLiteral("O token ou cartão do certificado escolhido não está conectado.");
    HCERTSTORE store = openUserStore();
    if (!store) {
        result.error = QStringLiteral("Não foi possível abrir o repositório de certificados do "
                                      "Windows.");
        return result;
    }
    QByteArray hash = QByteArray::fromHex(id.toLatin1());
    CRYPT_HASH_BLOB blob{DWORD(hash.size()), reinterpret_cast<BYTE *>(hash.data())};
    PCCERT_CONTEXT context
        = hash.size() == 20
              ? CertFindCertificateInStore(store, encoding, 0, CERT_FIND_HASH, &blob, nullptr)
              : nullptr;
    CertCloseStore(store, 0);
    if (!context) {
        result.error = removed;
        return result;
    }
    auto open = make();
    open->m_context = context;
    open->m_certificate = describe(context, keyProvider(context));
    open->m_nickname = id.toLatin1();
    if (open->m_certificate.tokenName.isEmpty()) {
        result.error = QStringLiteral("O token ou cartão não tem a chave privada do "
                                      "certificado escolhido.");
        return result;
    }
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
