/*
 * Formats proposal numbers for the grid and presents one lot's items as table rows, with one fixed
 * item field per column. showLot() replaces the id list with a model reset. refreshRows() and
 * refreshItems() only signal changed cells, so the rows themselves stay. setData() parses and
 * checks a typed value against field limits and pricing rules, then hands it to the cell store to
 * be saved. Column visibility, editability and focus come from a designed layout, which
 * setPricingMode() adjusts and applyColumnSettings() publishes.
 */
#include "proposal/ItemsGridModel.h"

#include "proposal/DisplayLocale.h"
#include "proposal/NumberReader.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalRules.h"

#include <QLocale>

#include <algorithm>

namespace GridFormats {

QString fixedText(double value, int decimals, bool grouped)
{
    QLocale locale = displayLocale();
    // The discount percent column passes false, so its digits show without thousands separators.
    locale.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // The written form rounds on the decimal digits the user typed or the file held;
    // formatting the double directly would round 1,005 down to 1,00.
    if (const std::optional<QString> written = ProposalFormat::fixedForm(value, decimals)) {
        if (const std::optional<double> rounded = ProposalFormat::numberFromText(*written))
            return locale.toString(*rounded == 0 ? 0.0 : *rounded, 'f', decimals);
    }
    // Reached when fixedForm or numberFromText yields nothing; the double is then formatted as it
    // is.
    return locale.toString(value, 'f', decimals);
}

QString currencyText(double value, int decimals)
{
    return QStringLiteral("R$ ") + fixedText(value, decimals);
}

QString currencyText(const MoneySum &sum)
{
    return QStringLiteral("R$ ") + sum.text(2);
}

} // namespace GridFormats

namespace {

// The field each column shows; the captions are the fields' grid captions.
const ItemField columnFields[ItemsGridModel::ColumnCount] = {
    ItemField::NO_LOTE,
    ItemField::CD_LCTO,
    ItemField::CD_ITEM,
    ItemField::DS_ITEM,
    ItemField::DS_MARCA,
    ItemField::UN_MEDIDA,
    ItemField::QT_ITEM,
    ItemField::VL_UNITARIO,
    ItemField::PERC_DESC,
    ItemField::VLR_DESC,
    ItemField::VL_TOTAL,
};

QString integerText(const IntegerValue &value)
{
    // No value shows as an empty cell, not as 0.
    return value ? QString::number(*value) : QString();
}

QString realText(const RealValue &value, int decimals, bool currency, bool grouped = true)
{
    if (!value)
        return QString();
    // Currency columns always group their digits; `grouped` matters only for plain numbers.
    return currency ? GridFormats::currencyText(*value, decimals)
                    : GridFormats::fixedText(*value, decimals, grouped);
}

QVariant realValue(const RealValue &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

ItemsGridModel::ItemsGridModel(Proposal &proposal, QObject *parent)
    : QAbstractTableModel(parent)
    , m_proposal(proposal)
{
    resetColumnSettings();
}

void ItemsGridModel::showLot(const IntegerValue &lotNumber)
{
    beginResetModel();
    m_lot = lotNumber;
    // A lot with no value shows no rows, and the proposal is not asked.
    m_ids = lotNumber ? m_proposal.itemsOfLot(lotNumber) : std::vector<int>();
    endResetModel();
    emit totalsChanged();
}

void ItemsGridModel::refreshRows()
{
    // The same rows: the cell cursor and an open editor stay where they are.
    if (!m_ids.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit totalsChanged();
}

void ItemsGridModel::refreshItems(const std::vector<int> &ids)
{
    // A row is looked for among the shown ones: a step over many items reads them all again.
    if (ids.size() > 8) {
        refreshRows();
        return;
    }
    for (int id : ids) {
        const int row = rowOfItem(id);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    emit totalsChanged();
}

int ItemsGridModel::rowOfItem(int id) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

int ItemsGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ItemsGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

ItemField ItemsGridModel::fieldOfColumn(int column)
{
    // Indexes columnFields directly with no range check, so column must be in [0, ColumnCount).
    return columnFields[column];
}

int ItemsGridModel::columnOfField(ItemField field)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (columnFields[column] == field)
            return column;
    }
    return -1;
}

QString ItemsGridModel::displayText(const ItemRow &row, int column)
{
    switch (column) {
    case LoteColumn:
        return integerText(row.NO_LOTE);
    case LancamentoColumn:
        return integerText(row.CD_LCTO);
    case CodigoColumn:
        return integerText(row.CD_ITEM);
    // A saved file pads its texts to the field's width: shown without the padding, kept with it.
    case ItemColumn:
        return row.DS_ITEM.trimmed();
    case MarcaColumn:
        return row.DS_MARCA.trimmed();
    case UnidadeColumn:
        return row.UN_MEDIDA.trimmed();
    case QuantidadeColumn:
        // QT_ITEM is kept as text. When it reads as a number it shows with 4 decimals; otherwise
        // the stored text is shown unchanged.
        if (const std::optional<double> quantity = ProposalFormat::numberFromText(row.QT_ITEM))
            return GridFormats::fixedText(*quantity, 4);
        return row.QT_ITEM;
    case ValorUnitarioColumn:
        return realText(row.VL_UNITARIO, 4, true);
    case PercDescColumn:
        return realText(row.PERC_DESC, 4, false, false);
    case ValorDescColumn:
        return realText(row.VLR_DESC, 4, true);
    case ValorTotalColumn:
        return realText(row.VL_TOTAL, 2, true);
    }
    return QString();
}

bool ItemsGridModel::isAcceptable(int column, const QVariant &value)
{
    if (column < 0 || column >= ColumnCount)
        return false;
    const ItemField field = fieldOfColumn(column);
    const FieldInfo &info = fieldInfo(field);
    // Integer fields never accept a grid value. A text must fit the field's size and be storable.
    // A null real means no value and passes; any other real must convert to a double and get no
    // refusal from the field's NumberReader.
    switch (info.kind) {
    case FieldKind::Text: {
        const QString text = value.toString();
        return text.size() <= info.size && ProposalFormat::canHoldInField(text);
    }
    case FieldKind::Real: {
        if (value.isNull())
            return true;
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok && NumberReader::forField(field).valueRefusal(number, {}).isEmpty();
    }
    case FieldKind::Integer:
        return false;
    }
    return false;
}

QVariant ItemsGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const int column = index.column();
    const ItemRow &row = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(row, column);
    case Qt::EditRole:
        return row.value(fieldOfColumn(column));
    case SortRole: {
        // Numbers are returned so a sort puts 9 before 10. The quantity sorts as a number when its
        // text reads as one, otherwise as text. Real fields give a double, or null for no value.
        if (column == QuantidadeColumn) {
            if (const std::optional<double> quantity = ProposalFormat::numberFromText(row.QT_ITEM))
                return *quantity;
            return row.QT_ITEM;
        }
        const ItemField field = fieldOfColumn(column);
        if (fieldInfo(field).kind == FieldKind::Real)
            return realValue(*std::get<const RealValue *>(row.slot(field)));
        return row.value(field);
    }
    case Qt::TextAlignmentRole:
        if (column == ItemColumn || column == MarcaColumn || column == UnidadeColumn)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant ItemsGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return gridCaption(fieldOfColumn(section));
    case Qt::TextAlignmentRole:
        if (section == LancamentoColumn)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignCenter);
    }
    return QVariant();
}

