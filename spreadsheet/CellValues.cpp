/*
 * Turns spreadsheet cells into Readings for proposal item fields: blank, a value, or a refusal
 * with a message. Text goes through the field's NumberReader. Number cells are checked by
 * valueRefusal() and then against the field's decimals, counted at 15 significant digits.
 * readItemPrice() adds the item's own rules after readPrice(), and readWholeNumber() accepts
 * integers only.
 */
#include "spreadsheet/CellValues.h"

#include "proposal/DisplayLocale.h"
#include "proposal/NumberReader.h"
#include "proposal/ProposalRules.h"

#include <QLocale>

#include <cmath>

using Spreadsheet::Cell;

namespace CellValues {

namespace {

// Clearing blank lets callers tell a refused cell from an empty one.
Reading refusal(QString error)
{
    Reading reading;
    reading.blank = false;
    reading.error = std::move(error);
    return reading;
}

// Decimals of a number cell's value as the spreadsheet shows it at full precision (15
// significant digits): 12,1 may be held as 12,100000000000001.
int decimalsIn(double value)
{
    // The decimals allowed are 15 minus the integer digits. For 12.1 that is 13, which gives
    // "12.1000000000000" and one decimal after trimming. Values under 1 count as one integer digit
    // and get 14 decimals.
    QString text = QString::number(
        value,
        'f',
        15 - std::max(0, int(std::floor(std::log10(std::max(std::fabs(value), 1.0)))) + 1));
    // Trailing zeros are trimmed only after a point, so "100" keeps its zeros.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : int(text.size() - point - 1);
}

} // namespace

int decimalsOf(ItemField field)
{
    return ProposalRules::typedDecimals(field);
}

Reading readNumberText(QStringView text, ItemField field)
{
    const NumberReading read = NumberReader::forField(field).read(text);
    if (!read.error.isEmpty())
        return refusal(read.error);
    Reading reading;
    // A reading with no value and no error stays the default Reading, the same one readPrice()
    // returns for an empty cell.
    if (read.value) {
        reading.blank = false;
        reading.value = *read.value;
    }
    return reading;
}

QString shownText(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return QString();
    case Cell::Kind::Number: {
        QLocale locale = displayLocale();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // A percentage cell is shown times 100 with "%" appended, so 0.1 shows as "10%", without
        // group separators.
        return locale.toString(cell.percent ? cell.number * 100 : cell.number, 'g', 15)
               + (cell.percent ? QStringLiteral("%") : QString());
    }
    case Cell::Kind::Text:
    case Cell::Kind::Error:
        return cell.text;
    case Cell::Kind::Boolean:
        return cell.number != 0 ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
    case Cell::Kind::FormulaWithoutValue:
        return QStringLiteral("(fórmula)");
    }
    return QString();
}

Reading readPrice(const Cell &cell, ItemField field)
{
    const int decimals = decimalsOf(field);
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text: {
        QString text = cell.text.trimmed();
        // "10%" in a discount column is the percentage it says.
        if (field == ItemField::PERC_DESC && text.endsWith(u'%'))
            text = text.chopped(1).trimmed();
        return readNumberText(text, field);
    }
    case Cell::Kind::Number: {
        // A discount cell formatted as a percentage holds 0,1 for what shows as 10%.
        double value = cell.number;
        if (cell.percent && field == ItemField::PERC_DESC)
            value = QString::number(value * 100, 'g', 15).toDouble();
        const QString shown = shownText(cell);
        const QString why = NumberReader::forField(field).valueRefusal(value, shown);
        if (!why.isEmpty())
            return refusal(why);
        // Decimals are counted on the adjusted value, while the message quotes the cell's shown
        // text.
        if (decimalsIn(value) > decimals)
            return refusal(QStringLiteral("O valor \"%1\" tem mais de %2 casas decimais: "
                                          "arredonde-o na planilha.")
                               .arg(shown)
                               .arg(decimals));
        Reading reading;
        reading.blank = false;
        // The stored value is also rounded to 15 significant digits, so 12.100000000000001 is kept
        // as 12.1.
        reading.value = QString::number(value, 'g', 15).toDouble();
        return reading;
    }
    case Cell::Kind::Boolean:
        return refusal(QStringLiteral("O valor \"%1\" não é um número.").arg(shownText(cell)));
    case Cell::Kind::Error:
        return refusal(QStringLiteral("A célula mostra o erro \"%1\".").arg(cell.text));
    case Cell::Kind::FormulaWithoutValue:
        return refusal(QStringLiteral("A fórmula da célula foi gravada sem o resultado: abra a "
                                      "planilha num programa de planilhas e salve-a de novo."));
    }
    return {};
}

Reading readItemPrice(const Cell &cell, ItemField field, const ItemRow &item)
{
    Reading reading = readPrice(cell, field);
    // Item rules apply only to a value that was read; blank and refused readings pass through
    // unchanged.
    if (reading.blank || reading.refused())
        return reading;
    const QString why = ProposalRules::itemValueRefusal(item, field, reading.value.toDouble());
    return why.isEmpty() ? reading : refusal(why);
}

Reading readBrand(const Cell &cell)
{
    QString text;
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text:
        text = cell.text.trimmed();
        break;
    case Cell::Kind::Number:
        // A number used as a brand is written with up to 15 significant digits, so 3.0 becomes
        // "3".
        text = QString::number(cell.number, 'g', 15);
        break;
    case Cell::Kind::Boolean:
        text = shownText(cell);
        break;
    case Cell::Kind::Error:
        return refusal(QStringLiteral("A célula da marca mostra o erro \"%1\".").arg(cell.text));
    case Cell::Kind::FormulaWithoutValue:
        return refusal(QStringLiteral("A fórmula da marca foi gravada sem o resultado: abra a "
                                      "planilha num programa de planilhas e salve-a de novo."));
    }
    // Text that trims to nothing counts as a blank brand.
    if (text.isEmpty())
        return {};
    const QString why = ProposalRules::brandRefusal(text);
    if (!why.isEmpty())
        return refusal(why);
    Reading reading;
    reading.blank = false;
    reading.value = text;
    return reading;
}

std::optional<qint32> readWholeNumber(const Cell &cell)
{
    double value = 0;
    if (cell.kind == Cell::Kind::Number) {
        value = cell.number;
    } else if (cell.kind == Cell::Kind::Text) {
        const QString text = cell.text.trimmed();
        // Text may contain only digits, up to 10 of them, with no sign. The range check below then
        // refuses values such as "9999999999".
        if (text.isEmpty() || text.size() > 10)
            return std::nullopt;
        for (const QChar c : text) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        value = text.toDouble();
    } else {
        return std::nullopt;
    }
    // A number cell may be negative, but it must be finite, whole and within qint32's range, so
    // 3.5 is refused.
    if (!std::isfinite(value) || value != std::floor(value) || value < -2147483648.0
        || value > 2147483647.0)
        return std::nullopt;
    return qint32(value);
}

} // namespace CellValues
