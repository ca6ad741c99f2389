#pragma once

#include "history/PriceHistory.h"
#include "spreadsheet/ItemEdits.h"

#include <QString>

#include <vector>

// Earlier prices offered for the open proposal's items without a price ("Preços anteriores"):
// each checked as an imported value is, and chosen row by row before anything changes.
namespace PriceSuggestions {

// The items of every lot the supplier has not priced yet, in file order.
std::vector<int> itemsWithoutPrice(const Proposal &proposal);

struct Row
{
    History::Suggestion suggestion;
    QString brand;    // the brand to store; empty: the item's stays
    double value = 0; // the unit value, or the discount under discount pricing
    QString refusal;  // why it cannot be stored; empty when it can
    bool chosen = false;
    bool otherUnit = false; // the earlier price is of another unit than the item's
};

struct Plan
{
    ItemField valueField = ItemField::VL_UNITARIO;
    std::vector<Row> rows;

    // The chosen rows that can be stored, as one step that can be undone.
    EditStep step(const Proposal &proposal) const;
    int storable() const;
};

// The rows for the suggestions found: exact ones chosen, similar ones not, refused ones never.
Plan plan(const Proposal &proposal, const std::vector<History::Suggestion> &suggestions);

// "exato", "semelhante (73%)", "semelhante (92%), outra unidade: CX"
QString matchText(const History::Suggestion &suggestion, bool otherUnit = false);

} // namespace PriceSuggestions
