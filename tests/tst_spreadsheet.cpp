// The spreadsheet round trip below the window: export, reading XLSX and text tables written by
// others, the import's plan, pasting and undoing.

#include "CoreTestMain.h"
#include "Fixtures.h"

#include "proposal/Proposal.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalWriter.h"
#include "spreadsheet/CellValues.h"
#include "spreadsheet/CsvReader.h"
#include "spreadsheet/ItemEdits.h"
#include "spreadsheet/PasteBlock.h"
#include "spreadsheet/SpreadsheetExport.h"
#include "spreadsheet/SpreadsheetImport.h"
#include "spreadsheet/XlsxReader.h"

#include "proposal/ProposalError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

// Exercises the spreadsheet layer without the window, using Qt Test data-driven slots: export to
// XLSX and CSV, reading XLSX and text tables, planning an import, parsing and planning clipboard
// pastes, and undoing an applied step. Most slots start from loadProposal, which parses a fixed
// proposal fixture and recomputes its totals. They then build an ImportPlan or PasteBlock::Plan,
// check its counts and reasons, apply its step with ItemEdits, and look items up again by lot and
// code. Cell is registered as a metatype so priceCells and brandCells can carry it as a data
// column. The cleanup slot resets the default locale after every test, because roundTrip changes
// it.
Q_DECLARE_METATYPE(Spreadsheet::Cell)

using namespace TestSupport;
using Spreadsheet::Cell;
using SpreadsheetImport::ImportPlan;

namespace {

// Lot 1 with items 1 to 6, lot 2 with items 1 to 8; Pregao 4/2027 of the body 12345678000195.
const char proposalFixture[] = "planilha_proposta.txt";

// Builds a fresh proposal from the fixture, so callers can change it without affecting one
// another. The fixture is written to a temporary file because readProposalFile takes a path. The
// temporary folder is removed on return, after reading has finished. recomputeAll fills in the
// derived fields, such as totals, before any test compares them.
Proposal loadProposal(bool discount)
{
    QByteArray bytes = readFile(fixturePath(QString::fromLatin1(proposalFixture)));
    // Swapping this marker switches the loaded proposal to discount quoting, which makes plans
    // target PERC_DESC instead of VL_UNITARIO (see discountCells).
    if (discount)
        bytes.replace("|Desc|0|", "|Desc|1|");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PROPOSTA.TXT"));
    writeFile(path, bytes);
    Proposal proposal;
    readProposalFile(path, proposal);
    ProposalRules::recomputeAll(proposal);
    return proposal;
}

// qFatal stops the whole run when the item is missing. Returning would otherwise mean indexing
// items with -1 cast to size_t.
const ItemRow &itemOf(const Proposal &proposal, int lot, int code)
{
    const int id = proposal.findItem(lot, code);
    if (id < 0)
        qFatal("no item %d/%d", lot, code);
    return proposal.items[size_t(id)];
}

// Every plan is checked against this identity. roundTrip exports with the same path, so its
// workbook names the same tender, while the "other tender" fixture is expected to differ from it.
ItemSheet::TenderIdentity openTender(const Proposal &proposal)
{
    return ItemSheet::tenderOf(proposal, QStringLiteral("/tmp/PROPOSTA.TXT"));
}

// Reads the file and plans it in one call. Read errors propagate as exceptions, which damagedFiles
// and unreadableFiles catch on their own.
ImportPlan planFor(const Proposal &proposal, const QString &path)
{
    return SpreadsheetImport::planImport(
        proposal, SpreadsheetImport::readImportFile(path), openTender(proposal));
}

// Returns text that no expected reason contains, so a missing row fails the comparison and names
// the row, instead of matching an expected empty string.
QString reasonOfRow(const std::vector<SpreadsheetImport::SheetRowNote> &notes, int row)
{
    for (const auto &note : notes) {
        if (note.sheetRow == row)
            return note.reason;
    }
    // Example: looking for row 7 when no note has that sheetRow gives "(no row 7)".
    return QStringLiteral("(no row %1)").arg(row);
}

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void xlsxCellsFromAScript();
    void planCounts_data();
    void planCounts();
    void refusalsOfThirdPartySheet_data();
    void refusalsOfThirdPartySheet();
    // roundTrip calls QLocale::setDefault with the row's desktop locale. Resetting after each slot
    // keeps later tests reading and writing under the Brazilian default.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void applyingAPlanSetsValuesAndTotals();
    void onlyWhatTheSaveWrites();
    void tablesFromOtherWriters_data();
    void tablesFromOtherWriters();
    void discountCells();
    void roundTrip_data();
    void roundTrip();
    void exportedWorkbookAsReadBack();
    void fullDiskIsTold_data();
    void fullDiskIsTold();
    void priceCells_data();
    void priceCells();
    void brandCells_data();
    void brandCells();
    void damagedFiles_data();
    void damagedFiles();
    void unreadableFiles_data();
    void unreadableFiles();
    void utf8Detection_data();
    void utf8Detection();
    void clipboardBlocks_data();
    void clipboardBlocks();
    void pasteThreeByTwo();
    void undoKeepsLaterTyping();
};

