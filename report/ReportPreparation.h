#pragma once

#include "report/ReportData.h"

class ItemsCursor;
struct ProposalValues;

// The report's values and rows from a proposal in memory. Every value is trimmed of blanks
// and control characters and printed as literal text; the observations lose their line
// breaks and "|". The rows come in the cursor's order.
ReportData prepareReportData(const ProposalValues &values,
                             const ItemsCursor &orderedItems,
                             bool letterhead);

// The printed form of the four modality names the body's file writes without accents;
// any other name is returned unchanged.
QString accentedModality(const QString &name);
