/*
 * Stores item rows in append order, addressed by id, and rebuilds derived lists lazily. These are
 * an index of ids ordered by item code then id, per-lot lists copied from that index, and a
 * filtered list. Dirty flags mark what is out of date, and ensureIndex() and view() rebuild in
 * that dependency order. A RowCursor walks the current view, and m_currentId lets syncCursor()
 * find the row again after the view changes. Every row change bumps m_changeCount, which
 * ItemsCursor compares to decide when to re-read.
 */
#include "proposal/ItemsTable.h"

#include <algorithm>
#include <limits>

namespace {

// The smallest qint64, so rows without a lot or code sort before any real number.
constexpr qint64 noLot = std::numeric_limits<qint64>::min();

qint64 lotKey(const IntegerValue &lot)
{
    return lot ? qint64(*lot) : noLot;
}

// CD_ITEM ascending, no value first.
qint64 codeKey(const ItemRow &row)
{
    return row.CD_ITEM ? qint64(*row.CD_ITEM) : noLot;
}

bool isKeyField(ItemField field)
{
    return field == ItemField::CD_ITEM || field == ItemField::NO_LOTE;
}

} // namespace

ItemRow itemOfLot(const LotRow &lot)
{
    ItemRow row;
    row.TP_MODALIDADE = lot.TP_MODALIDADE;
    row.AA_LICITACAO = lot.AA_LICITACAO;
    row.NO_LICITACAO = lot.NO_LICITACAO;
    row.NO_LOTE = lot.NO_LOTE;
    row.DS_LOTE = lot.DS_LOTE;
    return row;
}

FieldSlot ItemRow::slot(ItemField field)
{
    switch (field) {
    case ItemField::TP_MODALIDADE: return &TP_MODALIDADE;
    case ItemField::AA_LICITACAO: return &AA_LICITACAO;
    case ItemField::NO_LICITACAO: return &NO_LICITACAO;
    case ItemField::NO_LOTE: return &NO_LOTE;
    case ItemField::DS_LOTE: return &DS_LOTE;
    case ItemField::CD_ITEM: return &CD_ITEM;
    case ItemField::CD_LCTO: return &CD_LCTO;
    case ItemField::DS_ITEM: return &DS_ITEM;
    case ItemField::QT_ITEM: return &QT_ITEM;
    case ItemField::VL_UNITARIO: return &VL_UNITARIO;
    case ItemField::VL_TOTAL: return &VL_TOTAL;
    case ItemField::UN_MEDIDA: return &UN_MEDIDA;
    case ItemField::DS_MARCA: return &DS_MARCA;
    case ItemField::PERC_DESC: return &PERC_DESC;
    case ItemField::VLR_DESC: break;
    }
    // VLR_DESC, and any value outside the listed cases, yields &VLR_DESC.
    return &VLR_DESC;
}

ConstFieldSlot ItemRow::slot(ItemField field) const
{
    // Reuses the non-const switch and converts whichever pointer it yields to its const form, so
    // both overloads map fields identically.
    return std::visit([](auto *p) -> ConstFieldSlot { return p; },
                      const_cast<ItemRow *>(this)->slot(field));
}

void ItemRow::setValue(ItemField field, const QVariant &value)
{
    TableFields::setSlotValue(slot(field), fieldInfo(field), value);
}

void ItemRow::setText(ItemField field, QStringView text)
{
    TableFields::setSlotText(slot(field), fieldInfo(field), text);
}

bool ItemsTable::keyLess(int a, int b) const
{
    const qint64 ka = codeKey(m_rows[a]);
    const qint64 kb = codeKey(m_rows[b]);
    // Ties on code are broken by id, which makes the order total: code 5 id 3 sorts before code 5
    // id 4.
    return ka < kb || (ka == kb && a < b);
}

void ItemsTable::ensureIndex() const
{
    if (m_indexDirty) {
        m_index.resize(m_rows.size());
        for (size_t i = 0; i < m_index.size(); ++i)
            m_index[i] = int(i);
        // A new index marks the lot and filtered lists dirty, because both are copied from index
        // order.
        std::sort(m_index.begin(), m_index.end(), [this](int a, int b) { return keyLess(a, b); });
        m_indexDirty = false;
        m_lotsDirty = true;
        m_filteredDirty = true;
    }
    if (m_lotsDirty) {
        m_lots.clear();
        // Iterating the index keeps each lot's list in key order, which the binary searches in
        // syncCursor and editRow rely on.
        for (int id : m_index)
            m_lots[lotKey(m_rows[id].NO_LOTE)].push_back(id);
        m_lotsDirty = false;
    }
}

const std::vector<int> &ItemsTable::orderedRowIds() const
{
    ensureIndex();
    return m_index;
}

const std::vector<int> &ItemsTable::rowIdsOfLot(IntegerValue lotNumber) const
{
    static const std::vector<int> none;
    ensureIndex();
    const auto it = m_lots.constFind(lotKey(lotNumber));
    return it == m_lots.cend() ? none : *it;
}

const std::vector<int> &ItemsTable::view() const
{
    ensureIndex();
    if (!m_filter)
        return m_index;
    if (m_filter->field() == ItemField::NO_LOTE)
        return rowIdsOfLot(m_filter->integerValue());
    if (m_filteredDirty) {
        m_filtered.clear();
        for (int id : m_index) {
            if (m_filter->matches(m_rows[id]))
                m_filtered.push_back(id);
        }
        m_filteredDirty = false;
    }
    return m_filtered;
}

