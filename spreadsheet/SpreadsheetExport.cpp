/*
 * Writes a proposal's items, in sheet order, as an XLSX workbook or as a semicolon-separated text
 * table. Both go through saveAs, which only replaces the target once the whole file is written.
 * The XLSX is built by libxlsxwriter as a file in a work folder, with LC_NUMERIC set to "C" while
 * the workbook is open; it is then copied into the output in 1 MiB chunks. The CSV is built line
 * by line into a buffer that is written out whenever it reaches 1 MiB. Each failure is thrown as a
 * ProposalError or a FileWriteError whose message names only the target's file name.
 */
#include "spreadsheet/SpreadsheetExport.h"

#include "spreadsheet/ItemSheet.h"

#include "proposal/DisplayLocale.h"
#include "proposal/FileFailure.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalRules.h"
#include "proposal/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <string>

using ItemSheet::Column;

namespace {

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString notWritten(const QString &target, const QString &reason)
{
    return QStringLiteral("A planilha \"%1\" não pôde ser gravada: %2.")
        .arg(fileNameOf(target), reason);
}

// Used for failures that have no system error code behind them; the reason is given as text.
[[noreturn]] void failWriting(const QString &target, const QString &reason)
{
    throw ProposalError(notWritten(target, reason));
}

// A file that failed to be written or read; `error` is the system's code right after the
// failing call. The same write may succeed later.
[[noreturn]] void failWriting(const QString &target,
                              const QString &path,
                              FileFailure::Access access,
                              int error)
{
    throw FileWriteError(notWritten(target, FileFailure::reason(path, access, error)));
}

// libxlsxwriter's own texts are English; what it reports comes down to memory, a text too
// long for a cell, or its files in the work folder.
QString workbookReason(lxw_error error, const QString &workFile)
{
    // The default branch reads the system error, so it only describes the failing call if that
    // error was cleared just before the call, as close() does.
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return noMemoryReason();
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("um texto passa do limite de 32.767 caracteres de uma célula");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("a planilha teria mais linhas ou colunas do que comporta");
    default:
        return FileFailure::reason(
            workFile, FileFailure::Access::Write, FileFailure::systemError());
    }
}

// Characters below 32 other than tab and line breaks cannot go into a spreadsheet's XML.
QByteArray sheetText(const QString &text)
{
    // Each forbidden character becomes one space, so the text keeps its length; a form feed inside
    // a description ends up as a space.
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u' ';
    }
    return clean.toUtf8();
}

std::optional<double> quantityNumber(const ItemRow &item)
{
    // Empty when QT_ITEM does not read as a number; callers then write the text unchanged.
    return ProposalFormat::numberFromText(item.QT_ITEM);
}

// A total the way the proposal file keeps it, read back: what the sheet shows is what a save
// writes.
double asWritten(double value, int decimals)
{
    // When the value cannot be put in fixed form or read back, it is used unchanged.
    if (const std::optional<QString> written = ProposalFormat::fixedForm(value, decimals)) {
        if (const std::optional<double> number = ProposalFormat::numberFromText(*written))
            return *number;
    }
    return value;
}

// libxlsxwriter writes numbers with the C library's printf, which follows LC_NUMERIC: under a
// Brazilian desktop it would write 1234,5 where the workbook's XML needs 1234.5, and every
// spreadsheet program would read 0. While a workbook is open, numbers are C's.
class CNumbers
{
public:
    CNumbers()
    {
        // The saved name is copied into a string, because the next setlocale call may overwrite
        // the buffer it returned; with no name given, "C" is restored.
        const char *now = std::setlocale(LC_NUMERIC, nullptr);
        m_saved = now ? now : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumbers() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    std::string m_saved;
};

class Workbook
{
public:
    // m_tmpdir is a member because options.tmpdir points into its bytes, which must stay valid for
    // as long as the workbook uses them.
    Workbook(const QString &path, const QString &tempDirectory, const QString &target)
        : m_target(target)
        , m_path(path)
        , m_tmpdir(QFile::encodeName(QDir::toNativeSeparators(tempDirectory)))
    {
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter writes each row as soon as the next one starts, so
        // rows must be written top to bottom and columns set before the first row.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        options.use_zip64 = LXW_FALSE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            failWriting(target, noMemoryReason());
    }
    ~Workbook()
    {
        // A workbook that was not closed, for example because a write threw, is still closed here;
        // close() sets m_book to null, so it is never closed twice.
        if (m_book)
            workbook_close(m_book);
    }

