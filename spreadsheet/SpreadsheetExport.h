#pragma once

#include <QString>

class QFileDevice;
struct Proposal;

// The proposal's items as a spreadsheet the supplier fills in elsewhere and imports back.
// Both throw ProposalError with a Portuguese message; the target is replaced only once the
// new file is complete.
namespace SpreadsheetExport {

// XLSX: the sheet "Itens" with a bold frozen header, number formats with the fields'
// decimals, the total as a formula, protected except the brand and price cells; the sheet
// "Licitação" says which tender it is.
void writeXlsx(const Proposal &proposal, const QString &proposalPath, const QString &target);

// CSV as a Brazilian spreadsheet opens it with a double click: ";" between cells, UTF-8 with a
// byte order mark, decimal comma, texts quoted.
void writeCsv(const Proposal &proposal, const QString &target);

// The same into a file open for writing, every byte pushed out to it; the messages name
// `target`. Writing to a path puts a QSaveFile here and commits it only after.
void writeXlsx(const Proposal &proposal,
               const QString &proposalPath,
               QFileDevice &out,
               const QString &target);
void writeCsv(const Proposal &proposal, QFileDevice &out, const QString &target);

} // namespace SpreadsheetExport
