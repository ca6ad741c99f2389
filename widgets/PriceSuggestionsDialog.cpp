/*
 * Shows a price-suggestion plan as a table of checkboxes so the user can choose which rows to
 * apply before accepting the dialog. RowsModel reads each of the plan's rows by index and reads
 * the proposal item at each suggestion's itemId. Its only write is each row's chosen flag,
 * straight into the plan the dialog holds by reference, so the caller sees the ticks after exec
 * returns. Each tick emits dataChanged, which the dialog routes to updateApply to enable Aplicar
 * and pick the default button. summaryText counts exact, similar and refused rows for the label
 * above the table.
 */
#include "widgets/PriceSuggestionsDialog.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"
#include "session/HistoryStore.h"
#include "spreadsheet/ItemSheet.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using PriceSuggestions::Plan;
using PriceSuggestions::Row;

namespace {

// Column order of the table. Columns is the count returned by columnCount, and the other names
// index the switches in headerData and text.
enum Column {
    Aplicar,
    Lote,
    Codigo,
    Item,
    Marca,
    Preco,
    Licitacao,
    Data,
    Correspondencia,
    Situacao,
    Columns
};

// Makes a description fit on one grid line. Unpadding and simplified() collapse whitespace runs,
// line breaks included, into single spaces. Anything over 80 characters is cut to 79 plus an
// ellipsis, so a 100-character description shows as 80 characters.
QString oneLine(const QString &text)
{
    QString line = ItemSheet::unpadded(text).simplified();
    if (line.size() > 80)
        line = line.left(79) + u'…';
    return line;
}

// Formats the count with the display locale and uses the singular text only when n is exactly 1,
// so zero takes the plural, as in "0 recusados".
QString plural(qsizetype n, const char *one, const char *many)
{
    return displayLocale().toString(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

// Table model over a Plan held by reference. Its rows map one to one, in order, onto plan.rows,
// and only the Aplicar column's check state can be changed.
class RowsModel : public QAbstractTableModel
{
public:
    RowsModel(const Proposal &proposal, Plan &plan, QObject *parent)
        : QAbstractTableModel(parent)
        , m_proposal(proposal)
        , m_plan(plan)
    {}

    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_plan.rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : Columns;
    }
    // A row with a refusal gets no checkable flag, so the view shows no box to tick; setData
    // refuses such rows as well.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.column() == Aplicar && rowAt(index).refusal.isEmpty())
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const Row &row = rowAt(index);
        // A refused row reads as unchecked even if its chosen flag is set.
        if (role == Qt::CheckStateRole && index.column() == Aplicar)
            return row.refusal.isEmpty() && row.chosen ? Qt::Checked : Qt::Unchecked;
        // Display, accessible and tooltip text all come from text(), which varies some cells by
        // role.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return text(row, index.column(), role);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                Qt::AlignVCenter
                | (index.column() == Lote || index.column() == Codigo || index.column() == Preco
                       ? Qt::AlignRight
                       : Qt::AlignLeft));
        // Every cell of a refused row is drawn in red, so the reason in Situação and the row it
        // refuses read together.
        if (role == Qt::ForegroundRole && !row.refusal.isEmpty())
            return QColor(160, 0, 0);
        return QVariant();
    }
    // Accepts only check-state changes in Aplicar on rows without a refusal. The emitted
    // dataChanged repaints the cell and, through the dialog's connection, re-evaluates the Aplicar
    // button.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != Aplicar)
            return false;
        Row &row = m_plan.rows[size_t(index.row())];
        if (!row.refusal.isEmpty())
            return false;
        // Any state other than Checked, PartiallyChecked included, unticks the row.
        row.chosen = value.value<Qt::CheckState>() == Qt::Checked;
        emit dataChanged(index, index, {role});
        return true;
    }
    // Vertical headers and other roles fall back to the base class. The price column's title
    // follows the plan's value field: discount percentage or unit value.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal
            || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QAbstractTableModel::headerData(section, orientation, role);
        const bool discount = m_plan.valueField == ItemField::PERC_DESC;
        switch (section) {
        case Aplicar:
            return QStringLiteral("Aplicar");
        case Lote:
            return QStringLiteral("Lote");
        case Codigo:
            return QStringLiteral("Código");
        case Item:
            return QStringLiteral("Item");
        case Marca:
            return QStringLiteral("Marca");
        case Preco:
            return discount ? QStringLiteral("% Desconto") : QStringLiteral("Valor");
        case Licitacao:
            return QStringLiteral("Licitação");
        case Data:
            return QStringLiteral("Data");
        case Correspondencia:
            return QStringLiteral("Correspondência");
        case Situacao:
            return QStringLiteral("Situação");
        }
        return QVariant();
    }

