/*
 * Keeps its own filtered and ordered list of row ids over an ItemsTable, with a RowCursor position
 * in that list. view() rebuilds the list lazily when a setting has changed or the table's change
 * count has moved on. Each cursor call runs sync() before and after it, so the position follows
 * the current row's id across rebuilds and m_currentId records where the cursor ended. Every
 * setter clears m_built and calls first(), so any change of order or filter lands on the first
 * row.
 */
#include "proposal/ItemsCursor.h"

#include "proposal/ProposalError.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// -1, 0, 1; no value before any value.
template<typename T>
int compareOptional(const std::optional<T> &a, const std::optional<T> &b)
{
    // When a value is missing on either side, the result is the difference of the presence flags.
    // For example, a empty and b = 3 gives 0 - 1 = -1, and two empty values give 0.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

} // namespace

void ItemsCursor::cloneFrom(const ItemsTable &table)
{
    m_table = &table;
    m_order.clear();
    m_filter.reset();
    // Forces the next view() to rebuild even if the new table's change count equals the one
    // recorded for the old table.
    m_built = false;
    m_currentId = -1;
    first();
}

void ItemsCursor::setOrder(QStringView fieldList)
{
    std::vector<ItemField> order;
    // Empty pieces are skipped, so "" or ";" gives an empty order. An unknown name throws before
    // m_order is assigned, so the old order stays in force.
    for (QStringView name : fieldList.split(u';', Qt::SkipEmptyParts)) {
        const auto field = itemFieldByName(name);
        if (!field) {
            throw ProposalError(
                QStringLiteral("Campo de ordenação desconhecido: \"%1\".").arg(name.toString()));
        }
        order.push_back(*field);
    }
    m_order = std::move(order);
    m_built = false;
    first();
}

QString ItemsCursor::order() const
{
    QStringList names;
    for (ItemField f : m_order)
        names << fieldName(f);
    return names.join(u';');
}

void ItemsCursor::setFilter(QStringView expression)
{
    if (expression.trimmed().isEmpty())
        m_filter.reset();
    else
        m_filter = ItemFilter::parse(expression);
    m_built = false;
    first();
}

const std::vector<int> &ItemsCursor::view() const
{
    if (!m_table) {
        static const std::vector<int> none;
        return none;
    }
    if (!m_built || m_builtAt != m_table->changeCount())
        rebuild();
    return m_rows;
}

void ItemsCursor::rebuild() const
{
    m_rows.clear();
    const int count = m_table->totalRowCount();
    m_rows.reserve(count);
    // Walks every row id of the table rather than the table's own view, so the table's filter
    // never hides rows here.
    for (int id = 0; id < count; ++id) {
        if (!m_filter || m_filter->matches(m_table->rowById(id)))
            m_rows.push_back(id);
    }
    if (!m_order.empty()) {
        QCollator collator{QLocale()};
        const auto compareField = [&](const ItemRow &a, const ItemRow &b, ItemField f) {
            const ConstFieldSlot sa = a.slot(f);
            const ConstFieldSlot sb = b.slot(f);
            // Both slots come from the same field, so when a holds a text pointer, b does too; the
            // std::get on b relies on that.
            if (auto ta = std::get_if<const QString *>(&sa))
                return collator.compare(**ta, *std::get<const QString *>(sb));
            if (auto ia = std::get_if<const IntegerValue *>(&sa))
                return compareOptional(**ia, *std::get<const IntegerValue *>(sb));
            return compareOptional(*std::get<const RealValue *>(sa),
                                   *std::get<const RealValue *>(sb));
        };
        // The first order field that differs decides. Rows that tie on every field keep ascending
        // id, because the sort is stable.
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
            const ItemRow &ra = m_table->rowById(a);
            const ItemRow &rb = m_table->rowById(b);
            for (ItemField f : m_order) {
                if (const int c = compareField(ra, rb, f))
                    return c < 0;
            }
            return false;
        });
    }
    m_builtAt = m_table->changeCount();
    m_built = true;
}

void ItemsCursor::sync() const
{
    // Staleness is read before view(), because view() rebuilds and updates m_builtAt, which would
    // hide it.
    const bool stale = !m_built || (m_table && m_builtAt != m_table->changeCount());
    const std::vector<int> &rows = view();
    // After a rebuild the remembered row is found by its id. If it was filtered out, the old
    // position is kept and only clamped.
    if (stale && m_currentId >= 0) {
        const auto it = std::find(rows.begin(), rows.end(), m_currentId);
        if (it != rows.end())
            m_cursor.setPosition(int(it - rows.begin()));
    }
    m_cursor.clamp(int(rows.size()));
    m_currentId = m_cursor.position() >= 0 ? rows[m_cursor.position()] : -1;
}

int ItemsCursor::position() const
{
    sync();
    return m_cursor.position();
}

bool ItemsCursor::eof() const
{
    sync();
    return m_cursor.eof();
}

bool ItemsCursor::bof() const
{
    sync();
    return m_cursor.bof();
}

void ItemsCursor::first()
{
    // The first sync brings the row count and position up to date; the second records the landed
    // row as m_currentId.
    sync();
    m_cursor.first(rowCount());
    sync();
}

void ItemsCursor::last()
{
    sync();
    m_cursor.last(rowCount());
    sync();
}

void ItemsCursor::next()
{
    sync();
    m_cursor.next(rowCount());
    sync();
}

void ItemsCursor::prior()
{
    sync();
    m_cursor.prior(rowCount());
    sync();
}

bool ItemsCursor::moveTo(int position)
{
    sync();
    const bool moved = m_cursor.moveTo(position, rowCount());
    sync();
    return moved;
}

QVariant ItemsCursor::value(ItemField field) const
{
    sync();
    return hasCurrent() ? current().value(field) : QVariant();
}

QString ItemsCursor::text(ItemField field) const
{
    sync();
    return hasCurrent() ? current().text(field) : QString();
}
