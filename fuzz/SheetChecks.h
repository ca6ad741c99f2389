#pragma once

// What every table a spreadsheet reader returns must hold, whatever bytes it was given: rows in
// ascending order within the sheet, columns within XFD, no cell past a spreadsheet's length.

#include "spreadsheet/SheetLimits.h"
#include "spreadsheet/SheetTable.h"

#include <cstdio>
#include <cstdlib>

inline void checkSheet(const Spreadsheet::SheetTable &table)
{
    namespace Limits = Spreadsheet::Limits;
    int lastRow = 0;
    for (const Spreadsheet::SheetRow &row : table.rows) {
        if (row.number <= lastRow || row.number > Limits::maxRows) {
            std::fprintf(stderr, "row %d after row %d\n", row.number, lastRow);
            std::abort();
        }
        lastRow = row.number;
        for (const auto &[column, cell] : row.cells) {
            if (column < 0 || column >= Limits::maxColumns) {
                std::fprintf(stderr, "column %d in row %d\n", column, row.number);
                std::abort();
            }
            if (cell.text.size() > Limits::maxCellText) {
                std::fprintf(stderr, "cell of %lld characters\n", qlonglong(cell.text.size()));
                std::abort();
            }
        }
    }
}
