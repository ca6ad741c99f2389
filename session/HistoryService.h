#pragma once

#include "history/PriceHistory.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;

// The price history as the windows reach it: one thread of its own with one connection to
// the store, and every use of the history a request queued to it and answered on the
// window's thread. Nothing here waits for the store: a request still running when it is
// cancelled, or when the service goes, is left to end on its own thread (a server's
// statement is asked to stop), and what it answers is dropped.
class HistoryService : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(History::PriceHistory &store, const History::Progress &)>;
    // With the failure's text, empty when the work was done.
    using Done = std::function<void(const QString &failure)>;
    using Progressed = std::function<void(qint64 done, qint64 total)>;

    explicit HistoryService(QObject *parent = nullptr);
    ~HistoryService() override;

    // Where the store is, and the server's password read from the system's secret store
    // (empty when none is kept, or it is written in the address); `passwordProblem` says why
    // it could not be read, added to a refusal of the server. Until the first call,
    // requests wait. Another place closes the connection to the one before.
    void setLocation(const QString &location,
                     const QString &password = QString(),
                     const QString &passwordProblem = QString());
    bool hasLocation() const { return m_hasLocation; }
    const QString &location() const { return m_location; }

    // Queues `work`; `done` (and `progress` along the way) are called on this object's
    // thread, never after cancel() or after the service is gone. Requests run one at a time,
    // in order.
    quint64 submit(Work work, Done done, Progressed progress = {});
    // The request is not answered; one running is stopped where the store can stop it.
    void cancel(quint64 request);
    bool isPending(quint64 request) const;
    // The request is asked to end at its next step (a folder's next file) and still answers,
    // with what it did until then.
    void stop(quint64 request);

    // ---- The requests the windows make ----

    // The latest price of exactly this description and unit; nullopt inside when none.
    // Only the latest look-up is answered: one asked before it and still waiting is dropped.
    // A store out of reach is asked again only after a while: until then look-ups answer
    // nothing at once (an empty failure is never given: `failed` true).
    quint64 lookUpLastPrice(
        const QString &description,
        const QString &unit,
        std::function<void(const std::optional<History::Suggestion> &price, bool failed)> done);

    // Look-ups asked and not yet answered are not answered.
    void dropLookUps();

    quint64 suggest(
        Proposal proposal,
        std::vector<int> itemIds,
        std::function<void(const std::vector<History::Suggestion> &, const QString &failure)> done,
        Progressed progress = {});

    quint64 record(History::RecordedProposal proposal, Done done);

    quint64 importFolder(
        const QString &folder,
        std::function<void(const History::ImportCounts &, const QString &failure)> done,
        Progressed progress = {});

    quint64 stats(std::function<void(const History::Stats &, const QString &failure)> done);

    // Saves' recordings that found the server out of reach are kept on this computer
    // (PendingRecordings) and sent again: by this, by itself every little while as long as
    // any waits, as soon as the server answers another request, and when the service goes.
    void deliverPending();
    // How many of this history's recordings wait, as last counted.
    int pendingCount() const { return m_pending; }

    // For the program's end, once its event loop is over: every service's requests are given
    // up, but a save's recording, which may take a few seconds to land; false when a thread
    // is still busy after that (a server gone quiet), and the program must end without
    // running its destructors, which would pull what it uses from under it.
    static bool windUpAtExit();

    // For tests and the command line: runs the event loop until no request is left, or the
    // time is over (false then).
    bool waitForIdle(int timeoutMs);

signals:
    void idle();
    // How many of this history's recordings wait for its server, when that changes.
    void pendingChanged(int waiting);
    // Recordings that waited have landed.
    void pendingDelivered(int recorded);

private:
    struct Request
    {
        quint64 id = 0;
        Work work;
        Done done;
        Progressed progress;
        bool lookUp = false;
        // A save's recording: finished even when the window that asked for it closes.
        bool mustFinish = false;
        // For a save's recording: keeps it for later, given the history's place, when the
        // server could not be reached.
        std::function<void(const QString &place)> keep;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    };
    class Worker;
    struct Lane
    {
        QThread *thread = nullptr;
        Worker *worker = nullptr;
    };

    quint64 enqueue(Request request);
    void dispatch();
    // Counts again what waits, and says so when it changed.
    void refreshPending();
private slots:
    void answered(quint64 request, const QString &failure);
    void progressed(quint64 request, qint64 done, qint64 total);

private:
    Lane &lane();
    // The lane goes on alone to its end (its running request abandoned); a new one serves
    // what comes next. `busy`: a request runs there; `interrupt`: its statement is asked
    // to stop.
    void retireLane(bool busy, bool interrupt);

    QString m_location;
    QString m_password;
    QString m_passwordProblem;
    bool m_hasLocation = false;
    quint64 m_nextId = 0;
    std::deque<Request> m_queue;
    std::optional<Request> m_running;
    Lane m_lane;
    // After a look-up found the store out of reach: none is tried before this time.
    qint64 m_lookUpsPausedUntil = 0;
    quint64 m_lookUpGeneration = 0;
    int m_pending = 0;
    quint64 m_delivery = 0; // the delivery under way
    bool m_deliverWhenPlaced = false;
    QTimer *m_retry = nullptr;
};
