#pragma once

#include "proposal/ProposalValues.h"

#include <QByteArray>

#include <functional>

class ItemsTable;
class LotsTable;
class QIODevice;

// Items written so far and how many will be written in all; lets the window move its
// progress bar and repaint between items.
using WriteProgress = std::function<void(int written, int total)>;

// Writes the whole proposal: the header record, then each lot record of the lots table in its
// order followed by that lot's items in ascending item code, every field in its written form,
// CR LF after every line. Every lot record carries values.flVlrPerc as the pricing mode;
// every item carries its lot number in its last field. The observations are
// values.observacoes. Texts lose "|" and line breaks (each becomes a space), which would
// otherwise split the record when the file is read again.
//
// Everything that can fail (a quantity that is not a number, a value too large for its
// form, a character the file cannot hold) is checked before the first byte is written and
// throws ProposalError naming the header field or the lot and item. A device that fails to
// take the bytes throws too. Items whose lot has no lot record are not written; a lot number
// that appears in two lot records has its items written once, after the first.
void writeProposal(QIODevice &device,
                   const LotsTable &lots,
                   const ItemsTable &items,
                   const ProposalValues &values,
                   const WriteProgress &progress = {});

// The same into memory.
QByteArray proposalBytes(const LotsTable &lots,
                         const ItemsTable &items,
                         const ProposalValues &values);

// Writes the file through QSaveFile: the old contents stay whole until the new ones are
// complete, and nothing changes on disk when writing fails.
void saveProposalFile(const QString &path,
                      const LotsTable &lots,
                      const ItemsTable &items,
                      const ProposalValues &values,
                      const WriteProgress &progress = {});
