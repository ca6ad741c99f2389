#include "proposal/CpfCnpj.h"

#include "proposal/ProposalValues.h"

#include <initializer_list>

namespace {

const QString emptyCpfForm = QStringLiteral("cpf00000000000");
const QString cpfPrefix = QStringLiteral("cpf");

// Numbers of one repeated digit pass the modulus-11 rule but are no one's document.
const QString rejectedCpfs
    = QStringLiteral("11111111111#22222222222#33333333333#44444444444#55555555555#66666666666#"
                     "77777777777#88888888888#99999999999#");
const QString rejectedCnpjs
    = QStringLiteral("11111111111111#22222222222222#33333333333333#44444444444444#55555555555555#"
                     "66666666666666#77777777777777#88888888888888#99999999999999#");

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isCapitalLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// What the check digit counts for a character: its code minus 48.
int characterValue(QChar c)
{
    return isAsciiDigit(c) || isCapitalLetter(c) ? c.unicode() - u'0' : 0;
}

bool isAllDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

bool isAllDigitsOrCapitals(QStringView text)
{
    for (const QChar c : text) {
        if (!isAsciiDigit(c) && !isCapitalLetter(c))
            return false;
    }
    return true;
}

QChar digitChar(int digit)
{
    return QChar(u'0' + digit);
}

// Both check digits follow the first `bodyLength` characters. Anything but exactly
// bodyLength + 2 characters of the right kinds is refused: another character would count
// as 0, and a longer text would pass on its first characters and then overflow the stored
// field. The check digits themselves are always digits.
bool hasValidCheckDigits(const QString &number,
                         qsizetype bodyLength,
                         bool lettersInBody,
                         int maxWeight,
                         const QString &rejected)
{
    if (number.size() != bodyLength + 2 || rejected.contains(number))
        return false;
    const QStringView body = QStringView(number).left(bodyLength);
    if (!(lettersInBody ? isAllDigitsOrCapitals(body) : isAllDigits(body))
        || !isAllDigits(QStringView(number).right(2)))
        return false;
    QString digits = number.left(bodyLength);
    const int first = funCalculaModulo(2, maxWeight, digits);
    digits += digitChar(first);
    const int second = funCalculaModulo(2, maxWeight, digits);
    return number.at(bodyLength) == digitChar(first)
           && number.at(bodyLength + 1) == digitChar(second);
}

// Puts separators[i] between group i and group i + 1.
QString groupByPosition(const QString &text,
                        std::initializer_list<qsizetype> sizes,
                        QStringView separators)
{
    QString result;
    qsizetype position = 0;
    qsizetype group = 0;
    for (const qsizetype size : sizes) {
        if (group > 0)
            result += separators.at(group - 1);
        result += text.mid(position, size);
        position += size;
        ++group;
    }
    return result;
}

} // namespace

int funCalculaModulo(int minWeight, int maxWeight, const QString &digits)
{
    const QString trimmed = digits.trimmed();
    // Summed modulo 11 as it goes, so no length of text can overflow.
    qint64 sum = 0;
    int weight = minWeight;
    for (qsizetype i = trimmed.size() - 1; i >= 0; --i) {
        const QChar c = trimmed.at(i);
        const int value = characterValue(c);
        sum = (sum + qint64(weight) * value) % 11;
        weight = weight >= maxWeight ? minWeight : weight + 1;
    }
    const int remainder = int((sum + 11) % 11);
    return remainder < 2 ? 0 : 11 - remainder;
}

bool funValidaCPF(const QString &number)
{
    return hasValidCheckDigits(number, 9, false, 11, rejectedCpfs);
}

bool funValidaCNPJ(const QString &number)
{
    return hasValidCheckDigits(number, 12, true, 9, rejectedCnpjs);
}

QString zeroFilledDocumentText(const QString &boxText)
{
    QString result = boxText;
    for (QChar &c : result) {
        if (c == u' ' || c == u'_')
            c = u'0';
    }
    return result;
}

QString documentNumber(const QString &text)
{
    QString result = text;
    result.remove(u'.');
    result.remove(u'/');
    result.remove(u'-');
    return result;
}

QString storedDocument(DocumentType type, const QString &number)
{
    const QString trimmed = number.trimmed();
    return type == DocumentType::Cpf ? cpfPrefix + trimmed : trimmed;
}

bool isNoDocument(const QString &stored)
{
    return stored == QLatin1String(ProposalParticipant::noDocument) || stored == emptyCpfForm;
}

QString formatCpf(const QString &digits)
{
    return groupByPosition(digits, {3, 3, 3, 2}, u"..-");
}

QString formatCnpj(const QString &digits)
{
    return groupByPosition(digits, {2, 3, 3, 4, 2}, u"../-");
}

DocumentCheck checkDocumentBox(DocumentType type, const QString &boxText)
{
    DocumentCheck check;
    check.boxText = zeroFilledDocumentText(boxText);
    // The box turns typed letters into capitals; a CNPJ's letters are capitals whatever
    // reached the box.
    if (type == DocumentType::Cnpj) {
        for (QChar &c : check.boxText) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    const QString number = documentNumber(check.boxText);
    if (type == DocumentType::Cpf) {
        if (!funValidaCPF(number))
            check.warning = QStringLiteral("O CPF informado é inválido! Verifique.");
    } else if (!funValidaCNPJ(number)) {
        check.warning = QStringLiteral("O CNPJ informado é inválido! Verifique.");
    }
    if (check.accepted())
        check.stored = storedDocument(type, number);
    return check;
}