void TestSpreadsheet::xlsxCellsFromAScript()
{
    // Shared strings with formatted runs and a phonetic guide, an escaped "_", parts found
    // through the relationships, rows and cells without references, a formula's saved text.
    const XlsxReader reader(fixturePath(QStringLiteral("planilha_a_mao.xlsx")));
    // The workbook is read only through its relationships, so finding the single sheet by name
    // shows that those links were followed.
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Plan1")});
    const Spreadsheet::SheetTable table = reader.readSheet(0);
    QCOMPARE(table.rows.size(), size_t(4));
    QCOMPARE(table.rows[0].at(1).text, QStringLiteral("Código"));
    QCOMPARE(table.rows[1].at(2).text, QStringLiteral("Faber"));
    // A number stored as text stays Text with its comma intact. Conversion happens later, in
    // CellValues::readPrice, not in the reader.
    QCOMPARE(table.rows[1].at(3).kind, Cell::Kind::Text);
    QCOMPARE(table.rows[1].at(3).text, QStringLiteral("2,5"));
    // Row numbers are the sheet's own: rows[2] is row 3 and rows[3] is row 5, so a skipped row
    // leaves a gap in numbering rather than an empty entry.
    QCOMPARE(table.rows[2].number, 3);
    QCOMPARE(table.rows[2].at(2).text, QStringLiteral("Marca_x0041_"));
    QCOMPARE(table.rows[2].at(3).kind, Cell::Kind::Number);
    QCOMPARE(table.rows[2].at(3).number, 3.75);
    // The percent flag comes from the cell's format. readPrice multiplies such a cell by 100 only
    // for a discount field.
    QVERIFY(table.rows[2].at(3).percent);
    QCOMPARE(table.rows[3].number, 5);
    // A column with no cell reads as Empty rather than throwing.
    QCOMPARE(table.rows[3].at(3).kind, Cell::Kind::Empty);
    // 16383 is the last zero-based column an XLSX sheet can have, so cells far to the right are
    // still placed by their own reference.
    QCOMPARE(table.rows[3].at(16383).number, 99.0);

    // Only the columns asked for are kept.
    const Spreadsheet::SheetTable narrow = reader.readSheet(0, {2}, 2);
    QCOMPARE(narrow.rows.size(), size_t(2));
    QCOMPARE(narrow.rows[1].cells.size(), size_t(1));
    QCOMPARE(narrow.rows[1].at(2).text, QStringLiteral("Faber"));
}

void TestSpreadsheet::planCounts_data()
{
    // Each row gives the expected size of each part of the plan for one file. changes counts items
    // whose value or brand would change, and unchanged counts rows that match the proposal as it
    // stands.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("discount");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("unchanged");
    QTest::addColumn<int>("unmatched");
    QTest::addColumn<int>("leftEmpty");
    QTest::addColumn<int>("refused");
    // Only the "other tender" file is expected to set plan.otherTender.
    QTest::addColumn<bool>("otherTender");

    // 14 items. Reordered and extra columns, captions in other cases, a title above them,
    // numbers as text, a gap, every kind of refusal; items 1/6 and 2/8 have no row.
    QTest::newRow("third party") << "planilha_terceiros.xlsx" << false << 4 << 0 << 1 << 2 << 10
                                 << false;
    // A count of 0 refused with 12 left empty means most items simply have no usable cell in this
    // file.
    QTest::newRow("by hand") << "planilha_a_mao.xlsx" << false << 3 << 0 << 0 << 12 << 0 << false;
    QTest::newRow("other tender") << "planilha_outra_licitacao.xlsx" << false << 1 << 0 << 0 << 13
                                  << 0 << true;
    // Loaded with discount on, so the plan reads the "% Desconto" column.
    QTest::newRow("discount") << "planilha_desconto.xlsx" << true << 3 << 0 << 0 << 9 << 2 << false;
    QTest::newRow("utf-8 ;") << "planilha_utf8.csv" << false << 2 << 0 << 0 << 12 << 0 << false;
    QTest::newRow("1252 tab") << "planilha_cp1252.txt" << false << 2 << 0 << 0 << 12 << 0 << false;
    QTest::newRow("comma") << "planilha_virgula.csv" << false << 2 << 0 << 0 << 12 << 0 << false;
    QTest::newRow("libreoffice") << "planilha_libreoffice.xlsx" << false << 3 << 0 << 0 << 11 << 0
                                 << false;
}

void TestSpreadsheet::planCounts()
{
    QFETCH(QString, file);
    QFETCH(bool, discount);
    // The discount flag must match the file, otherwise the plan would look for the other value
    // column.
    const Proposal proposal = loadProposal(discount);
    const ImportPlan plan = planFor(proposal, fixturePath(file));
    // Each refusal is collected as "row: reason" so a count mismatch prints every reason the plan
    // gave.
    QStringList refusals;
    for (const auto &note : plan.refused)
        refusals << QStringLiteral("%1: %2").arg(note.sheetRow).arg(note.reason);
    QFETCH(int, refused);
    QVERIFY2(int(plan.refused.size()) == refused, qPrintable(refusals.join(u'\n')));
    QTEST(int(plan.changes.size()), "changes");
    QTEST(plan.unchangedRows, "unchanged");
    QTEST(int(plan.unmatched.size()), "unmatched");
    QTEST(int(plan.leftEmpty.size()), "leftEmpty");
    // otherTender holds text only when the sheet names a different tender; an empty string means
    // it matched.
    QTEST(!plan.otherTender.isEmpty(), "otherTender");
}

void TestSpreadsheet::refusalsOfThirdPartySheet_data()
{
    // Keyed by sheet row, header included, so the numbers match what a user sees in the
    // spreadsheet program.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("boolean") << 9 << "Valor unitário: O valor \"VERDADEIRO\" não é um número.";
    QTest::newRow("pipe") << 10 << "Marca: A marca não pode ter o caractere \"|\".";
    QTest::newRow("negative") << 11 << "Valor unitário: O valor não pode ser negativo.";
    QTest::newRow("decimals") << 12
                              << "Valor unitário: O valor \"1,23456\" tem mais de 4 casas "
                                 "decimais: arredonde-o na planilha.";
    QTest::newRow("long brand") << 13 << "Marca: A marca tem 41 caracteres; o máximo é 40.";
    QTest::newRow("unencodable")
        << 14 << "Marca: A marca tem o caractere \"中\", que o arquivo da proposta não comporta.";
    QTest::newRow("too large")
        << 15
        << "Valor unitário: O valor \"1000000000000\" é grande demais: deve ser menor que "
           "1.000.000.000.000.";
    QTest::newRow("text") << 16
                          << "Valor unitário: O valor \"abc\" não é um número: use só algarismos, "
                             "\".\" para os milhares e \",\" para os decimais, como em 1.234,50.";
    // Row 18 repeats the lot and code of row 4, and the first row of an item wins.
    QTest::newRow("repeated") << 18 << "O item já está na linha 4 da planilha.";
    QTest::newRow("formula") << 20
                             << "Valor unitário: A fórmula da célula foi gravada sem o resultado: "
                                "abra a planilha num programa de planilhas e salve-a de novo.";
}

