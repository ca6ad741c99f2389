#include "proposal/NumberReader.h"

#include "proposal/ProposalFormat.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Stands for a thousands mark in the integer part once the text is split.
constexpr char16_t groupToken = u'\'';

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A typed space, or the no-break ones of formatted numbers.
bool isSpaceMark(QChar c)
{
    return c == u' ' || c == u'\u00a0' || c == u'\u202f';
}

// Whether the text is the start of the prefix, as typed on the way to it ("R" of "R$").
bool startsPrefix(QStringView text, QStringView prefix)
{
    return !prefix.isEmpty() && text.size() < prefix.size()
           && prefix.startsWith(text, Qt::CaseInsensitive);
}

} // namespace

NumberReader::Marks NumberReader::marksOf(const QLocale &locale)
{
    Marks marks{locale, locale.decimalPoint(), locale.groupSeparator(), locale.currencySymbol()};
    if (marks.decimal.isEmpty())
        marks.decimal = QStringLiteral(",");
    // A locale whose marks cannot be told apart: no thousands mark at all.
    if (marks.group == marks.decimal)
        marks.group.clear();
    return marks;
}

NumberReader::NumberReader(int decimals, double limit, const QLocale &locale)
    : m_decimals(decimals)
    , m_limit(limit)
    , m_marks(marksOf(locale))
{
    Marks brazilian = marksOf(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (m_marks.decimal != brazilian.decimal || m_marks.group != brazilian.group) {
        brazilian.currency.clear(); // "R$" is always taken
        m_brazilian = std::move(brazilian);
    }
}

NumberReader NumberReader::forField(ItemField field, const QLocale &locale)
{
    NumberReader reader(ProposalRules::typedDecimals(field), ProposalRules::valueLimit, locale);
    reader.m_maximum = ProposalRules::typedMaximum(field);
    reader.m_writtenDecimals = ProposalRules::writtenDecimals(field);
    return reader;
}

NumberReader::Problem NumberReader::valueProblem(double value) const
{
    if (!std::isfinite(value))
        return Problem::NoDigits;
    if (value < 0)
        return Problem::Negative;
    if (value >= m_limit)
        return Problem::TooLarge;
    if (m_maximum && value > *m_maximum)
        return Problem::AboveMaximum;
    if (m_writtenDecimals >= 0) {
        // What the file will hold: the save writes the value with its field's decimals and
        // at most 12 significant digits.
        bool digitsCut = false;
        const std::optional<QString> written
            = ProposalFormat::fixedForm(value, m_writtenDecimals, &digitsCut);
        if (!written || digitsCut)
            return Problem::DoesNotFit;
        if (value > 0 && ProposalFormat::numberFromText(*written) == 0.0)
            return Problem::RoundsToZero;
    }
    return Problem::None;
}

NumberReader::Scan NumberReader::scan(QStringView text, const Marks &marks, bool fieldChecks) const
{
    QStringView rest = text.trimmed();
    if (rest.isEmpty())
        return {};

    // "1E-20" is a spreadsheet's way of showing a number, not a negative one.
    static const QRegularExpression exponent(
        QStringLiteral("^[0-9][0-9., \u00A0\u202F]*[eE][+-]?[0-9]+$"));
    if (exponent.match(rest).hasMatch())
        return {Problem::Exponent, {}};

    const QString negative = marks.locale.negativeSign();
    if (rest.contains(u'-') || rest.contains(u'\u2212')
        || (!negative.isEmpty() && rest.contains(negative))) {
        return {Problem::Negative, {}};
    }

    // Money is typed and pasted with its symbol: "R$ 45,00".
    for (const QString &prefix : {QStringLiteral("R$"), marks.currency}) {
        if (startsPrefix(rest, prefix))
            return {Problem::NoDigits, {}};
        if (!prefix.isEmpty() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = rest.sliced(prefix.size()).trimmed();
            break;
        }
    }

    // A space is a thousands mark as well as the locale's own: typed as a plain space, or
    // pasted as the no-break spaces of formatted numbers. Where the locale's mark is itself a
    // space, every space is that mark.
    const QString &decimalMark = marks.decimal;
    const QString &groupMark = marks.group;
    const bool spaceIsLocaleMark = groupMark.size() == 1 && groupMark.at(0).isSpace();
    QString integerPart;
    QString decimals;
    bool seenDecimalMark = false;
    bool secondDecimalMark = false;
    bool markInDecimals = false;
    bool spaceGroups = false;
    bool localeGroups = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        const QStringView from = rest.sliced(i);
        const bool space = spaceIsLocaleMark ? c.isSpace() : isSpaceMark(c);
        if (isAsciiDigit(c)) {
            (seenDecimalMark ? decimals : integerPart) += c;
        } else if (from.startsWith(decimalMark)) {
            secondDecimalMark = secondDecimalMark || seenDecimalMark;
            seenDecimalMark = true;
            i += decimalMark.size() - 1;
        } else if (space && !spaceIsLocaleMark) {
            if (seenDecimalMark)
                return {Problem::Character, {}};
            integerPart += groupToken;
            spaceGroups = true;
        } else if (space || (!groupMark.isEmpty() && from.startsWith(groupMark))) {
            if (seenDecimalMark)
                markInDecimals = true;
            else
                integerPart += groupToken;
            localeGroups = true;
            i += space ? 0 : groupMark.size() - 1;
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
    if (fieldChecks && significantDecimals > m_decimals)
        return {Problem::Decimals, {}};

    // Thousands marks only where they can be nothing else: a first group of one to three
    // digits, then groups of exactly three, all with the same mark. "1.23" and "1.2345" are
    // not guessed at, nor is "3 4" or "1 234.567".
    if (integerPart.contains(groupToken)) {
        const QStringList groups = integerPart.split(groupToken);
        bool grouped = !(spaceGroups && localeGroups);
        for (qsizetype g = 0; g < groups.size() && grouped; ++g) {
            const qsizetype size = groups.at(g).size();
            grouped = g == 0 ? (size >= 1 && size <= 3) : size == 3;
        }
        // A space that is no thousands mark is told as any other stray character.
        if (!grouped)
            return {spaceGroups ? Problem::Character : Problem::Grouping, {}};
        integerPart.remove(groupToken);
    }

    if (integerPart.isEmpty() && decimals.isEmpty())
        return {Problem::NoDigits, {}};
    bool ok = false;
    const QString plain
        = (integerPart.isEmpty() ? QStringLiteral("0") : integerPart) + QLatin1Char('.') + decimals;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return {Problem::TooLarge, {}};
    if (!fieldChecks)
        return {Problem::None, value};
    const Problem problem = valueProblem(value);
    if (problem != Problem::None)
        return {problem, {}};
    return {Problem::None, value};
}

QString NumberReader::ambiguity(QStringView text, double brazilian, double local) const
{
    // Both written the Brazilian way, with at least two decimals: "1.234,00" and "1,234".
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    const auto written = [&pt](double value) {
        const QString shortest = pt.toString(value, 'f', QLocale::FloatingPointShortest);
        const qsizetype mark = shortest.indexOf(pt.decimalPoint());
        const int decimals = mark < 0 ? 0 : int(shortest.size() - mark - 1);
        return pt.toString(value, 'f', std::max(2, decimals));
    };
    return QStringLiteral("O valor \"%1\" tem duas leituras: %2, na forma brasileira, ou %3, na "
                          "forma do idioma do computador. Para não haver engano, digite-o na "
                          "forma brasileira, com vírgula nos decimais, como em %4.")
        .arg(text.trimmed().toString(),
             written(brazilian),
             written(local),
             pt.toString(1234.5, 'f', 2));
}

QString NumberReader::message(Problem problem, QStringView text, const Marks &marks) const
{
    const QString typed = text.trimmed().toString();
    const QLocale &locale = marks.locale;
    const QString example = locale.toString(1234.5, 'f', 2);
    const QString &group = marks.group;
    const QString &decimal = marks.decimal;
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NoDigits:
        return QStringLiteral("O valor \"%1\" não é um número.").arg(typed);
    case Problem::Grouping:
        return QStringLiteral("O valor \"%1\" não pôde ser lido: o \"%2\" separa os milhares e vem "
                              "sempre antes de três algarismos, como em %3. Para os decimais, "
                              "use \"%4\".")
            .arg(typed, group, example, decimal);
    case Problem::Character:
        if (group.isEmpty()) {
            return QStringLiteral("O valor \"%1\" não é um número: use só algarismos e \"%2\" "
                                  "para os decimais.")
                .arg(typed, decimal);
        }
        return QStringLiteral("O valor \"%1\" não é um número: use só algarismos, \"%2\" para os "
                              "milhares e \"%3\" para os decimais, como em %4.")
            .arg(typed, group, decimal, example);
    case Problem::Negative:
        return QStringLiteral("O valor não pode ser negativo.");
    case Problem::SecondDecimalMark:
        return QStringLiteral("O valor \"%1\" tem mais de um \"%2\": ele separa os decimais e "
                              "aparece uma só vez.")
            .arg(typed, decimal);
    case Problem::MarkInDecimals:
        return QStringLiteral("O valor \"%1\" não pôde ser lido: depois do \"%2\" vêm só os "
                              "decimais, sem \"%3\".")
            .arg(typed, decimal, group);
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
            .arg(typed, locale.toString(m_limit, 'f', 0));
    case Problem::Exponent:
        return QStringLiteral("O valor \"%1\" está em notação científica: escreva o número por "
                              "extenso, como em %2.")
            .arg(typed, example);
    case Problem::DoesNotFit:
        return QStringLiteral("O valor \"%1\" tem algarismos demais: o arquivo da proposta "
                              "guarda até %2, inteiros e decimais juntos.")
            .arg(typed)
            .arg(ProposalRules::integerDigits);
    case Problem::RoundsToZero:
        return QStringLiteral("O valor \"%1\" é pequeno demais: com %2 casas decimais, seria "
                              "gravado como zero.")
            .arg(typed)
            .arg(m_writtenDecimals);
    case Problem::AboveMaximum:
        return QStringLiteral("O valor \"%1\" é grande demais: deve ser no máximo %2.")
            .arg(typed, locale.toString(*m_maximum, 'f', QLocale::FloatingPointShortest));
    case Problem::Ambiguous:
        break; // told with both readings by ambiguity()
    }
    return {};
}

NumberReading NumberReader::read(QStringView text) const
{
    const Marks *marks = &m_marks;
    if (m_brazilian) {
        // Which form the text is a number in decides how it is read; the field's own limits
        // are checked afterwards, on that reading.
        const Scan brazilian = scan(text, *m_brazilian, false);
        const Scan local = scan(text, m_marks, false);
        if (brazilian.value && local.value && *brazilian.value != *local.value)
            return {std::nullopt, ambiguity(text, *brazilian.value, *local.value)};
        // Refused in both forms, a text is told the Brazilian way, as the program asks for it.
        if (brazilian.value || !local.value)
            marks = &*m_brazilian;
    }
    const Scan result = scan(text, *marks);
    if (result.problem != Problem::None)
        return {std::nullopt, message(result.problem, text, *marks)};
    return {result.value, QString()};
}

QString NumberReader::valueRefusal(double value, QStringView shown) const
{
    return message(valueProblem(value), shown, m_marks);
}
