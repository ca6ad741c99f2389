#include "proposal/NumberReader.h"

#include <cmath>

namespace {

// Stands for a thousands mark in the integer part once the text is split.
constexpr char16_t groupToken = u'\'';

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether the text is the start of the prefix, as typed on the way to it ("R" of "R$").
bool startsPrefix(QStringView text, QStringView prefix)
{
    return !prefix.isEmpty() && text.size() < prefix.size()
           && prefix.startsWith(text, Qt::CaseInsensitive);
}

} // namespace

NumberReader::NumberReader(int decimals, double limit, const QLocale &locale)
    : m_decimals(decimals)
    , m_limit(limit)
    , m_locale(locale)
    , m_decimalMark(locale.decimalPoint())
    , m_groupMark(locale.groupSeparator())
{
    if (m_decimalMark.isEmpty())
        m_decimalMark = QStringLiteral(",");
    // A locale whose marks cannot be told apart: no thousands mark at all.
    if (m_groupMark == m_decimalMark)
        m_groupMark.clear();
}

NumberReader::Scan NumberReader::scan(QStringView text) const
{
    QStringView rest = text.trimmed();
    if (rest.isEmpty())
        return {};

    const QString negative = m_locale.negativeSign();
    if (rest.contains(u'-') || rest.contains(u'\u2212')
        || (!negative.isEmpty() && rest.contains(negative))) {
        return {Problem::Negative, {}};
    }

    // Money is typed and pasted with its symbol: "R$ 45,00".
    const QString localSymbol = m_locale.currencySymbol();
    for (const QString &prefix : {QStringLiteral("R$"), localSymbol}) {
        if (startsPrefix(rest, prefix))
            return {Problem::NoDigits, {}};
        if (!prefix.isEmpty() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = rest.sliced(prefix.size()).trimmed();
            break;
        }
    }

    // Where the thousands mark is a space (a no-break one in Qt's locales), any space is it.
    QString spaced;
    if (m_groupMark.size() == 1 && m_groupMark.at(0).isSpace()) {
        spaced = rest.toString();
        for (QChar &c : spaced) {
            if (c.isSpace())
                c = m_groupMark.at(0);
        }
        rest = spaced;
    }

    QString integerPart;
    QString decimals;
    bool seenDecimalMark = false;
    bool secondDecimalMark = false;
    bool markInDecimals = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        const QStringView from = rest.sliced(i);
        if (isAsciiDigit(c)) {
            (seenDecimalMark ? decimals : integerPart) += c;
        } else if (from.startsWith(m_decimalMark)) {
            secondDecimalMark = secondDecimalMark || seenDecimalMark;
            seenDecimalMark = true;
            i += m_decimalMark.size() - 1;
        } else if (!m_groupMark.isEmpty() && from.startsWith(m_groupMark)) {
            if (seenDecimalMark)
                markInDecimals = true;
            else
                integerPart += groupToken;
            i += m_groupMark.size() - 1;
        } else {
            return {Problem::Character, {}};
        }
    }
    if (secondDecimalMark)
        return {Problem::SecondDecimalMark, {}};
    if (markInDecimals)
        return {Problem::MarkInDecimals, {}};

    qsizetype significantDecimals = decimals.size();
    while (significantDecimals > 0 && decimals.at(significantDecimals - 1) == u'0')
        --significantDecimals;
    if (significantDecimals > m_decimals)
        return {Problem::Decimals, {}};

    // Thousands marks only where they can be nothing else: a first group of one to three
    // digits, then groups of exactly three. "1.23" and "1.2345" are not guessed at.
    bool incompleteGroup = false;
    if (integerPart.contains(groupToken)) {
        const QStringList groups = integerPart.split(groupToken);
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const qsizetype size = groups.at(g).size();
            const bool first = g == 0;
            const bool last = g == groups.size() - 1;
            if (first ? (size >= 1 && size <= 3) : size == 3)
                continue;
            // "1.2" may still become "1.234" as the keys come.
            if (last && !first && size < 3 && !seenDecimalMark) {
                incompleteGroup = true;
                continue;
            }
            return {Problem::Grouping, {}};
        }
        integerPart.remove(groupToken);
    }

    if (integerPart.isEmpty() && decimals.isEmpty())
        return {Problem::NoDigits, {}};
    bool ok = false;
    const QString plain
        = (integerPart.isEmpty() ? QStringLiteral("0") : integerPart) + QLatin1Char('.') + decimals;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value) || value >= m_limit)
        return {Problem::TooLarge, {}};
    if (incompleteGroup)
        return {Problem::IncompleteGroup, {}};
    return {Problem::None, value};
}

