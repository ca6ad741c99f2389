/*
 * Gives generic code access to each lot and item field by its enum, seeds new items from a lot,
 * and keeps an index from lot number to item ids sorted by item code. addLot and addItem cut texts
 * and append; itemsOfLot and findItem rebuild the index whenever the item count differs from the
 * count last indexed, then answer from it. Edits to NO_LOTE or CD_ITEM in place are not seen until
 * reindex() resets that count. lotIndexOf does not use the index and scans the lots.
 */
#include "proposal/Proposal.h"

#include <algorithm>
#include <limits>

namespace {

// The key of an empty IntegerValue; as the smallest qint64 it sorts before every code, which puts
// items without a code first in a lot's list.
constexpr qint64 noNumber = std::numeric_limits<qint64>::min();

qint64 key(const IntegerValue &value)
{
    // All empty lot numbers share this one key, so items without a lot number form one bucket that
    // itemsOfLot can return.
    return value ? qint64(*value) : noNumber;
}

} // namespace

// The last case breaks out instead of returning so that the function still returns a pointer for
// an enum value outside the listed cases.
FieldSlot LotRow::slot(LotField field)
{
    switch (field) {
    case LotField::TP_MODALIDADE:
        return &TP_MODALIDADE;
    case LotField::AA_LICITACAO:
        return &AA_LICITACAO;
    case LotField::NO_LICITACAO:
        return &NO_LICITACAO;
    case LotField::NO_LOTE:
        return &NO_LOTE;
    case LotField::DS_LOTE:
        return &DS_LOTE;
    case LotField::MM_DESCRICAO:
        return &MM_DESCRICAO;
    case LotField::FL_VLRPERC:
        break;
    }
    return &FL_VLRPERC;
}

ConstFieldSlot LotRow::slot(LotField field) const
{
    // The const overload reuses the one switch: std::visit turns whichever member pointer it
    // yields into the matching const alternative, and nothing is written through the cast.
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

FieldSlot ItemRow::slot(ItemField field)
{
    switch (field) {
    case ItemField::TP_MODALIDADE:
        return &TP_MODALIDADE;
    case ItemField::AA_LICITACAO:
        return &AA_LICITACAO;
    case ItemField::NO_LICITACAO:
        return &NO_LICITACAO;
    case ItemField::NO_LOTE:
        return &NO_LOTE;
    case ItemField::DS_LOTE:
        return &DS_LOTE;
    case ItemField::CD_ITEM:
        return &CD_ITEM;
    case ItemField::CD_LCTO:
        return &CD_LCTO;
    case ItemField::DS_ITEM:
        return &DS_ITEM;
    case ItemField::QT_ITEM:
        return &QT_ITEM;
    case ItemField::VL_UNITARIO:
        return &VL_UNITARIO;
    case ItemField::VL_TOTAL:
        return &VL_TOTAL;
    case ItemField::UN_MEDIDA:
        return &UN_MEDIDA;
    case ItemField::DS_MARCA:
        return &DS_MARCA;
    case ItemField::PERC_DESC:
        return &PERC_DESC;
    case ItemField::VLR_DESC:
        break;
    }
    return &VLR_DESC;
}

ConstFieldSlot ItemRow::slot(ItemField field) const
{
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

// Only the five identification fields are copied; the item's own fields stay default.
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

void Proposal::addLot(LotRow lot)
{
    // The index is not touched here: ensureIndex notices the changed item count on its next use.
    TableFields::cutTexts<LotField, lotFieldCount>(lot);
    lots.push_back(std::move(lot));
}

void Proposal::addItem(ItemRow item)
{
    TableFields::cutTexts<ItemField, itemFieldCount>(item);
    items.push_back(std::move(item));
}

void Proposal::ensureIndex() const
{
    // The item count is the only staleness test, so replacing an item or changing its lot or code
    // in place goes unseen until reindex() sets the count to -1.
    if (m_indexedItems == qsizetype(items.size()))
        return;
    m_byLot.clear();
    // Ids go in ascending, so every list starts in file order and stable_sort keeps equal codes in
    // that order.
    for (int id = 0; id < int(items.size()); ++id)
        m_byLot[key(items[size_t(id)].NO_LOTE)].push_back(id);
    // A body's file lists a lot's items by code already: the sort then only checks.
    for (std::vector<int> &ids : m_byLot) {
        const auto byCode = [this](int a, int b) {
            return key(items[size_t(a)].CD_ITEM) < key(items[size_t(b)].CD_ITEM);
        };
        // The O(n) check skips the sort for lists already in code order.
        if (!std::is_sorted(ids.begin(), ids.end(), byCode))
            std::stable_sort(ids.begin(), ids.end(), byCode);
    }
    m_indexedItems = qsizetype(items.size());
}

const std::vector<int> &Proposal::itemsOfLot(const IntegerValue &lotNumber) const
{
    // A static empty list lets an unknown lot still get a reference; references into m_byLot last
    // only until the next rebuild.
    static const std::vector<int> none;
    ensureIndex();
    const auto it = m_byLot.constFind(key(lotNumber));
    return it == m_byLot.cend() ? none : *it;
}

int Proposal::findItem(const IntegerValue &lotNumber, const IntegerValue &code) const
{
    const std::vector<int> &ids = itemsOfLot(lotNumber);
    // Finds the first id whose code is not below the key. With codes [none, 3, 5, 5] and code 5 it
    // stops at the third id, the first 5 in file order.
    const auto it = std::lower_bound(ids.begin(), ids.end(), key(code), [this](int id, qint64 k) {
        return key(items[size_t(id)].CD_ITEM) < k;
    });
    return it != ids.end() && key(items[size_t(*it)].CD_ITEM) == key(code) ? *it : -1;
}

int Proposal::lotIndexOf(const IntegerValue &lotNumber) const
{
    // Returns the first lot in file order with an equal number, or -1.
    for (int i = 0; i < int(lots.size()); ++i) {
        if (lots[size_t(i)].NO_LOTE == lotNumber)
            return i;
    }
    return -1;
}