private:
    // Indexes come from the view and stay below rowCount, so the row is not range-checked.
    const Row &rowAt(const QModelIndex &index) const { return m_plan.rows[size_t(index.row())]; }

    // Builds a cell's text from the row's suggestion and from the proposal item at
    // suggestion.itemId, which must be a valid index into proposal.items.
    QString text(const Row &row, int column, int role) const
    {
        const History::Suggestion &s = row.suggestion;
        const ItemRow &item = m_proposal.items[size_t(s.itemId)];
        const bool discount = m_plan.valueField == ItemField::PERC_DESC;
        switch (column) {
        case Aplicar:
            // A screen reader reads the box's state; the cell itself says nothing else.
            return role == Qt::DisplayRole ? QString()
                   : row.chosen            ? QStringLiteral("aplicar")
                                           : QStringLiteral("não aplicar");
        case Lote:
            return item.text(ItemField::NO_LOTE);
        case Codigo:
            return item.text(ItemField::CD_ITEM);
        case Item:
            // The earlier description shows beside the item's own when they differ.
            return role == Qt::ToolTipRole && !s.exact
                       ? QStringLiteral("%1\nAnterior: %2")
                             .arg(oneLine(item.DS_ITEM), s.description)
                       : oneLine(item.DS_ITEM);
        case Marca:
            return s.brand.trimmed();
        case Preco: {
            // Shows whichever value the plan fills in, and leaves the cell empty when the
            // suggestion lacks it. A discount uses the shortest exact form, so 12.5 shows without
            // trailing zeros, followed by "%". A unit value shows as currency with 4 decimals.
            const std::optional<double> value = discount ? s.discount : s.unitValue;
            if (!value)
                return QString();
            if (discount)
                return displayLocale().toString(*value, 'f', QLocale::FloatingPointShortest)
                       + u'%';
            return GridFormats::currencyText(*value, 4);
        }
        case Licitacao:
            return HistoryStore::tenderText(s.modality, s.tenderNumber, s.tenderYear);
        case Data:
            return displayLocale().toString(s.date, QStringLiteral("dd/MM/yyyy"));
        case Correspondencia:
            return PriceSuggestions::matchText(s, row.otherUnit);
        case Situacao:
            // Empty for rows that may be applied, so Situação stays blank for them.
            return row.refusal;
        }
        return QString();
    }

    const Proposal &m_proposal;
    Plan &m_plan;
};

} // namespace

// Exact and similar rows split all rows between them, and refused is counted apart as rows minus
// plan.storable(), so a refused row also counts as exact or similar. For example, 5 rows, 3 exact
// and 4 storable give "5 itens sem preço têm preço anterior: 3 exatos, 2 semelhantes; 1 recusado."
QString PriceSuggestionsDialog::summaryText(const Plan &plan)
{
    const qsizetype exact = std::count_if(
        plan.rows.begin(), plan.rows.end(), [](const Row &r) { return r.suggestion.exact; });
    const qsizetype refused = qsizetype(plan.rows.size()) - plan.storable();
    return plural(qsizetype(plan.rows.size()),
                  "item sem preço tem preço anterior",
                  "itens sem preço têm preço anterior")
           + QStringLiteral(": ") + plural(exact, "exato", "exatos") + QStringLiteral(", ")
           + plural(qsizetype(plan.rows.size()) - exact, "semelhante", "semelhantes")
           + QStringLiteral("; ") + plural(refused, "recusado", "recusados")
           + QStringLiteral(".\nMarque os preços a aplicar: os semelhantes vêm desmarcados.");
}

