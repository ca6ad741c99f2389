#pragma once

#include "proposal/ExportTarget.h"
#include "proposal/LotPosition.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalRules.h"
#include "proposal/ProposalWriter.h"
#include "report/ReportData.h"
#include "session/HistoryService.h"
#include "session/HistoryStore.h"
#include "session/RecoveryJournal.h"
#include "spreadsheet/ItemEdits.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ItemSearch;
class QLockFile;

// The enabled state of the four lot buttons: the window draws them from this whenever the lot
// moves (lotMoved).
struct LotButtons
{
    bool first = false;
    bool prior = false;
    bool next = false;
    bool last = false;
    bool operator==(const LotButtons &) const = default;
};

// What a save did besides writing the file.
struct SaveOutcome
{
    QString path; // the file written
    // A file the save replaced by another name (a participant's document put in place of the
    // zeros, or changed since) that could not be removed, and why.
    QString leftBehind;
    QString leftBehindReason;
};

// The one open proposal: its data, which file it is, where the supplier is in it, and every
// change made to it since it was read or saved, as steps on an undo stack whose clean state
// is "saved". Windows only show it and hand it what the user does; nothing here shows a
// window, so all of it runs in tests without one.
//
// A change the user makes goes through one of the commands below (a typed cell, a value of
// the header, Ctrl+L, an import, a paste): each is one undo step. Signals say what changed,
// so that whoever shows the proposal shows it again, whether the change came from the user or
// from undo and redo.
class ProposalSession : public QObject
{
    Q_OBJECT
public:
    explicit ProposalSession(QObject *parent = nullptr);
    ~ProposalSession() override;

    // ---- Which file ----

    // The body's file as the user named it. The current path starts there.
    void setTypedPath(const QString &path);
    const QString &typedPath() const { return m_typedPath; }
    // The proposal's file on disk now: the typed one until a save renames it.
    const QString &currentPath() const { return m_currentPath; }
    // The file the next save writes: the body's name with the participant's document in
    // place of the zeros, in the same folder.
    QString savePath() const;
    // Whether `path` names the proposal's own file, now or as the next save names it. Two
    // files that exist are compared as the file system compares them (without case on
    // Windows, through links, hard links too); a name that does not exist yet, by its folder
    // and name.
    bool isProposalFile(const QString &path) const;
    // Whether an export (PDF, spreadsheet) may be written to `target`: never over the
    // proposal's file as above, and what to ask before replacing another file.
    ExportTarget checkExportTarget(const QString &target, ExportKind kind) const;
    // A file beside the proposal named after it (the PDF, the spreadsheet): the saved name
    // once it exists, the current one before.
    QString siblingPath(const QString &suffix) const;

    // ---- One window per proposal ----

    // Takes the lock of the current file, beside the journals, and holds it until
    // releaseFile() or the session's end; a save that renames the file takes the new name's
    // lock with it. False only when another window holds it, of this program or of another
    // copy of it; a lock whose holder is gone is taken over, and a folder where no lock can
    // be written leaves the file unlocked rather than unopened.
    bool claimFile();
    void releaseFile();
    bool holdsFile() const { return m_lock != nullptr; }

    // ---- Reading and writing ----

    // Reads the current file, once. On failure the values read before the failing line stay,
    // the file is marked invalid (never saved over) and the reason is returned, as the reader
    // gives it.
    std::optional<QString> load();
    bool isLoaded() const { return m_loaded; }
    bool isInvalidFile() const { return m_invalidFile; }
    // Writes the whole proposal to savePath() through QSaveFile; a file of another name that
    // it replaces is removed. Throws ProposalError when nothing could be written (nothing on
    // disk changed then). The stack's clean state follows a successful save.
    SaveOutcome save(const WriteProgress &progress = {});
    // Whether anything changed since the file was read or last saved.
    bool isModified() const { return !m_undo.isClean(); }
    // Whether another program changed the file since this session read or last wrote it: other
    // bytes now, not merely another time. A file that is gone (or no file any more) is no
    // change: nothing is lost by writing it again.
    bool fileChangedOnDisk() const;

    // ---- The price history ----

    // The service each save records the priced items through. Without one nothing is
    // recorded: the entry window sets it, so that the program's saves are recorded and a
    // timing or a tool of its own never is.
    void setHistory(HistoryService *service);
    HistoryService *history() const { return m_history; }
    // Runs the event loop until the recordings asked for so far have ended; false on time-out.
    bool waitForHistory(int timeoutMs = 30000);

    // ---- Recovery after a crash ----

    // Every change is written to a journal of the file (in the user's data folder) within a
    // second or two; a save, giving the changes up, or undoing back to the file as it was read
    // or saved removes it. Journals go in `folder`.
    void setJournalFolder(const QString &folder);
    // After load(): changes a session that ended without saving left for this file. Until it
    // is recovered, given up or set aside, nothing is journaled: a question left unanswered
    // keeps it for the next opening.
    const std::optional<RecoveryJournal::Pending> &pendingRecovery() const { return m_pending; }
    // Replays them as one step ("recuperação das alterações"), which leaves the proposal
    // changed; false when the journal could not be read (it is then set aside).
    bool recover();
    // Gives them up: the journal goes.
    void discardRecovery();
    // Keeps them out of the way (a journal of a file that changed since); where they went.
    QString setRecoveryAside();
    // Removes the journal of the changes since the last save (closing without saving); the
    // proposal itself is left as it is.
    void removeJournal();
    // Writes what the journal holds now.
    void flushJournal() { m_journal.flush(); }
    bool journalWritten() const { return m_journal.isWritten(); }

