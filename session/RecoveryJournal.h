#pragma once

#include "proposal/Proposal.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

// What the supplier changed in a proposal since it was read or saved, appended to a file of
// its own in the user's data folder as it happens, so that a crash or a power cut loses at
// most the last two seconds of typing. The journal of a file is found by the file's path; it
// remembers the file's contents (a SHA-1 of its bytes), and is only replayed over the same
// bytes, whatever the file's time says: a file copied back or touched is still that file.
//
// The records hold the values as they are after each change (an item's brand and prices, a
// value of the header), never the steps themselves: replaying them in order over the file
// as it was read gives the proposal as it was left.
class RecoveryJournal : public QObject
{
    Q_OBJECT
public:
    // Where journals are kept unless setFolder() says otherwise: the user's data folder.
    static QString defaultFolder();
    // The journal of `proposalPath` in `folder`.
    static QString pathFor(const QString &folder, const QString &proposalPath);
    // The lock of `proposalPath` in `folder`, beside its journal: one window per proposal.
    // Named after the file reached through links, so that two names of one file share it,
    // and a name not written yet gets the lock it will have once written.
    static QString lockPathFor(const QString &folder, const QString &proposalPath);

    explicit RecoveryJournal(QObject *parent = nullptr);
    ~RecoveryJournal() override;

    void setFolder(const QString &folder) { m_folder = folder; }
    const QString &folder() const { return m_folder; }

    // Starts journaling the proposal read from `proposalPath`; nothing is written before the
    // first change.
    void start(const QString &proposalPath, const ProposalValues &values);
    // Stops and removes the journal: saved, or the changes were given up.
    void discard();
    // Starts again over the same file, as read, with nothing recorded: the proposal is back
    // to what the file holds (every change undone), so a crash now has nothing to offer.
    void restart(const ProposalValues &values);

    // The values of these items as they are now.
    void recordItems(const Proposal &proposal, const std::vector<int> &ids);
    // The values of the header that differ from those recorded last.
    void recordValues(const ProposalValues &values);
    // Writes what is pending and makes the system put it on disk.
    void flush();
    // Every change recorded so far is on disk (or could not be written and was dropped).
    bool isWritten() const { return m_pending.isEmpty(); }

    // A journal left by a session that ended without saving or giving its changes up.
    struct Pending
    {
        QString path; // the journal
        QDateTime lastChange;
        bool matchesFile = false; // the proposal file is still the one the journal began on
    };
    static std::optional<Pending> pending(const QString &folder, const QString &proposalPath);
    // Replays a journal over the proposal as read; false when it is not one of ours (the
    // proposal is then left alone).
    static bool replay(const QString &journalPath, Proposal &proposal, std::vector<int> &items);
    // Moves a journal out of the way, kept for whoever wants to look at it; where it went.
    static QString setAside(const QString &journalPath);

    // The fields of an item that the supplier fills, which a journal holds.
    static const std::vector<ItemField> &journaledFields();

private:
    void append(const QByteArray &record);
    bool open();

    QString m_folder;
    QString m_proposalPath;
    QByteArray m_fileMark; // the file's size and time when it was read
    QByteArray m_fileHash; // its contents' hash, worked out at the first change
    ProposalValues m_recorded;
    bool m_active = false;
    QFile m_file;
    QByteArray m_pending;
    QTimer m_writeTimer;
};
