#pragma once

#include "spreadsheet/SheetTable.h"

#include "proposal/Proposal.h"

#include <QString>

#include <optional>

// What a spreadsheet cell, or a pasted one, gives for an item's brand or price, checked as
// typing checks it: the value, or why it is refused.
namespace CellValues {

struct Reading
{
    bool blank = true; // the cell gives nothing
    QVariant value;    // the value to store (QString for the brand, double for prices)
    QString error;     // why the cell is refused; empty when it is not

    bool refused() const { return !error.isEmpty(); }
};

// Decimals a typed price may have: 4 for the unit value, 7 for the discount percentage.
int decimalsOf(ItemField field);

// A text as a number for a field, through the program's one reader of typed numbers
// (proposal/NumberReader.h).
Reading readNumberText(QStringView text, ItemField field);

// A price cell: numbers taken as they are (a percentage cell of a discount as the percentage it
// shows), texts read as typed; refused when negative, with more decimals than the field keeps,
// too large (a discount above 100 too), or not a number.
Reading readPrice(const Spreadsheet::Cell &cell, ItemField field);
// The same for a price going into this item: also refused when the item's total would not fit
// the file (ProposalRules::itemValueRefusal).
Reading readItemPrice(const Spreadsheet::Cell &cell, ItemField field, const ItemRow &item);

// A brand cell: trimmed text of at most 40 characters the proposal file can hold.
Reading readBrand(const Spreadsheet::Cell &cell);

// An item's lot or code: a whole number, from a number cell or digits.
std::optional<qint32> readWholeNumber(const Spreadsheet::Cell &cell);

// The cell's text as the user sees it, for messages.
QString shownText(const Spreadsheet::Cell &cell);

} // namespace CellValues