// The model is a child of the dialog and keeps the proposal and the plan by reference, so both
// must outlive the dialog.
PriceSuggestionsDialog::PriceSuggestionsDialog(const Proposal &proposal,
                                               Plan &plan,
                                               QWidget *parent)
    : QDialog(parent)
    , m_plan(plan)
{
    setObjectName(QStringLiteral("FPrecosAnteriores"));
    setWindowTitle(QStringLiteral("Preços anteriores"));
    resize(1000, 500);

    auto *layout = new QVBoxLayout(this);
    lblResumo = new QLabel(summaryText(plan), this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setWordWrap(true);
    lblResumo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblResumo);

    auto *model = new RowsModel(proposal, plan, this);
    grdPrecos = new QTableView(this);
    grdPrecos->setObjectName(QStringLiteral("grdPrecos"));
    grdPrecos->setAccessibleName(QStringLiteral("Preços anteriores"));
    grdPrecos->setModel(model);
    // Clicks on a checkable cell still tick it: the item delegate toggles check state itself,
    // without opening an editor.
    grdPrecos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPrecos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPrecos->setWordWrap(false);
    grdPrecos->verticalHeader()->hide();
    // Rows are one text line high plus 6 pixels, which fits because word wrap is off.
    grdPrecos->verticalHeader()->setDefaultSectionSize(grdPrecos->fontMetrics().height() + 6);
    grdPrecos->horizontalHeader()->setStretchLastSection(true);
    grdPrecos->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Columns as wide as what the first rows show; the item's description takes what is left
    // up to a limit, and the reasons of refused rows the rest.
    grdPrecos->horizontalHeader()->setResizeContentsPrecision(200);
    grdPrecos->resizeColumnsToContents();
    // The caps apply after measuring, so a column narrower than its cap keeps its measured width.
    grdPrecos->setColumnWidth(Item, std::min(grdPrecos->columnWidth(Item), 260));
    grdPrecos->setColumnWidth(Marca, std::min(grdPrecos->columnWidth(Marca), 160));
    // Stretch factor 1: the table takes all extra height when the dialog grows.
    layout->addWidget(grdPrecos, 1);

    auto *buttons = new QDialogButtonBox(this);
    btnAplicar = buttons->addButton(QStringLiteral("Aplicar"), QDialogButtonBox::AcceptRole);
    btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // The plan's rows are already changed in place when the dialog closes, so Cancelar leaves the
    // ticks in the plan. The caller tells the two apart by exec's result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(model, &QAbstractItemModel::dataChanged, this, &PriceSuggestionsDialog::updateApply);
    layout->addWidget(buttons);
    // Called once after the connection so the rows' initial ticks decide the buttons before the
    // dialog shows.
    updateApply();
    grdPrecos->setFocus(Qt::OtherFocusReason);
    // Keyboard focus starts on the first row's box when there is any row.
    if (model->rowCount() > 0)
        grdPrecos->setCurrentIndex(model->index(0, Aplicar));
}

// Aplicar is enabled and made default only while some row without a refusal is ticked. Otherwise
// Cancelar becomes the default, so Enter never accepts a plan with nothing to apply.
void PriceSuggestionsDialog::updateApply()
{
    const bool any = std::any_of(m_plan.rows.begin(), m_plan.rows.end(), [](const Row &r) {
        return r.chosen && r.refusal.isEmpty();
    });
    btnAplicar->setEnabled(any);
    btnAplicar->setDefault(any);
    btnCancelar->setDefault(!any);
}
