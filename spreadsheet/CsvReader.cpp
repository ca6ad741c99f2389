#include "spreadsheet/CsvReader.h"

#include "proposal/Windows1252.h"

#include <QStringDecoder>

using Spreadsheet::Cell;
using Spreadsheet::SheetRow;
using Spreadsheet::SheetTable;

CsvReader::CsvReader(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bytes = bytes.mid(3);
        m_encoding = Encoding::Utf8;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Kept as UTF-8: the separators and quotes are then single bytes like in the others.
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                   : QStringDecoder::Utf16BE);
        m_bytes = QString(decoder(QByteArrayView(bytes).sliced(2))).toUtf8();
        m_encoding = Encoding::Utf16;
    } else {
        m_encoding = isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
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
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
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
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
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

    int lineNumber = 0;
    QByteArray quoted;
    while (p < end && (maxRows < 0 || int(table.rows.size()) < maxRows)) {
        ++lineNumber;
        SheetRow row;
        row.number = lineNumber;
        int column = 0;
        bool lineEnded = false;
        while (!lineEnded) {
            // One cell.
            QString text;
            if (p < end && *p == '"') {
                quoted.clear();
                ++p;
                while (p < end) {
                    if (*p == '"') {
                        if (p + 1 < end && p[1] == '"') {
                            quoted += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (*p == '\n')
                        ++lineNumber;
                    quoted += *p++;
                }
                // Text after the closing quote belongs to the cell, as spreadsheets read it.
                const char *rest = p;
                while (p < end && *p != separator && *p != '\n' && *p != '\r')
                    ++p;
                if (Spreadsheet::keepsColumn(columns, column)) {
                    quoted.append(rest, p - rest);
                    text = decode(quoted);
                }
            } else {
                const char *start = p;
                while (p < end && *p != separator && *p != '\n' && *p != '\r')
                    ++p;
                if (Spreadsheet::keepsColumn(columns, column))
                    text = decode(QByteArrayView(start, p - start));
            }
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
        if (!row.cells.empty())
            table.rows.push_back(std::move(row));
    }
    return table;
}
