#pragma once

#include <QString>

struct Proposal;

// Builds a realistic proposal in memory: a body's tender with many lots of varying size (one
// of them large), accented descriptions from a few words up to the field's 2000 characters,
// units, quantities with thousands separators, and the participant's values. About four of
// five items are priced, by unit value or by discount percentage. The same count and seed
// give the same proposal.
struct GeneratorOptions
{
    int itemCount = 1000;
    bool discountPricing = false;
    quint32 seed = 2020;
    // Every item priced, not four of five.
    bool allPriced = false;
    int tenderNumber = 7;
    // When above 0, the descriptions (with their units) are drawn from this many, the same
    // whatever the seed, so that proposals of different tenders share items as a supplier's
    // do; one in ten gets words more, a description like an earlier one but not the same.
    int descriptionPool = 0;
};

void generateProposal(const GeneratorOptions &options, Proposal &proposal);

// The same written to a file exactly as a save writes it. Throws ProposalError.
void generateProposalFile(const GeneratorOptions &options, const QString &path);

// The lot with the most items in a generated proposal: the one that takes longest to open.
int largestLotNumber(const Proposal &proposal);