void TestSpreadsheet::refusalsOfThirdPartySheet()
{
    // Static, so the fixture is read and planned once and shared by every data row of this slot
    // rather than once per row.
    static const Proposal proposal = loadProposal(false);
    static const ImportPlan plan
        = planFor(proposal, fixturePath(QStringLiteral("planilha_terceiros.xlsx")));
    QFETCH(int, row);
    // Rows 17 and 19 are absent here: 17 is unmatched (lot 9) and 19 is not refused.
    QTEST(reasonOfRow(plan.refused, row), "reason");
}

void TestSpreadsheet::applyingAPlanSetsValuesAndTotals()
{
    Proposal proposal = loadProposal(false);
    const ImportPlan plan
        = planFor(proposal, fixturePath(QStringLiteral("planilha_terceiros.xlsx")));
    // An unknown lot goes to unmatched, not refused, with its own reason.
    QCOMPARE(plan.unmatched.front().sheetRow, 17);
    QCOMPARE(plan.unmatched.front().reason, QStringLiteral("A proposta não tem o lote 9."));
    // Row 8 gives a brand without a price; 2/8 has no row.
    QCOMPARE(plan.leftEmpty[0].sheetRow, 8);
    // Sheet row 0 marks an item that no row of the sheet mentions; itemId then points at the item
    // itself.
    QCOMPARE(plan.leftEmpty[1].sheetRow, 0);
    QCOMPARE(proposal.items[size_t(plan.leftEmpty[1].itemId)].text(ItemField::CD_ITEM),
             QStringLiteral("8"));

    // This slot expects apply to return false for this plan.
    QVERIFY(!ItemEdits::apply(proposal, plan.step()));
    QCOMPARE(itemOf(proposal, 1, 1).DS_MARCA, QStringLiteral("Bic"));
    QCOMPARE(itemOf(proposal, 1, 1).VL_UNITARIO, RealValue(2.5));
    // The total follows the new unit value: 2.5 × a quantity of 10 gives 25.
    QCOMPARE(itemOf(proposal, 1, 1).VL_TOTAL, RealValue(25.0));
    QCOMPARE(itemOf(proposal, 1, 2).DS_MARCA, QStringLiteral("Faber-Castell"));
    // Item 1/2 has a quantity of 1234.5, so a unit value of 1234.5 gives a total of 1234.5².
    QCOMPARE(itemOf(proposal, 1, 2).VL_TOTAL, RealValue(1234.5 * 1234.5));
    QCOMPARE(itemOf(proposal, 1, 3).DS_MARCA, QString());
    // A price with no brand is still applied, and the empty brand stays empty.
    QCOMPARE(itemOf(proposal, 1, 3).VL_TOTAL, RealValue(36000.0));
    QCOMPARE(itemOf(proposal, 1, 4).DS_MARCA, QStringLiteral("Acme"));
    // A brand with a zero price is applied, and the price is kept at zero.
    QCOMPARE(itemOf(proposal, 1, 4).VL_UNITARIO, RealValue(0.0));
    // Refused rows change nothing.
    QCOMPARE(itemOf(proposal, 2, 1).DS_MARCA, QString());
    QCOMPARE(itemOf(proposal, 1, 6).VL_UNITARIO, RealValue(0.0));
}

// Every change the preview counts is one the save writes back: what the file cannot hold as
// it stands is refused in the preview, with its reason, and the rest still saves.
void TestSpreadsheet::onlyWhatTheSaveWrites()
{
    // A hand-built CSV checks, row by row, what the proposal file could not hold. The header is
    // sheet row 1, so the data rows are sheet rows 2 to 9 in order, with the NUL row last.
    Proposal proposal = loadProposal(false);
    QByteArray csv = "Lote;C\xC3\xB3"
                     "digo;Marca;Valor unit\xC3\xA1rio\r\n"
                     "1;1;Bic;2,50\r\n"
                     "1;2;Acme;999.999.999\r\n" // a total of 12 integer digits and more
                     "1;3;\"a\tb\";1\r\n"
                     "1;5;\"c1 \xC2\x81\";1\r\n"
                     "1;6;Ok;1E-20\r\n"
                     "2;1;Top;999.999.999.999,9999\r\n"
                     "2;2;\"esc \x1B\";1\r\n";
    // The length is given because the embedded NUL would end the text for the plain C-string
    // constructor. Fifteen bytes is the whole row through its line ending.
    csv += QByteArray("1;4;\"nul \0\";1\r\n", 15);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostil.csv"));
    writeFile(path, csv);

    const ImportPlan plan = planFor(proposal, path);
    // Only row 2 survives. Row 7 is among the seven refusals, but its reason is not checked here.
    QCOMPARE(int(plan.changes.size()), 1);
    QCOMPARE(int(plan.refused.size()), 7);
    // Item 1/2 has a quantity of 1234.5, so 1234.5 × 999,999,999 = 1,234,499,998,765.5. That is 13
    // integer digits, one past the file's limit.
    QCOMPARE(reasonOfRow(plan.refused, 3),
             QStringLiteral("Valor unitário: O total do item (quantidade × valor unitário) "
                            "passaria de 12 algarismos e não cabe no arquivo da proposta."));
    const QString control = QStringLiteral("Marca: A marca tem um caractere de controle (uma "
                                           "tabulação, por exemplo), que o arquivo da proposta "
                                           "não comporta.");
    for (int row : {4, 5, 8, 9})
        QCOMPARE(reasonOfRow(plan.refused, row), control);
    QCOMPARE(reasonOfRow(plan.refused, 6),
             QStringLiteral("Valor unitário: O valor \"1E-20\" está em notação científica: "
                            "escreva o número por extenso, como em 1.234,50."));

    // The result is written to bytes and parsed again, so the check covers what the save actually
    // writes, not only the in-memory proposal.
    QVERIFY(!ItemEdits::apply(proposal, plan.step()));
    Proposal read;
    QBuffer buffer;
    buffer.setData(proposalBytes(proposal));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    readProposal(buffer, read);
    // Trimmed because the brand read back from the file may carry the field's padding.
    QCOMPARE(itemOf(read, 1, 1).DS_MARCA.trimmed(), QStringLiteral("Bic"));
    QCOMPARE(itemOf(read, 1, 1).VL_UNITARIO, RealValue(2.5));
    // Row 3 was refused, so item 1/2 still has no unit value in the saved file.
    QCOMPARE(itemOf(read, 1, 2).VL_UNITARIO.value_or(0), 0.0);
}

