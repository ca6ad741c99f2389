#pragma once

#include "proposal/Proposal.h"
#include "proposal/ProposalError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The prices a supplier offered in earlier tenders, kept across proposals: a SQLite file of
// its own by default, or a PostgreSQL database a team shares. Every failure is a
// ProposalError with a Portuguese message; nothing is left half-written (each recording and
// each file of an import is one transaction).
namespace History {

// A server that could not be reached, or stopped answering: unlike a refusal of what was
// asked, the same request may land later. `Lost`: a connection that worked broke (a restart,
// the server ending it, the network); `TimedOut`: a request sent got no answer in time and
// its connection was given up; `NotConnected`: no connection could be made.
class Unreachable : public ProposalError
{
public:
    enum class Kind { NotConnected, Lost, TimedOut };
    Unreachable(QString message, Kind kind)
        : ProposalError(std::move(message))
        , m_kind(kind)
    {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A description as it is compared: accents dropped, lower case, runs of blanks made one,
// trimmed. "Papel  Sulfite A4 ÁGUA" and "papel sulfite a4 agua" are the same item.
QString folded(QStringView text);
// The words of a folded text, each once, in their order.
QStringList wordsOf(QStringView foldedText);
// Each word of the folded description (and the empty word, for the item itself) changes by
// `sign` in `counts`: how many items hold each word.
void countWordsOf(const QString &foldedDescription, int sign, QHash<QString, qint64> &counts);

struct RecordedItem
{
    int lot = 0;
    int code = 0;
    QString description; // as written (trimmed)
    QString unit;
    double quantity = 0;
    QString brand;
    std::optional<double> unitValue;
    std::optional<double> discount; // the percentage, under discount pricing
    // folded() of the description and of the unit, as recordOf() works them out; a store
    // works them out itself where they are empty.
    QString foldedDescription;
    QString foldedUnit;
};

// What a save records: a proposal is identified by body, tender and participant; recording
// it again replaces its rows.
struct RecordedProposal
{
    QString bodyCnpj;
    QString bodyName;
    QString modality; // as the file holds it: "Pregao"
    int tenderNumber = 0;
    int tenderYear = 0;
    QString participantDocument; // the stored 14 characters
    QDateTime savedAt;
    std::vector<RecordedItem> items; // priced items only
    // How many of the items hold each word of their folded descriptions, and under the empty
    // word how many items there are, as recordOf() counts them; empty where not counted.
    QHash<QString, qint64> wordCounts;
};

// The priced items of a proposal as a save records them.
RecordedProposal recordOf(const Proposal &proposal, const QDateTime &savedAt);

// A price found for an item of the open proposal.
struct Suggestion
{
    int itemId = -1;       // the open proposal's item
    bool exact = false;    // same folded description and unit; else a similar description
    double similarity = 1; // 0..1; 1 for exact
    QString description;   // the earlier item's, as written
    QString unit;          // the earlier item's, as written
    QString brand;
    std::optional<double> unitValue;
    std::optional<double> discount;
    QString modality;
    int tenderNumber = 0;
    int tenderYear = 0;
    QDate date; // of the save that recorded it
};

struct Stats
{
    qint64 proposals = 0;
    qint64 items = 0;
};

struct ImportCounts
{
    int files = 0;    // proposal files found
    int recorded = 0; // recorded for the first time
    int replaced = 0; // recorded again, replacing their rows
    int withoutPrices = 0;
    QStringList unreadable; // "path: reason"
    bool cancelled = false;
};

// Progress of a long task: done of total; returning false cancels it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

class PriceHistory
{
public:
    // Where the history is: the environment variable OFERTIX_HISTORICO (a SQLite file's path
    // or a postgresql:// URL), else the setting chosen in the "Histórico de preços" dialog,
    // else historico.sqlite in the user's data folder.
    static QString configuredLocation();
    // The setting alone (what the dialog shows and changes), else the default file: the
    // environment's override is not part of it.
    static QString savedLocation();
    static QString defaultLocation();
    // Whether the location names a server (postgresql://...) rather than a file.
    static bool isServer(const QString &location);
    // The setting (QSettings "historico/local"); an empty text restores the default.
    static void setConfiguredLocation(const QString &location);

    // Opens (creating or upgrading the schema) the store at `location`:
    // a path opens SQLite, postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE opens
    // PostgreSQL; `password` is used when the URL has none (the system's secret store keeps
    // it). Throws ProposalError: cannot connect, wrong password, a newer schema.
    static std::unique_ptr<PriceHistory> open(const QString &location,
                                              const QString &password = QString());
    virtual ~PriceHistory();

    // "arquivo local" or "servidor HOST/DATABASE", for messages.
    virtual QString description() const = 0;

    // True when it replaced the proposal's rows recorded before.
    virtual bool record(const RecordedProposal &proposal) = 0;

    // For the given items of the open proposal (those without a price), the latest price
    // offered for the same folded description and unit, else for the most similar
    // description above the threshold. Items with nothing found are left out.
    virtual std::vector<Suggestion> suggest(const Proposal &proposal,
                                            const std::vector<int> &itemIds,
                                            const Progress &progress = {})
        = 0;
    // The latest price offered for exactly this description and unit.
    virtual std::optional<Suggestion> lastPrice(QStringView description, QStringView unit) = 0;

    virtual Stats stats() = 0;

    // Something that may be called from any thread, while the store works on its own, to
    // ask the statement it runs to stop (it then fails); none where the store cannot be
    // stopped that way.
    virtual std::function<void()> interrupter() { return {}; }

    // How long a write waits for another program's write to finish before it gives up with a
    // message (5 s unless set).
    virtual void setBusyTimeout(int milliseconds) = 0;

    // Records every proposal file under the folder (recursively; Windows-1252 body's files,
    // priced or not). Files that do not read are listed, not fatal.
    ImportCounts importFolder(const QString &folder, const Progress &progress = {});

protected:
    PriceHistory() = default;
    // Whether the last failure was the connection itself (nothing more can be done on it).
    virtual bool connectionLost() const { return false; }
    // After many proposals were recorded at once: what makes the later searches fast again.
    virtual void tidyAfterImport() {}
};

// The similarity a description must reach to be suggested.
inline constexpr double similarityThreshold = 0.5;

} // namespace History
