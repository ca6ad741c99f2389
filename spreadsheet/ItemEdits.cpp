/*
 * Applies and takes back an EditStep on a Proposal. apply stores each edit's after value, then has
 * ProposalRules recompute the items that itemsOf finds. undo walks the edits backwards and
 * restores the before value only where the item still holds the after value. It counts restored
 * and kept values. sameValue is the comparison undo uses here and paste planning uses for its
 * edits.
 */
#include "spreadsheet/ItemEdits.h"

#include "proposal/ProposalRules.h"

#include <QSet>

namespace ItemEdits {

// Null matches only null. If either side is a string, the texts are compared; otherwise both are
// compared as doubles, so an int 5 and a double 5.0 count as the same.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

std::vector<int> itemsOf(const EditStep &step)
{
    std::vector<int> ids;
    // The set keeps duplicates out while the vector keeps first-seen order: edits on items 3, 1, 3
    // give 3, 1.
    QSet<int> seen;
    for (const CellEdit &edit : step.edits) {
        if (!seen.contains(edit.itemId)) {
            seen.insert(edit.itemId);
            ids.push_back(edit.itemId);
        }
    }
    return ids;
}

std::optional<QString> apply(Proposal &proposal, const EditStep &step)
{
    // itemId indexes proposal.items directly, so every id in the step must lie within it.
    for (const CellEdit &edit : step.edits)
        proposal.items[size_t(edit.itemId)].setValue(edit.field, edit.after);
    return ProposalRules::recomputeItems(proposal, itemsOf(step));
}

UndoOutcome undo(Proposal &proposal, const EditStep &step)
{
    UndoOutcome outcome;
    // Backwards, so that an item edited twice in the step ends with what it had first.
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit) {
        ItemRow &item = proposal.items[size_t(edit->itemId)];
        QVariant now = item.value(edit->field);
        // The recompute makes a missing unit value 0.
        const bool unitValueFilledIn = edit->field == ItemField::VL_UNITARIO && edit->after.isNull()
                                       && !now.isNull() && now.toDouble() == 0;
        // A step that emptied the unit value left 0 there after the recompute, and that 0 still
        // counts as what the step stored.
        if (sameValue(now, edit->after) || unitValueFilledIn) {
            item.setValue(edit->field, edit->before);
            ++outcome.restored;
        } else {
            ++outcome.keptChanged;
        }
    }
    // The recompute runs over every touched item, whether its values were restored or kept.
    outcome.totalFailure = ProposalRules::recomputeItems(proposal, itemsOf(step));
    return outcome;
}

} // namespace ItemEdits