void TestSpreadsheet::tablesFromOtherWriters_data()
{
    // Each file must give the same two items the same values. brand1 and brand2 test the quoting
    // and encoding each writer uses.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("brand1");
    QTest::addColumn<QString>("brand2");
    QTest::addColumn<QString>("description");
    QTest::newRow("utf-8 ;") << "planilha_utf8.csv"
                             << "Açúcar União"
                             << "Marca; com ponto e vírgula"
                             << "texto separado por \";\", UTF-8";
    QTest::newRow("1252 tab") << "planilha_cp1252.txt"
                              << "Pão & Cia"
                              << "Coração"
                              << "texto separado por tabulação, Windows-1252";
    QTest::newRow("comma") << "planilha_virgula.csv"
                           << "Marca \"X\""
                           << "Outra"
                           << "texto separado por \",\", UTF-8";
    QTest::newRow("libreoffice") << "planilha_libreoffice.xlsx"
                                 << "Bic"
                                 << "Faber"
                                 << "planilha XLSX, folha \"planilha_libreoffice\"";
}

void TestSpreadsheet::tablesFromOtherWriters()
{
    QFETCH(QString, file);
    Proposal proposal = loadProposal(false);
    const SpreadsheetImport::ImportSheet sheet
        = SpreadsheetImport::readImportFile(fixturePath(file));
    // description reports the detected separator and encoding, or the sheet, shown to the user
    // before importing.
    QTEST(sheet.description, "description");
    const ImportPlan plan = SpreadsheetImport::planImport(proposal, sheet, openTender(proposal));
    // Only items 1/1 and 1/2 are checked, so the apply result is not needed here.
    ItemEdits::apply(proposal, plan.step());
    QTEST(itemOf(proposal, 1, 1).DS_MARCA, "brand1");
    QTEST(itemOf(proposal, 1, 2).DS_MARCA, "brand2");
    QCOMPARE(itemOf(proposal, 1, 1).VL_UNITARIO, RealValue(2.5));
    QCOMPARE(itemOf(proposal, 1, 2).VL_UNITARIO, RealValue(1234.5));

    // The same table in UTF-16, as "Unicode text" of a spreadsheet program.
    const QString text
        = QString::fromUtf8(readFile(fixturePath(QStringLiteral("planilha_utf8.csv"))));
    // The same text is turned into a UTF-16 byte stream to check that readTextTable detects that
    // encoding by content. The file name has no .csv suffix to go by.
    QByteArray utf16("\xFF\xFE");
    // text.size() counts UTF-16 code units, so twice that is the byte length of utf16()'s buffer.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const auto fromUtf16 = SpreadsheetImport::readTextTable(utf16, QStringLiteral("unicode.txt"));
    // columns.marca is the index the reader found for the brand caption, so the check does not
    // depend on column order.
    QCOMPARE(fromUtf16.rows.rows.front().at(fromUtf16.columns.marca).text,
             QStringLiteral("Açúcar União"));
}

void TestSpreadsheet::discountCells()
{
    Proposal proposal = loadProposal(true);
    const ImportPlan plan
        = planFor(proposal, fixturePath(QStringLiteral("planilha_desconto.xlsx")));
    // valueField shows the plan chose the discount column because the proposal quotes by discount.
    QCOMPARE(plan.valueField, ItemField::PERC_DESC);
    ItemEdits::apply(proposal, plan.step());
    // A percentage cell showing 10% holds 0,1.
    QCOMPARE(itemOf(proposal, 1, 1).PERC_DESC, RealValue(10.0));
    QCOMPARE(itemOf(proposal, 1, 2).PERC_DESC, RealValue(12.5));
    // A discount may keep seven decimals: 0.123456789 as a percentage cell is 12.3456789.
    QCOMPARE(itemOf(proposal, 1, 3).PERC_DESC, RealValue(12.3456789));
    // A discount never enters the total.
    QCOMPARE(itemOf(proposal, 1, 1).VL_TOTAL, RealValue(0.0));
    QCOMPARE(reasonOfRow(plan.refused, 5),
             QStringLiteral("% Desconto: O valor \"1,123456789\" tem mais de 7 casas decimais: "
                            "arredonde-o na planilha."));
    QCOMPARE(reasonOfRow(plan.refused, 6),
             QStringLiteral("% Desconto: A célula mostra o erro \"#DIV/0!\"."));
}

// Each row pairs a format with a value field and the desktop locale in force during export and
// import.
void TestSpreadsheet::roundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("discount");
    QTest::addColumn<QLocale>("desktop");
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("xlsx value") << "xlsx" << false << brazil;
    QTest::newRow("xlsx discount") << "xlsx" << true << brazil;
    QTest::newRow("csv value") << "csv" << false << brazil;
    QTest::newRow("csv discount") << "csv" << true << brazil;
    // The spreadsheet is Brazilian whatever the desktop's language, and reads back there.
    QTest::newRow("xlsx value, en_US") << "xlsx" << false << english;
    QTest::newRow("csv value, en_US") << "csv" << false << english;
    // The C locale uses "." for decimals and no grouping, the opposite of the Brazilian layout the
    // files use.
    QTest::newRow("csv discount, C") << "csv" << true << QLocale::c();
}

