/*
 * Reads what a signature needs from an ICP-Brasil certificate: the holder's name without its
 * number suffix, and a CPF or CNPJ. Every number passes usableNumber(), which requires the right
 * length, rejects all zeros and checks the check digits. icpBrasilDocument() prefers the otherName
 * entries and falls back to the common name. certificateRefusal() checks expiry, not-yet-valid,
 * key usage and key size in that order and returns the first failure. The remaining functions
 * build the texts shown to the user.
 */
#include "signing/SigningCertificate.h"

#include "proposal/CpfCnpj.h"
#include "signing/Der.h"

#include <QLocale>

namespace {

const QLatin1String cpfHolderOid("2.16.76.1.3.1");
const QLatin1String cnpjOid("2.16.76.1.3.3");

// An empty string counts as not all digits.
bool allDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

// A CPF or CNPJ checked as the participant's is; a number that is all zeros means the field
// was left empty by the authority. The CNPJ's letters are capitals, as ICP-Brasil writes them
// and as the proposal keeps them.
QString usableNumber(const QString &text, int length)
{
    const QString number = text.trimmed().toUpper();
    // The all-zero number, for example eleven zeros for a CPF, is treated as absent.
    if (number.size() != length || number == QString(length, QLatin1Char('0')))
        return {};
    // Length 11 is validated as a CPF; any other length is validated as a CNPJ.
    const bool valid = length == 11 ? funValidaCPF(number) : funValidaCNPJ(number);
    return valid ? number : QString();
}

// The CPF or CNPJ after the common name's last ":"; empty when there is none.
QString commonNameNumber(const QString &commonName)
{
    const qsizetype colon = commonName.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    const QString suffix = commonName.mid(colon + 1);
    const QString cpf = usableNumber(suffix, 11);
    // The suffix is tried as a CPF and then as a CNPJ. Because the lengths differ, at most one of
    // them can match.
    return cpf.isEmpty() ? usableNumber(suffix, 14) : cpf;
}

QString shownDate(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

QString icpBrasilHolderName(const QString &commonName)
{
    const qsizetype colon = commonName.lastIndexOf(QLatin1Char(':'));
    // The suffix is stripped when it is all digits, even with wrong check digits, or when it is a
    // valid alphanumeric CNPJ. A name whose only colon is at position 0 is kept whole.
    if (colon > 0
        && (allDigits(commonName.mid(colon + 1).trimmed())
            || !commonNameNumber(commonName).isEmpty()))
        return commonName.left(colon).trimmed();
    return commonName.trimmed();
}

QString icpBrasilDocument(const QString &commonName, const QList<SubjectOtherName> &otherNames)
{
    for (const SubjectOtherName &name : otherNames) {
        if (name.oid == cnpjOid) {
            // A CNPJ otherName is read from the first 14 characters of its value.
            const QString cnpj = usableNumber(QString::fromLatin1(name.value.left(14)), 14);
            if (!cnpj.isEmpty())
                return cnpj;
        }
    }
    for (const SubjectOtherName &name : otherNames) {
        if (name.oid == cpfHolderOid) {
            // A CPF otherName is read from the 11 characters after the first 8.
            const QString cpf = usableNumber(QString::fromLatin1(name.value.mid(8, 11)), 11);
            if (!cpf.isEmpty())
                return cpf;
        }
    }
    // Without a valid otherName number, the common name's suffix is the last source.
    return commonNameNumber(commonName);
}

QString shownDocument(const QString &digits)
{
    if (digits.size() == 11)
        return QStringLiteral("CPF ") + formatCpf(digits);
    if (digits.size() == 14)
        return QStringLiteral("CNPJ ") + formatCnpj(digits);
    return digits;
}

QString participantMismatchQuestion(const SigningCertificate &certificate,
                                    const QString &participantDigits)
{
    const QString holder = certificate.holderName;
    if (certificate.document.isEmpty()) {
        return QStringLiteral("O certificado de %1 não informa CPF nem CNPJ, e não é possível "
                              "conferir se pertence ao participante da proposta.\n\n"
                              "Deseja assinar a proposta com este certificado?")
            .arg(holder);
    }
    if (participantDigits.isEmpty()) {
        return QStringLiteral("A proposta não tem o CPF ou CNPJ do participante, e não é possível "
                              "conferir se o certificado de %1 (%2) pertence a ele.\n\n"
                              "Deseja assinar a proposta com este certificado?")
            .arg(holder, shownDocument(certificate.document));
    }
    // The comparison ignores case because a CNPJ may contain letters, and the participant's digits
    // may not be in capitals.
    if (certificate.document.compare(participantDigits, Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("O certificado é de %1 (%2), mas o participante da proposta tem o %3.\n\n"
                          "Deseja assinar a proposta com este certificado?")
        .arg(holder, shownDocument(certificate.document), shownDocument(participantDigits));
}

int certificateRsaKeyBits(QByteArrayView certificateDer)
{
    Der::CertificateFields fields;
    return Der::readCertificate(certificateDer, fields) ? fields.rsaKeyBits : 0;
}

QString certificateRefusal(const SigningCertificate &certificate, const QDateTime &now)
{
    // An invalid date skips its check. Expiry is reported ahead of every other refusal.
    if (certificate.validUntil.isValid() && now > certificate.validUntil) {
        return QStringLiteral("O certificado de %1 venceu em %2 e não pode mais assinar.")
            .arg(certificate.holderName, shownDate(certificate.validUntil));
    }
    if (certificate.validFrom.isValid() && now < certificate.validFrom) {
        return QStringLiteral("O certificado de %1 só é válido a partir de %2.")
            .arg(certificate.holderName, shownDate(certificate.validFrom));
    }
    if (!certificate.signingKeyUsage) {
        return QStringLiteral("O certificado de %1 não permite assinatura digital (seu uso de "
                              "chave não inclui assinatura).")
            .arg(certificate.holderName);
    }
    // Zero key bits means a non-RSA key or an unreadable size, and is not refused.
    if (certificate.rsaKeyBits > 0 && certificate.rsaKeyBits < smallestRsaKeyBits) {
        return QStringLiteral("A chave deste certificado tem %1 bits; os certificados ICP-Brasil "
                              "usam chaves de %2 bits ou mais. Escolha outro certificado.")
            .arg(certificate.rsaKeyBits)
            .arg(smallestRsaKeyBits);
    }
    return {};
}

QString signatureText(const SigningCertificate &certificate, const QDateTime &time)
{
    // The lines are joined with "\n", as PdfSignatureRequest's appearance expects. The time is
    // shown as given, while shownDate() converts to local time first.
    QStringList lines{QStringLiteral("Assinado digitalmente por"), certificate.holderName};
    if (!certificate.document.isEmpty())
        lines << shownDocument(certificate.document);
    lines << QStringLiteral("em ")
                 + QLocale().toString(time, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return lines.join(QLatin1Char('\n'));
}
