#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The part of signing that belongs to where the certificate lives (NSS on Linux, the Windows
// certificate store there): the certificates, and the private key's signature. The CMS around
// it is built in one place for both.
class CmsSigner
{
public:
    virtual ~CmsSigner() = default;

    // The signer's certificate, DER.
    virtual QByteArray certificateDer() const = 0;
    // The other certificates of its chain that the file or store holds, DER.
    virtual QList<QByteArray> chainDer() const = 0;

    struct Signature
    {
        QByteArray bytes; // empty on failure
        QString error;    // what to tell on failure; empty: the caller's general message
    };
    // Signs the SHA-256 of data with the certificate's private key: RSA PKCS #1 v1.5, or for
    // an EC key ECDSA in its DER form.
    virtual Signature signSha256(const QByteArray &data) const = 0;
};

struct CmsResult
{
    QByteArray der; // the ContentInfo; empty on failure
    QString error;  // what the signer said, when it said something
};

// A detached CMS SignedData (CAdES, ICP-Brasil's AD-RB) for content whose SHA-256 is
// contentDigest. Its signed attributes: content-type, message-digest, signing-certificate-v2
// and the signature policy's identifier (SignaturePolicy.h); no signing-time (the PDF's /M
// says when, and the verifier refuses it in PAdES). certificates holds the signer's
// certificate and its chain.
CmsResult buildCadesSignature(const CmsSigner &signer, const QByteArray &contentDigest);

// How many bytes the CMS of this signer takes at most, to reserve room for it in the PDF.
qsizetype cadesSignatureRoom(const CmsSigner &signer);