void TestSpreadsheet::roundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(bool, discount);
    QFETCH(QLocale, desktop);
    // Each item gets a brand and a value, then the whole proposal is exported and read back.
    Proposal priced = loadProposal(discount);
    // Brands and prices at their limits: 40 characters, quotes, ";" and a leading "-", four
    // decimals of a unit value, seven of a discount.
    const QStringList brands = {QStringLiteral("Ação & \"Cia\"; Ltda"),
                                QStringLiteral("- traço"),
                                QString(40, u'x'),
                                QStringLiteral("=SOMA(1)"),
                                QStringLiteral("€ “aspas” – travessão"),
                                QString()};
    // n cycles the brands with period 6 and empties values with period 5, so each brand meets
    // empty and non-empty values.
    int n = 0;
    for (ItemRow &item : priced.items) {
        item.DS_MARCA = brands[n % brands.size()];
        // As typed: the nearest double to a decimal of at most 7 (4) decimals.
        if (discount)
            item.PERC_DESC = n % 5 == 4 ? RealValue() : RealValue(11234567.0 * n / 1e7);
        else
            item.VL_UNITARIO = n % 5 == 4 ? 0.0 : (123456789877.0 + n) / 1e4;
        ++n;
    }
    ProposalRules::recomputeAll(priced);
    // The reference bytes are taken before the locale changes. The final comparison then shows
    // that neither export nor import depends on the desktop locale.
    const QByteArray pricedBytes = proposalBytes(priced);
    QLocale::setDefault(desktop);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("itens.") + suffix);
    if (suffix == u"xlsx")
        SpreadsheetExport::writeXlsx(priced, QStringLiteral("/tmp/PROPOSTA.TXT"), path);
    else
        SpreadsheetExport::writeCsv(priced, path);

    // Into the same proposal: nothing to change.
    const ImportPlan same = planFor(priced, path);
    QCOMPARE(int(same.changes.size()), 0);
    QVERIFY(same.refused.empty());
    QVERIFY(same.otherTender.isEmpty());

    // Into the proposal as the body sent it: every value back.
    Proposal blank = loadProposal(discount);
    const ImportPlan plan = planFor(blank, path);
    QVERIFY(plan.refused.empty());
    QVERIFY(plan.unmatched.empty());
    ItemEdits::apply(blank, plan.step());
    for (size_t i = 0; i < priced.items.size(); ++i) {
        QCOMPARE(blank.items[i].DS_MARCA, priced.items[i].DS_MARCA);
        QCOMPARE(blank.items[i].VL_UNITARIO, priced.items[i].VL_UNITARIO);
        // value_or(0) treats an empty discount and a zero one alike, because items with n % 5 == 4
        // have no discount.
        QCOMPARE(blank.items[i].PERC_DESC.value_or(0), priced.items[i].PERC_DESC.value_or(0));
        QCOMPARE(blank.items[i].VL_TOTAL, priced.items[i].VL_TOTAL);
    }
    // Byte-for-byte equality covers the rounding and padding of every field the save writes.
    QCOMPARE(proposalBytes(blank), pricedBytes);
}

void TestSpreadsheet::exportedWorkbookAsReadBack()
{
    Proposal proposal = loadProposal(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
    // Called only for its check: it stops the run if item 1/2 is missing before findItem's result
    // is used as an index.
    itemOf(proposal, 1, 2); // 1.234,5 of them
    // With a quantity of 1234.5, a unit value of 2 gives a total of 2469.
    proposal.items[size_t(proposal.findItem(1, 2))].VL_UNITARIO = 2.0;
    ProposalRules::recomputeAll(proposal);
    SpreadsheetExport::writeXlsx(proposal, QStringLiteral("/pasta/PROPOSTA 4.TXT"), path);

    const XlsxReader reader(path);
    // The export writes the items sheet first and the tender sheet second.
    QCOMPARE(reader.sheetNames(),
             (QStringList{QStringLiteral("Itens"), QStringLiteral("Licitação")}));
    const Spreadsheet::SheetTable items = reader.readSheet(0);
    // One caption row plus the fourteen items of the fixture.
    QCOMPARE(items.rows.size(), size_t(15));
    QStringList captions;
    // cells is keyed by column, so the captions come out in column order.
    for (const auto &[column, cell] : items.rows[0].cells)
        captions << cell.text;
    QCOMPARE(captions,
             QStringList({"Lote",
                          "Código",
                          "Descrição",
                          "Unidade",
                          "Quantidade",
                          "Marca",
                          "Valor unitário",
                          "% Desconto",
                          "Valor total"}));
    // rows[0] holds the captions and rows[1] item 1/1, so rows[2] is item 1/2.
    const Spreadsheet::SheetRow &second = items.rows[2];
    QCOMPARE(second.at(2).text, QStringLiteral("Papel A4 75 g/m²"));
    QCOMPARE(second.at(4).number, 1234.5);
    // The total is a formula with its result saved, for readers that do not work it out.
    QCOMPARE(second.at(8).number, 2469.0);

    const Spreadsheet::SheetTable tender = reader.readSheet(1);
    QStringList rows;
    // The tender sheet holds caption and value pairs in columns 0 and 1. They are joined as
    // "caption=value" so one comparison covers order and content.
    for (const auto &row : tender.rows)
        rows << row.at(0).text + u'=' + row.at(1).text;
    QCOMPARE(rows,
             QStringList({"Modalidade=Pregao",
                          "Número=4",
                          "Ano=2027",
                          "CNPJ do órgão=12345678000195",
                          "Cidade do órgão=Prefeitura de Exemplo",
                          "UF do órgão=Estado de Santa Catarina",
                          "Arquivo da proposta=PROPOSTA 4.TXT",
                          "Forma de cotação=% Desconto"}));
}

void TestSpreadsheet::fullDiskIsTold_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
}

