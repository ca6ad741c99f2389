/*
 * Stores lot rows in file order and edits them through LotRow's field slots. Adding or clearing
 * rows moves the cursor and calls notifyReset, while an edit of the current or a given row calls
 * notifyRowChanged for that position only.
 */
#include "proposal/LotsTable.h"

FieldSlot LotRow::slot(LotField field)
{
    switch (field) {
    case LotField::TP_MODALIDADE: return &TP_MODALIDADE;
    case LotField::AA_LICITACAO: return &AA_LICITACAO;
    case LotField::NO_LICITACAO: return &NO_LICITACAO;
    case LotField::NO_LOTE: return &NO_LOTE;
    case LotField::DS_LOTE: return &DS_LOTE;
    case LotField::MM_DESCRICAO: return &MM_DESCRICAO;
    case LotField::FL_VLRPERC: break;
    }
    // FL_VLRPERC falls out of the switch to this return, so every field yields a slot without a
    // default case.
    return &FL_VLRPERC;
}

ConstFieldSlot LotRow::slot(LotField field) const
{
    // Reuses the non-const switch and turns each pointer into its const form, so both overloads
    // map fields the same way.
    return std::visit([](auto *p) -> ConstFieldSlot { return p; },
                      const_cast<LotRow *>(this)->slot(field));
}

void LotRow::setValue(LotField field, const QVariant &value)
{
    TableFields::setSlotValue(slot(field), fieldInfo(field), value);
}

void LotRow::setText(LotField field, QStringView text)
{
    TableFields::setSlotText(slot(field), fieldInfo(field), text);
}

void LotsTable::append(const LotRow &row)
{
    LotRow stored = row;
    // Cut texts the way a stored field does.
    TableFields::cutTexts<LotField, lotFieldCount>(stored);
    m_rows.push_back(std::move(stored));
    // The count is taken after push_back, so the new row is in range: with 3 rows, moveTo(2, 3).
    m_cursor.moveTo(rowCount() - 1, rowCount());
    notifyReset();
}

void LotsTable::clear()
{
    m_rows.clear();
    m_cursor.clamp(0);
    notifyReset();
}

void LotsTable::setValue(LotField field, const QVariant &value)
{
    setValue(m_cursor.position(), field, value);
}

void LotsTable::setText(LotField field, QStringView text)
{
    m_rows.at(m_cursor.position()).setText(field, text);
    notifyRowChanged(m_cursor.position());
}

void LotsTable::setValue(int position, LotField field, const QVariant &value)
{
    m_rows.at(position).setValue(field, value);
    notifyRowChanged(position);
}
