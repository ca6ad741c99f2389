#pragma once

#include "proposal/RowCursor.h"
#include "proposal/TableFields.h"
#include "proposal/TableNotifier.h"

#include <vector>

// One lot record of the proposal file.
struct LotRow
{
    QString TP_MODALIDADE;
    IntegerValue AA_LICITACAO;
    IntegerValue NO_LICITACAO;
    IntegerValue NO_LOTE;
    QString DS_LOTE;
    QString MM_DESCRICAO;
    QString FL_VLRPERC;

    FieldSlot slot(LotField field);
    ConstFieldSlot slot(LotField field) const;
    QVariant value(LotField field) const { return TableFields::slotValue(slot(field)); }
    QString text(LotField field) const { return TableFields::slotText(slot(field)); }
    // Texts are cut to the field's size; see TableFields for the conversions.
    void setValue(LotField field, const QVariant &value);
    void setText(LotField field, QStringView text);
};

// The lots table (cdsProposta): one row per lot record, in file order, no index, no filter.
class LotsTable : public TableNotifier
{
public:
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const LotRow &rowAt(int position) const { return m_rows.at(position); }

    // Adds a row at the end and makes it current.
    void append(const LotRow &row);
    void clear();

    // Cursor (see RowCursor for the end flags).
    int position() const { return m_cursor.position(); }
    bool eof() const { return m_cursor.eof(); }
    bool bof() const { return m_cursor.bof(); }
    void first() { m_cursor.first(rowCount()); }
    void last() { m_cursor.last(rowCount()); }
    void next() { m_cursor.next(rowCount()); }
    void prior() { m_cursor.prior(rowCount()); }
    bool moveTo(int position) { return m_cursor.moveTo(position, rowCount()); }

    // The current row; the table must not be empty.
    const LotRow &current() const { return m_rows.at(m_cursor.position()); }
    QVariant value(LotField field) const { return current().value(field); }
    QString text(LotField field) const { return current().text(field); }
    void setValue(LotField field, const QVariant &value);
    void setText(LotField field, QStringView text);
    void setValue(int position, LotField field, const QVariant &value);

private:
    std::vector<LotRow> m_rows;
    RowCursor m_cursor;
};