// A disk that takes no more bytes: the sheet, small enough to wait whole in the file's buffer,
// fails as the buffer goes out, and the failure names the file the user chose and may be
// tried again.
void TestSpreadsheet::fullDiskIsTold()
{
    QFETCH(QString, suffix);
    // Writing to /dev/full fails with "no space left on device". The QFile is passed as the
    // device, while target only supplies the name used in the message.
    QFile full(QStringLiteral("/dev/full"));
    // Skipped where the device does not exist or cannot be opened, since there is no portable way
    // to fake a full disk.
    if (QSysInfo::productType() == u"windows" || !full.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    const Proposal proposal = loadProposal(false);
    const QString target = QStringLiteral("/pasta/PROPOSTA.") + suffix;
    QString message;
    try {
        if (suffix == u"xlsx")
            SpreadsheetExport::writeXlsx(
                proposal, QStringLiteral("/tmp/PROPOSTA.TXT"), full, target);
        else
            SpreadsheetExport::writeCsv(proposal, full, target);
    } catch (const FileWriteError &error) {
        // The kind the window offers to try again.
        message = error.message();
    }
    // Only the file name of target appears, not its folder.
    QCOMPARE(message,
             QStringLiteral("A planilha \"PROPOSTA.") + suffix
                 + QStringLiteral("\" não pôde ser gravada: não há espaço livre no disco."));
}

void TestSpreadsheet::priceCells_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<bool>("discount");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");
    // Builds a number cell flagged as a percentage, as a sheet cell formatted as a percentage
    // would read.
    const auto percent = [](double value) {
        Cell cell = Cell::fromNumber(value);
        cell.percent = true;
        return cell;
    };
    QTest::newRow("number") << Cell::fromNumber(2.5) << false << QVariant(2.5) << QString();
    // The double's noise past the fourth decimal is dropped, so 12.100000000000001 counts as 12.1,
    // two decimals.
    QTest::newRow("binary noise") << Cell::fromNumber(12.100000000000001) << false << QVariant(12.1)
                                  << QString();
    QTest::newRow("four decimals")
        << Cell::fromNumber(0.3333) << false << QVariant(0.3333) << QString();
    // 10 / 3 has real decimals beyond four, so it is refused. The value quoted in the message is
    // shown with fifteen significant digits.
    QTest::newRow("worked out") << Cell::fromNumber(10.0 / 3) << false << QVariant()
                                << "O valor \"3,33333333333333\" tem mais de 4 casas decimais: "
                                   "arredonde-o na planilha.";
    QTest::newRow("seven of a discount")
        << Cell::fromNumber(1.1234567) << true << QVariant(1.1234567) << QString();
    // A percentage cell of 0.125 shows 12.5%, and as a discount it is read as 12.5.
    QTest::newRow("percentage cell") << percent(0.125) << true << QVariant(12.5) << QString();
    QTest::newRow("percentage cell of a value")
        << percent(0.125) << false << QVariant(0.125) << QString();
    QTest::newRow("twelve integer digits")
        << Cell::fromNumber(999999999999) << false << QVariant(999999999999.0) << QString();
    // The save would write 1.000.000.000.000,0000, which no field holds.
    QTest::newRow("rounds past the limit")
        << Cell::fromNumber(999999999999.99) << false << QVariant()
        << "O valor \"999999999999,99\" tem algarismos demais: o arquivo da proposta guarda até "
           "12, inteiros e decimais juntos.";
    // A formula's leftover: written as 0,0000, it would count as priced.
    QTest::newRow("tiny")
        << Cell::fromNumber(1e-20) << false << QVariant()
        << "O valor \"1E-20\" é pequeno demais: com 4 casas decimais, seria gravado como zero.";
    // Negative zero reads as plain 0, not as a negative value to refuse.
    QTest::newRow("negative zero") << Cell::fromNumber(-0.0) << false << QVariant(0.0) << QString();
    QTest::newRow("grouped text") << Cell::fromText("1.234,50") << false << QVariant(1234.5)
                                  << QString();
    QTest::newRow("currency text")
        << Cell::fromText("R$ 12.000") << false << QVariant(12000.0) << QString();
    // A trailing "%" with a space is accepted in text for a discount.
    QTest::newRow("percent text") << Cell::fromText("7,5 %") << true << QVariant(7.5) << QString();
    // A discount takes at most the whole price; a unit value has no such bound.
    QTest::newRow("whole price off")
        << Cell::fromNumber(100) << true << QVariant(100.0) << QString();
    // The limit is 100 for a discount, whether the number is typed, formatted as a percentage or
    // written with "%".
    QTest::newRow("discount above the price")
        << Cell::fromNumber(150) << true << QVariant()
        << "O valor \"150\" é grande demais: deve ser no máximo 100.";
    QTest::newRow("percentage cell above the price")
        << percent(1.5) << true << QVariant()
        << "O valor \"150%\" é grande demais: deve ser no máximo 100.";
    QTest::newRow("percent text above the price")
        << Cell::fromText("150 %") << true << QVariant()
        << "O valor \"150\" é grande demais: deve ser no máximo 100.";
    QTest::newRow("unit value of 150")
        << Cell::fromNumber(150) << false << QVariant(150.0) << QString();
    // A "." followed by fewer than three digits cannot be a thousands separator, so the text is
    // refused rather than guessed.
    QTest::newRow("dot decimal") << Cell::fromText("1.23") << false << QVariant()
                                 << "O valor \"1.23\" não pôde ser lido: o \".\" separa os "
                                    "milhares e vem sempre antes de três algarismos, como em "
                                    "1.234,50. Para os decimais, use \",\".";
    // Blank text gives neither a value nor an error: the cell is treated as left empty.
    QTest::newRow("blank") << Cell::fromText("  ") << false << QVariant() << QString();
}

void TestSpreadsheet::priceCells()
{
    QFETCH(Cell, cell);
    QFETCH(bool, discount);
    QFETCH(QVariant, value);
    const CellValues::Reading reading
        = CellValues::readPrice(cell, discount ? ItemField::PERC_DESC : ItemField::VL_UNITARIO);
    QTEST(reading.error, "error");
    // A null QVariant in the data means no value is expected, as for every refused or blank cell.
    QCOMPARE(reading.value.isNull(), value.isNull());
    if (!value.isNull())
        QCOMPARE(reading.value.toDouble(), value.toDouble());
}

