#pragma once

#include "proposal/ItemsTable.h"

#include <QAbstractTableModel>

#include <array>
#include <vector>

namespace GridFormats {
// A number with exactly `decimals` decimals in the user's locale, rounded half away from
// zero on its shortest decimal form, as saving writes it, so screen and file agree.
QString fixedText(double value, int decimals, bool grouped = true);
// "R$ ###,###,##0.00" and the like.
QString currencyText(double value, int decimals);
} // namespace GridFormats

// The shown lot of the items table as the item grid's rows. Edits go straight into the table
// (no cached row, nothing pending); the table's observers tell the grid when to re-read.
// The table must outlive the model.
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

    explicit ItemsGridModel(ItemsTable &table, QObject *parent = nullptr);
    ~ItemsGridModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section,
                        Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    ItemsTable &table() const { return m_table; }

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
    int columnWidth(int column) const { return m_columns.at(column).width; }
    bool isColumnGrey(int column) const;

    // The two pricing layouts; before either is chosen the columns are as designed.
    void setPricingMode(bool discount);
    void resetColumnSettings();

signals:
    // After a value typed in the grid was stored into the table.
    void committed(int row, ItemField field);
    void columnSettingsChanged();

private:
    struct ColumnSettings
    {
        bool hidden = false;
        bool editable = false;
        bool focusable = false;
        int width = 0;
    };

    const ItemRow *shownRow(int row) const;
    bool isShownInTable(int row) const;
    void tableReset();
    void tableRowChanged(int position);
    void applyColumnSettings(const std::array<ColumnSettings, ColumnCount> &columns);

    ItemsTable &m_table;
    int m_observerId = 0;
    // Row ids in view, to tell a re-read of the same rows from a change of rows.
    std::vector<int> m_rowIds;
    std::array<ColumnSettings, ColumnCount> m_columns;
};
