// The entry window's spreadsheet round trip: exporting the items, importing a filled-in
// spreadsheet after a preview, and copying, pasting and undoing blocks of cells in the grid.

#include "entry/LancamentoProposta.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalError.h"
#include "session/ProposalSession.h"
#include "spreadsheet/PasteBlock.h"
#include "spreadsheet/SpreadsheetExport.h"
#include "spreadsheet/SpreadsheetImport.h"
#include "widgets/ImportPreviewDialog.h"
#include "widgets/ItemsGrid.h"
#include "widgets/MessageDialogs.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace {

const QString xlsxFilter = QStringLiteral("Planilha do Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("Texto separado por ponto e vírgula (*.csv)");

// The wait cursor while a large spreadsheet is read or written; put back whatever happens.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QString plural(int n, const char *one, const char *many)
{
    return displayLocale().toString(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

void TFLancamentoProposta::buildSpreadsheetCommands()
{
    ActExportarPlanilha = addCommand("ActExportarPlanilha",
                                     QStringLiteral("Exportar planilha"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
                                     QIcon(QStringLiteral(":/icons/planilha_exportar.png")),
                                     &TFLancamentoProposta::bbtExportarPlanilhaClick);
    ActImportarPlanilha = addCommand("ActImportarPlanilha",
                                     QStringLiteral("Importar planilha"),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
                                     QIcon(QStringLiteral(":/icons/planilha_importar.png")),
                                     &TFLancamentoProposta::bbtImportarPlanilhaClick);

    // The two buttons follow the print button in the button row.
    bbtExportarPlanilha = addButtonAfter(bbtImprimir, "bbtExportarPlanilha", ActExportarPlanilha);
    bbtImportarPlanilha
        = addButtonAfter(bbtExportarPlanilha, "bbtImportarPlanilha", ActImportarPlanilha);

    // Blocks of cells: from and to a spreadsheet. Ranges of cells can be selected for copying.
    dbgItensDados->setSelectionMode(QAbstractItemView::ContiguousSelection);
    ActColarItens = addCommand("ActColarItens",
                               QStringLiteral("Colar"),
                               QKeySequence::keyBindings(QKeySequence::Paste),
                               QIcon(),
                               &TFLancamentoProposta::dbgItensColar,
                               dbgItensDados);
    ActCopiarItens = addCommand("ActCopiarItens",
                                QStringLiteral("Copiar"),
                                QKeySequence::keyBindings(QKeySequence::Copy),
                                QIcon(),
                                &TFLancamentoProposta::dbgItensCopiar,
                                dbgItensDados);
    // As in a spreadsheet: the first selected row's values down the selection, and the
    // selected values cleared.
    ActPreencherAbaixo = addCommand("ActPreencherAbaixo",
                                    QStringLiteral("Preencher abaixo"),
                                    {QKeySequence(Qt::CTRL | Qt::Key_D)},
                                    QIcon(),
                                    &TFLancamentoProposta::dbgItensPreencherAbaixo,
                                    dbgItensDados);
    ActApagarItens = addCommand("ActApagarItens",
                                QStringLiteral("Apagar"),
                                {QKeySequence(Qt::Key_Delete)},
                                QIcon(),
                                &TFLancamentoProposta::dbgItensApagar,
                                dbgItensDados);

    ActSomenteSemPreco = addCommand("ActSomenteSemPreco",
                                    QStringLiteral("Somente itens sem preço"),
                                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                                    QIcon(),
                                    &TFLancamentoProposta::ActSomenteSemPrecoExecute);
    ActSomenteSemPreco->setCheckable(true);
    // The footer's box and the command are one switch.
    connect(dbgItens, &ItemsGrid::unpricedOnlyChanged, ActSomenteSemPreco, &QAction::setChecked);
}

namespace {

// The selected cells of the shown columns that take input, by row and column as the grid
// shows them; the current cell when nothing is selected.
std::vector<QModelIndex> selectedInputCells(const QTableView *view, const ItemsGridModel *model)
{
    QModelIndexList cells = view->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && view->currentIndex().isValid())
        cells << view->currentIndex();
    std::vector<QModelIndex> inputs;
    for (const QModelIndex &cell : std::as_const(cells)) {
        if (!view->isColumnHidden(cell.column()) && model->isColumnEditable(cell.column()))
            inputs.push_back(cell);
    }
    std::sort(inputs.begin(), inputs.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return std::make_pair(a.row(), a.column()) < std::make_pair(b.row(), b.column());
    });
    return inputs;
}

int itemIdOf(const QModelIndex &cell, const ItemsGridModel *model)
{
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(cell.model());
    return model->itemIdAt(proxy ? proxy->mapToSource(cell).row() : cell.row());
}

// A cell's value as a text the number reader takes back unchanged: every decimal it holds,
// in the Brazilian form, without grouping.
QString valueText(const ItemRow &item, ItemField field)
{
    const QVariant value = item.value(field);
    if (field == ItemField::DS_MARCA)
        return value.toString().trimmed();
    if (value.isNull())
        return QString();
    QLocale locale = displayLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
}

} // namespace

void TFLancamentoProposta::applyCellPlan(const std::vector<PasteBlock::CellText> &cells,
                                         const QString &name)
{
    const PasteBlock::Plan plan = PasteBlock::planCells(m_session->proposal(), cells, name);
    m_session->applyEdits(plan.step);
    const QString problems = PasteBlock::problemsMessage(plan);
    if (!problems.isEmpty())
        messageDlg(problems, MsgDlgType::Warning, QMessageBox::Ok, this);
}

QString TFLancamentoProposta::spreadsheetPath(bool saving)
{
    // Beside the proposal, named after it (renamed once the participant has a document).
    const QString base = m_session->siblingPath(QString());
    const QFileInfo proposalFile(base);

    QFileDialog dialog(this);
    dialog.setWindowTitle(saving ? QStringLiteral("Exportar planilha")
                                 : QStringLiteral("Importar planilha"));
    dialog.setDirectory(proposalFile.absolutePath());
    speakPortuguese(dialog,
                    saving ? QStringLiteral("Salvar em:") : QStringLiteral("Examinar:"),
                    saving ? QStringLiteral("Salvar") : QStringLiteral("Abrir"));
    if (saving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The replacing is asked by the program, in its own words.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters({xlsxFilter, csvFilter});
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        dialog.selectFile(base + QStringLiteral(".xlsx"));
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            const QString suffix
                = filter == csvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
            dialog.setDefaultSuffix(suffix);
            const QStringList chosen = dialog.selectedFiles();
            if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir()) {
                const QFileInfo file(chosen.first());
                dialog.selectFile(file.completeBaseName() + u'.' + suffix);
            }
        });
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Planilhas (*.xlsx *.csv *.txt)"),
                               xlsxFilter,
                               QStringLiteral("Texto separado (*.csv *.txt)"),
                               QStringLiteral("Todos os arquivos (*)")});
        QString offered = base + QStringLiteral(".xlsx");
        if (!QFileInfo::exists(offered) && QFileInfo::exists(base + QStringLiteral(".csv")))
            offered = base + QStringLiteral(".csv");
        dialog.selectFile(offered);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TFLancamentoProposta::bbtExportarPlanilhaClick()
{
    // A value typed just before exporting is exported; a refused one waits to be mended.
    if (!readyForItemCommand())
        return;
    const Proposal &proposal = m_session->proposal();
    if (proposal.items.empty()) {
        messageDlg(QStringLiteral("A proposta não tem itens para exportar."),
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }
    // The proposal's own file is refused and the name asked again; another existing file
    // is replaced only when the user says so.
    QString target;
    for (;;) {
        target = spreadsheetPath(true);
        if (target.isEmpty())
            return;
        const ExportTarget check = m_session->checkExportTarget(target, ExportKind::Spreadsheet);
        if (check.verdict == ExportTarget::Verdict::ProposalFile) {
            messageDlg(check.message, MsgDlgType::Warning, QMessageBox::Ok, this);
            continue;
        }
        if (check.verdict == ExportTarget::Verdict::ReplacesOtherKind
            && messageDlg(check.message,
                          MsgDlgType::Confirmation,
                          QMessageBox::Yes | QMessageBox::No,
                          this,
                          QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        if (check.verdict == ExportTarget::Verdict::ReplacesSameKind
            && messageDlg(check.message,
                          MsgDlgType::Confirmation,
                          QMessageBox::Yes | QMessageBox::No,
                          this)
                   != QMessageBox::Yes)
            return;
        break;
    }
    const QFileInfo targetFile(target);

    // Any other failure reaches the error dialog through the command's guard; the cursor is
    // put back on the way. A file that could not be written (open in the spreadsheet program)
    // may be tried again.
    for (;;) {
        QString unwritten;
        try {
            const WaitCursor wait;
            if (targetFile.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
                SpreadsheetExport::writeCsv(proposal, target);
            else
                SpreadsheetExport::writeXlsx(proposal, m_session->currentPath(), target);
        } catch (const FileWriteError &error) {
            unwritten = error.message();
        }
        if (unwritten.isEmpty())
            break;
        if (!askRetry(unwritten, this))
            return;
    }
    ofertixMessageBox(QStringLiteral("Planilha exportada com sucesso."), this);
    // Shown once the box is closed, for as long as the import's message is.
    dxStatusBar->showMessage(
        QStringLiteral("Planilha gravada em %1").arg(QDir::toNativeSeparators(target)), 8000);
}

void TFLancamentoProposta::bbtImportarPlanilhaClick()
{
    if (!readyForItemCommand())
        return;
    const QString path = spreadsheetPath(false);
    if (path.isEmpty())
        return;

    SpreadsheetImport::ImportSheet sheet;
    SpreadsheetImport::ImportPlan plan;
    QString failure;
    {
        const WaitCursor wait;
        try {
            sheet = SpreadsheetImport::readImportFile(path);
            plan = SpreadsheetImport::planImport(
                m_session->proposal(),
                sheet,
                ItemSheet::tenderOf(m_session->proposal(), m_session->currentPath()));
        } catch (const ProposalError &error) {
            failure = error.message();
        } catch (const std::bad_alloc &) {
            failure = noMemoryMessage(QStringLiteral("ler a planilha"));
        }
    }
    if (!failure.isEmpty()) {
        messageDlg(failure, MsgDlgType::Warning, QMessageBox::Ok, this);
        return;
    }

    ImportPreviewDialog preview(m_session->proposal(), sheet, plan, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    m_session->applyEdits(plan.step());
    dxStatusBar->showMessage(
        QStringLiteral("Planilha importada: %1. Ctrl+Z desfaz a importação.")
            .arg(plural(int(plan.changes.size()), "item alterado", "itens alterados")),
        8000);
}

void TFLancamentoProposta::dbgItensColar()
{
    if (dbgItens->isEditing())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    const QModelIndex current = dbgItensDados->currentIndex();
    if (text.isEmpty() || !current.isValid())
        return;
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(dbgItensDados->model());
    const ItemsGridModel *model = dbgItens->model();
    // One value over a selection of rows goes into each selected cell, as a spreadsheet
    // fills it. A single row (the whole row a search shows selected, say) takes it in the
    // current cell only.
    const std::vector<QStringList> block = PasteBlock::parse(text);
    if (block.size() == 1 && block.front().size() == 1) {
        const std::vector<QModelIndex> cells = selectedInputCells(dbgItensDados, model);
        if (!cells.empty() && cells.front().row() != cells.back().row()) {
            std::vector<PasteBlock::CellText> fill;
            for (const QModelIndex &cell : cells)
                fill.push_back({itemIdOf(cell, model),
                                ItemsGridModel::fieldOfColumn(cell.column()),
                                block.front().front()});
            applyCellPlan(fill, QStringLiteral("colagem"));
            return;
        }
    }
    // The rows from the current one down as the grid shows them, and the columns that take
    // input from the current one rightwards.
    std::vector<int> ids;
    for (int row = current.row(); row < proxy->rowCount(); ++row)
        ids.push_back(model->itemIdAt(proxy->mapToSource(proxy->index(row, 0)).row()));
    std::vector<ItemField> fields;
    for (int column = current.column(); column < ItemsGridModel::ColumnCount; ++column) {
        if (!dbgItensDados->isColumnHidden(column) && model->isColumnEditable(column))
            fields.push_back(ItemsGridModel::fieldOfColumn(column));
    }
    if (fields.empty())
        return;

    const PasteBlock::Plan plan = PasteBlock::plan(m_session->proposal(), ids, fields, text);
    m_session->applyEdits(plan.step);
    // The cells the block went to stay selected, so that the user sees where it went.
    if (plan.coveredRows > 0 && plan.coveredColumns > 0) {
        const int lastColumn
            = ItemsGridModel::columnOfField(fields[size_t(plan.coveredColumns - 1)]);
        const int firstColumn = ItemsGridModel::columnOfField(fields.front());
        const QItemSelection block(proxy->index(current.row(), firstColumn),
                                   proxy->index(current.row() + plan.coveredRows - 1, lastColumn));
        dbgItensDados->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
    }
    const QString problems = PasteBlock::problemsMessage(plan);
    if (!problems.isEmpty())
        messageDlg(problems, MsgDlgType::Warning, QMessageBox::Ok, this);
}

void TFLancamentoProposta::dbgItensPreencherAbaixo()
{
    if (dbgItens->isEditing())
        return;
    const ItemsGridModel *model = dbgItens->model();
    const std::vector<QModelIndex> cells = selectedInputCells(dbgItensDados, model);
    if (cells.empty())
        return;
    const int firstRow = cells.front().row();
    std::vector<PasteBlock::CellText> fill;
    for (const QModelIndex &cell : cells) {
        if (cell.row() == firstRow)
            continue;
        const ItemField field = ItemsGridModel::fieldOfColumn(cell.column());
        const ItemRow &source
            = model->itemAt(qobject_cast<const QAbstractProxyModel *>(cell.model())
                                ->mapToSource(cell.siblingAtRow(firstRow))
                                .row());
        fill.push_back({itemIdOf(cell, model), field, valueText(source, field)});
    }
    if (fill.empty()) {
        dxStatusBar->showMessage(
            QStringLiteral("Selecione, com Shift e as setas, a linha a copiar e as de baixo."),
            8000);
        return;
    }
    applyCellPlan(fill, QStringLiteral("preenchimento abaixo"));
}

void TFLancamentoProposta::dbgItensApagar()
{
    if (dbgItens->isEditing())
        return;
    const ItemsGridModel *model = dbgItens->model();
    std::vector<PasteBlock::CellText> cleared;
    for (const QModelIndex &cell : selectedInputCells(dbgItensDados, model))
        cleared.push_back(
            {itemIdOf(cell, model), ItemsGridModel::fieldOfColumn(cell.column()), QString()});
    if (!cleared.empty())
        applyCellPlan(cleared, QStringLiteral("limpeza dos valores"));
}

void TFLancamentoProposta::ActSomenteSemPrecoExecute()
{
    dbgItens->setUnpricedOnly(ActSomenteSemPreco->isChecked());
    // A number the open cell refuses keeps the rows as they were.
    ActSomenteSemPreco->setChecked(dbgItens->unpricedOnly());
}

void TFLancamentoProposta::dbgItensCopiar()
{
    const QItemSelectionModel *selection = dbgItensDados->selectionModel();
    QModelIndexList cells = selection->selectedIndexes();
    if (cells.isEmpty() && dbgItensDados->currentIndex().isValid())
        cells << dbgItensDados->currentIndex();
    if (cells.isEmpty())
        return;
    std::set<int> rows;
    std::set<int> columns;
    std::set<std::pair<int, int>> selected;
    for (const QModelIndex &cell : cells) {
        if (dbgItensDados->isColumnHidden(cell.column()))
            continue;
        rows.insert(cell.row());
        columns.insert(cell.column());
        selected.emplace(cell.row(), cell.column());
    }
    const QAbstractItemModel *model = dbgItensDados->model();
    std::vector<QStringList> block;
    for (int row : rows) {
        QStringList line;
        for (int column : columns) {
            const QModelIndex index = model->index(row, column);
            // The values as the grid shows them; a gap in the selection stays empty.
            line << (selected.count({row, column})
                         ? index.data(Qt::DisplayRole).toString().trimmed()
                         : QString());
        }
        block.push_back(line);
    }
    QGuiApplication::clipboard()->setText(PasteBlock::compose(block));
}