    lxw_workbook *book() const { return m_book; }

    lxw_worksheet *addSheet(const QString &name)
    {
        lxw_worksheet *sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!sheet)
            failWriting(m_target, QStringLiteral("a folha \"%1\" não pôde ser criada").arg(name));
        return sheet;
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            failWriting(m_target, workbookReason(error, m_path));
    }

    void close()
    {
        // The workbook's files are written as it closes: a failure there is told by its code.
        FileFailure::clearSystemError();
        // m_book is set to null before check may throw, so the destructor does not close it a
        // second time.
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        check(error);
    }

private:
    CNumbers m_cNumbers; // first: it outlives the workbook's closing
    QString m_target;
    QString m_path;
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
};

QByteArray columnName(int column)
{
    char name[16];
    // The last argument 0 asks for the bare letters with no "$", so column 0 gives "A" and column
    // 26 gives "AA", as a formula needs them.
    lxw_col_to_name(name, lxw_col_t(column), 0);
    return QByteArray(name);
}

void writeBytes(QFileDevice &out, const QByteArray &bytes, const QString &target)
{
    FileFailure::clearSystemError();
    // A short write counts as a failure as well.
    if (out.write(bytes) != bytes.size())
        failWriting(target, target, FileFailure::Access::Write, FileFailure::systemError());
}

// The last bytes wait in the file's buffer: a full disk is only found out as they go.
void pushOut(QFileDevice &out, const QString &target)
{
    // When the device had already failed, the current system code is not about that failure, so 0
    // is passed in its place.
    const bool failedBefore = out.error() != QFileDevice::NoError;
    FileFailure::clearSystemError();
    if (!out.flush() || out.error() != QFileDevice::NoError) {
        failWriting(target,
                    target,
                    FileFailure::Access::Write,
                    failedBefore ? 0 : FileFailure::systemError());
    }
}

void copyInto(const QString &source, QFileDevice &out, const QString &target)
{
    QFile in(source);
    FileFailure::clearSystemError();
    if (!in.open(QIODevice::ReadOnly))
        failWriting(target, source, FileFailure::Access::Read, FileFailure::systemError());
    QByteArray chunk;
    // An empty read ends the loop both at the end of the file and on a read error; the error is
    // told apart just after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        writeBytes(out, chunk, target);
    if (in.error() != QFileDevice::NoError)
        failWriting(target, source, FileFailure::Access::Read, 0);
    pushOut(out, target);
}

// Replaces the target only with a complete file: on failure the old one stays as it was.
void saveAs(const QString &target, const std::function<void(QFileDevice &)> &writeInto)
{
    // QSaveFile writes to a separate file and puts it in the target's place only at commit().
    QSaveFile out(target);
    FileFailure::clearSystemError();
    if (!out.open(QIODevice::WriteOnly))
        failWriting(target, target, FileFailure::Access::Write, FileFailure::systemError());
    try {
        writeInto(out);
    } catch (...) {
        // The temporary file is dropped and the same exception goes on up, so the old target stays
        // untouched.
        out.cancelWriting();
        throw;
    }
    FileFailure::clearSystemError();
    if (!out.commit())
        failWriting(target, target, FileFailure::Access::Write, FileFailure::systemError());
}

// Widths in characters, from the longest text of each column, within sensible bounds.
struct Widths
{
    // These are the minimum widths; long texts raise them up to the caps set after the scan.
    int description = 12;
    int unit = 8;
    int brand = 20;
};