void TestSpreadsheet::brandCells_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("error");
    QTest::newRow("trimmed") << Cell::fromText("  Bic ") << "Bic" << QString();
    // The limit counts characters, not bytes: forty "á" pass even though each takes two bytes in
    // UTF-8.
    QTest::newRow("forty") << Cell::fromText(QString(40, u'á')) << QString(40, u'á') << QString();
    QTest::newRow("forty-one") << Cell::fromText(QString(41, u'a')) << QString()
                               << "A marca tem 41 caracteres; o máximo é 40.";
    // A number cell becomes its digits as text, so a numeric brand is accepted.
    QTest::newRow("number") << Cell::fromNumber(3000) << "3000" << QString();
    QTest::newRow("line break") << Cell::fromText("Linha\numa") << QString()
                                << "A marca não pode ter quebra de linha.";
    QTest::newRow("emoji") << Cell::fromText("Top 👍") << QString()
                           << "A marca tem o caractere \"👍\", que o arquivo da proposta não "
                              "comporta.";
    // "€" is accepted while the emoji is not, so the check is by the character set of the proposal
    // file, not by ASCII.
    QTest::newRow("euro") << Cell::fromText("€uro") << "€uro" << QString();
    // Control characters, as an XLSX escapes them (_x0009_) or a CSV carries them raw, and
    // the C1 code points that Windows-1252 has no character for.
    const QString control = QStringLiteral("A marca tem um caractere de controle (uma tabulação, "
                                           "por exemplo), que o arquivo da proposta não comporta.");
    QTest::newRow("tab") << Cell::fromText("a\tb") << QString() << control;
    // The NUL is put in through QChar(0) because a C string literal would end at it.
    QTest::newRow("nul") << Cell::fromText(QString(QChar(0)) + "nul") << QString() << control;
    QTest::newRow("escape") << Cell::fromText("\x1B"
                                              "esc")
                            << QString() << control;
    // Code points 0x81 and 0x9D get the same control-character message as tab, NUL and escape.
    QTest::newRow("C1 0x81") << Cell::fromText(QString(QChar(0x81))) << QString() << control;
    QTest::newRow("C1 0x9D") << Cell::fromText(QString(QChar(0x9D))) << QString() << control;
}

void TestSpreadsheet::brandCells()
{
    QFETCH(Cell, cell);
    const CellValues::Reading reading = CellValues::readBrand(cell);
    QTEST(reading.error, "error");
    // A refused brand gives an empty string, which the data rows expect as brand.
    QTEST(reading.value.toString(), "brand");
}

void TestSpreadsheet::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The name ends in .xlsx while the content is text. The reader still reads it as a table and
    // fails only on the missing captions, so the content decides the format.
    QTest::newRow("no captions") << QByteArray("a;b\r\n1;2\r\n")
                                 << "No arquivo \"x.xlsx\", a linha de títulos com as colunas "
                                    "\"Lote\", \"Código\" e \"Marca\" ou \"Valor unitário\" (ou "
                                    "\"% Desconto\") não foi encontrada.";
    QTest::newRow("old binary") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest")
                                << "A planilha \"x.xlsx\" está no formato antigo do Excel (.xls) "
                                   "ou protegida por senha. Salve-a como pasta de trabalho do "
                                   "Excel (.xlsx), sem senha, e importe de novo.";
    const QByteArray good = readFile(fixturePath(QStringLiteral("planilha_terceiros.xlsx")));
    // Half of a valid workbook cannot be opened as a zip archive, which yields the "damaged"
    // message instead of a crash.
    QTest::newRow("cut short") << good.left(good.size() / 2)
                               << "A planilha \"x.xlsx\" está danificada: o arquivo não é uma "
                                  "planilha XLSX completa (não é um arquivo zip válido).";
}

void TestSpreadsheet::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xlsx"));
    writeFile(path, bytes);
    QString message;
    // Every failure must come as a ProposalError with text for the user. If nothing is thrown,
    // message stays empty and the row fails.
    try {
        SpreadsheetImport::readImportFile(path);
    } catch (const ProposalError &error) {
        message = error.message();
    }
    QTEST(message, "message");
}

// What the system says about a file it cannot give, in Portuguese and with the file's name.
void TestSpreadsheet::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "nada.csv"
                             << "O arquivo \"nada.csv\" não pôde ser aberto: o arquivo não existe.";
    QTest::newRow("a folder") << "pasta.xlsx"
                              << "O arquivo \"pasta.xlsx\" não pôde ser aberto: o caminho "
                                 "informado é uma pasta, não um arquivo.";
}

void TestSpreadsheet::unreadableFiles()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The folder is created in every row, but only the "a folder" row opens it. "nada.csv" never
    // exists.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta.xlsx")));
    QString message;
    try {
        SpreadsheetImport::readImportFile(dir.filePath(name));
    } catch (const ProposalError &error) {
        message = error.message();
    }
    QTEST(message, "message");
}

void TestSpreadsheet::utf8Detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    // Plain ASCII is valid UTF-8, so a table without accents is read as UTF-8.
    QTest::newRow("ascii") << QByteArray("Lote;Marca") << true;
    QTest::newRow("accents") << QString::fromUtf8("Código;Ação").toUtf8() << true;
    QTest::newRow("1252 accents") << QByteArray("C\xF3"
                                                "digo;A\xE7\xE3o")
                                  << false;
    QTest::newRow("1252 quotes") << QByteArray("\x93Marca\x94") << false;
    // The failing rows are byte sequences that a lenient decoder might accept but strict UTF-8
    // rejects, as the row names say. isValidUtf8 must return false so the reader falls back to
    // Windows-1252.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("cut") << QByteArray("A\xC3") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
}

void TestSpreadsheet::utf8Detection()
{
    QFETCH(QByteArray, bytes);
    QTEST(CsvReader::isValidUtf8(bytes), "utf8");
}

