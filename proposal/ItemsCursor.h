#pragma once

#include "proposal/ItemFilter.h"
#include "proposal/ItemsTable.h"
#include "proposal/RowCursor.h"

#include <optional>
#include <vector>

// A second cursor over the rows of an items table (cdsBuscaItens): it shares the rows, sees
// every lot whatever the table's own filter, and has its own order, filter and position.
// When the table's rows or values change, it re-reads them at its next use, keeping its
// current row.
class ItemsCursor
{
public:
    ItemsCursor() = default;
    explicit ItemsCursor(const ItemsTable &table) { cloneFrom(table); }

    // Points the cursor at the table's rows with every setting reset: no filter, no order
    // (rows in the order they were added), on the first row.
    void cloneFrom(const ItemsTable &table);
    bool isOpen() const { return m_table != nullptr; }

    // A field list such as "NO_LOTE;CD_ITEM", each ascending: integers and reals compare as
    // numbers (no value first), texts by the default locale's collation. Ties keep the order
    // in which rows were added. Empty: the order added. Throws ProposalError for an unknown
    // field. Goes to the first row.
    void setOrder(QStringView fieldList);
    QString order() const;

    // As ItemsTable::setFilter. Goes to the first row.
    void setFilter(QStringView expression);
    void clearFilter() { setFilter(QStringView()); }
    QString filter() const { return m_filter ? m_filter->expression() : QString(); }

    int rowCount() const { return int(view().size()); }
    bool isEmpty() const { return view().empty(); }
    const ItemRow &rowAt(int position) const { return m_table->rowById(view().at(position)); }

    int position() const;
    bool eof() const;
    bool bof() const;
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int position);

    bool hasCurrent() const { return m_currentId >= 0; }
    const ItemRow &current() const { return m_table->rowById(m_currentId); }
    QVariant value(ItemField field) const;
    QString text(ItemField field) const;

private:
    const std::vector<int> &view() const;
    void rebuild() const;
    void sync() const;

    const ItemsTable *m_table = nullptr;
    std::vector<ItemField> m_order;
    std::optional<ItemFilter> m_filter;
    mutable std::vector<int> m_rows;
    mutable quint64 m_builtAt = 0;
    mutable bool m_built = false;
    mutable RowCursor m_cursor;
    mutable int m_currentId = -1;
};
