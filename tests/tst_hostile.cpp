// Spreadsheets made to hurt the import: zip bombs, cells and sheets past a spreadsheet's limits,
// references that would wrap, encodings mixed, damaged archives, a file cut short while it is
// read. Each is refused with its own Portuguese message, before the reader's memory grows.

#include "CoreTestMain.h"
#include "Fixtures.h"

#include "proposal/ProposalError.h"
#include "spreadsheet/CsvReader.h"
#include "spreadsheet/SheetLimits.h"
#include "spreadsheet/SpreadsheetImport.h"
#include "spreadsheet/XlsxReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <sys/resource.h>
#include <zlib.h>

using namespace TestSupport;
namespace Limits = Spreadsheet::Limits;

namespace {

// Sizes in these tests are counted in these units: 1 << 20 is 1,048,576 bytes.
constexpr qint64 MiB = qint64(1) << 20;

// One member of a zip written by hand, so that a test can say anything of it: deflated data of
// any size made cheaply, a size that lies, a wrong checksum, a password flag.
struct Member
{
    QByteArray name;
    QByteArray data; // as stored
    // CRC-32 of the inflated bytes, written into the headers as it stands, so a test can spoil it.
    quint32 crc = 0;
    quint64 size = 0; // inflated
    // Zip compression method: 8 is deflate, the default here, and 0 is stored, which stored()
    // sets.
    quint16 method = 8;
    // Zip general purpose flags; the password test sets bit 0, the encryption bit.
    quint16 flags = 0;
    // When set, this goes into the headers as the inflated size instead of size, so a member can
    // lie about how large it inflates.
    std::optional<quint64> declaredSize;
};

// Raw deflate of head + fill repeated `times` + tail. After a full flush the compressor forgets
// what came before, so one compressed fill serves every repetition: gigabytes of inflated text
// cost a few kilobytes and milliseconds to make.
Member deflated(const QByteArray &name,
                const QByteArray &head,
                const QByteArray &fill = {},
                qint64 times = 0,
                const QByteArray &tail = {})
{
    z_stream z{};
    // Level 9 and window bits of -15 give a raw deflate stream with no zlib header or trailer, the
    // form zip members hold.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2");
    // Compresses one piece into the single stream z with the given flush. The buffer is sized from
    // deflateBound plus slack so that one call takes all the input.
    const auto compress = [&z](const QByteArray &in, int flush) {
        QByteArray out(int(deflateBound(&z, uLong(in.size())) + 64), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        // Leftover input means the buffer was too small. That, or a stream error, aborts the whole
        // test run.
        if (deflate(&z, flush) == Z_STREAM_ERROR || z.avail_in != 0)
            qFatal("deflate");
        // Trims the buffer to the bytes deflate actually wrote.
        out.resize(out.size() - int(z.avail_out));
        return out;
    };
    Member member;
    member.name = name;
    // A full flush ends on a byte boundary and resets the dictionary, so later blocks never refer
    // back into head.
    member.data = compress(head, Z_FULL_FLUSH);
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
    if (times > 0) {
        // Compressed only once. Each full flush leaves the compressor in the same reset state, so
        // the same bytes are valid for every repetition.
        const QByteArray block = compress(fill, Z_FULL_FLUSH);
        const uLong fillCrc
            = crc32(0, reinterpret_cast<const Bytef *>(fill.constData()), uInt(fill.size()));
        for (qint64 i = 0; i < times; ++i) {
            member.data += block;
            // crc32_combine folds in the CRC of one more fill without the inflated bytes. A member
            // of 200 fills of 1 MiB therefore never exists inflated in memory.
            crc = crc32_combine(crc, fillCrc, fill.size());
        }
    }
    // Z_FINISH writes the final block, so the stream ends properly after tail even when tail is
    // empty.
    member.data += compress(tail, Z_FINISH);
    deflateEnd(&z);
    // Combining the tail's CRC last gives the CRC of head, then fill repeated times, then tail.
    member.crc = quint32(crc32_combine(
        crc,
        crc32(0, reinterpret_cast<const Bytef *>(tail.constData()), uInt(tail.size())),
        tail.size()));
    // Example: a 200-byte head, a 1 MiB fill repeated 200 times and an empty tail give 209,715,400
    // bytes.
    member.size
        = quint64(head.size()) + quint64(fill.size()) * quint64(times) + quint64(tail.size());
    return member;
}

// A member kept uncompressed (method 0), so its stored size and inflated size are the same.
Member stored(const QByteArray &name, const QByteArray &bytes)
{
    Member member;
    member.name = name;
    member.data = bytes;
    member.method = 0;
    member.size = quint64(bytes.size());
    member.crc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
    return member;
}

// Appends the low 16 bits little-endian, as zip fields are laid out. Higher bits are dropped.
void put16(QByteArray &out, quint32 value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Appends the low 32 bits as two little-endian halves. Callers clamp 64-bit sizes before passing
// them.
void put32(QByteArray &out, quint64 value)
{
    put16(out, quint32(value & 0xFFFF));
    put16(out, quint32((value >> 16) & 0xFFFF));
}

// Writes each member's local header followed by its data, collects the matching central directory
// entries, then writes the directory and an end record that points to it.
QByteArray zipOf(const std::vector<Member> &members)
{
    QByteArray out;
    QByteArray directory;
    for (const Member &m : members) {
        // A declared size takes the place of the true one. Either is capped at 0xFFFFFFFF, since
        // no zip64 fields are written.
        const quint64 size = std::min<quint64>(m.declaredSize.value_or(m.size), 0xFFFFFFFFu);
        // Writes one header. The central form adds a version-made-by field first, then after the
        // name and extra lengths adds comment length, disk, two attribute fields and the offset of
        // the local header.
        const auto header = [&](QByteArray &to, bool central, quint32 offset) {
            put32(to, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(to, 20);
            put16(to, 20);
            put16(to, m.flags);
            put16(to, m.method);
            put32(to, 0); // time and date
            put32(to, m.crc);
            // The compressed size is always the real length of data, so only the inflated size can
            // lie.
            put32(to, quint64(m.data.size()));
            put32(to, size);
            put16(to, quint32(m.name.size()));
            put16(to, 0);
            if (central) {
                put16(to, 0);
                put16(to, 0);
                put16(to, 0);
                put32(to, 0);
                put32(to, offset);
            }
            to += m.name;
        };
        // Offset of this member's local header, recorded in its central directory entry.
        const quint32 offset = quint32(out.size());
        header(out, false, 0);
        out += m.data;
        header(directory, true, offset);
    }
    // The directory begins right after the last member's data.
    const quint32 start = quint32(out.size());
    out += directory;
    // End of central directory record: two zero disk numbers, the entry count for this disk and in
    // total, the directory size and offset, and a zero-length comment.
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, quint32(members.size()));
    put16(out, quint32(members.size()));
    put32(out, quint64(directory.size()));
    put32(out, start);
    put16(out, 0);
    return out;
}

// Opening of a sheet part, up to its sheetData element. Tests place row XML between this and
// sheetEnd.
const QByteArray sheetStart = "<?xml version=\"1.0\"?><worksheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                              "main\"><sheetData>";
const QByteArray sheetEnd = "</sheetData></worksheet>";
// Header row 1, with captions Lote, Código and Marca as inline strings.
const QByteArray captions = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lote</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>Código</t></is></c>"
                            "<c r=\"C1\" t=\"inlineStr\"><is><t>Marca</t></is></c></row>";

// A workbook of one sheet "Itens" whose sheet part is `sheet`, with more members if given.
QByteArray workbook(Member sheet, std::vector<Member> more = {})
{
    // Whatever name the caller gave, often an empty one, the sheet lands at
    // xl/worksheets/sheet1.xml.
    sheet.name = "xl/worksheets/sheet1.xml";
    // Extras come first in the archive, then workbook.xml, then the sheet.
    more.push_back(deflated("xl/workbook.xml",
                            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                            "2006/main\"><sheets><sheet name=\"Itens\" sheetId=\"1\"/></sheets>"
                            "</workbook>"));
    more.push_back(std::move(sheet));
    return zipOf(more);
}

// Wraps raw row XML in sheetStart and sheetEnd. The empty member name is replaced inside
// workbook().
QByteArray workbookOfSheet(const QByteArray &rows)
{
    return workbook(deflated({}, sheetStart + rows + sheetEnd));
}

// Returns the message of any ProposalError the import throws, or an empty string when the import
// succeeds. Other exceptions pass through to the test framework.
QString messageOfImport(const QString &path)
{
    try {
        SpreadsheetImport::readImportFile(path);
    } catch (const ProposalError &error) {
        return error.message();
    }
    return QString();
}

// Peak resident set size of the process so far, taking ru_maxrss as kilobytes, as Linux reports
// it. Being a peak, it never goes down.
qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Detects AddressSanitizer both through the GCC macro and through Clang's __has_feature. Its
// shadow memory would distort the peak-memory check.
bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

// Data-driven Qt Test cases: each _data slot fills the table that the slot of the same name reads
// through QFETCH and QTEST.
class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void references_data();
    void references();
    void encodings_data();
    void encodings();
    void damagedArchives_data();
    void damagedArchives();
    void fileCutWhileRead();
};

void TestHostile::bounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize"); // the file grown to this size, holes in it
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("message");

    const QByteArray spaces(MiB, ' ');
    const QByteArray letters(MiB, 'A');
    // The number of 1 MiB fills that reaches one past the sheet part bound. If the bound is 256
    // MiB, this is 257.
    const qint64 pastPart = Limits::maxSheetPartSize / MiB + 1;
    const QString partMessage = "A planilha \"x.xlsx\" é grande demais: a parte "
                                "\"xl/worksheets/sheet1.xml\" tem mais de 256 MB descompactada.";
    // The honest bomb: its header declares the true inflated size, which is over the bound.
    QTest::newRow("sheet inflating past its bound")
        << workbook(deflated({}, sheetStart + captions, spaces, pastPart, sheetEnd)) << qint64(0)
        << "xlsx" << partMessage;
    // Said to be small, but inflating without end: held to the bound as it inflates. White
    // space between elements is what the XML reader passes over quickest.
    const QByteArray spaced = QByteArray(MiB - 4, ' ') + "<x/>";
    Member hidden = deflated({}, sheetStart + captions, spaced, pastPart, sheetEnd);
    // Only the header fields change. The data and CRC still describe the full stream, so only a
    // count kept while inflating can catch this.
    hidden.declaredSize = 1000;
    QTest::newRow("sheet hiding its size")
        << workbook(hidden) << qint64(0) << "xlsx" << partMessage;

    // Both the inline-string case and the shared-string case expect this message, which names no
    // row.
    const QString cellMessage = "Uma célula da planilha \"x.xlsx\" tem mais de 32.767 caracteres.";
    // 200 fills of 'A' inside one text element make a 200 MiB cell. That is below the part bound's
    // fill count, so the cell limit has to be what refuses it.
    QTest::newRow("cell of 200 MB")
        << workbook(deflated({},
                             sheetStart + captions + "<row><c r=\"C2\" t=\"inlineStr\"><is><t>",
                             letters,
                             200,
                             "</t></is></c></row>" + sheetEnd))
        << qint64(0) << "xlsx" << cellMessage;
    // The sheet itself is tiny. The 200 MiB text sits in shared string 0, which C2 refers to, so
    // the limit must hold while sharedStrings.xml is read.
    QTest::newRow("shared string of 200 MB") << workbook(
        deflated({},
                 sheetStart + captions + "<row><c r=\"C2\" t=\"s\"><v>0</v></c></row>" + sheetEnd),
        {deflated("xl/sharedStrings.xml",
                  "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                  "main\"><si><t>",
                  letters,
                  200,
                  "</t></si></sst>")}) << qint64(0)
                                             << "xlsx" << cellMessage;
    // 200 MiB of spaces between elements, under the part bound, is refused as a single whitespace
    // run over 1 MB.
    QTest::newRow("200 MB of spaces in one run")
        << workbook(deflated({}, sheetStart + captions, spaces, 200, sheetEnd)) << qint64(0)
        << "xlsx"
        << "A planilha \"x.xlsx\" está danificada (xl/worksheets/sheet1.xml, linha 1): um espaço "
           "em branco passa de 1 MB.";

    // One past a spreadsheet's cell: refused, naming the row; the longest cell is read.
    const QByteArray longCell = "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>"
                                + QByteArray(Limits::maxCellText + 1, 'a') + "</t></is></c></row>";
    QTest::newRow("cell one past the longest")
        << workbookOfSheet(captions + longCell) << qint64(0) << "xlsx"
        << "Uma célula da linha 2 da planilha \"x.xlsx\" tem mais de 32.767 caracteres.";
    // Exactly maxCellText characters is accepted. Together with the row before, this pins the
    // limit as inclusive.
    QTest::newRow("longest cell") << workbookOfSheet(
        captions + "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>"
        + QByteArray(Limits::maxCellText, 'a') + "</t></is></c></row>")
                                  << qint64(0) << "xlsx" << QString();
    // The CSV reader holds a quoted field to the same cell limit and names the row.
    QTest::newRow("csv cell one past the longest")
        << "Lote;Código;Marca\r\n1;1;\"" + QByteArray(Limits::maxCellText + 1, 'a') + "\"\r\n"
        << qint64(0) << "csv"
        << "Uma célula da linha 2 da planilha \"x.csv\" tem mais de 32.767 caracteres.";

    // The loop runs from 0 through the limit inclusive, making maxCellFormats + 1 xf entries.
    QByteArray formats = "<styleSheet><cellXfs>";
    for (int i = 0; i <= Limits::maxCellFormats; ++i)
        formats += "<xf/>";
    formats += "</cellXfs></styleSheet>";
    // The sheet holds only captions, so the refusal has to come from styles.xml.
    QTest::newRow("cell formats") << workbook(deflated({}, sheetStart + captions + sheetEnd),
                                              {deflated("xl/styles.xml", formats)})
                                  << qint64(0) << "xlsx"
                                  << "A planilha \"x.xlsx\" tem mais de 65.490 formatos de célula.";

    // Past the file's bound, refused before a byte of it is read.
    const QString fileMessage = "O arquivo \"x.%1\" tem mais de 128 MB: é grande demais para ser "
                                "importado.";
    // Only a few bytes are written. bounds() then resizes the file past maxFileSize with a hole,
    // so the refusal can rest on the file's size alone.
    QTest::newRow("large csv") << QByteArray("Lote;Código;Marca\r\n") << Limits::maxFileSize + 1
                               << "csv" << fileMessage.arg("csv");
    // Only the zip local header signature is real. The resize fills the rest with zeros.
    QTest::newRow("large xlsx") << QByteArray("PK\x03\x04") << Limits::maxFileSize + 1 << "xlsx"
                                << fileMessage.arg("xlsx");

    // Lines without text are no rows of a sheet, and cost nothing to read.
    const QByteArray manyLines
        = "Lote;Código;Marca\n" + QByteArray(Limits::maxRows - 2, '\n') + "1;1;a\n";
    // The caption line, maxRows - 2 empty lines and the data row put that row exactly on line
    // maxRows.
    QTest::newRow("csv with the most lines") << manyLines << qint64(0) << "csv" << QString();
    // One more data row, on line maxRows + 1, is refused. Blank lines make no rows but still
    // advance the line count.
    QTest::newRow("csv with a line more") << manyLines + "1;2;b\n"
                                          << qint64(0) << "csv"
                                          << "A planilha \"x.csv\" tem mais de 1.048.576 linhas.";
}

void TestHostile::bounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.") + suffix);
    writeFile(path, bytes);
    // Grows the file with a hole, so a file past maxFileSize costs no disk space or write time.
    if (sparseSize > 0)
        QVERIFY(QFile::resize(path, sparseSize));