void TestSpreadsheet::clipboardBlocks_data()
{
    QTest::addColumn<QString>("text");
    // Example: "Bic\t2,5\r\nAcme\t3\r\n" becomes the rows [Bic, 2,5] and [Acme, 3], written
    // "Bic|2,5/Acme|3".
    QTest::addColumn<QString>("rows"); // cells joined by "|", rows by "/"
    QTest::newRow("one cell") << "12,50"
                              << "12,50";
    // A final line break ends the last row and does not add an empty one.
    QTest::newRow("trailing line break") << "Bic\t2,5\r\nAcme\t3\r\n"
                                         << "Bic|2,5/Acme|3";
    QTest::newRow("LF only") << "a\nb"
                             << "a/b";
    // Inside quotes a line break belongs to the cell and does not start a new row.
    QTest::newRow("quoted break") << "\"Linha\numa\"\t1\n"
                                  << "Linha\numa|1";
    QTest::newRow("doubled quote") << "\"Marca \"\"X\"\"\"\t2"
                                   << "Marca \"X\"|2";
    // A quote that does not open the cell is kept as literal text.
    QTest::newRow("quote inside") << "12\" cm\t2"
                                  << "12\" cm|2";
    // Tabs with nothing between them give empty cells, so both rows keep two columns.
    QTest::newRow("empty cells") << "\t\n\t5\n"
                                 << "|/|5";
}

void TestSpreadsheet::clipboardBlocks()
{
    QFETCH(QString, text);
    QStringList rows;
    for (const QStringList &row : PasteBlock::parse(text))
        rows << row.join(u'|');
    QTEST(rows.join(u'/'), "rows");
    // What is composed reads back the same.
    QCOMPARE(PasteBlock::parse(PasteBlock::compose(PasteBlock::parse(text))),
             PasteBlock::parse(text));
}

void TestSpreadsheet::pasteThreeByTwo()
{
    Proposal proposal = loadProposal(false);
    // From item 4 of lot 1 down: 4, 5, 6; the block's fourth row has no item.
    const std::vector<int> &lot = proposal.itemsOfLot(1);
    const std::vector<int> fromFourth(lot.begin() + 3, lot.end());
    const std::vector<ItemField> fields = {ItemField::DS_MARCA, ItemField::VL_UNITARIO};
    // Four rows of two cells each: brand then unit value, matching fields.
    const QString block
        = QStringLiteral("Bic\t2,5\r\nAcme\t-3\r\nFaber|X\t1.234,5\r\nSobra\t1\r\n");
    const PasteBlock::Plan plan = PasteBlock::plan(proposal, fromFourth, fields, block);
    // Row 1 gives 2 cells, row 2 only its brand, and row 3 only its price, which makes 4. Row 4
    // has no item left in the lot.
    QCOMPARE(plan.pastedCells, 4);
    QCOMPARE(plan.rowsBeyondLot, 1);
    QCOMPARE(plan.refusals,
             QStringList({"Item 5, Valor unitário: O valor não pode ser negativo.",
                          "Item 6, Marca: A marca não pode ter o caractere \"|\"."}));
    QCOMPARE(PasteBlock::problemsMessage(plan),
             QStringLiteral("Foram colados 4 valores; não foram colados:\n"
                            "Item 5, Valor unitário: O valor não pode ser negativo.\n"
                            "Item 6, Marca: A marca não pode ter o caractere \"|\".\n"
                            "1 linha ficou abaixo do último item do lote."));
    ItemEdits::apply(proposal, plan.step);
    QCOMPARE(itemOf(proposal, 1, 4).DS_MARCA, QStringLiteral("Bic"));
    // A unit value of 2.5 for item 1/4, with a quantity of 100, gives a total of 250.
    QCOMPARE(itemOf(proposal, 1, 4).VL_TOTAL, RealValue(250.0));
    QCOMPARE(itemOf(proposal, 1, 5).DS_MARCA, QStringLiteral("Acme"));
    QCOMPARE(itemOf(proposal, 1, 6).VL_UNITARIO, RealValue(1234.5));
    // The refused brand leaves item 1/6 without a brand, while its price in the same row is still
    // pasted.
    QCOMPARE(itemOf(proposal, 1, 6).DS_MARCA, QString());

    // Three columns into the price column alone: two are left over.
    const PasteBlock::Plan wide
        = PasteBlock::plan(proposal, fromFourth, {ItemField::VL_UNITARIO}, u"1\t2\t3");
    QCOMPARE(wide.columnsBeyondGrid, 2);
    QCOMPARE(wide.pastedCells, 1);
}

void TestSpreadsheet::undoKeepsLaterTyping()
{
    Proposal proposal = loadProposal(false);
    // A copy taken before the import, to compare against after the undo.
    const Proposal before = proposal;
    const ImportPlan plan
        = planFor(proposal, fixturePath(QStringLiteral("planilha_terceiros.xlsx")));
    const EditStep step = plan.step();
    ItemEdits::apply(proposal, step);
    // Typed in the grid after the import: kept by the undo.
    ItemRow &typed = proposal.items[size_t(proposal.findItem(1, 2))];
    typed.VL_UNITARIO = 9.0;
    // Recomputing keeps the total consistent with the typed value, just as editing in the grid
    // would.
    ProposalRules::recomputeItem(typed);

    // The undo checks each edit against the current value. Edits whose field has changed since the
    // step was applied are kept, not restored.
    const ItemEdits::UndoOutcome outcome = ItemEdits::undo(proposal, step);
    // Exactly one edit of the step is kept: the unit value of item 1/2, which was typed over.
    QCOMPARE(outcome.restored, int(step.edits.size()) - 1);
    QCOMPARE(outcome.keptChanged, 1);
    for (size_t i = 0; i < proposal.items.size(); ++i) {
        // Item 1/2 is skipped because its price now differs from the copy on purpose.
        if (int(i) == proposal.findItem(1, 2))
            continue;
        QCOMPARE(proposal.items[i].DS_MARCA, before.items[i].DS_MARCA);
        QCOMPARE(proposal.items[i].VL_UNITARIO, before.items[i].VL_UNITARIO);
        QCOMPARE(proposal.items[i].VL_TOTAL, before.items[i].VL_TOTAL);
    }
    QCOMPARE(typed.VL_UNITARIO, RealValue(9.0));
    // The brand the import gave item 1/2 is still undone while its typed price stays, so the undo
    // decides edit by edit, not item by item.
    QCOMPARE(typed.DS_MARCA, QString());
}

OFERTIX_CORE_TEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
