/*
 * Turns a filled-in spreadsheet into an ImportPlan in two stages. readImportFile tells text from
 * workbooks by the file's first bytes. Either way, the caption row is searched for in the first
 * headerSearchRows rows. The sheet is then read again with only the caption columns kept, and the
 * rows up to the captions are dropped. planImport matches each remaining row to an item by lot and
 * code and sorts it into changes, unchanged rows, unmatched rows and refused rows.
 * ImportPlan::step turns the changes into one EditStep, and no step here modifies the proposal.
 */
#include "spreadsheet/SpreadsheetImport.h"

#include "spreadsheet/CellValues.h"
#include "spreadsheet/CsvReader.h"
#include "spreadsheet/SheetLimits.h"
#include "spreadsheet/XlsxReader.h"

#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalRules.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

using ItemSheet::Column;
using Spreadsheet::Cell;
using Spreadsheet::SheetRow;
using Spreadsheet::SheetTable;

namespace SpreadsheetImport {

namespace {

// The captions are looked for among a sheet's first rows.
constexpr int headerSearchRows = 50;

// Shared by the text and XLSX messages, which wrap it in their own sentence; it names the captions
// findItemColumns needs.
QString missingHeaderText()
{
    return QStringLiteral("a linha de títulos com as colunas \"Lote\", \"Código\" e \"Marca\" ou "
                          "\"Valor unitário\" (ou \"% Desconto\") não foi encontrada");
}

// The rows below the captions.
void dropHeader(SheetTable &table, int headerRow)
{
    // Removes the caption row and every row above it, such as titles, by sheet row number rather
    // than position. E.g. with captions on row 3, rows 1 to 3 go and row 4 is the first one left.
    std::erase_if(table.rows, [headerRow](const SheetRow &row) { return row.number <= headerRow; });
}

} // namespace

// The columns to keep on the second read, in the fixed order lote, código, marca, valor unitário,
// desconto, leaving out those not found (-1). E.g. lote 0, código 1, marca 4, desconto 6 and no
// valor unitário give {0, 1, 4, 6}.
Spreadsheet::ColumnSet ItemColumns::kept() const
{
    Spreadsheet::ColumnSet columns;
    for (int column : {lote, codigo, marca, valorUnitario, desconto}) {
        if (column >= 0)
            columns.push_back(column);
    }
    return columns;
}

// Each row is tried alone with a fresh ItemColumns, so captions split over two rows never combine.
// Only text cells are looked at, and captions of other columns are ignored. The first row with
// lote, código and one of the three value captions wins.
std::optional<ItemColumns> findItemColumns(const SheetTable &rows)
{
    for (const SheetRow &row : rows.rows) {
        ItemColumns found;
        found.headerRow = row.number;
        for (const auto &[column, cell] : row.cells) {
            if (cell.kind != Cell::Kind::Text)
                continue;
            const std::optional<Column> caption = ItemSheet::columnOfCaption(cell.text);
            if (!caption)
                continue;
            int *slot = nullptr;
            switch (*caption) {
            case Column::Lote:
                slot = &found.lote;
                break;
            case Column::Codigo:
                slot = &found.codigo;
                break;
            case Column::Marca:
                slot = &found.marca;
                break;
            case Column::ValorUnitario:
                slot = &found.valorUnitario;
                break;
            case Column::Desconto:
                slot = &found.desconto;
                break;
            default:
                break;
            }
            // A caption repeated in the same row keeps the first cell met with it.
            if (slot && *slot < 0)
                *slot = column;
        }
        if (found.lote >= 0 && found.codigo >= 0
            && (found.marca >= 0 || found.valorUnitario >= 0 || found.desconto >= 0))
            return found;
    }
    return std::nullopt;
}

// Each try reads at most headerSearchRows rows; only the separator that finds a caption row reads
// the whole text again, with kept() columns only.
ImportSheet readTextTable(const QByteArray &bytes, const QString &fileName)
{
    const CsvReader reader(bytes, fileName);
    // Separators are tried in this order and the first one that yields a caption row is taken, so
    // a text that would split under both ";" and "," is read with ";".
    for (const char separator : {';', '\t', ','}) {
        const std::optional<ItemColumns> columns
            = findItemColumns(reader.read(separator, {}, headerSearchRows));
        if (!columns)
            continue;
        ImportSheet sheet;
        sheet.fileName = fileName;
        sheet.columns = *columns;
        sheet.rows = reader.read(separator, columns->kept());
        dropHeader(sheet.rows, columns->headerRow);
        const QString separatorName = separator == '\t'
                                          ? QStringLiteral("tabulação")
                                          : QStringLiteral("\"%1\"").arg(QLatin1Char(separator));
        sheet.description
            = QStringLiteral("texto separado por %1, %2").arg(separatorName, reader.encodingName());
        return sheet;
    }
    // Reached only when none of the three separators gives a caption row within the first
    // headerSearchRows rows.
    throw ProposalError(
        QStringLiteral("No arquivo \"%1\", %2.").arg(fileName, missingHeaderText()));
}

// Text tables and workbooks are told apart by content, not extension: peek leaves the first eight
// bytes in the file for the reading that follows.
ImportSheet readImportFile(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (const QString why = FileFailure::openToRead(file); !why.isEmpty())
        throw ProposalError(
            QStringLiteral("O arquivo \"%1\" não pôde ser aberto: %2.").arg(fileName, why));
    const QByteArray start = file.peek(8);
    // A binary workbook goes to XlsxReader too, whose constructor refuses it with a message asking
    // for .xlsx.
    if (!XlsxReader::looksLikeZip(start) && !XlsxReader::looksLikeBinaryWorkbook(start)) {
        // Cleared so that the system error taken after a failed read is this read's, not an
        // earlier call's.
        FileFailure::clearSystemError();
        const QByteArray bytes = Spreadsheet::Limits::readFile(file, fileName);
        if (file.error() != QFileDevice::NoError) {
            const int error = FileFailure::systemError();
            throw ProposalError(
                QStringLiteral("O arquivo \"%1\" não pôde ser lido: %2.")
                    .arg(fileName, FileFailure::reason(path, FileFailure::Access::Read, error)));
        }
        return readTextTable(bytes, fileName);
    }
    // XlsxReader opens the path again by itself, so this handle is closed first.
    file.close();

    const XlsxReader reader(path);
    const QStringList names = reader.sheetNames();
    // The sheet "Itens" first, then the others in their order.
    std::vector<int> order;
    // E.g. sheets ["Licitação", "Itens", "Plan1"] are tried as ["Itens", "Licitação", "Plan1"].
    for (int i = 0; i < names.size(); ++i) {
        if (ItemSheet::folded(names[i]) == ItemSheet::folded(ItemSheet::itemsSheetName()))
            order.insert(order.begin(), i);
        else
            order.push_back(i);
    }
    std::optional<ImportSheet> found;
    // The first sheet in that order with a caption row in its first headerSearchRows rows is the
    // one imported; the rest are not read further for items.
    for (int index : order) {
        const std::optional<ItemColumns> columns
            = findItemColumns(reader.readSheet(index, {}, headerSearchRows));
        if (!columns)
            continue;
        ImportSheet sheet;
        sheet.fileName = fileName;
        sheet.sheetName = names[index];
        sheet.columns = *columns;
        sheet.rows = reader.readSheet(index, columns->kept());
        dropHeader(sheet.rows, columns->headerRow);
        sheet.description = QStringLiteral("planilha XLSX, folha \"%1\"").arg(names[index]);
        found = std::move(sheet);
        break;
    }
    if (!found)
        throw ProposalError(QStringLiteral("Em nenhuma folha da planilha \"%1\" %2.")
                                .arg(fileName, missingHeaderText()));

    // Only the first sheet named like the tender sheet is read, and only its first two columns, as
    // label/value pairs of shown text. A workbook without it leaves tender empty, and planImport
    // then makes no tender check.
    for (int i = 0; i < names.size(); ++i) {
        if (ItemSheet::folded(names[i]) != ItemSheet::folded(ItemSheet::tenderSheetName()))
            continue;
        std::vector<std::pair<QString, QString>> pairs;
        for (const SheetRow &row : reader.readSheet(i, {0, 1}).rows)
            pairs.emplace_back(CellValues::shownText(row.at(0)), CellValues::shownText(row.at(1)));
        found->tender = ItemSheet::tenderFromRows(pairs);
        break;
    }
    return std::move(*found);
}

// One step named "importação", with edits in the order of the changes. A brand edit is added only
// when the brand differs, and a valueField edit only when the value differs. An absent RealValue
// becomes a null QVariant on either side.
EditStep ImportPlan::step() const
{
    EditStep step;
    step.name = QStringLiteral("importação");
    for (const ImportChange &change : changes) {
        if (change.brandChanges)
            step.edits.push_back(
                {change.itemId, ItemField::DS_MARCA, change.brandBefore, change.brandAfter});
        if (change.valueChanges) {
            const auto value = [](const RealValue &v) {
                return v ? QVariant(*v) : QVariant();
            };
            step.edits.push_back(
                {change.itemId, valueField, value(change.valueBefore), value(change.valueAfter)});
        }
    }
    return step;
}

// The proposal's pricing picks field and column. Discount pricing reads "% Desconto" into
// PERC_DESC, and any other pricing reads "Valor unitário" into VL_UNITARIO. The other value column
// is never imported.
ImportPlan planImport(const Proposal &proposal,
                      const ImportSheet &sheet,
                      const ItemSheet::TenderIdentity &openTender)
{
    ImportPlan plan;
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    plan.valueField = discount ? ItemField::PERC_DESC : ItemField::VL_UNITARIO;
    const ItemColumns &columns = sheet.columns;
    const int valueColumn = discount ? columns.desconto : columns.valorUnitario;
    const QString valueCaption
        = ItemSheet::caption(discount ? Column::Desconto : Column::ValorUnitario);

    // Another tender does not stop the plan: it is only reported in otherTender, with the file
    // name the sheet records when it has one.
    if (sheet.tender && !ItemSheet::sameTender(*sheet.tender, openTender)) {
        QString from = sheet.tender->description();
        if (!sheet.tender->arquivo.isEmpty())
            from += QStringLiteral(" (arquivo \"%1\")").arg(sheet.tender->arquivo);
        plan.otherTender = QStringLiteral("Esta planilha é de outra licitação: %1. A proposta "
                                          "aberta é %2.")
                               .arg(from.trimmed(), openTender.description());
    }
    if (valueColumn < 0 && columns.marca < 0) {
        plan.notes << QStringLiteral("A planilha não tem a coluna \"Marca\" nem a coluna \"%1\", "
                                     "em que esta proposta é cotada: não há o que importar.")
                          .arg(valueCaption);
    } else if (valueColumn < 0) {
        plan.notes << QStringLiteral("A planilha não tem a coluna \"%1\", em que esta proposta é "
                                     "cotada: só as marcas são importadas.")
                          .arg(valueCaption);
    } else if (columns.marca < 0) {
        plan.notes << QStringLiteral("A planilha não tem a coluna \"Marca\": só os preços são "
                                     "importados.");
    }
    if (!discount && columns.desconto >= 0)
        plan.notes << QStringLiteral("A coluna \"% Desconto\" não é importada: esta proposta é "
                                     "cotada por valor unitário.");

    // Items met in the sheet: the row, and whether it left the price blank.
    struct Met
    {
        int row = 0;
        bool priceBlank = false;
    };
    QHash<int, Met> met;
    const auto blankIn = [](const SheetRow &row, int column) {
        return column < 0 || row.at(column).isBlank();
    };

    for (const SheetRow &row : sheet.rows.rows) {
        // A row blank in marca, value, lote and código is skipped without a note; cells of columns
        // the sheet lacks count as blank.
        const bool nothingToImport = blankIn(row, columns.marca) && blankIn(row, valueColumn);
        if (nothingToImport && blankIn(row, columns.lote) && blankIn(row, columns.codigo))
            continue;
        SheetRowNote note;
        note.sheetRow = row.number;
        note.lote = CellValues::shownText(row.at(columns.lote)).trimmed();
        note.codigo = CellValues::shownText(row.at(columns.codigo)).trimmed();
        const std::optional<qint32> lot = CellValues::readWholeNumber(row.at(columns.lote));
        const std::optional<qint32> code = CellValues::readWholeNumber(row.at(columns.codigo));
        // Rows without whole-number lot and code are skipped silently when they have nothing to
        // import, refused otherwise. E.g. lote "Lote 2" with marca "X" is refused as "O lote "Lote
        // 2" não é um número inteiro."
        if (!lot || !code) {
            // A title, a total or a remark between the items: nothing of it is imported.
            if (nothingToImport)
                continue;
            if (note.lote.isEmpty() || note.codigo.isEmpty())
                note.reason = QStringLiteral("O lote ou o código está em branco.");
            else if (!lot)
                note.reason
                    = QStringLiteral("O lote \"%1\" não é um número inteiro.").arg(note.lote);
            else
                note.reason
                    = QStringLiteral("O código \"%1\" não é um número inteiro.").arg(note.codigo);
            plan.refused.push_back(note);
            continue;
        }
        const int id = proposal.findItem(*lot, *code);
        if (id < 0) {
            // The reason tells a missing lot from a lot lacking this code; e.g. lot 3 without code
            // 17 gives "O lote 3 não tem item com o código 17."
            note.reason = proposal.lotIndexOf(*lot) < 0
                              ? QStringLiteral("A proposta não tem o lote %1.").arg(*lot)
                              : QStringLiteral("O lote %1 não tem item com o código %2.")
                                    .arg(*lot)
                                    .arg(*code);
            plan.unmatched.push_back(note);
            continue;
        }
        // Only an item's first row counts: a later row with the same lot and code is refused
        // naming the earlier row, even when that one was itself refused.
        if (const auto earlier = met.constFind(id); earlier != met.cend()) {
            note.reason
                = QStringLiteral("O item já está na linha %1 da planilha.").arg(earlier->row);
            plan.refused.push_back(note);
            continue;
        }

        const CellValues::Reading brand = columns.marca >= 0
                                              ? CellValues::readBrand(row.at(columns.marca))
                                              : CellValues::Reading();
        const CellValues::Reading value
            = valueColumn >= 0 ? CellValues::readItemPrice(
                  row.at(valueColumn), plan.valueField, proposal.items[size_t(id)])
                               : CellValues::Reading();
        // Recorded before the refusal check, so an item whose row was refused still counts as met
        // and is not listed as missing. priceBlank holds only when the value cell read blank and
        // the brand was not refused.
        met.insert(id, {row.number, value.blank && !brand.refused()});
        if (brand.refused() || value.refused()) {
            QStringList reasons;
            if (brand.refused())
                reasons << QStringLiteral("Marca: ") + brand.error;
            if (value.refused())
                reasons << valueCaption + QStringLiteral(": ") + value.error;
            note.reason = reasons.join(u' ');
            plan.refused.push_back(note);
            continue;
        }

        const ItemRow &item = proposal.items[size_t(id)];
        const RealValue &current
            = plan.valueField == ItemField::PERC_DESC ? item.PERC_DESC : item.VL_UNITARIO;
        ImportChange change;
        change.itemId = id;
        change.sheetRow = row.number;
        change.brandBefore = item.DS_MARCA;
        change.brandAfter = item.DS_MARCA;
        // The brand read from the file carries its padding: not a change.
        if (!brand.blank && brand.value.toString() != item.DS_MARCA.trimmed())
            change.brandAfter = brand.value.toString();
        change.valueBefore = current;
        // A blank brand or price keeps the item's current one, so an import never clears a field.
        // A row that changes nothing counts in unchangedRows.
        change.valueAfter = value.blank ? current : RealValue(value.value.toDouble());
        change.brandChanges = change.brandAfter != change.brandBefore;
        change.valueChanges = change.valueAfter != change.valueBefore;
        if (change.brandChanges || change.valueChanges)
            plan.changes.push_back(change);
        else
            ++plan.unchangedRows;
    }

    // Items follow sheet order. An item with no row gets row 0, and an item whose row left the
    // price blank gets that row. The blank-price case applies only when the sheet has the value
    // column at all.
    for (int id : ItemSheet::itemsInSheetOrder(proposal)) {
        const auto found = met.constFind(id);
        if (found == met.cend())
            plan.leftEmpty.push_back({id, 0});
        else if (found->priceBlank && valueColumn >= 0)
            plan.leftEmpty.push_back({id, found->row});
    }
    return plan;
}

} // namespace SpreadsheetImport
