#include "signing/CmsSignature.h"

#include "signing/Der.h"
#include "signing/SignaturePolicy.h"

#include <QCryptographicHash>

namespace {

const char *const idData = "1.2.840.113549.1.7.1";
const char *const idSignedData = "1.2.840.113549.1.7.2";
const char *const idSha256 = "2.16.840.1.101.3.4.2.1";
const char *const idContentType = "1.2.840.113549.1.9.3";
const char *const idMessageDigest = "1.2.840.113549.1.9.4";
const char *const idSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
const char *const idSigPolicyId = "1.2.840.113549.1.9.16.2.15";
const char *const idSpqEtsUri = "1.2.840.113549.1.9.16.5.1";
const char *const idRsaEncryption = "1.2.840.113549.1.1.1";
const char *const idSha256WithRsaEncryption = "1.2.840.113549.1.1.11";
const char *const idEcPublicKey = "1.2.840.10045.2.1";
const char *const idEcdsaWithSha256 = "1.2.840.10045.4.3.2";

QByteArray attribute(const char *type, const QByteArray &value)
{
    return Der::sequence(Der::objectIdentifier(type) + Der::setOf({value}));
}

// SignaturePolicyId (RFC 5126): the policy's OID, its hash and where it is published. The
// hash's algorithm goes without parameters: the national verifier refuses a NULL there.
QByteArray signaturePolicyId()
{
    const QByteArray hash
        = Der::sequence(Der::sequence(Der::objectIdentifier(idSha256))
                        + Der::octetString(QByteArray::fromHex(SignaturePolicy::hashHex)));
    const QByteArray uri = Der::element(0x16, QByteArray(SignaturePolicy::uri)); // IA5String
    const QByteArray qualifiers
        = Der::sequence(Der::sequence(Der::objectIdentifier(idSpqEtsUri) + uri));
    return Der::sequence(Der::objectIdentifier(SignaturePolicy::oid) + hash + qualifiers);
}

} // namespace

qsizetype cadesSignatureRoom(const CmsSigner &signer)
{
    qsizetype certificates = signer.certificateDer().size();
    for (const QByteArray &c : signer.chainDer())
        certificates += c.size();
    // The other attributes, the signer's name and a signature of a 16,384-bit key fit in
    // 4 KB; the policy's identifier comes on top.
    return certificates + 4096 + attribute(idSigPolicyId, signaturePolicyId()).size();
}

CmsResult buildCadesSignature(const CmsSigner &signer, const QByteArray &contentDigest)
{
    const QByteArray certificate = signer.certificateDer();
    Der::CertificateFields fields;
    if (!Der::readCertificate(certificate, fields))
        return {};
    QByteArray signatureAlgorithm;
    if (fields.publicKeyAlgorithm == Der::objectIdentifier(idRsaEncryption))
        // With NULL parameters, as RFC 4055 has it for this algorithm.
        signatureAlgorithm
            = Der::sequence(Der::objectIdentifier(idSha256WithRsaEncryption) + Der::null());
    else if (fields.publicKeyAlgorithm == Der::objectIdentifier(idEcPublicKey))
        signatureAlgorithm = Der::sequence(Der::objectIdentifier(idEcdsaWithSha256));
    else
        return {};
    const QByteArray sha256 = Der::sequence(Der::objectIdentifier(idSha256));

    // ESSCertIDv2 with SHA-256, the default algorithm and so left out, and the issuer and
    // serial number that tell which certificate the hash is of.
    const QByteArray issuerSerial
        = Der::sequence(Der::sequence(Der::element(0xA4, fields.issuer)) + fields.serialNumber);
    const QByteArray certId = Der::sequence(
        Der::octetString(QCryptographicHash::hash(certificate, QCryptographicHash::Sha256))
        + issuerSerial);
    const QByteArray signingCertificateV2 = Der::sequence(Der::sequence(certId));

    const QByteArray attributes
        = Der::setOf({attribute(idContentType, Der::objectIdentifier(idData)),
                      attribute(idMessageDigest, Der::octetString(contentDigest)),
                      attribute(idSigningCertificateV2, signingCertificateV2),
                      attribute(idSigPolicyId, signaturePolicyId())});
    // The signature is over the attributes' SET OF; in the SignerInfo they are [0] IMPLICIT.
    const CmsSigner::Signature signature = signer.signSha256(attributes);
    if (signature.bytes.isEmpty())
        return {{}, signature.error};
    QByteArray signedAttributes = attributes;
    signedAttributes[0] = char(0xA0);

    const QByteArray signerInfo
        = Der::sequence(Der::integer(1) + Der::sequence(fields.issuer + fields.serialNumber)
                        + sha256 + signedAttributes + signatureAlgorithm
                        + Der::octetString(signature.bytes));
    QByteArray certificates = certificate;
    for (const QByteArray &c : signer.chainDer())
        certificates += c;
    const QByteArray signedData = Der::sequence(
        Der::integer(1) + Der::setOf({sha256}) + Der::sequence(Der::objectIdentifier(idData))
        + Der::context(0, certificates) + Der::setOf({signerInfo}));
    return {Der::sequence(Der::objectIdentifier(idSignedData) + Der::context(0, signedData)), {}};
}
