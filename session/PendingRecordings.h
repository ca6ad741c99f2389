#pragma once

#include "history/PriceHistory.h"

#include <QString>
#include <QUuid>

#include <vector>

// Saves' recordings that could not reach the history's server yet, kept in one small file of
// the program's data folder until they land: one per proposal and server (a newer save of the
// same proposal replaces the one kept). The file is replaced whole (QSaveFile) under a lock
// (QLockFile), so windows and programs that share it never lose nor repeat an entry.
// Safe from any thread.
namespace PendingRecordings {

struct Entry
{
    QUuid id;
    QString place; // placeOf() the history it is meant for
    History::RecordedProposal proposal;
};

// The file, in the program's data folder.
QString filePath();

// A history's location as kept: without a password written in it.
QString placeOf(const QString &location);

// Keeps the recording for the history at `place`, replacing one of the same proposal saved
// before it. False when it could not be written (the disk).
bool keep(const QString &place, const History::RecordedProposal &proposal);

// What waits for the history at `place`, oldest first.
std::vector<Entry> waiting(const QString &place);

// How many wait for it; without reading their items.
int count(const QString &place);

// Drops the entry once its recording landed; one that replaced it meanwhile stays.
void remove(const QUuid &id);

} // namespace PendingRecordings
