#pragma once

#include <QString>

struct Proposal;
class QIODevice;

// Reading a whole proposal file into a Proposal (empty before).
//
// Each lot record ("H") appends a lot and sets the lot values; each header record
// ("C") sets the participant and header values (a later one overwrites an earlier one);
// every other record is an item, appended with the identification of the nearest lot record
// above it. Lines without any "|" (blank lines among them) hold nothing and are skipped.
// Values are kept as read, padding included; texts longer than their table field are cut.
//
// A field that does not convert, a company-size code that is not a whole number, or an item
// record above the first lot record (it would belong to no lot, never be shown and be
// dropped by the next save) throws ProposalError with the line number ("Linha 7: ...").
// A file without any lot record, and a device that fails to read, throw ProposalError too.
// What was read before the failure stays in the proposal. The window shows the message after
// "O formato do arquivo informado é inválido. Erro: ".
void readProposal(QIODevice &device, Proposal &proposal);
// The same from a file; a file that cannot be opened throws ProposalError with the
// system's reason.
void readProposalFile(const QString &path, Proposal &proposal);
