/*
 * Turns "field = value" expressions into a field and a typed value, tests item rows against them,
 * and writes them back out. The value's type follows the field's kind: a whole number, a real read
 * in C notation, or text. An empty value is kept as no value and matches rows whose field is
 * empty. expression() quotes text and doubles its single quotes, so its output reads back through
 * parse.
 */
#include "proposal/ItemFilter.h"

#include "proposal/ItemsTable.h"
#include "proposal/ProposalError.h"

#include <QLocale>

namespace {

ProposalError invalidFilter(QStringView expression)
{
    return ProposalError(
        QStringLiteral("Expressão de filtro inválida: \"%1\".").arg(expression.toString()));
}

} // namespace

ItemFilter ItemFilter::parse(QStringView expression)
{
    // The first "=" splits the name from the value, so a text value may itself hold "=".
    const qsizetype eq = expression.indexOf(u'=');
    if (eq < 0)
        throw invalidFilter(expression);
    const auto field = itemFieldByName(expression.left(eq));
    if (!field)
        throw invalidFilter(expression);
    const QStringView literal = expression.mid(eq + 1).trimmed();

    ItemFilter filter;
    filter.m_field = *field;
    // An empty literal leaves m_value empty, which matches rows with no value in the field.
    if (literal.isEmpty())
        return filter;
    bool ok = true;
    switch (fieldInfo(*field).kind) {
    case FieldKind::Integer:
        filter.m_value = literal.toInt(&ok);
        break;
    case FieldKind::Real:
        // Program notation, not the user's: the expression is written by the program.
        filter.m_value = QLocale::c().toDouble(literal, &ok);
        break;
    case FieldKind::Text:
        // Outer quotes are dropped and doubled quotes undone: 'd''agua' gives d'agua.
        if (literal.size() >= 2 && literal.front() == u'\'' && literal.back() == u'\'') {
            filter.m_value = literal.mid(1, literal.size() - 2).toString().replace(
                QStringLiteral("''"), QStringLiteral("'"));
        } else {
            filter.m_value = literal.toString();
        }
        break;
    }
    if (!ok)
        throw invalidFilter(expression);
    return filter;
}

ItemFilter ItemFilter::lot(IntegerValue lotNumber)
{
    ItemFilter filter;
    filter.m_field = ItemField::NO_LOTE;
    // A lot without a number gives the empty filter, matching items that have no lot number.
    if (lotNumber)
        filter.m_value = *lotNumber;
    return filter;
}

bool ItemFilter::matches(const ItemRow &row) const
{
    const ConstFieldSlot slot = row.slot(m_field);
    if (std::holds_alternative<std::monostate>(m_value)) {
        return std::visit(
            [](auto *p) {
                using T = std::decay_t<decltype(*p)>;
                // Text counts as having no value when it is empty; the other slots when they hold
                // nothing.
                if constexpr (std::is_same_v<T, QString>)
                    return p->isEmpty();
                else
                    return !p->has_value();
            },
            slot);
    }
    // A row whose field has no value never equals a number.
    if (auto n = std::get_if<qint32>(&m_value)) {
        const IntegerValue &v = *std::get<const IntegerValue *>(slot);
        return v && *v == *n;
    }
    if (auto d = std::get_if<double>(&m_value)) {
        const RealValue &v = *std::get<const RealValue *>(slot);
        return v && *v == *d;
    }
    return *std::get<const QString *>(slot) == std::get<QString>(m_value);
}

IntegerValue ItemFilter::integerValue() const
{
    if (auto n = std::get_if<qint32>(&m_value))
        return *n;
    return std::nullopt;
}

QString ItemFilter::expression() const
{
    QString value;
    if (auto n = std::get_if<qint32>(&m_value))
        value = QString::number(*n);
    else if (auto d = std::get_if<double>(&m_value))
        value = QString::number(*d, 'g', QLocale::FloatingPointShortest);
    else if (auto s = std::get_if<QString>(&m_value))
        value = u'\'' + QString(*s).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
    // An empty value gives "FIELD = " with nothing after it, which parses back as empty.
    return fieldName(m_field) + QStringLiteral(" = ") + value;
}