constexpr int descriptionWidthLimit = 70;
constexpr int wrappedLinesShown = 5;

// Counts the lines a text takes when wrapped at `width` characters: each paragraph takes at least
// one. With width 70, a 150-character paragraph followed by an empty one gives 3 + 1 = 4.
int linesOf(const QString &text, int width)
{
    int lines = 0;
    for (QStringView paragraph : QStringView(text).split(u'\n'))
        lines += std::max<int>(1, int((paragraph.size() + width - 1) / width));
    return lines;
}

} // namespace

namespace SpreadsheetExport {

void writeXlsx(const Proposal &proposal, const QString &proposalPath, const QString &target)
{
    saveAs(target, [&](QFileDevice &out) { writeXlsx(proposal, proposalPath, out, target); });
}

void writeCsv(const Proposal &proposal, const QString &target)
{
    saveAs(target, [&](QFileDevice &out) { writeCsv(proposal, out, target); });
}

void writeXlsx(const Proposal &proposal,
               const QString &proposalPath,
               QFileDevice &out,
               const QString &target)
{
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    const std::vector<Column> columns = ItemSheet::exportColumns(discount);
    const std::vector<int> ids = ItemSheet::itemsInSheetOrder(proposal);
    // With the header row, 1,048,575 or more items would take 1,048,576 rows or more, so the
    // export is refused before anything is written.
    if (ids.size() >= 1048575)
        failWriting(target,
                    QStringLiteral("a proposta tem mais itens do que uma planilha comporta"));

    WorkFolder temporary;
    if (!temporary.isValid()) {
        // The folder could not be made, so the reason names a path under the work folders' base
        // and carries no system code.
        failWriting(target,
                    WorkFolder::workFoldersBase() + QStringLiteral("/planilha"),
                    FileFailure::Access::Write,
                    0);
    }
    const QString written = temporary.filePath(QStringLiteral("planilha.xlsx"));
    {
        Workbook workbook(written, temporary.path(), target);
        lxw_workbook *book = workbook.book();

        // Every format aligns its cells to the top, then applies each setting it was given, in
        // order, through the fold expression.
        const auto format = [book](auto &&...settings) {
            lxw_format *f = workbook_add_format(book);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            (settings(f), ...);
            return f;
        };
        const auto numberFormat = [](const char *code) {
            return [code](lxw_format *f) {
                format_set_num_format(f, code);
            };
        };
        // The sheet is protected below, so only cells with this format can be edited; the tint
        // shows the user which ones they are.
        const auto unlocked = [](lxw_format *f) {
            format_set_unlocked(f);
            format_set_bg_color(f, 0xFFF9E5);
        };
        lxw_format *header = format([](lxw_format *f) {
            format_set_bold(f);
            format_set_bg_color(f, 0xD9D9D9);
            format_set_bottom(f, LXW_BORDER_THIN);
            format_set_text_wrap(f);
        });
        lxw_format *plain = format();
        lxw_format *integer = format(numberFormat("0"));
        lxw_format *wrapped = format([](lxw_format *f) { format_set_text_wrap(f); });
        lxw_format *quantity = format(numberFormat("#,##0.0000"));
        lxw_format *brand = format(numberFormat("@"), unlocked);
        const char *unitCode = "\"R$ \"#,##0.0000";
        // Under discount pricing the unit value stays locked, and the editable column is the
        // discount percentage.
        lxw_format *unitValue
            = discount ? format(numberFormat(unitCode)) : format(numberFormat(unitCode), unlocked);
        lxw_format *percent = format(numberFormat("##0.0000###"), unlocked);
        lxw_format *total = format(numberFormat("\"R$ \"#,##0.00"));

        // The widths first: the columns are set before any row is written.
        Widths widths;
        for (int id : ids) {
            const ItemRow &item = proposal.items[size_t(id)];
            // Unit and brand get two extra characters of room, the description none. A
            // 30-character brand gives 32, and any brand over 40 characters stops at the cap of
            // 42.
            widths.description
                = std::max<int>(widths.description, int(ItemSheet::unpadded(item.DS_ITEM).size()));
            widths.unit
                = std::max<int>(widths.unit, int(ItemSheet::unpadded(item.UN_MEDIDA).size()) + 2);
            widths.brand
                = std::max<int>(widths.brand, int(ItemSheet::unpadded(item.DS_MARCA).size()) + 2);
        }
        widths.description = std::min(widths.description, descriptionWidthLimit);
        widths.unit = std::min(widths.unit, 24);
        widths.brand = std::min(widths.brand, 42);

        lxw_worksheet *sheet = workbook.addSheet(ItemSheet::itemsSheetName());
        // These stay -1 when the exported columns lack a quantity or a unit value.
        int quantityColumn = -1;
        int unitColumn = -1;
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto col = lxw_col_t(c);
            // The format given to a column applies to every cell in it, including the blanks
            // written later.
            switch (columns[c]) {
            case Column::Lote:
                worksheet_set_column(sheet, col, col, 7, integer);
                break;
            case Column::Codigo:
                worksheet_set_column(sheet, col, col, 9, integer);
                break;
            case Column::Descricao:
                worksheet_set_column(sheet, col, col, widths.description, wrapped);
                break;
            case Column::Unidade:
                worksheet_set_column(sheet, col, col, widths.unit, plain);
                break;
            case Column::Quantidade:
                quantityColumn = int(c);
                worksheet_set_column(sheet, col, col, 16, quantity);
                break;
            case Column::Marca:
                worksheet_set_column(sheet, col, col, widths.brand, brand);
                break;
            case Column::ValorUnitario:
                unitColumn = int(c);
                worksheet_set_column(sheet, col, col, 19, unitValue);
                break;
            case Column::Desconto:
                worksheet_set_column(sheet, col, col, 14, percent);
                break;
            case Column::ValorTotal:
                worksheet_set_column(sheet, col, col, 20, total);
                break;
            }
        }
        worksheet_freeze_panes(sheet, 1, 0);
        // The filter covers the header in row 0 and the item rows 1 to ids.size().
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(ids.size()), lxw_col_t(columns.size() - 1));
        lxw_protection protection{};
        protection.format_columns = 1;
        protection.format_rows = 1;
        protection.autofilter = 1;
        // No password is given; formatting of columns and rows and use of the autofilter are
        // allowed, so the user can resize and filter the protected sheet.
        worksheet_protect(sheet, nullptr, &protection);