QString NumberReader::message(Problem problem, QStringView text) const
{
    const QString typed = text.trimmed().toString();
    const QString example = m_locale.toString(1234.5, 'f', 2);
    const QString &group = m_groupMark;
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NoDigits:
        return QStringLiteral("O valor \"%1\" não é um número.").arg(typed);
    case Problem::Grouping:
    case Problem::IncompleteGroup:
        return QStringLiteral("O valor \"%1\" não pôde ser lido: o \"%2\" separa os milhares e vem "
                              "sempre antes de três algarismos, como em %3. Para os decimais, "
                              "use \"%4\".")
            .arg(typed, group, example, m_decimalMark);
    case Problem::Character:
        if (group.isEmpty()) {
            return QStringLiteral("O valor \"%1\" não é um número: use só algarismos e \"%2\" "
                                  "para os decimais.")
                .arg(typed, m_decimalMark);
        }
        return QStringLiteral("O valor \"%1\" não é um número: use só algarismos, \"%2\" para os "
                              "milhares e \"%3\" para os decimais, como em %4.")
            .arg(typed, group, m_decimalMark, example);
    case Problem::Negative:
        return QStringLiteral("O valor não pode ser negativo.");
    case Problem::SecondDecimalMark:
        return QStringLiteral("O valor \"%1\" tem mais de um \"%2\": ele separa os decimais e "
                              "aparece uma só vez.")
            .arg(typed, m_decimalMark);
    case Problem::MarkInDecimals:
        return QStringLiteral("O valor \"%1\" não pôde ser lido: depois do \"%2\" vêm só os "
                              "decimais, sem \"%3\".")
            .arg(typed, m_decimalMark, group);
    case Problem::Decimals:
        if (m_decimals <= 0)
            return QStringLiteral("O valor \"%1\" não pode ter casas decimais.").arg(typed);
        if (m_decimals == 1)
            return QStringLiteral("O valor \"%1\" tem mais de 1 casa decimal.").arg(typed);
        return QStringLiteral("O valor \"%1\" tem mais de %2 casas decimais.")
            .arg(typed)
            .arg(m_decimals);
    case Problem::TooLarge:
        return QStringLiteral("O valor \"%1\" é grande demais: deve ser menor que %2.")
            .arg(typed, m_locale.toString(m_limit, 'f', 0));
    }
    return {};
}

NumberReading NumberReader::read(QStringView text) const
{
    const Scan result = scan(text);
    if (result.problem != Problem::None)
        return {std::nullopt, message(result.problem, text)};
    return {result.value, QString()};
}

NumberReader::TypingState NumberReader::typingState(QStringView text) const
{
    switch (scan(text).problem) {
    case Problem::None:
        return TypingState::Acceptable;
    case Problem::NoDigits:
    case Problem::IncompleteGroup:
    case Problem::Grouping: // a key in the middle of the text may still mend it
        return TypingState::Intermediate;
    case Problem::Character:
    case Problem::Negative:
    case Problem::SecondDecimalMark:
    case Problem::MarkInDecimals:
    case Problem::Decimals:
    case Problem::TooLarge:
        break;
    }
    return TypingState::Invalid;
}
