#include "proposal/NumberReader.h"

#include "proposal/ProposalRules.h"

#include <QLocale>

#include <charconv>

NumberReading readTypedNumber(QStringView text, int decimals)
{
    const QLocale locale;
    const QString decimalMark = locale.decimalPoint();
    const QString groupMark = locale.groupSeparator();
    const QString typed = text.trimmed().toString();

    // Spaces (also the no-break ones spreadsheets put after "R$") and a leading "R$" go.
    QString rest;
    rest.reserve(typed.size());
    for (const QChar c : typed) {
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            rest += c;
    }
    if (rest.startsWith(QLatin1String("R$"), Qt::CaseInsensitive))
        rest.remove(0, 2);
    if (rest.isEmpty())
        return {};

    const auto refused = [](QString message) { return NumberReading{std::nullopt, message}; };
    if (rest.startsWith(u'-') || rest.startsWith(u'(') || rest.startsWith(locale.negativeSign()))
        return refused(QStringLiteral("O valor não pode ser negativo."));

    QString integerPart = rest;
    QString decimalPart;
    const qsizetype mark = rest.indexOf(decimalMark);
    if (mark >= 0) {
        integerPart = rest.left(mark);
        decimalPart = rest.mid(mark + decimalMark.size());
        if (decimalPart.contains(decimalMark))
            return refused(QStringLiteral("O valor \"%1\" tem mais de um \"%2\".")
                               .arg(typed, decimalMark));
    }
    for (const QChar c : decimalPart) {
        if (!c.isDigit() || c.unicode() > '9')
            return refused(QStringLiteral("O valor \"%1\" não é um número.").arg(typed));
    }
    // Thousands marks only between groups of three digits: "1.23" is not read as anything.
    QString digits;
    const QStringList groups = integerPart.split(groupMark);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString &group = groups[i];
        for (const QChar c : group) {
            if (!c.isDigit() || c.unicode() > '9')
                return refused(QStringLiteral("O valor \"%1\" não é um número.").arg(typed));
        }
        if (groups.size() > 1 && (group.isEmpty() || (i > 0 && group.size() != 3)))
            return refused(QStringLiteral("O valor \"%1\" não pôde ser lido: o \"%2\" separa os "
                                          "milhares e o \"%3\" os decimais.")
                               .arg(typed, groupMark, decimalMark));
        digits += group;
    }
    if (digits.isEmpty() && decimalPart.isEmpty())
        return refused(QStringLiteral("O valor \"%1\" não é um número.").arg(typed));
    if (decimalPart.size() > decimals)
        return refused(QStringLiteral("O valor \"%1\" tem mais de %2 casas decimais.")
                           .arg(typed)
                           .arg(decimals));

    const QByteArray plain = ((digits.isEmpty() ? QStringLiteral("0") : digits)
                              + QLatin1Char('.') + (decimalPart.isEmpty() ? QStringLiteral("0") : decimalPart))
                                 .toLatin1();
    double value = 0;
    std::from_chars(plain.constData(), plain.constData() + plain.size(), value);
    if (value >= ProposalRules::valueLimit)
        return refused(QStringLiteral("O valor \"%1\" é grande demais: deve ser menor que %2.")
                           .arg(typed, locale.toString(ProposalRules::valueLimit, 'f', 0)));
    return {value, QString()};
}
