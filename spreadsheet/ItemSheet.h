#pragma once

#include "proposal/Proposal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The spreadsheet the program exports and imports: a sheet "Itens" with one row per item
// under a row of captions, and a sheet "Licitação" that says which tender it belongs to.
namespace ItemSheet {

enum class Column {
    Lote,
    Codigo,
    Descricao,
    Unidade,
    Quantidade,
    Marca,
    ValorUnitario,
    Desconto,
    ValorTotal,
};

QString itemsSheetName();  // "Itens"
QString tenderSheetName(); // "Licitação"
QString caption(Column column);

// The columns of the export, in order: under discount pricing "% Desconto" follows the unit
// value, which then only shows the value the body's file brings.
std::vector<Column> exportColumns(bool discount);

// A caption as the user may have typed it: case, accents and spacing do not matter, and a
// few other usual words are understood ("Preço unitário", "% Desc.").
std::optional<Column> columnOfCaption(QStringView caption);

// A field's text without the blanks the file pads it with on the right.
QString unpadded(const QString &text);

// Text folded for comparing: no accents, lower case, single spaces, trimmed.
QString folded(QStringView text);

// The items in the order of the sheet: lot by lot as in the file, each lot's items by code.
std::vector<int> itemsInSheetOrder(const Proposal &proposal);

// Which tender a proposal or a spreadsheet belongs to.
struct TenderIdentity
{
    QString modalidade;
    QString numero;
    QString ano;
    QString orgaoCnpj;
    QString orgaoCidade;
    QString orgaoUf;
    QString arquivo;
    QString formaCotacao;

    // "Pregão nº 4/2027"
    QString description() const;
};

TenderIdentity tenderOf(const Proposal &proposal, const QString &proposalPath);
// The same tender: modality, number, year and the body's CNPJ, as far as both tell them.
bool sameTender(const TenderIdentity &a, const TenderIdentity &b);

// The rows of the "Licitação" sheet: caption and value.
std::vector<std::pair<QString, QString>> tenderRows(const TenderIdentity &tender);
// The identity back from those rows (captions in the first column, values in the second).
TenderIdentity tenderFromRows(const std::vector<std::pair<QString, QString>> &rows);

} // namespace ItemSheet