Qt::ItemFlags ItemsGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const ColumnSettings &settings = m_columns.at(index.column());
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // A cell is selectable when the cursor may stop on it or it can be edited. A focusable-only
    // column, such as Lancamento in the design, is selectable but not editable.
    if (settings.focusable || settings.editable)
        result |= Qt::ItemIsSelectable;
    if (settings.editable)
        result |= Qt::ItemIsEditable;
    return result;
}

bool ItemsGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()
        || !isColumnEditable(index.column())) {
        return false;
    }
    const int column = index.column();
    const ItemField field = fieldOfColumn(column);
    QVariant stored = value;
    // Only a string is parsed here; a double passes straight on. The reader refuses unreadable
    // text and turns blank into null.
    if (fieldInfo(field).kind == FieldKind::Real && value.typeId() == QMetaType::QString) {
        // A text is read as the editor reads it; blank is no value, not 0.
        const NumberReading reading = NumberReader::forField(field).read(value.toString());
        if (!reading.error.isEmpty())
            return false;
        stored = reading.value ? QVariant(*reading.value) : QVariant();
    }
    // The checks run in order: field limits, then the item-level ProposalRules check for a
    // non-null real, then the store. Any refusal rejects the edit.
    if (!isAcceptable(column, stored))
        return false;
    const int row = index.row();
    if (!stored.isNull() && fieldInfo(field).kind == FieldKind::Real
        && !ProposalRules::itemValueRefusal(itemAt(row), field, stored.toDouble()).isEmpty()) {
        return false;
    }

    // The store keeps the value as a step of the proposal and works its total out; the rows
    // it changed are read again through refreshItems().
    if (!m_store)
        return false;
    // committed is emitted only when the store reports a change, but true is returned once the
    // store has been called.
    if (m_store(itemIdAt(row), field, stored))
        emit committed(row, field);
    return true;
}

bool ItemsGridModel::isColumnGrey(int column) const
{
    const ColumnSettings &settings = m_columns.at(column);
    return !settings.editable && !settings.focusable;
}

ItemsGridModel::Columns ItemsGridModel::designedColumns()
{
    // Each entry is {hidden, editable, focusable}. The lot column is hidden, Lancamento is only
    // focusable, and Marca and the three price columns are editable and focusable. The rest are
    // read-only and grey.
    Columns columns;
    columns[LoteColumn] = {true, false, false};
    columns[LancamentoColumn] = {false, false, true};
    columns[CodigoColumn] = {false, false, false};
    columns[ItemColumn] = {false, false, false};
    columns[MarcaColumn] = {false, true, true};
    columns[UnidadeColumn] = {false, false, false};
    columns[QuantidadeColumn] = {false, false, false};
    columns[ValorUnitarioColumn] = {false, true, true};
    columns[PercDescColumn] = {false, true, true};
    columns[ValorDescColumn] = {false, true, true};
    columns[ValorTotalColumn] = {false, false, false};
    return columns;
}

void ItemsGridModel::resetColumnSettings()
{
    applyColumnSettings(designedColumns());
}

void ItemsGridModel::setPricingMode(bool discount)
{
    // From the design, not from the layout before: the other mode's changes do not stay.
    Columns columns = designedColumns();
    // Discount mode makes the unit price and discount value grey, leaving the percent editable.
    // The other mode hides both discount columns.
    if (discount) {
        columns[ValorUnitarioColumn].editable = false;
        columns[ValorUnitarioColumn].focusable = false;
        columns[ValorDescColumn].editable = false;
        columns[ValorDescColumn].focusable = false;
    } else {
        columns[PercDescColumn].hidden = true;
        columns[ValorDescColumn].hidden = true;
    }
    applyColumnSettings(columns);
}

void ItemsGridModel::applyColumnSettings(const Columns &columns)
{
    m_columns = columns;
    if (!m_ids.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::BackgroundRole});
    emit columnSettingsChanged();
}
