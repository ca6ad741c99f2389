#pragma once

#include "spreadsheet/SheetTable.h"

#include <QByteArray>
#include <QString>

// Reads a text table (CSV): quoted cells with doubled quotes and line breaks inside, lines
// ending in CR LF, LF or CR. The encoding is found from the bytes: a byte order mark (UTF-8
// or UTF-16, as "Unicode text" of spreadsheet programs), otherwise UTF-8 when every byte
// sequence is valid UTF-8, otherwise Windows-1252 when no valid UTF-8 sequence of more than
// one byte is there at all; a text that mixes both is refused, naming the first line that is
// not UTF-8. Every cell is text. Failures throw ProposalError with a Portuguese message.
class CsvReader
{
public:
    enum class Encoding { Utf8, Windows1252, Utf16 };

    explicit CsvReader(QByteArray bytes, const QString &fileName = QString());

    Encoding encoding() const { return m_encoding; }
    QString encodingName() const;

    // The rows that have cells, at most maxRows of them (all when negative), with the cells of
    // the given columns, split at `separator` (";", "," or a tab). Lines and cells past a
    // spreadsheet's limits are refused.
    Spreadsheet::SheetTable read(char separator,
                                 const Spreadsheet::ColumnSet &columns = {},
                                 int maxRows = -1) const;

    static bool isValidUtf8(QByteArrayView bytes);

private:
    QByteArray m_bytes; // UTF-8 or Windows-1252, without a byte order mark
    QString m_fileName;
    Encoding m_encoding = Encoding::Utf8;
};
