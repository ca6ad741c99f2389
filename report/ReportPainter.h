#pragma once

#include "report/PageModel.h"

#include <QPageLayout>

#include <functional>

class QPainter;
class QPrinter;
class QString;

// Paper, orientation and margins of a page model, for printers and PDF writers.
QPageLayout reportPageLayout(const PageModel &model);

// Draws one page (counted from 0) with the painter's origin at the top-left corner of the
// printable area. Millimetres become device units through the painter's device, so the same
// call serves the preview, a printer and a PDF file.
void paintPage(const PageModel &model, int page, QPainter &painter);

// Called after each page written with the pages done and the page count; returning false
// stops the export.
using PageProgress = std::function<bool(int done, int count)>;

// Writes the whole report to a compressed PDF file (A4 landscape, fonts embedded, no outline,
// no protection), replacing an existing one only when the new file is complete. Returns
// false when progress stopped it: then nothing is written and an existing file stays as it
// was. Throws ProposalError with the user's message when the file cannot be written.
bool exportPdf(const PageModel &model, const QString &path, const PageProgress &progress = {});

// Prints the pages the printer asks for (all by default, or its page range) on the printer's
// page layout: set it to reportPageLayout(model) unless the user chose other paper. On paper
// whose printable area is smaller than the report's, the pages are shrunk to fit.
// Throws ProposalError when printing cannot start.
void printReport(const PageModel &model, QPrinter &printer);
