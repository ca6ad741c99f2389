#pragma once

#include "proposal/TableFields.h"

#include <variant>

struct ItemRow;

// The filter expressions the program uses on items: one field, "=", one value, as in
// "NO_LOTE = 3" or "VL_TOTAL = 0". A number is written in program notation ("0", "2.5"),
// a text in single quotes ('abc'). Nothing after "=" matches rows where the field has no
// value; a row with no value never equals a number.
class ItemFilter
{
public:
    // Throws ProposalError for anything but field = value.
    static ItemFilter parse(QStringView expression);
    static ItemFilter lot(IntegerValue lotNumber);

    ItemField field() const { return m_field; }
    bool matches(const ItemRow &row) const;
    // For the lot filter: the lot it selects.
    IntegerValue integerValue() const;
    QString expression() const;

private:
    ItemField m_field = ItemField::NO_LOTE;
    std::variant<std::monostate, qint32, double, QString> m_value;
};
