#pragma once

#include "PageModel.h"

#include <QPageLayout>

class QPainter;
class QPrinter;
class QString;

// Paper, orientation and margins of a page model, for printers and PDF writers.
QPageLayout reportPageLayout(const PageModel &model);

// Draws one page (counted from 0) with the painter's origin at the top-left corner of the
// printable area. Millimetres become device units through the painter's device, so the same
// call serves the preview, a printer and a PDF file.
void paintPage(const PageModel &model, int page, QPainter &painter);

// Writes the whole report to a PDF file, replacing an existing one only when the new file is
// complete. Throws ReportError with the user's message when the file cannot be written.
void exportPdf(const PageModel &model, const QString &path);

// Prints the pages the printer asks for (all by default, or its page range).
// Throws ReportError when printing cannot start.
void printReport(const PageModel &model, QPrinter &printer);
