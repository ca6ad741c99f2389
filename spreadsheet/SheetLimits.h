#pragma once

#include "proposal/ProposalError.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>

// How much of a spreadsheet an import takes in. A file past one of these is refused with a
// message naming the limit, before the reader's memory grows with it: a few megabytes of zip
// can inflate to gigabytes, and a text table can hold millions of lines.
namespace Spreadsheet::Limits {

// What spreadsheet programs themselves allow.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384; // A to XFD
constexpr int maxCellText = 32767;
constexpr int maxCellFormats = 65490;

// The export of a 50,000-item proposal is a 6.8 MB XLSX whose item sheet inflates to 37 MB,
// and a 19.6 MB CSV. These leave room for several times that.
constexpr qint64 maxFileSize = qint64(128) << 20;      // an XLSX as stored, or a text table
constexpr qint64 maxSheetPartSize = qint64(256) << 20; // a sheet or the shared strings, inflated
constexpr qint64 maxOtherPartSize = qint64(16) << 20;  // workbook, relationships, styles, inflated
constexpr qint64 maxSharedStrings = qint64(maxRows) * 4;
constexpr qint64 maxSharedText = qint64(64) << 20; // characters of the shared strings kept
// The XML reader holds a whole text or tag before it hands it over: one longer than this is no
// cell (32,767 characters, however escaped) and no tag of a spreadsheet.
constexpr qint64 maxXmlRun = qint64(1) << 20;

// The whole of an open file, by plain reads into memory of its own, refused past maxFileSize.
// A file that shrinks meanwhile gives what it still had; one that grows, what it had when it
// was opened.
QByteArray readFile(QIODevice &device, const QString &fileName);

// Messages of the limits, in the user's words.
ProposalError fileTooLarge(const QString &fileName);
ProposalError partTooLarge(const QString &fileName, const QString &part, qint64 bound);
ProposalError tooManyRows(const QString &fileName);
ProposalError tooManyColumns(const QString &fileName);
// row 0: the row is not known (a shared string).
ProposalError cellTooLong(const QString &fileName, qint64 row);
ProposalError tooManySharedStrings(const QString &fileName);
ProposalError sharedTextTooLong(const QString &fileName);
ProposalError tooManyCellFormats(const QString &fileName);

} // namespace Spreadsheet::Limits
