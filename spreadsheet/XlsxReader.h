#pragma once

#include "spreadsheet/SheetTable.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Reads the cells of an XLSX workbook, whoever wrote it: shared and inline strings, numbers
// (and whether they are shown as percentages), booleans, errors, formulas with their saved
// result, rows and cells left out. Only the columns asked for are kept, so a sheet of large
// descriptions costs little memory when only prices are wanted. Failures throw
// ProposalError with a Portuguese message.
class XlsxReader
{
public:
    explicit XlsxReader(const QString &path);
    ~XlsxReader();

    QStringList sheetNames() const { return m_sheetNames; }

    // The rows of a sheet that have cells, at most maxRows of them (all when negative).
    Spreadsheet::SheetTable readSheet(int sheet,
                                      const Spreadsheet::ColumnSet &columns = {},
                                      int maxRows = -1) const;

    // A file's first bytes say whether it is a zip archive (an XLSX), and whether it is an
    // old binary workbook (.xls, or an XLSX protected by a password).
    static bool looksLikeZip(const QByteArray &start);
    static bool looksLikeBinaryWorkbook(const QByteArray &start);

private:
    struct Archive;

    void refuseOpenDocument();
    void readWorkbook();
    void readStyles();
    std::vector<QString> readSharedStrings(const std::vector<qsizetype> &wanted) const;

    std::unique_ptr<Archive> m_archive;
    QString m_fileName;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    std::vector<bool> m_percentStyles; // by the cell's style index
};