        for (size_t c = 0; c < columns.size(); ++c)
            workbook.check(
                worksheet_write_string(sheet,
                                       0,
                                       lxw_col_t(c),
                                       ItemSheet::caption(columns[c]).toUtf8().constData(),
                                       header));

        // The letters are worked out once and go into each row's total formula.
        const QByteArray quantityName = columnName(quantityColumn);
        const QByteArray unitName = columnName(unitColumn);
        lxw_row_t row = 1;
        for (int id : ids) {
            const ItemRow &item = proposal.items[size_t(id)];
            const QString description = ItemSheet::unpadded(item.DS_ITEM);
            const int lines = linesOf(description, widths.description);
            // Each wrapped line is given 15 points of height, and no more than 5 lines are shown:
            // 3 lines give 45, and 8 lines give 75. A single line keeps the default height.
            if (lines > 1)
                worksheet_set_row(sheet, row, 15.0 * std::min(lines, wrappedLinesShown), nullptr);
            const std::optional<double> amount = quantityNumber(item);
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto col = lxw_col_t(c);
                lxw_error error = LXW_NO_ERROR;
                // An empty value is written as a blank cell that still carries the format, so a
                // value typed into it later takes that format.
                const auto number = [&](const RealValue &value, lxw_format *f) {
                    return value ? worksheet_write_number(sheet, row, col, *value, f)
                                 : worksheet_write_blank(sheet, row, col, f);
                };
                const auto text = [&](const QString &value, lxw_format *f) {
                    return value.isEmpty() ? worksheet_write_blank(sheet, row, col, f)
                                           : worksheet_write_string(
                                               sheet, row, col, sheetText(value).constData(), f);
                };
                switch (columns[c]) {
                case Column::Lote:
                    // A missing lot or code leaves a blank cell with the integer format.
                    error = item.NO_LOTE ? number(double(*item.NO_LOTE), integer)
                                         : worksheet_write_blank(sheet, row, col, integer);
                    break;
                case Column::Codigo:
                    error = item.CD_ITEM ? number(double(*item.CD_ITEM), integer)
                                         : worksheet_write_blank(sheet, row, col, integer);
                    break;
                case Column::Descricao:
                    error = text(description, wrapped);
                    break;
                case Column::Unidade:
                    error = text(ItemSheet::unpadded(item.UN_MEDIDA), plain);
                    break;
                case Column::Quantidade:
                    // A quantity that is not a number is written as its text, in the plain format.
                    error = amount ? number(*amount, quantity)
                                   : text(ItemSheet::unpadded(item.QT_ITEM), plain);
                    break;
                case Column::Marca:
                    error = text(ItemSheet::unpadded(item.DS_MARCA), brand);
                    break;
                case Column::ValorUnitario:
                    error = number(item.VL_UNITARIO, unitValue);
                    break;
                case Column::Desconto:
                    error = number(item.PERC_DESC, percent);
                    break;
                case Column::ValorTotal: {
                    // The spreadsheet works the total out again as the price is typed.
                    const double value = item.VL_TOTAL.value_or(0);
                    // row counts from 0 while sheet rows count from 1, hence row + 1. If quantity
                    // is column E and unit value column G, the first item, row 1, gets "=E2*G2".
                    // The stored total is the cached result that is shown until the sheet
                    // recalculates.
                    if (amount) {
                        const QByteArray formula = "=" + quantityName + QByteArray::number(row + 1)
                                                   + "*" + unitName + QByteArray::number(row + 1);
                        error = worksheet_write_formula_num(
                            sheet, row, col, formula.constData(), total, value);
                    } else {
                        // Without a numeric quantity no formula could work, so the saved total is
                        // written as a plain number.
                        error = number(item.VL_TOTAL, total);
                    }
                    break;
                }
                }
                // Each write is checked, so the first failure aborts the export before the
                // workbook closes.
                workbook.check(error);
            }
            ++row;
        }

        // The tender data goes on a second sheet as label and value pairs: labels in the header
        // format in column A, values in column B. An empty value leaves its cell unwritten.
        lxw_worksheet *tenderSheet = workbook.addSheet(ItemSheet::tenderSheetName());
        worksheet_set_column(tenderSheet, 0, 0, 22, header);
        worksheet_set_column(tenderSheet, 1, 1, 50, plain);
        lxw_row_t tenderRow = 0;
        for (const auto &[label, value] :
             ItemSheet::tenderRows(ItemSheet::tenderOf(proposal, proposalPath))) {
            workbook.check(worksheet_write_string(
                tenderSheet, tenderRow, 0, label.toUtf8().constData(), header));
            if (!value.isEmpty())
                workbook.check(worksheet_write_string(
                    tenderSheet, tenderRow, 1, sheetText(value).constData(), plain));
            ++tenderRow;
        }
        lxw_protection tenderProtection{};
        tenderProtection.format_columns = 1;
        // On this sheet only the column formatting is allowed, so every cell stays locked.
        worksheet_protect(tenderSheet, nullptr, &tenderProtection);

        // The workbook's files only become complete as it closes; close() throws if that fails,
        // and nothing is then copied.
        workbook.close();
    }
    copyInto(written, out, target);
}

