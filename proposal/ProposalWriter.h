#pragma once

#include "proposal/ProposalValues.h"

#include <QByteArray>

#include <functional>

struct Proposal;
class QIODevice;

// Items written so far and how many will be written in all; lets the window move its
// progress bar and repaint between items.
using WriteProgress = std::function<void(int written, int total)>;

// Writes the whole proposal: the header record, then each lot record in its order followed
// by that lot's items in ascending item code, every field in its written form, CR LF after
// every line. Every lot record carries values.flVlrPerc as the pricing mode; every item
// carries its lot number in its last field. The observations are values.observacoes. Texts
// lose "|" and line breaks (each becomes a space), which would otherwise split the record
// when the file is read again. Items whose lot has no lot record are not written; a lot
// number that appears in two lot records has its items written once, after the first.
//
// What cannot be written (a quantity that is not a number, a value too large for its form,
// a character the file cannot hold) throws ProposalError naming the header field or the lot
// and item, and so does a device that fails to take the bytes. The records go out in one
// pass, so the device may then hold part of them: saveProposalFile() writes into a temporary
// file that is dropped on failure.
void writeProposal(QIODevice &device, const Proposal &proposal, const WriteProgress &progress = {});

// The same into memory.
QByteArray proposalBytes(const Proposal &proposal);

// Writes the file through QSaveFile: the old contents stay whole until the new ones are
// complete, and nothing changes on disk when writing fails.
void saveProposalFile(const QString &path,
                      const Proposal &proposal,
                      const WriteProgress &progress = {});
