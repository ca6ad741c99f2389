/*
 * Turns earlier prices from the history into a plan for the open proposal's unpriced items. plan()
 * builds one row per suggestion whose item exists. Each row's value goes through the same reading
 * a spreadsheet number cell gets, and its brand through the brand rule, with every refusal
 * collected. Exact rows without a refusal start chosen. Plan::step() turns the chosen, unrefused
 * rows into one edit step and skips fields that already hold the value; storable() counts the
 * unrefused rows, and matchText() labels each row for the user.
 */
#include "session/PriceSuggestions.h"

#include "proposal/ProposalRules.h"
#include "spreadsheet/CellValues.h"

#include <QLocale>

#include <cmath>

namespace PriceSuggestions {

std::vector<int> itemsWithoutPrice(const Proposal &proposal)
{
    // Discount pricing decides whether an item counts as priced by its discount or by its unit
    // value.
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    std::vector<int> ids;
    for (size_t i = 0; i < proposal.items.size(); ++i) {
        if (!ProposalRules::isPriced(proposal.items[i], discount))
            ids.push_back(int(i));
    }
    return ids;
}

Plan plan(const Proposal &proposal, const std::vector<History::Suggestion> &suggestions)
{
    Plan result;
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    result.valueField = discount ? ItemField::PERC_DESC : ItemField::VL_UNITARIO;
    for (const History::Suggestion &suggestion : suggestions) {
        // A suggestion naming no item of this proposal is dropped, so every kept row's itemId
        // indexes proposal.items.
        if (suggestion.itemId < 0 || size_t(suggestion.itemId) >= proposal.items.size())
            continue;
        const ItemRow &item = proposal.items[size_t(suggestion.itemId)];
        Row row;
        row.suggestion = suggestion;
        // The same checks a spreadsheet's number and text cells go through on import.
        QStringList reasons;
        const std::optional<double> value = discount ? suggestion.discount : suggestion.unitValue;
        if (!value) {
            reasons << (discount ? QStringLiteral("O preço anterior não tem desconto.")
                                 : QStringLiteral("O preço anterior não tem valor unitário."));
        } else {
            Spreadsheet::Cell cell;
            cell.kind = Spreadsheet::Cell::Kind::Number;
            cell.number = *value;
            const CellValues::Reading reading
                = CellValues::readItemPrice(cell, result.valueField, item);
            if (reading.refused())
                reasons << reading.error;
            else
                row.value = reading.value.toDouble();
        }
        const QString brand = suggestion.brand.trimmed();
        if (!brand.isEmpty()) {
            const QString why = ProposalRules::brandRefusal(brand);
            if (why.isEmpty())
                row.brand = brand;
            else
                reasons << QStringLiteral("Marca: ") + why;
        }
        row.refusal = reasons.join(u' ');
        // A similar match waits for the user to choose it; a refused one never starts chosen.
        row.chosen = row.refusal.isEmpty() && suggestion.exact;
        // Units are compared only after History::folded, and an empty suggested unit is never
        // another unit.
        row.otherUnit = !suggestion.unit.isEmpty()
                        && History::folded(suggestion.unit) != History::folded(item.UN_MEDIDA);
        result.rows.push_back(row);
    }
    return result;
}

EditStep Plan::step(const Proposal &proposal) const
{
    EditStep step;
    step.name = QStringLiteral("preços anteriores");
    for (const Row &row : rows) {
        // The refusal is checked again, so a refused row stores nothing even when chosen is set.
        if (!row.chosen || !row.refusal.isEmpty())
            continue;
        const ItemRow &item = proposal.items[size_t(row.suggestion.itemId)];
        // A brand equal to the item's trimmed brand adds no edit.
        if (!row.brand.isEmpty() && row.brand != item.DS_MARCA.trimmed())
            step.edits.push_back(
                {row.suggestion.itemId, ItemField::DS_MARCA, item.DS_MARCA, row.brand});
        const QVariant before = item.value(valueField);
        if (!ItemEdits::sameValue(before, row.value))
            step.edits.push_back({row.suggestion.itemId, valueField, before, row.value});
    }
    return step;
}

int Plan::storable() const
{
    int n = 0;
    for (const Row &row : rows)
        n += row.refusal.isEmpty() ? 1 : 0;
    return n;
}

QString matchText(const History::Suggestion &suggestion, bool otherUnit)
{
    if (suggestion.exact)
        return QStringLiteral("exato");
    // Similarity is clamped to 0..1 and rounded, so 0.734 shows as "semelhante (73%)" and 1.2 as
    // 100%.
    const QString text
        = QStringLiteral("semelhante (%1%)")
              .arg(int(std::lround(std::clamp(suggestion.similarity, 0.0, 1.0) * 100)));
    // A price per box is no price per unit: the user sees whose unit it was.
    if (otherUnit)
        return text + QStringLiteral(", outra unidade: ") + suggestion.unit.trimmed();
    return text;
}

} // namespace PriceSuggestions
