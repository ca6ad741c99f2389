#pragma once

#include "proposal/ProposalValues.h"
#include "proposal/TableFields.h"

#include <QHash>

#include <vector>

// One lot record of the proposal file (cdsProposta's row).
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

// One item record of the proposal file (cdsLote's row), with copies of its lot's
// identification.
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

// One tender and the supplier's proposal for it, as read from the body's file and edited in
// the entry window: the values of the header record, the lots in file order and the items in
// file order. Items are reached by their position in `items` (their id).
//
// The indexes by lot and by item code are built on first use and again after items were
// added; after changing an item's NO_LOTE or CD_ITEM in place, call reindex().
struct Proposal
{
    ProposalValues values;
    std::vector<LotRow> lots;
    std::vector<ItemRow> items;

    // Adds a row with its texts cut to their fields' sizes.
    void addLot(LotRow lot);
    void addItem(ItemRow item);

    // Ids of one lot's items in ascending CD_ITEM (no code first), equal codes in file order.
    const std::vector<int> &itemsOfLot(const IntegerValue &lotNumber) const;
    // Id of the first item of the lot with that code; -1 for none.
    int findItem(const IntegerValue &lotNumber, const IntegerValue &code) const;
    int lotIndexOf(const IntegerValue &lotNumber) const;

    void reindex() const { m_indexedItems = -1; }

private:
    void ensureIndex() const;

    mutable qsizetype m_indexedItems = -1;
    mutable QHash<qint64, std::vector<int>> m_byLot;
};