    // ---- The proposal ----

    const Proposal &proposal() const { return m_proposal; }
    // For the grid's model, which shows it and stores a typed value through storeCell().
    Proposal &proposalForGrid() { return m_proposal; }
    const ProposalValues &values() const { return m_proposal.values; }
    bool isDiscountPricing() const { return ProposalRules::isDiscountPricing(m_proposal.values); }

    // ---- Changes, each one undo step ----

    // A value typed into a cell of the grid; the item's total follows. False when it is the
    // value the item already holds (no step then).
    bool storeCell(int itemId, ItemField field, const QVariant &value);
    // Header, participant, dates and observations. `edit` changes a copy of the values; no
    // step when it changes nothing. Steps with the same `mergeKey` (not 0) that follow each
    // other become one, as a date or the observations are typed.
    bool changeValues(const std::function<void(ProposalValues &)> &edit, int mergeKey = 0);
    // Ctrl+L: every brand, unit value and total, the observations and both dates.
    void clearPrices();
    // An import's or a paste's values at once.
    void applyEdits(const EditStep &step);
    // The printing option "papel timbrado" is not part of the file and is no change, but
    // Ctrl+L clears it and its undo puts it back.
    bool letterhead() const { return m_letterhead; }
    void setLetterhead(bool on);

    QUndoStack &undoStack() { return m_undo; }
    // Undoes or redoes one step; what the step was called, or nothing when there was none.
    std::optional<QString> undo();
    std::optional<QString> redo();

    // ---- Where the supplier is ----

    const LotPosition &lotPosition() const { return m_lotPosition; }
    const LotButtons &lotButtons() const { return m_lotButtons; }
    int lotCount() const { return int(m_proposal.lots.size()); }
    // The lot on screen; none before loading or when the file has no lot.
    const LotRow *currentLot() const;
    // The lot keys, each leaving the lot buttons as it does.
    void firstLot();
    void priorLot();
    void nextLot();
    void lastLot();
    // A chosen lot: the first as "Primeiro lote" leaves it, the last as "Último lote", one
    // between them as "Próximo lote" leaves a lot it moved to.
    void goToLot(int lotIndex);
    // Works out the totals of the current lot's items; the first quantity it cannot read.
    std::optional<QString> recomputeCurrentLot();

    // How far pricing has come over the whole proposal, kept up to date by every change.
    const ProposalRules::PricingProgress &pricingProgress() const { return m_progress; }

    // ---- Finding items and printing ----

    // Built on first use; the descriptions do not change while a proposal is open.
    const ItemSearch &search();
    bool isSearchBuilt() const;

    // The fields the report's rows are ordered by, as the grid's headers choose them.
    const QString &reportOrder() const { return m_reportOrder; }
    void setReportOrder(const QString &fields) { m_reportOrder = fields; }
    ReportData reportData() const;

signals:
    // Values of these items changed (their totals too): a cell, an import, a paste, undo.
    void itemsChanged(const std::vector<int> &ids);
    // A header, participant, date or observation value changed (also by undo and redo).
    void valuesChanged();
    // Everything may have changed: after reading the file and after Ctrl+L or its undo.
    void proposalReset();
    void letterheadChanged(bool on);
    // A total could not be worked out: its quantity is not a number.
    void totalFailed(const QString &message);
    void currentPathChanged(const QString &path);
    // Saved or back to what was saved (true), or changed since (false).
    void cleanChanged(bool clean);
    void lotMoved();
    // A save's priced items reached the price history, or did not (the save itself stands).
    void historyRecorded();
    void historyFailed(const QString &reason);

private:
    friend class SessionCommand;
    void setLotButtons(bool first, bool prior, bool next, bool last);
    void recountProgress();
    // Keeps the proposal's figures in step with a change of some items: what they added
    // before is taken off and what they add now is added.
    void itemsAboutToChange(const std::vector<int> &ids);
    void itemsDidChange(const std::vector<int> &ids);
    void pushStep(QUndoCommand *command);
    void startJournal();
    // Hands the saved proposal's priced items to the price history, off this thread.
    void recordHistory();

    // The file as this session last read or wrote it.
    struct FileIdentity
    {
        qint64 size = -1;
        QDateTime modified;
        QByteArray sha1;
    };
    static FileIdentity identityOf(const QString &path);

    Proposal m_proposal;
    QString m_typedPath;
    QString m_currentPath;
    bool m_loaded = false;
    bool m_invalidFile = false;
    bool m_letterhead = false;
    LotPosition m_lotPosition;
    LotButtons m_lotButtons;
    QString m_reportOrder;
    ProposalRules::PricingProgress m_progress;
    ProposalRules::PricingProgress m_changing; // what the items about to change added
    std::unique_ptr<ItemSearch> m_search;
    RecoveryJournal m_journal;
    std::optional<RecoveryJournal::Pending> m_pending;
    QUndoStack m_undo;
    QPointer<HistoryService> m_history;
    std::unique_ptr<QLockFile> m_lock;
    FileIdentity m_fileOnDisk;
};
