#include "signing/SigningCertificate.h"

#include "proposal/CpfCnpj.h"

#include <QLocale>

namespace {

const QLatin1String cpfHolderOid("2.16.76.1.3.1");
const QLatin1String cnpjOid("2.16.76.1.3.3");

bool allDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

// A number that is all zeros means the field was left empty by the authority.
bool usableNumber(const QString &digits, int length)
{
    return digits.size() == length && allDigits(digits)
           && digits != QString(length, QLatin1Char('0'));
}

QString shownDate(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

QString icpBrasilHolderName(const QString &commonName)
{
    const qsizetype colon = commonName.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && allDigits(commonName.mid(colon + 1).trimmed()))
        return commonName.left(colon).trimmed();
    return commonName.trimmed();
}

QString icpBrasilDocument(const QString &commonName, const QList<SubjectOtherName> &otherNames)
{
    for (const SubjectOtherName &name : otherNames) {
        if (name.oid == cnpjOid) {
            const QString cnpj = QString::fromLatin1(name.value.left(14));
            if (usableNumber(cnpj, 14))
                return cnpj;
        }
    }
    for (const SubjectOtherName &name : otherNames) {
        if (name.oid == cpfHolderOid) {
            const QString cpf = QString::fromLatin1(name.value.mid(8, 11));
            if (usableNumber(cpf, 11))
                return cpf;
        }
    }
    const qsizetype colon = commonName.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString digits = commonName.mid(colon + 1).trimmed();
        if (usableNumber(digits, 11) || usableNumber(digits, 14))
            return digits;
    }
    return {};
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
    if (certificate.document == participantDigits)
        return {};
    return QStringLiteral("O certificado é de %1 (%2), mas o participante da proposta tem o %3.\n\n"
                          "Deseja assinar a proposta com este certificado?")
        .arg(holder, shownDocument(certificate.document), shownDocument(participantDigits));
}

QString certificateRefusal(const SigningCertificate &certificate, const QDateTime &now)
{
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
    return {};
}

QString signatureText(const SigningCertificate &certificate, const QDateTime &time)
{
    QStringList lines{QStringLiteral("Assinado digitalmente por"), certificate.holderName};
    if (!certificate.document.isEmpty())
        lines << shownDocument(certificate.document);
    lines << QStringLiteral("em ")
                 + QLocale().toString(time, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return lines.join(QLatin1Char('\n'));
}