    // ru_maxrss only rises. The difference below is how far this import raised the process's peak
    // above any earlier one, and it is zero if the import stayed under that peak.
    const qint64 peakBefore = peakMemory();
    QTEST(messageOfImport(path), "message");
    // The unbounded readers held what the bomb inflated to, twice over as UTF-16.
    if (suffix == u"xlsx" && !underAddressSanitizer())
        QVERIFY2(peakMemory() - peakBefore < 96 * MiB,
                 qPrintable(QStringLiteral("%1 MB more").arg((peakMemory() - peakBefore) / MiB)));
}

void TestHostile::references_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("message");
    // lastRow and lastColumn are checked only when message is empty. Columns are zero-based, so
    // XFD is maxColumns - 1.
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastColumn");

    const QString pastRows = "A planilha \"x.xlsx\" tem mais de 1.048.576 linhas.";
    const QString pastColumns
        = "A planilha \"x.xlsx\" tem mais de 16.384 colunas (a última é XFD).";
    // A cell without an r attribute, so its position follows from the cell before it.
    const QByteArray cell = "<c><v>1</v></c>";
    // The very last row and column are both accepted, so the limits are inclusive.
    QTest::newRow("last row and column")
        << QByteArray("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>") << QString()
        << Limits::maxRows << Limits::maxColumns - 1;
    QTest::newRow("row past the last")
        << "<row r=\"1048577\">" + cell + "</row>" << pastRows << 0 << 0;
    // 2147483647 is already past the rows. The row without a number after it would be one more
    // than the largest int, and both must give pastRows.
    QTest::newRow("largest int, then a row without number")
        << "<row r=\"2147483647\">" + cell + "</row><row>" + cell + "</row>" << pastRows << 0 << 0;
    // Here the row one past the last comes only from the implicit numbering, not from a written
    // number.
    QTest::newRow("last row, then a row without number")
        << "<row r=\"1048576\">" + cell + "</row><row>" + cell + "</row>" << pastRows << 0 << 0;
    // Twenty digits exceed even a 64-bit integer, yet the value counts as past the rows rather
    // than as not a number.
    QTest::newRow("row of twenty digits")
        << "<row r=\"99999999999999999999\">" + cell + "</row>" << pastRows << 0 << 0;
    // The row can be taken from the cell reference alone, with no r on the row.
    QTest::newRow("cell reference past the last row")
        << QByteArray("<row><c r=\"A1048577\"><v>1</v></c></row>") << pastRows << 0 << 0;
    // XFE is the first column after XFD.
    QTest::newRow("column XFE") << QByteArray("<row r=\"9\"><c r=\"XFE9\"><v>1</v></c></row>")
                                << pastColumns << 0 << 0;
    // Twelve letters counted in base 26 reach far beyond a 32-bit column index.
    QTest::newRow("twelve letters")
        << QByteArray("<row r=\"9\"><c r=\"AAAAAAAAAAAA9\"><v>1</v></c></row>") << pastColumns << 0
        << 0;
    // An unreferenced cell after XFD9 takes the next column, which is past the last one.
    QTest::newRow("cell without reference after XFD")
        << "<row r=\"9\"><c r=\"XFD9\"><v>1</v></c>" + cell + "</row>" << pastColumns << 0 << 0;
    // Not a number: the row follows the one before, as before.
    QTest::newRow("row number not a number")
        << "<row r=\"7\">" + cell + "</row><row r=\"x\">" + cell + "</row>" << QString() << 8 << 0;
}

