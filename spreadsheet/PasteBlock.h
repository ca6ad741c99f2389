#pragma once

#include "spreadsheet/ItemEdits.h"

#include "proposal/Proposal.h"

#include <QString>
#include <QStringList>

#include <vector>

// A block of cells copied from a spreadsheet and pasted into the item grid, and the grid's
// cells copied out as a spreadsheet takes them.
namespace PasteBlock {

// Rows by line, cells by tab; a cell in quotes may hold tabs, line breaks and doubled quotes,
// as spreadsheet programs copy them. The line break after the last row is not a row.
std::vector<QStringList> parse(QStringView text);

// The text of a block of cells: tabs between cells, a line break after each row; a cell with
// a tab, a line break or a quote goes in quotes.
QString compose(const std::vector<QStringList> &rows);

struct Plan
{
    EditStep step;
    int pastedCells = 0;
    // One line per refused cell: the item and why.
    QStringList refusals;
    // The part of the grid the block covers: rows from the first item, columns from the first
    // field.
    int coveredRows = 0;
    int coveredColumns = 0;
    int rowsBeyondLot = 0;     // block rows below the lot's last item
    int columnsBeyondGrid = 0; // block columns right of the last column that takes input
};

// The block pasted from an item down (`itemIds`: that item and the ones below it in the
// grid's order) into `fields` (the columns that take input, from the current one to the
// right). Cells that are refused are left out and said; the others form one step.
Plan plan(const Proposal &proposal,
          const std::vector<int> &itemIds,
          const std::vector<ItemField> &fields,
          QStringView text);

// Cells of the grid each given its own text, read and checked as a paste reads its cells:
// a value pasted over a selection, a fill down, the selection cleared. One step, `name`.
struct CellText
{
    int itemId = -1;
    ItemField field = ItemField::DS_MARCA;
    QString text;
};
Plan planCells(const Proposal &proposal, const std::vector<CellText> &cells, const QString &name);

// The message that says what was not pasted; empty when everything was.
QString problemsMessage(const Plan &plan);

} // namespace PasteBlock
