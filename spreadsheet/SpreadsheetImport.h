#pragma once

#include "spreadsheet/ItemEdits.h"
#include "spreadsheet/ItemSheet.h"
#include "spreadsheet/SheetTable.h"

#include "proposal/Proposal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Reading a filled-in spreadsheet back: its rows matched to the proposal's items by lot and
// item code, and what importing them would change, before anything changes.
namespace SpreadsheetImport {

// Where the columns that matter are, found by their captions.
struct ItemColumns
{
    int headerRow = 0; // the captions' row number in the sheet
    int lote = -1;
    int codigo = -1;
    int marca = -1;
    int valorUnitario = -1;
    int desconto = -1;

    Spreadsheet::ColumnSet kept() const;
};

// The first row of `rows` whose captions include "Lote" and "Código" and at least one of
// "Marca", "Valor unitário" and "% Desconto".
std::optional<ItemColumns> findItemColumns(const Spreadsheet::SheetTable &rows);

// What a spreadsheet file holds for the import.
struct ImportSheet
{
    QString fileName;
    QString sheetName;   // XLSX: the sheet the items came from
    QString description; // "planilha XLSX, folha "Itens"", "texto CSV separado por ";" (UTF-8)"
    ItemColumns columns;
    Spreadsheet::SheetTable rows; // the rows below the captions, with the columns that matter
    // What the sheet "Licitação" says, when the spreadsheet has one.
    std::optional<ItemSheet::TenderIdentity> tender;
};

// Reads an XLSX (found by its content, whatever its name) or a text table (";", tab or ",",
// UTF-8, UTF-16 or Windows-1252). Throws ProposalError with a Portuguese message.
ImportSheet readImportFile(const QString &path);
// The same from a text table's bytes.
ImportSheet readTextTable(const QByteArray &bytes, const QString &fileName);

struct ImportChange
{
    int itemId = -1;
    int sheetRow = 0;
    QString brandBefore;
    QString brandAfter;
    RealValue valueBefore;
    RealValue valueAfter;
    bool brandChanges = false;
    bool valueChanges = false;
};

struct SheetRowNote
{
    int sheetRow = 0;
    QString lote;
    QString codigo;
    QString reason;
};

struct LeftEmpty
{
    int itemId = -1;
    int sheetRow = 0; // 0: the item has no row in the sheet
};

struct ImportPlan
{
    ItemField valueField = ItemField::VL_UNITARIO;
    // Set when the sheet "Licitação" names another tender; said before anything else.
    QString otherTender;
    QStringList notes;
    std::vector<ImportChange> changes;
    int unchangedRows = 0; // rows of items that already hold what they say
    std::vector<SheetRowNote> unmatched;
    std::vector<LeftEmpty> leftEmpty;
    std::vector<SheetRowNote> refused;

    // The values to store, as one step that can be undone.
    EditStep step() const;
};

ImportPlan planImport(const Proposal &proposal,
                      const ImportSheet &sheet,
                      const ItemSheet::TenderIdentity &openTender);

} // namespace SpreadsheetImport
