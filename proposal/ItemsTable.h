#pragma once

#include "proposal/ItemFilter.h"
#include "proposal/LotsTable.h"
#include "proposal/RowCursor.h"
#include "proposal/TableFields.h"
#include "proposal/TableNotifier.h"

#include <QHash>

#include <functional>
#include <vector>

// One item record of the proposal file, with copies of its lot's identification.
struct ItemRow
{
    QString TP_MODALIDADE;
    IntegerValue AA_LICITACAO;
    IntegerValue NO_LICITACAO;
    IntegerValue NO_LOTE;
    QString DS_LOTE;
    IntegerValue CD_ITEM;
    IntegerValue CD_LCTO;
    QString DS_ITEM;
    QString QT_ITEM;
    RealValue VL_UNITARIO;
    RealValue VL_TOTAL;
    QString UN_MEDIDA;
    QString DS_MARCA;
    RealValue PERC_DESC;
    RealValue VLR_DESC;

    FieldSlot slot(ItemField field);
    ConstFieldSlot slot(ItemField field) const;
    QVariant value(ItemField field) const { return TableFields::slotValue(slot(field)); }
    QString text(ItemField field) const { return TableFields::slotText(slot(field)); }
    void setValue(ItemField field, const QVariant &value);
    void setText(ItemField field, QStringView text);
};

// A new item row carrying the identification of its lot, as an item record takes it from
// the lot record above it.
ItemRow itemOfLot(const LotRow &lot);

// The items table (cdsLote). Its index CD_ITEM is always active: the visible rows are in
// ascending CD_ITEM (no value first), rows with equal codes in the order they were added.
// A filter restricts the visible rows; the lot filter "NO_LOTE = n" is served from a
// per-lot list, so switching lots costs nothing however large the lot.
//
// Positions (rowAt, moveTo, position, rowChanged) count visible rows. Row ids count all rows
// in the order they were added and stay valid until clear().
class ItemsTable : public TableNotifier
{
public:
    // Visible rows.
    int rowCount() const { return int(view().size()); }
    bool isEmpty() const { return view().empty(); }
    const ItemRow &rowAt(int position) const { return m_rows.at(view().at(position)); }
    int rowIdAt(int position) const { return view().at(position); }

    // All rows, whatever the filter.
    int totalRowCount() const { return int(m_rows.size()); }
    const ItemRow &rowById(int id) const { return m_rows.at(id); }
    // Ids of all rows in index order, and of one lot's rows in index order.
    const std::vector<int> &orderedRowIds() const;
    const std::vector<int> &rowIdsOfLot(IntegerValue lotNumber) const;

    // Adds a row and makes it current. Appending is not a scroll: the after-scroll callback
    // does not run, so a row filled before appending keeps its values.
    void append(const ItemRow &row);
    void append(ItemRow &&row);
    void clear();

    // Filter. An empty expression switches filtering off. Setting or clearing it puts the
    // cursor on the first visible row.
    void setFilter(QStringView expression);
    void setLotFilter(IntegerValue lotNumber);
    void clearFilter();
    bool isFiltered() const { return m_filter.has_value(); }
    QString filter() const { return m_filter ? m_filter->expression() : QString(); }

    // Cursor over the visible rows (see RowCursor for the end flags). Moves that land on a
    // row (first, last, a next or prior that moved, moveTo another row) run the after-scroll
    // callback.
    bool hasCurrent() const { return m_currentId >= 0; }
    int currentId() const { return m_currentId; }
    int position() const;
    bool eof() const;
    bool bof() const;
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int position);

    // The current row; hasCurrent() must hold.
    const ItemRow &current() const { return m_rows.at(m_currentId); }
    QVariant value(ItemField field) const;
    QString text(ItemField field) const;
    void setValue(ItemField field, const QVariant &value);
    void setText(ItemField field, QStringView text);
    // Edits a visible row, as a grid does.
    void setValue(int position, ItemField field, const QVariant &value);

    // The after-scroll event; one callback at a time.
    void setAfterScroll(std::function<void()> callback) { m_afterScroll = std::move(callback); }
    void clearAfterScroll() { m_afterScroll = nullptr; }
    bool hasAfterScroll() const { return bool(m_afterScroll); }

    // Grows with every change of rows or values; a second cursor uses it to know it is stale.
    quint64 changeCount() const { return m_changeCount; }

private:
    const std::vector<int> &view() const;
    void ensureIndex() const;
    void syncCursor() const;
    void invalidateView();
    void editRow(int id, ItemField field, const std::function<void(ItemRow &)> &edit);
    void landed(bool moved);
    bool keyLess(int a, int b) const;

    std::vector<ItemRow> m_rows;
    mutable std::vector<int> m_index;
    mutable bool m_indexDirty = false;
    mutable QHash<qint64, std::vector<int>> m_lots;
    mutable bool m_lotsDirty = false;
    std::optional<ItemFilter> m_filter;
    mutable std::vector<int> m_filtered;
    mutable bool m_filteredDirty = true;

    mutable RowCursor m_cursor;
    mutable bool m_cursorStale = false;
    int m_currentId = -1;
    std::function<void()> m_afterScroll;
    quint64 m_changeCount = 0;
};
