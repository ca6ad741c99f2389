/*
 * Shows what importing a spreadsheet would do. A red warning appears when the plan names another
 * tender. Below it come a three-line summary, the plan's notes and four tabs: the changes, the
 * refused rows, the rows without an item and the items left without a value. Each tab is a
 * read-only ListModel whose cells come from a lambda that reads the plan and the proposal by
 * reference, so both must outlive the dialog. Importar is enabled only when there are changes, and
 * is the default only when the sheet is of this tender.
 */
#include "widgets/ImportPreviewDialog.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"
#include "spreadsheet/ItemSheet.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

using namespace SpreadsheetImport;

namespace {

// Rows of one of the plan's lists; the cells are worked out as they are shown, so that a plan
// of 50,000 changes opens at once.
class ListModel : public QAbstractTableModel
{
public:
    using Cell = std::function<QString(int row, int column)>;

    // rightAligned: the columns of numbers.
    ListModel(QStringList headers, QList<int> rightAligned, int rows, Cell cell, QObject *parent)
        : QAbstractTableModel(parent)
        , m_headers(std::move(headers))
        , m_rightAligned(std::move(rightAligned))
        , m_rows(rows)
        , m_cell(std::move(cell))
    {}

    // A flat table: an item has no children, so any valid parent has zero rows.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }
    // The model has no edit role and never changes its row count, so it emits no change or reset
    // signals.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        // The tool tip repeats the cell, so text cut by a narrow column can still be read whole.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return m_cell(index.row(), index.column());
        // Numeric columns listed in m_rightAligned go right; all others go left, and every cell is
        // centred vertically.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                Qt::AlignVCenter
                | (m_rightAligned.contains(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal
            && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && section >= 0
            && section < m_headers.size())
            return m_headers[section];
        // Vertical sections and other roles fall back to the base class; the vertical header is
        // hidden anyway.
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList m_headers;
    QList<int> m_rightAligned;
    // Fixed at construction; the lists behind the cells must keep at least this many entries while
    // the table shows.
    int m_rows;
    // Called for each visible cell and role that shows text, so it must be cheap and must not
    // throw for any row below m_rows.
    Cell m_cell;
};

// A count with the display locale's digit grouping.
QString count(qsizetype n)
{
    return displayLocale().toString(n);
}

// "1 item muda" / "3 itens mudam"
QString plural(qsizetype n, const char *one, const char *many)
{
    return count(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

// Collapses padding, tabs and line breaks into single spaces for one table line; a 100-character
// description becomes its first 79 characters plus an ellipsis, 80 in all.
QString oneLine(const QString &text)
{
    QString line = ItemSheet::unpadded(text).simplified();
    if (line.size() > 80)
        line = line.left(79) + u'…';
    return line;
}

QTableView *makeTable(const QString &name,
                      const QString &accessibleName,
                      ListModel *model,
                      QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setObjectName(name);
    table->setAccessibleName(accessibleName);
    table->setModel(model);
    // The model was created with the dialog as parent; reparenting ties its lifetime to the table
    // that shows it.
    model->setParent(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Row height is one text line plus a small margin, so rows stay compact with word wrap off.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    // Columns are resized by hand, except the last, which takes the remaining width.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return table;
}

} // namespace

// Builds the summary in three lines: the file and its description; how many items change and how
// many already match; then the refused rows, rows without an item and items without a value.
QString ImportPreviewDialog::summaryText(const ImportSheet &sheet, const ImportPlan &plan)
{
    QStringList lines;
    lines << QStringLiteral("Arquivo: %1 (%2)").arg(sheet.fileName, sheet.description);
    lines << plural(qsizetype(plan.changes.size()), "item muda", "itens mudam")
                 + QStringLiteral("; ")
                 + plural(plan.unchangedRows,
                          "já está como a planilha diz",
                          "já estão como a planilha diz")
                 + u'.';
    lines << plural(qsizetype(plan.refused.size()), "linha recusada", "linhas recusadas")
                 + QStringLiteral("; ")
                 + plural(qsizetype(plan.unmatched.size()),
                          "linha sem item na proposta",
                          "linhas sem item na proposta")
                 + QStringLiteral("; ")
                 + plural(qsizetype(plan.leftEmpty.size()),
                          "item sem valor na planilha",
                          "itens sem valor na planilha")
                 + u'.';
    return lines.join(u'\n');
}

ImportPreviewDialog::ImportPreviewDialog(const Proposal &proposal,
                                         const ImportSheet &sheet,
                                         const ImportPlan &plan,
                                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FPrevisaoImportacao"));
    setWindowTitle(QStringLiteral("Importar planilha"));
    resize(800, 500);

    auto *layout = new QVBoxLayout(this);
    lblOutraLicitacao = new QLabel(plan.otherTender, this);
    lblOutraLicitacao->setObjectName(QStringLiteral("lblOutraLicitacao"));
    lblOutraLicitacao->setWordWrap(true);
    // Red and bold, so a sheet of another tender is hard to miss; the label is hidden when the
    // plan names none.
    lblOutraLicitacao->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(160,0,0); font-weight: bold; }"));
    lblOutraLicitacao->setVisible(!plan.otherTender.isEmpty());
    layout->addWidget(lblOutraLicitacao);

    lblResumo = new QLabel(summaryText(sheet, plan), this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setWordWrap(true);
    // Selectable, so the summary can be copied.
    lblResumo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblResumo);

    lblObservacoes = new QLabel(plan.notes.join(u'\n'), this);
    lblObservacoes->setObjectName(QStringLiteral("lblObservacoes"));
    lblObservacoes->setWordWrap(true);
    lblObservacoes->setVisible(!plan.notes.isEmpty());
    layout->addWidget(lblObservacoes);

    // A discount sheet fills PERC_DESC, so the value columns then show percentages instead of
    // money.
    const bool discount = plan.valueField == ItemField::PERC_DESC;
    // An empty value gives an empty cell. Money shows with four decimals. A discount is formatted
    // with seven decimals and trailing zeros dropped down to four: "12,5000000" loses three zeros
    // to become "12,5000", while "3,1234567" stays as it is.
    const auto valueText = [discount](const RealValue &value) {
        if (!value)
            return QString();
        if (!discount)
            return GridFormats::currencyText(*value, 4);
        // A discount with the decimals it has, at least four.
        QString text = GridFormats::fixedText(*value, 7, false);
        const QString mark = displayLocale().decimalPoint();
        while (text.endsWith(u'0') && text.size() - text.indexOf(mark) - mark.size() > 4)
            text.chop(1);
        return text;
    };
    // An item id is its index in proposal.items; a change or left-empty entry naming an id outside
    // it would index out of range.
    const auto item = [&proposal](int id) -> const ItemRow & {
        return proposal.items[size_t(id)];
    };
    // The caption of the value columns: "%" for a discount, "Valor" otherwise, then " atual" and "
    // novo".
    const QString priceCaption = discount ? QStringLiteral("%") : QStringLiteral("Valor");

    pgcDetalhes = new QTabWidget(this);
    pgcDetalhes->setObjectName(QStringLiteral("pgcDetalhes"));
    layout->addWidget(pgcDetalhes, 1);

    // Eight columns; the sheet row, lot, code and both values are right-aligned as numbers.
    auto *changes = new ListModel(
        {QStringLiteral("Linha"),
         QStringLiteral("Lote"),
         QStringLiteral("Código"),
         QStringLiteral("Item"),
         QStringLiteral("Marca atual"),
         QStringLiteral("Marca nova"),
         priceCaption + QStringLiteral(" atual"),
         priceCaption + QStringLiteral(" novo")},
        {0, 1, 2, 6, 7},
        int(plan.changes.size()),
        [&plan, item, valueText](int row, int column) {
            const ImportChange &change = plan.changes[size_t(row)];
            const ItemRow &it = item(change.itemId);
            switch (column) {
            case 0:
                // The row number as it is in the spreadsheet, so the user can find the line there.
                return QString::number(change.sheetRow);
            case 1:
                return it.text(ItemField::NO_LOTE);
            case 2:
                return it.text(ItemField::CD_ITEM);
            case 3:
                return oneLine(it.DS_ITEM);
            case 4:
                // The current brand is shown without its padding, like the item's text.
                return ItemSheet::unpadded(change.brandBefore);
            case 5:
                // "(igual)" marks a field the import leaves as it is, so only what changes stands
                // out.
                return change.brandChanges ? change.brandAfter : QStringLiteral("(igual)");
            case 6:
                return valueText(change.valueBefore);
            case 7:
                return change.valueChanges ? valueText(change.valueAfter)
                                           : QStringLiteral("(igual)");
            }
            return QString();
        },
        this);
    grdAlteracoes = makeTable(
        QStringLiteral("grdAlteracoes"), QStringLiteral("Alterações"), changes, pgcDetalhes);
    int column = 0;
    // Widths for the first seven columns; the eighth, the new value, stretches to the table's
    // edge.
    for (int width : {45, 40, 50, 190, 110, 110, 105})
        grdAlteracoes->setColumnWidth(column++, width);

    // The refused and unmatched lists share one shape (sheet row, lot, code and reason), so one
    // model builder serves both; it reads the vector by reference.
    const auto noteModel = [](const std::vector<SheetRowNote> &notes, QObject *parent) {
        return new ListModel(
            {QStringLiteral("Linha"),
             QStringLiteral("Lote"),
             QStringLiteral("Código"),
             QStringLiteral("Motivo")},
            {0, 1, 2},
            int(notes.size()),
            [&notes](int row, int column) {
                const SheetRowNote &note = notes[size_t(row)];
                switch (column) {
                case 0:
                    return QString::number(note.sheetRow);
                case 1:
                    return note.lote;
                case 2:
                    return note.codigo;
                case 3:
                    return note.reason;
                }
                return QString();
            },
            parent);
    };
    grdRecusadas = makeTable(QStringLiteral("grdRecusadas"),
                             QStringLiteral("Linhas recusadas"),
                             noteModel(plan.refused, this),
                             pgcDetalhes);
    grdSemItem = makeTable(QStringLiteral("grdSemItem"),
                           QStringLiteral("Linhas sem item na proposta"),
                           noteModel(plan.unmatched, this),
                           pgcDetalhes);
    // Only the three number columns get a width; the reason stretches as the last column.
    for (QTableView *table : {grdRecusadas, grdSemItem}) {
        table->setColumnWidth(0, 45);
        table->setColumnWidth(1, 40);
        table->setColumnWidth(2, 50);
    }

    auto *empty = new ListModel(
        {QStringLiteral("Lote"),
         QStringLiteral("Código"),
         QStringLiteral("Item"),
         QStringLiteral("Na planilha")},
        {0, 1},
        int(plan.leftEmpty.size()),
        [&plan, item](int row, int column) {
            const LeftEmpty &left = plan.leftEmpty[size_t(row)];
            const ItemRow &it = item(left.itemId);
            switch (column) {
            case 0:
                return it.text(ItemField::NO_LOTE);
            case 1:
                return it.text(ItemField::CD_ITEM);
            case 2:
                return oneLine(it.DS_ITEM);
            case 3:
                // A sheetRow of 0 means the item had no line in the sheet at all; otherwise its
                // line was found but held no value.
                return left.sheetRow == 0
                           ? QStringLiteral("sem linha")
                           : QStringLiteral("linha %1, sem valor").arg(left.sheetRow);
            }
            return QString();
        },
        this);
    grdSemValor = makeTable(QStringLiteral("grdSemValor"),
                            QStringLiteral("Itens sem valor na planilha"),
                            empty,
                            pgcDetalhes);
    // The wide description column leaves the last, short column its stretch.
    grdSemValor->setColumnWidth(0, 40);
    grdSemValor->setColumnWidth(1, 50);
    grdSemValor->setColumnWidth(2, 420);

    // Each tab title carries its list's size, so empty lists show as such without being opened.
    pgcDetalhes->addTab(
        grdAlteracoes,
        QStringLiteral("Alterações (%1)").arg(count(qsizetype(plan.changes.size()))));
    pgcDetalhes->addTab(
        grdRecusadas, QStringLiteral("Recusadas (%1)").arg(count(qsizetype(plan.refused.size()))));
    pgcDetalhes->addTab(
        grdSemItem,
        QStringLiteral("Sem item na proposta (%1)").arg(count(qsizetype(plan.unmatched.size()))));
    pgcDetalhes->addTab(
        grdSemValor,
        QStringLiteral("Sem valor na planilha (%1)").arg(count(qsizetype(plan.leftEmpty.size()))));
    // What needs a look first: the changes, or else the refusals.
    if (plan.changes.empty() && !plan.refused.empty())
        pgcDetalhes->setCurrentWidget(grdRecusadas);

    auto *buttons = new QDialogButtonBox(this);
    btnImportar = buttons->addButton(QStringLiteral("Importar"), QDialogButtonBox::AcceptRole);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // With nothing to change, importing would do nothing, so only Cancelar stays usable.
    btnImportar->setEnabled(!plan.changes.empty());
    // A sheet of another tender is imported only on purpose.
    const bool importByDefault = !plan.changes.empty() && plan.otherTender.isEmpty();
    btnImportar->setDefault(importByDefault);
    // Exactly one button is the default, so Enter imports only when there are changes and the
    // sheet is of this tender, and cancels otherwise.
    btnCancelar->setDefault(!importByDefault);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    (importByDefault ? btnImportar : btnCancelar)->setFocus(Qt::OtherFocusReason);
}
