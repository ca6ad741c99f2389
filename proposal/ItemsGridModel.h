#pragma once

#include "proposal/MoneySum.h"
#include "proposal/Proposal.h"

#include <QAbstractTableModel>

#include <array>
#include <functional>
#include <vector>

namespace GridFormats {
// A number with exactly `decimals` decimals in the Brazilian form (displayLocale), rounded
// half away from zero on its shortest decimal form, as saving writes it, so screen and file
// agree.
QString fixedText(double value, int decimals, bool grouped = true);
// "R$ ###.###.##0,00" and the like.
QString currencyText(double value, int decimals);
// A sum of totals to the cent, "R$ 12.346.913.467,89": rounded once, from the exact sum,
// without the file's 12-digit rule, so the footer, Ctrl+G and the report agree.
QString currencyText(const MoneySum &sum);
} // namespace GridFormats

// One lot's items of a proposal as the item grid's rows, in ascending item code. A value
// typed into a cell goes to the cell store (the session, as an undo step); without one the
// grid takes no typing. The proposal must outlive the model; whoever changes its items calls
// showLot() (other rows), refreshRows() (other values) or refreshItems().
class ItemsGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        LoteColumn,
        LancamentoColumn,
        CodigoColumn,
        ItemColumn,
        MarcaColumn,
        UnidadeColumn,
        QuantidadeColumn,
        ValorUnitarioColumn,
        PercDescColumn,
        ValorDescColumn,
        ValorTotalColumn,
        ColumnCount
    };
    // The underlying value of a cell, for sorting: a number, a text, or null for no value.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit ItemsGridModel(Proposal &proposal, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section,
                        Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    Proposal &proposal() const { return m_proposal; }

    // Shows the items of a lot; no value shows none.
    void showLot(const IntegerValue &lotNumber);
    const IntegerValue &lot() const { return m_lot; }
    // After values of the shown items changed elsewhere: every cell is read again.
    void refreshRows();
    // After these items' values changed elsewhere: their rows, where shown, are read again.
    void refreshItems(const std::vector<int> &ids);

    // Where a value typed into a cell goes: the item's id, the field and the value read from
    // the text. It stores the value and works the total out, and answers whether anything
    // changed; the rows are then read again through refreshItems().
    using CellStore = std::function<bool(int itemId, ItemField field, const QVariant &value)>;
    void setCellStore(CellStore store) { m_store = std::move(store); }
    // The item shown in a row: its id in the proposal, and the row itself.
    int itemIdAt(int row) const { return m_ids.at(size_t(row)); }
    const ItemRow &itemAt(int row) const { return m_proposal.items[size_t(itemIdAt(row))]; }
    // The row that shows an item; -1 when it is not shown.
    int rowOfItem(int id) const;

    static ItemField fieldOfColumn(int column);
    static int columnOfField(ItemField field); // -1 for a field the grid does not show
    // The cell's text as the grid shows it.
    static QString displayText(const ItemRow &row, int column);
    // Whether a value may be stored into a column's field from the grid.
    static bool isAcceptable(int column, const QVariant &value);

    // Column settings; the view reads them after columnSettingsChanged().
    bool isColumnHidden(int column) const { return m_columns.at(column).hidden; }
    bool isColumnEditable(int column) const { return m_columns.at(column).editable; }
    // Whether the cell cursor stops on the column (by keys or by a click).
    bool isColumnFocusable(int column) const { return m_columns.at(column).focusable; }
    bool isColumnGrey(int column) const;

    // The two pricing layouts, each from the columns as designed, which stay until either is
    // chosen.
    void setPricingMode(bool discount);
    void resetColumnSettings();

signals:
    // After a value typed in the grid was stored and the item's total worked out.
    void committed(int row, ItemField field);
    // The sum of the shown items' totals may have changed.
    void totalsChanged();
    void columnSettingsChanged();

private:
    struct ColumnSettings
    {
        bool hidden = false;
        bool editable = false;
        bool focusable = false;
    };
    using Columns = std::array<ColumnSettings, ColumnCount>;

    static Columns designedColumns();
    void applyColumnSettings(const Columns &columns);

    Proposal &m_proposal;
    IntegerValue m_lot;
    std::vector<int> m_ids;
    CellStore m_store;
    Columns m_columns;
};
