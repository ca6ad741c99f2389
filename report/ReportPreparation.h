#pragma once

#include "report/ReportData.h"

#include <vector>

struct Proposal;

// The report's values and rows from a proposal in memory. Every value is trimmed of blanks
// and control characters and printed as literal text; the observations lose their line
// breaks and "|". The rows are the items whose ids `order` gives, in that order.
ReportData prepareReportData(const Proposal &proposal,
                             const std::vector<int> &order,
                             bool letterhead);

// The printed form of the four modality names the body's file writes without accents;
// any other name is returned unchanged.
QString accentedModality(const QString &name);