// Each row holds the export columns separated by semicolons and ends with CRLF. Texts are quoted,
// while numbers use the display locale's decimal mark with no grouping.
void writeCsv(const Proposal &proposal, QFileDevice &out, const QString &target)
{
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    const std::vector<Column> columns = ItemSheet::exportColumns(discount);
    const QLocale &locale = displayLocale();

    QString line;
    // The UTF-8 byte order mark comes first so a spreadsheet program reads the accents as UTF-8.
    QByteArray buffer("\xEF\xBB\xBF");
    const auto flush = [&] {
        writeBytes(out, buffer, target);
        buffer.clear();
    };
    // Texts quoted, quotes doubled. A text that starts like a formula gets a space first: a
    // spreadsheet would otherwise try to work "- caneta azul" out. Importing trims it.
    const auto quoted = [](QString text) -> QString {
        // "-caneta" is written as "" -caneta"" with the leading space, and a"b is written as
        // "a""b".
        if (!text.isEmpty() && QStringView(u"=+-@").contains(text.front()))
            text.prepend(u' ');
        return u'"' + text.replace(u'"', QLatin1String("\"\"")) + u'"';
    };
    // Values as they are held: a unit value has at most 4 decimals; the total is shown with 2
    // as saving writes it.
    const auto decimal = [&locale](const RealValue &value, int decimals) {
        // An unset value leaves the field empty. The group separator is left out, so 1234.5 at 4
        // decimals under a comma locale is written "1234,5000".
        if (!value)
            return QString();
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        // Only the 2-decimal total goes through asWritten, which makes it match what saving the
        // proposal writes.
        return plain.toString(decimals == 2 ? asWritten(*value, 2) : *value, 'f', decimals);
    };
    // The percentage with the decimals it has, at least four.
    const auto percentage = [&locale](const RealValue &value) {
        if (!value)
            return QString();
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        // Written with 7 decimals, then trailing zeros are dropped while more than 4 decimals
        // remain: 12.5 becomes "12,5000000", then "12,5000"; 0.1234567 keeps all seven.
        QString text = plain.toString(*value, 'f', 7);
        const QString mark = plain.decimalPoint();
        while (text.endsWith(u'0') && text.size() - text.indexOf(mark) - mark.size() > 4)
            text.chop(1);
        return text;
    };

    for (size_t c = 0; c < columns.size(); ++c) {
        if (c)
            line += u';';
        line += quoted(ItemSheet::caption(columns[c]));
    }
    line += QLatin1String("\r\n");
    buffer += line.toUtf8();

    for (int id : ItemSheet::itemsInSheetOrder(proposal)) {
        const ItemRow &item = proposal.items[size_t(id)];
        line.clear();
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c)
                line += u';';
            switch (columns[c]) {
            case Column::Lote:
                // Lot and code go in unquoted, as item.text gives them.
                line += item.text(ItemField::NO_LOTE);
                break;
            case Column::Codigo:
                line += item.text(ItemField::CD_ITEM);
                break;
            case Column::Descricao:
                line += quoted(ItemSheet::unpadded(item.DS_ITEM));
                break;
            case Column::Unidade:
                line += quoted(ItemSheet::unpadded(item.UN_MEDIDA));
                break;
            case Column::Quantidade:
                if (const std::optional<double> amount = quantityNumber(item))
                    line += decimal(*amount, 4);
                else
                    line += quoted(ItemSheet::unpadded(item.QT_ITEM));
                break;
            case Column::Marca:
                line += quoted(ItemSheet::unpadded(item.DS_MARCA));
                break;
            case Column::ValorUnitario:
                line += decimal(item.VL_UNITARIO, 4);
                break;
            case Column::Desconto:
                line += percentage(item.PERC_DESC);
                break;
            case Column::ValorTotal:
                line += decimal(item.VL_TOTAL, 2);
                break;
            }
        }
        line += QLatin1String("\r\n");
        buffer += line.toUtf8();
        // Lines collect in the buffer and are written out once it passes 1 MiB, so a large
        // proposal is never held whole.
        if (buffer.size() >= (1 << 20))
            flush();
    }
    // The remaining lines are written out, and the flush makes a full disk show up here rather
    // than at commit.
    flush();
    pushOut(out, target);
}

} // namespace SpreadsheetExport