void ItemsTable::invalidateView()
{
    m_filteredDirty = true;
    m_cursorStale = true;
}

void ItemsTable::syncCursor() const
{
    if (!m_cursorStale)
        return;
    m_cursorStale = false;
    const std::vector<int> &rows = view();
    if (m_currentId < 0) {
        m_cursor.clamp(int(rows.size()));
        return;
    }
    // Every view is in index order: find the current row by its key.
    const auto it = std::lower_bound(rows.begin(), rows.end(), m_currentId,
                                     [this](int a, int b) { return keyLess(a, b); });
    m_cursor.setPosition(int(it - rows.begin()));
    m_cursor.clamp(int(rows.size()));
}

void ItemsTable::append(const ItemRow &row)
{
    append(ItemRow(row));
}

void ItemsTable::append(ItemRow &&row)
{
    ItemRow stored = std::move(row);
    TableFields::cutTexts<ItemField, itemFieldCount>(stored);
    const int id = int(m_rows.size());
    m_rows.push_back(std::move(stored));
    // A file in item order appends at the end of the index and of its lot's list.
    if (!m_indexDirty && (m_index.empty() || keyLess(m_index.back(), id))) {
        m_index.push_back(id);
        if (!m_lotsDirty)
            m_lots[lotKey(m_rows[id].NO_LOTE)].push_back(id);
    } else {
        m_indexDirty = true;
    }
    m_currentId = id;
    invalidateView();
    ++m_changeCount;
    notifyReset();
}

void ItemsTable::clear()
{
    m_rows.clear();
    m_index.clear();
    m_lots.clear();
    // Everything is empty, so the derived lists already agree and need no rebuild.
    m_indexDirty = m_lotsDirty = false;
    m_currentId = -1;
    invalidateView();
    ++m_changeCount;
    notifyReset();
}

void ItemsTable::setFilter(QStringView expression)
{
    if (expression.trimmed().isEmpty())
        m_filter.reset();
    else
        m_filter = ItemFilter::parse(expression);
    invalidateView();
    first();
    notifyReset();
}

void ItemsTable::setLotFilter(IntegerValue lotNumber)
{
    m_filter = ItemFilter::lot(lotNumber);
    invalidateView();
    first();
    notifyReset();
}

void ItemsTable::clearFilter()
{
    setFilter(QStringView());
}

int ItemsTable::position() const
{
    syncCursor();
    return m_cursor.position();
}

bool ItemsTable::eof() const
{
    syncCursor();
    return m_cursor.eof();
}

bool ItemsTable::bof() const
{
    syncCursor();
    return m_cursor.bof();
}

void ItemsTable::landed(bool moved)
{
    const std::vector<int> &rows = view();
    m_currentId = m_cursor.position() >= 0 ? rows[m_cursor.position()] : -1;
    if (moved && m_currentId >= 0 && m_afterScroll)
        m_afterScroll();
}

void ItemsTable::first()
{
    syncCursor();
    m_cursor.first(rowCount());
    landed(true);
}

void ItemsTable::last()
{
    syncCursor();
    m_cursor.last(rowCount());
    landed(true);
}

void ItemsTable::next()
{
    syncCursor();
    // next and prior pass on their move result, so reaching an end does not fire the scroll
    // callback; first and last always count as a move.
    landed(m_cursor.next(rowCount()));
}

void ItemsTable::prior()
{
    syncCursor();
    landed(m_cursor.prior(rowCount()));
}

bool ItemsTable::moveTo(int position)
{
    syncCursor();
    const bool moved = m_cursor.moveTo(position, rowCount());
    landed(moved);
    return moved;
}

QVariant ItemsTable::value(ItemField field) const
{
    return hasCurrent() ? current().value(field) : QVariant();
}

QString ItemsTable::text(ItemField field) const
{
    return hasCurrent() ? current().text(field) : QString();
}

void ItemsTable::editRow(int id, ItemField field, const std::function<void(ItemRow &)> &edit)
{
    edit(m_rows.at(id));
    // The count rises for every edit, so ItemsCursor rebuilds after any value change.
    ++m_changeCount;
    // Key fields decide index order and lot membership, so the view is rebuilt and listeners
    // reset.
    if (isKeyField(field)) {
        m_indexDirty = true;
        invalidateView();
        notifyReset();
        return;
    }
    // Editing the filtered field can move the row into or out of the view.
    if (m_filter && m_filter->field() == field) {
        invalidateView();
        notifyReset();
        return;
    }
    // Order and membership are unchanged here, so only the row's own view position is announced.
    // The `*it == id` check skips a row hidden by the filter.
    if (!controlsDisabled()) {
        const std::vector<int> &rows = view();
        const auto it = std::lower_bound(rows.begin(), rows.end(), id,
                                         [this](int a, int b) { return keyLess(a, b); });
        if (it != rows.end() && *it == id)
            notifyRowChanged(int(it - rows.begin()));
    }
}

void ItemsTable::setValue(ItemField field, const QVariant &value)
{
    editRow(m_currentId, field, [&](ItemRow &row) { row.setValue(field, value); });
}

void ItemsTable::setText(ItemField field, QStringView text)
{
    editRow(m_currentId, field, [&](ItemRow &row) { row.setText(field, text); });
}

void ItemsTable::setValue(int position, ItemField field, const QVariant &value)
{
    // position indexes the current view, not the ids; at() throws for one out of range.
    const int id = view().at(position);
    editRow(id, field, [&](ItemRow &row) { row.setValue(field, value); });
}