void TestHostile::references()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xlsx"));
    writeFile(path, workbookOfSheet(rows));
    QString failure;
    Spreadsheet::SheetTable table;
    try {
        // The reader is called directly rather than through readImportFile, so these rows carry no
        // captions.
        table = XlsxReader(path).readSheet(0);
    } catch (const ProposalError &error) {
        failure = error.message();
    }
    QCOMPARE(failure, message);
    // On success, compares the last row's number and the column of its last cell, the first of
    // that cell's pair.
    if (message.isEmpty()) {
        QVERIFY(!table.rows.empty());
        QTEST(table.rows.back().number, "lastRow");
        QTEST(table.rows.back().cells.back().first, "lastColumn");
    }
}

void TestHostile::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("message");

    const QByteArray head = "Lote;Código;Marca\r\n"; // the "ó" in UTF-8
    // The same header in Windows-1252, where ó is the single byte 0xF3. The literal is split so
    // the hex escape stops before the 'd', which is itself a hex digit.
    const QByteArray head1252 = "Lote;C\xF3"
                                "digo;Marca\r\n";
    const QString mixed = "A planilha \"x.csv\" mistura codificações: a linha %1 não está em "
                          "UTF-8 como outras linhas do arquivo.";
    QTest::newRow("utf-8") << head + "1;1;Café Pilão\r\n"
                           << "Café Pilão" << QString();
    // A file with no valid UTF-8 beyond ASCII is read as Windows-1252 throughout.
    QTest::newRow("windows-1252") << head1252 + "1;1;Caf\xE9 Pil\xE3o\r\n"
                                  << "Café Pilão" << QString();
    // 0x93 and 0x94 are the Windows-1252 curly quotes.
    QTest::newRow("windows-1252 quotes")
        << QByteArray("Lote;Codigo;Marca\r\n1;1;\x93X\x94\r\n") << "“X”" << QString();
    QTest::newRow("utf-8 with one stray byte") << head + "1;1;Café Pilão\r\n1;2;Ol\xE9\r\n"
                                               << QString() << mixed.arg(3);
    QTest::newRow("stray byte before the utf-8")
        << QByteArray("Lote;Codigo;Marca\r\n1;1;Ol\xE9\r\n1;2;Café\r\n") << QString()
        << mixed.arg(2);
    QTest::newRow("line breaks in a quoted cell counted")
        << head + "1;1;\"Linha\nda\nmarca\"\n1;2;Ol\xE9\n"
        << QString() << mixed.arg(5);
    QTest::newRow("byte order mark with a stray byte")
        << QByteArray("\xEF\xBB\xBFLote;Codigo;Marca\r\n1;1;Ol\xE9\r\n") << QString()
        << mixed.arg(2);
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + head + "1;1;Café\r\n"
                                     << "Café" << QString();
}

