#pragma once

#include "proposal/Proposal.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// Values stored into many items at once, by an import or a paste, kept so that they can be
// taken back as a whole.
struct CellEdit
{
    int itemId = -1;
    ItemField field = ItemField::DS_MARCA;
    QVariant before; // null: no value
    QVariant after;
};

struct EditStep
{
    QString name; // "importação", "colagem"
    std::vector<CellEdit> edits;

    bool isEmpty() const { return edits.empty(); }
};

namespace ItemEdits {

// The ids of the items a step touches, each once, in the order of the step.
std::vector<int> itemsOf(const EditStep &step);

// Stores every value, then works out the touched items' totals. The first quantity that is
// not a number, as the recompute reports it; every other item is worked out all the same.
std::optional<QString> apply(Proposal &proposal, const EditStep &step);

struct UndoOutcome
{
    int restored = 0;
    // Values changed again since the step (typed in the grid): they are kept.
    int keptChanged = 0;
    std::optional<QString> totalFailure;
};

// Puts back what the step found, wherever the item still holds what the step stored.
UndoOutcome undo(Proposal &proposal, const EditStep &step);

bool sameValue(const QVariant &a, const QVariant &b);

} // namespace ItemEdits
