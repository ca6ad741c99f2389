#pragma once

#include "report/PageModel.h"
#include "report/ReportData.h"

#include <functional>
#include <optional>
#include <vector>

// A horizontal strip of the report as wide as the printable area. Its items are placed
// relative to the band's top; the page breaker decides where the band lands.
struct Band
{
    double height = 0;
    // A lot heading never ends a page without its first item, nor a lot's total starts one
    // without its last item.
    bool keepWithNext = false;
    std::vector<TextBox> texts;
    std::vector<RuleLine> rules;
};

struct BandExtent
{
    double height = 0;
    bool keepWithNext = false;
};

struct BandPlacement
{
    int page = 0;
    double top = 0;

    bool operator==(const BandPlacement &other) const = default;
};

// Places bands one under the other in pages whose body is bodyHeight high. A band that does
// not fit in the rest of a page moves whole to the next page; a band kept with the next one
// moves with it when both fit on a page of their own. A band taller than a page starts a
// page and runs past its end (split such bands first with splitBand()).
std::vector<BandPlacement> breakPages(const std::vector<BandExtent> &bands, double bodyHeight);

// Cuts a band taller than maxHeight into pieces that each fit, breaking wrapped texts between
// their lines; nothing is dropped.
std::vector<Band> splitBand(Band band, double maxHeight);

// Told now and then how many item rows are laid out (done of count); the last call has
// done == count.
using BuildProgress = std::function<void(int done, int count)>;

// Lays out the proposal report ("PROPOSTA DE PREÇOS") into pages.
PageModel buildProposalReport(const ReportData &data, const BuildProgress &progress = {});

// Where a visible digital signature goes: just above the signature line of the last closing
// block, on the last page, in millimetres from the paper's top-left corner (margins included).
// Empty when the model has no signature line.
std::optional<QRectF> signatureFieldBox(const PageModel &model);