void TestHostile::encodings()
{
    QFETCH(QByteArray, bytes);
    QString brand;
    QString failure;
    try {
        const SpreadsheetImport::ImportSheet sheet
            = SpreadsheetImport::readTextTable(bytes, QStringLiteral("x.csv"));
        // The brand is the text in the marca column of the first data row. On failure it stays
        // empty, which matches the empty expectations.
        brand = sheet.rows.rows.front().at(sheet.columns.marca).text;
    } catch (const ProposalError &error) {
        failure = error.message();
    }
    QTEST(failure, "message");
    QTEST(brand, "brand");
}

void TestHostile::damagedArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // A well-formed sheet that the rows below copy and spoil one field at a time.
    const Member sheet = deflated({}, sheetStart + captions + sheetEnd);
    // No workbook at all, only a stored mimetype member naming the OpenDocument spreadsheet type,
    // the way .ods archives begin.
    QTest::newRow("OpenDocument renamed")
        << zipOf({stored("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                  deflated("content.xml", "<office:document-content/>")})
        << "A planilha \"x.xlsx\" está no formato OpenDocument (.ods). Salve-a como pasta de "
           "trabalho do Excel (.xlsx) ou como CSV e importe de novo.";

    // Only the encryption bit is set. The data is still ordinary deflate.
    Member locked = sheet;
    locked.flags = 1;
    QTest::newRow("password") << workbook(locked)
                              << "A planilha \"x.xlsx\" não pôde ser lida: a planilha está "
                                 "protegida por senha.";

    Member garbled = sheet;
    // The stored bytes are replaced while the CRC and sizes still describe the valid sheet.
    garbled.data = QByteArray("\xFF\xFF\xFF\xFF garbage that does not inflate");
    QTest::newRow("data error")
        << workbook(garbled)
        << "A planilha \"x.xlsx\" não pôde ser lida (xl/worksheets/sheet1.xml): a planilha está "
           "danificada (erro de descompressão).";

    Member wrongSum = sheet;
    // Flipping the lowest CRC bit leaves data that inflates cleanly but fails the checksum.
    wrongSum.crc ^= 1;
    QTest::newRow("checksum")
        << workbook(wrongSum)
        << "A planilha \"x.xlsx\" não pôde ser lida (xl/worksheets/sheet1.xml): a planilha está "
           "danificada (os dados não conferem com a soma de verificação).";

    // An unknown encoding name in the XML declaration is reported as malformed XML.
    QTest::newRow("unknown encoding")
        << workbook(deflated({}, "<?xml version=\"1.0\" encoding=\"EBCDIC-XYZ\"?><worksheet/>"))
        << "A planilha \"x.xlsx\" está danificada (xl/worksheets/sheet1.xml, linha 1): o texto "
           "XML está malformado.";

    // Entities are how a few bytes of XML expand into many: a spreadsheet declares none.
    QTest::newRow("document type")
        << workbook(deflated({},
                             "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">]>"
                             "<worksheet><sheetData><row><c><v>&a;</v></c></row></sheetData>"
                             "</worksheet>"))
        << "A planilha \"x.xlsx\" está danificada (xl/worksheets/sheet1.xml, linha 1): uma "
           "planilha não tem declaração de tipo de documento.";
}

void TestHostile::damagedArchives()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.xlsx"));
    writeFile(path, bytes);
    QString failure;
    try {
        // Only the message is checked. Every row expects one, so a read that succeeds leaves
        // failure empty and fails the row.
        XlsxReader(path).readSheet(0);
    } catch (const ProposalError &error) {
        failure = error.message();
    }
    QTEST(failure, "message");
}

// The reader keeps its own copy: a file cut short after it was opened (when it was mapped, the
// program died of SIGBUS) is read as it was.
void TestHostile::fileCutWhileRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("planilha_terceiros.xlsx")), path));
    // The reader is built while the file is whole. The truncation below has to come after this.
    const XlsxReader reader(path);
    // Empties the file while the reader is still alive.
    QVERIFY(QFile::resize(path, 0));
    // Reads the sheet only after the truncation, through the reader built before it.
    const Spreadsheet::SheetTable table = reader.readSheet(0);
    // More than ten rows shows the content came from the reader's own copy, not from the emptied
    // file.
    QVERIFY(table.rows.size() > 10);
}

// Runs TestHostile through the project's test main. The moc include supplies the Q_OBJECT code for
// a class declared in a .cpp file.
OFERTIX_CORE_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
