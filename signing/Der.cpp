/*
 * Encodes the DER pieces a CMS signature is built from: tag-length-value elements, sets sorted
 * into DER order, object identifiers, two's-complement integers, and ECDSA signatures converted
 * from r and s side by side. It also reads DER back with a bounds-checked Reader. readCertificate
 * walks a certificate with nested Readers over views of the caller's bytes, so every Element
 * points into that buffer, which must outlive it. What it hands back is copied out: the whole
 * encodings of issuer, serial number and key algorithm, plus an RSA modulus size found by
 * descending into the key's BIT STRING.
 */
#include "signing/Der.h"

#include <algorithm>

namespace Der {

// Lengths below 128 use the short form. Longer ones write 0x80 ORed with the count of big-endian
// length bytes, then those bytes: a 300-byte content gives 82 01 2C. The reserve covers the tag,
// the first length byte and four more.
QByteArray element(quint8 tag, const QByteArray &content)
{
    QByteArray out;
    const qsizetype size = content.size();
    out.reserve(size + 6);
    out.append(char(tag));
    if (size < 0x80) {
        out.append(char(size));
    } else {
        QByteArray length;
        for (qsizetype rest = size; rest > 0; rest >>= 8)
            length.prepend(char(rest & 0xFF));
        out.append(char(0x80 | length.size()));
        out.append(length);
    }
    out.append(content);
    return out;
}

QByteArray sequence(const QByteArray &content)
{
    return element(0x30, content);
}

QByteArray setOf(QList<QByteArray> elements)
{
    // Unsigned byte order, a shorter encoding first where one begins the other.
    std::sort(elements.begin(), elements.end(), [](const QByteArray &a, const QByteArray &b) {
        return std::lexicographical_compare(
            a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
    QByteArray content;
    for (const QByteArray &e : std::as_const(elements))
        content.append(e);
    return element(0x31, content);
}

QByteArray objectIdentifier(const char *dotted)
{
    QList<quint64> arcs;
    for (const QByteArray &part : QByteArray(dotted).split('.'))
        arcs.append(part.toULongLong());
    QByteArray content;
    auto base128 = [&content](quint64 value) {
        QByteArray bytes(1, char(value & 0x7F));
        for (value >>= 7; value > 0; value >>= 7)
            bytes.prepend(char(0x80 | (value & 0x7F)));
        content.append(bytes);
    };
    base128(arcs.value(0) * 40 + arcs.value(1));
    for (qsizetype i = 2; i < arcs.size(); ++i)
        base128(arcs[i]);
    return element(0x06, content);
}

// Takes bytes from the low end until what is left is only sign extension (0 or -1). A 00 or FF
// byte is then added when the first byte's top bit would give the wrong sign: 128 gives 00 80,
// -129 gives FF 7F, and 0 gives a single 00.
QByteArray integer(qint64 value)
{
    QByteArray content;
    do {
        content.prepend(char(value & 0xFF));
        value >>= 8;
    } while (value != 0 && value != -1);
    // The sign bit must say what the value's sign is.
    if (value == 0 && (content[0] & 0x80))
        content.prepend('\0');
    if (value == -1 && !(content[0] & 0x80))
        content.prepend(char(0xFF));
    return element(0x02, content);
}

QByteArray octetString(const QByteArray &bytes)
{
    return element(0x04, bytes);
}

QByteArray null()
{
    return QByteArray("\x05\x00", 2);
}

QByteArray context(int n, const QByteArray &content)
{
    return element(quint8(0xA0 | n), content);
}

// Splits raw at its middle, so r and s must be of equal length. Leading zero bytes are dropped
// only while the next byte keeps its top bit clear. One zero byte is added back when the first
// byte has its top bit set, or when the half is empty, so each encodes as a minimal positive
// INTEGER.
QByteArray ecdsaSignatureFromRaw(QByteArrayView raw)
{
    auto unsignedInteger = [](QByteArrayView half) {
        QByteArray bytes = half.toByteArray();
        while (bytes.size() > 1 && bytes[0] == '\0' && !(bytes[1] & 0x80))
            bytes.remove(0, 1);
        if (bytes.isEmpty() || (bytes[0] & 0x80))
            bytes.prepend('\0');
        return element(0x02, bytes);
    };
    const qsizetype half = raw.size() / 2;
    return sequence(unsignedInteger(raw.first(half)) + unsignedInteger(raw.sliced(half)));
}

// False with ok() still true only at the very end. Every other failure clears m_ok first and
// leaves m_position where it was, so reading stops at a malformed element. Long-form lengths take
// one to four bytes, which also refuses the indefinite form 0x80 (a count of 0). A length larger
// than what remains fails rather than slicing past the end.
bool Reader::next(Element &e)
{
    const qsizetype left = m_bytes.size() - m_position;
    if (left <= 0)
        return false;
    m_ok = false;
    if (left < 2)
        return false;
    const auto byte = [this](qsizetype i) { return static_cast<unsigned char>(m_bytes[i]); };
    const qsizetype start = m_position;
    qsizetype at = start + 1;
    // Tags above 30 do not occur in what is read here.
    if ((byte(start) & 0x1F) == 0x1F)
        return false;
    qsizetype length = byte(at++);
    if (length & 0x80) {
        const int count = int(length & 0x7F);
        if (count < 1 || count > 4 || at + count > m_bytes.size())
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | byte(at++);
    }
    if (length > m_bytes.size() - at)
        return false;
    e.tag = byte(start);
    e.content = m_bytes.sliced(at, length);
    e.whole = m_bytes.sliced(start, at + length - start);
    m_position = at + length;
    m_ok = true;
    return true;
}

namespace {

// The size of the modulus in an RSA SubjectPublicKeyInfo's BIT STRING; 0 when it is not one.
int rsaModulusBits(const Element &bitString)
{
    // The BIT STRING must begin with a zero unused-bits byte, and the SEQUENCE after it holds the
    // modulus as its first INTEGER. After leading zero bytes are dropped, the size is eight bits
    // per byte less the first byte's leading zero bits: a 256-byte modulus starting C3 gives 2048.
    if (bitString.tag != 0x03 || bitString.content.size() < 2 || bitString.content[0] != '\0')
        return 0;
    Element key;
    Element modulus;
    Reader inBits(bitString.content.sliced(1));
    if (!inBits.next(key) || key.tag != 0x30)
        return 0;
    Reader inKey(key.content);
    if (!inKey.next(modulus) || modulus.tag != 0x02)
        return 0;
    QByteArrayView n = modulus.content;
    while (!n.isEmpty() && n[0] == '\0')
        n = n.sliced(1);
    if (n.isEmpty())
        return 0;
    int bits = int(n.size()) * 8;
    for (auto first = static_cast<unsigned char>(n[0]); !(first & 0x80); first <<= 1)
        --bits;
    return bits;
}

} // namespace

// Only the first seven elements of the TBSCertificate are read. When the first is not the [0]
// version, an empty Element goes in front so that serialNumber, issuer and subjectPublicKeyInfo
// sit at indexes 1, 3 and 6 in both forms.
bool readCertificate(QByteArrayView der, CertificateFields &fields)
{
    Element certificate;
    Element tbs;
    Reader outer(der);
    if (!outer.next(certificate) || certificate.tag != 0x30)
        return false;
    Reader inCertificate(certificate.content);
    if (!inCertificate.next(tbs) || tbs.tag != 0x30)
        return false;
    // version [0] (optional), serialNumber, signature, issuer, validity, subject,
    // subjectPublicKeyInfo.
    QList<Element> parts;
    Reader inTbs(tbs.content);
    for (Element e; parts.size() < 7 && inTbs.next(e);)
        parts.append(e);
    if (!parts.isEmpty() && parts[0].tag != 0xA0)
        parts.prepend(Element{});
    if (parts.size() < 7 || parts[1].tag != 0x02 || parts[3].tag != 0x30 || parts[6].tag != 0x30)
        return false;
    Element algorithm;
    Element oid;
    Reader inKey(parts[6].content);
    if (!inKey.next(algorithm) || algorithm.tag != 0x30)
        return false;
    Reader inAlgorithm(algorithm.content);
    if (!inAlgorithm.next(oid) || oid.tag != 0x06)
        return false;
    fields.issuer = parts[3].whole.toByteArray();
    fields.serialNumber = parts[1].whole.toByteArray();
    fields.publicKeyAlgorithm = oid.whole.toByteArray();
    Element publicKey;
    // rsaKeyBits is reset so that a reused struct keeps no earlier value. The key is measured only
    // for rsaEncryption, whose BIT STRING is the element after the algorithm.
    fields.rsaKeyBits = 0;
    if (fields.publicKeyAlgorithm == objectIdentifier("1.2.840.113549.1.1.1")
        && inKey.next(publicKey))
        fields.rsaKeyBits = rsaModulusBits(publicKey);
    return true;
}

} // namespace Der
