#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The little of ASN.1 DER that a CMS signature needs: building its parts, and reading the
// fields of an X.509 certificate that name the signer.
namespace Der {

QByteArray element(quint8 tag, const QByteArray &content);
QByteArray sequence(const QByteArray &content);
// A SET OF in DER order (elements sorted by their encodings), as a signature's attributes
// must be for the signer and the verifier to hash the same bytes.
QByteArray setOf(QList<QByteArray> elements);
QByteArray objectIdentifier(const char *dotted);
QByteArray integer(qint64 value);
QByteArray octetString(const QByteArray &bytes);
QByteArray null();
// [n] EXPLICIT around content, or [n] IMPLICIT of a constructed type.
QByteArray context(int n, const QByteArray &content);

// An ECDSA signature as r and s side by side (PKCS #11, CNG) to its DER form.
QByteArray ecdsaSignatureFromRaw(QByteArrayView raw);

// One element read from DER: its tag, its whole encoding and its content.
struct Element
{
    quint8 tag = 0;
    QByteArrayView whole;
    QByteArrayView content;
};

// The elements one after another in bytes; false at the end or on a malformed element
// (reported by ok()).
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool next(Element &element);
    bool ok() const { return m_ok; }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    bool m_ok = true;
};

// What a signature takes from its signer's certificate.
struct CertificateFields
{
    QByteArray issuer;          // the issuer's Name, whole
    QByteArray serialNumber;    // the INTEGER, whole
    QByteArray publicKeyAlgorithm; // the algorithm's OBJECT IDENTIFIER, whole
    int rsaKeyBits = 0;            // the RSA modulus's size; 0 for another kind of key
};

// False when der is not an X.509 certificate.
bool readCertificate(QByteArrayView der, CertificateFields &fields);

} // namespace Der
