#pragma once

#include <QString>

#include <utility>
#include <vector>

// A spreadsheet's cells as read from a file, before anything is made of them.
namespace Spreadsheet {

struct Cell
{
    enum class Kind : quint8 {
        Empty,
        Number,
        Text,
        Boolean,
        Error,               // the cell shows an error such as "#DIV/0!" (in text)
        FormulaWithoutValue, // a formula saved without its result (written by a script)
    };

    Kind kind = Kind::Empty;
    // A number shown as a percentage: 0,1 is what the user sees as 10%.
    bool percent = false;
    double number = 0;
    QString text;

    bool isBlank() const
    {
        return kind == Kind::Empty || (kind == Kind::Text && text.trimmed().isEmpty());
    }

    static Cell fromText(QString text)
    {
        Cell cell;
        cell.kind = text.isEmpty() ? Kind::Empty : Kind::Text;
        cell.text = std::move(text);
        return cell;
    }
    static Cell fromNumber(double number)
    {
        Cell cell;
        cell.kind = Kind::Number;
        cell.number = number;
        return cell;
    }
};

// One row that has cells: its number in the sheet (from 1) and its cells that are not empty,
// by ascending column (0 is A).
struct SheetRow
{
    int number = 0;
    std::vector<std::pair<int, Cell>> cells;

    const Cell &at(int column) const
    {
        static const Cell empty;
        for (const auto &[at, cell] : cells) {
            if (at == column)
                return cell;
        }
        return empty;
    }
    void set(int column, Cell cell) { cells.emplace_back(column, std::move(cell)); }
};

struct SheetTable
{
    std::vector<SheetRow> rows;
};

// Which columns a reader keeps; all of them when empty.
using ColumnSet = std::vector<int>;

inline bool keepsColumn(const ColumnSet &columns, int column)
{
    if (columns.empty())
        return true;
    for (int kept : columns) {
        if (kept == column)
            return true;
    }
    return false;
}

} // namespace Spreadsheet
