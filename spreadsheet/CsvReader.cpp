#include "spreadsheet/CsvReader.h"

#include "spreadsheet/SheetLimits.h"

#include "proposal/ProposalError.h"
#include "proposal/Windows1252.h"

#include <QStringDecoder>

using Spreadsheet::Cell;
using Spreadsheet::SheetRow;
using Spreadsheet::SheetTable;

namespace Limits = Spreadsheet::Limits;

namespace {

struct Utf8Scan
{
    qsizetype firstInvalid = -1; // the offset of the first byte that is not UTF-8
    bool multiByte = false;      // a valid sequence of more than one byte was seen
};

Utf8Scan scanUtf8(QByteArrayView bytes)
{
    Utf8Scan scan;
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *p = begin;
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        }
        bool valid = more > 0 && end - p > more;
        for (int i = 1; valid && i <= more; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if (valid
            && ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
                || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            if (scan.firstInvalid < 0)
                scan.firstInvalid = p - begin;
            if (scan.multiByte)
                return scan;
            ++p;
            continue;
        }
        scan.multiByte = true;
        if (scan.firstInvalid >= 0)
            return scan;
        p += more + 1;
    }
    return scan;
}

// The line (from 1) that holds the byte at `offset`; lines end in CR LF, LF or CR.
qsizetype lineAt(QByteArrayView bytes, qsizetype offset)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n'
            || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

[[noreturn]] void refuseMixed(QByteArrayView bytes, qsizetype offset, const QString &fileName)
{
    throw ProposalError(QStringLiteral("A planilha \"%1\" mistura codificações: a linha %2 não "
                                       "está em UTF-8 como outras linhas do arquivo.")
                            .arg(fileName)
                            .arg(lineAt(bytes, offset)));
}

} // namespace

CsvReader::CsvReader(QByteArray bytes, const QString &fileName)
    : m_fileName(fileName)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bytes = bytes.mid(3);
        m_encoding = Encoding::Utf8;
        // The mark says UTF-8: a line that is not is another encoding mixed in.
        const Utf8Scan scan = scanUtf8(m_bytes);
        if (scan.firstInvalid >= 0)
            refuseMixed(m_bytes, scan.firstInvalid, m_fileName);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Kept as UTF-8: the separators and quotes are then single bytes like in the others.
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        m_bytes = QString(decoder(QByteArrayView(bytes).sliced(2))).toUtf8();
        m_encoding = Encoding::Utf16;
    } else {
        // One stray byte must not turn a UTF-8 text into Windows-1252 (and every accent of it
        // into two characters): Windows-1252 is taken only where nothing is UTF-8 beyond ASCII.
        const Utf8Scan scan = scanUtf8(bytes);
        if (scan.firstInvalid >= 0 && scan.multiByte)
            refuseMixed(bytes, scan.firstInvalid, m_fileName);
        m_encoding = scan.firstInvalid < 0 ? Encoding::Utf8 : Encoding::Windows1252;
        m_bytes = std::move(bytes);
    }
}

QString CsvReader::encodingName() const
{
    switch (m_encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Utf16:
        return QStringLiteral("UTF-16");
    }
    return QString();
}

bool CsvReader::isValidUtf8(QByteArrayView bytes)
{
    return scanUtf8(bytes).firstInvalid < 0;
}

SheetTable CsvReader::read(char separator, const Spreadsheet::ColumnSet &columns, int maxRows) const
{
    SheetTable table;
    const char *p = m_bytes.constData();
    const char *const end = p + m_bytes.size();
    const bool utf8 = m_encoding != Encoding::Windows1252;
    const auto decode = [utf8](QByteArrayView bytes) {
        return utf8 ? QString::fromUtf8(bytes) : Windows1252::decode(bytes);
    };
    // A character takes at most three bytes per UTF-16 unit: a cell of more bytes than this is
    // refused before it is decoded, or gathered any further.
    constexpr qsizetype maxCellBytes = qsizetype(Limits::maxCellText) * 3;

    int lineNumber = 0;
    int records = 0;
    QByteArray quoted;
    while (p < end && (maxRows < 0 || int(table.rows.size()) < maxRows)) {
        ++lineNumber;
        ++records;
        SheetRow row;
        row.number = lineNumber;
        const auto tooLong = [&] {
            return Limits::cellTooLong(m_fileName, row.number);
        };
        int column = 0;
        bool lineHasText = false;
        bool lineEnded = false;
        while (!lineEnded) {
            // One cell. Only the columns kept are gathered and decoded.
            const bool kept = Spreadsheet::keepsColumn(columns, column);
            QString text;
            bool hasText = false;
            if (p < end && *p == '"') {
                quoted.clear();
                ++p;
                while (p < end) {
                    if (*p == '"') {
                        if (p + 1 < end && p[1] == '"') {
                            if (kept)
                                quoted += '"';
                            hasText = true;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (*p == '\n')
                        ++lineNumber;
                    if (kept) {
                        quoted += *p;
                        if (quoted.size() > maxCellBytes)
                            throw tooLong();
                    }
                    hasText = true;
                    ++p;
                }
                // Text after the closing quote belongs to the cell, as spreadsheets read it.
                const char *rest = p;
                while (p < end && *p != separator && *p != '\n' && *p != '\r')
                    ++p;
                hasText = hasText || p != rest;
                if (hasText && column >= Limits::maxColumns)
                    throw Limits::tooManyColumns(m_fileName);
                if (kept) {
                    if (quoted.size() + (p - rest) > maxCellBytes)
                        throw tooLong();
                    quoted.append(rest, p - rest);
                    text = decode(quoted);
                }
            } else {
                const char *start = p;
                while (p < end && *p != separator && *p != '\n' && *p != '\r')
                    ++p;
                hasText = p != start;
                if (hasText && column >= Limits::maxColumns)
                    throw Limits::tooManyColumns(m_fileName);
                if (kept) {
                    if (p - start > maxCellBytes)
                        throw tooLong();
                    text = decode(QByteArrayView(start, p - start));
                }
            }
            if (text.size() > Limits::maxCellText)
                throw tooLong();
            lineHasText = lineHasText || hasText;
            if (!text.isEmpty())
                row.set(column, Cell::fromText(std::move(text)));
            ++column;
            if (p < end && *p == separator) {
                ++p;
            } else {
                if (p < end && *p == '\r')
                    ++p;
                if (p < end && *p == '\n')
                    ++p;
                lineEnded = true;
            }
        }
        // Blank lines at the end of a full sheet are no rows of it.
        if (lineHasText && records > Limits::maxRows)
            throw Limits::tooManyRows(m_fileName);
        if (!row.cells.empty())
            table.rows.push_back(std::move(row));
    }
    return table;
}
