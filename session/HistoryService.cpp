#include "session/HistoryService.h"

#include "proposal/ProposalError.h"
#include "session/HistoryStore.h"
#include "session/PendingRecordings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// Requests and answers cross threads through Qt's event queue, whose lock ThreadSanitizer
// cannot see in Debian's Qt: the hand-off is told to it, so that what a request carries is
// still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
void handedOver(void *address)
{
    __tsan_release(address);
}
void takenOver(void *address)
{
    __tsan_acquire(address);
}
#else
void handedOver(void *) {}
void takenOver(void *) {}
#endif

// How long look-ups leave a store alone that could not be reached.
constexpr qint64 lookUpPauseMs = 30000;

// At the program's end: how long a save's recording still running may take to land, and
// how long any other request, asked to stop, may take to close its connection.
constexpr int recordingAtExitMs = 10000;
constexpr int otherAtExitMs = 1000;
// How often recordings kept for later are tried again while the server is out of reach.
constexpr int retryPendingMs = 15000;
// Set by windUpAtExit (on the window's thread, as every service's use): every lane has been
// told to end, and no service touches one again.
bool woundUp = false;

} // namespace

// Lives in its lane's thread: the store is opened, used and closed there.
class HistoryService::Worker : public QObject
{
    Q_OBJECT
public:
    Worker(QString location, QString password, QString passwordProblem, QThread *thread)
        : m_location(std::move(location))
        , m_password(std::move(password))
        , m_passwordProblem(std::move(passwordProblem))
    {
        const std::lock_guard<std::mutex> lock(lanesMutex());
        lanes().push_back({this, thread});
    }

    // Deleted on its own thread as that thread ends.
    ~Worker() override
    {
        const std::lock_guard<std::mutex> lock(lanesMutex());
        std::erase_if(lanes(), [this](const LaneEntry &entry) { return entry.worker == this; });
    }

    // Every lane whose thread has not ended yet, the program's and the retired ones.
    struct LaneEntry
    {
        Worker *worker;
        QThread *thread;
    };
    static std::mutex &lanesMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<LaneEntry> &lanes()
    {
        static std::vector<LaneEntry> all;
        return all;
    }

    // What the window's thread hands over, through a lock of the standard library (which
    // ThreadSanitizer sees), and then a call queued without data to run it.
    struct Job
    {
        quint64 id = 0;
        Work work;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> stopped;
        bool mustFinish = false; // a save's recording
        bool last = false;       // close the connection and end the thread
        std::function<void(const QString &place)> keep;
    };
    void post(Job job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_jobsMutex);
            m_jobs.push_back(std::move(job));
        }
        QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
    }

    Q_INVOKABLE void runPosted()
    {
        Job job;
        {
            const std::lock_guard<std::mutex> lock(m_jobsMutex);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_runningMustFinish = job.mustFinish;
            m_runningKeep = job.keep;
        }
        if (job.last) {
            close();
            QThread::currentThread()->quit();
            return;
        }
        run(job);
        const std::lock_guard<std::mutex> lock(m_jobsMutex);
        m_runningMustFinish = false;
        m_runningKeep = nullptr;
    }

    // At the program's end, from the window's thread: what is left to do here is given up,
    // but for a save's recording, and the thread is told to end after it. True when a save's
    // recording is still to land; `keeps` then keep those that do not land in time.
    bool windUp(std::vector<std::function<void()>> &keeps)
    {
        bool recording = false;
        {
            const std::lock_guard<std::mutex> lock(m_jobsMutex);
            std::erase_if(m_jobs, [](const Job &job) { return !job.mustFinish && !job.last; });
            recording = m_runningMustFinish
                        || std::any_of(m_jobs.cbegin(), m_jobs.cend(), [](const Job &job) {
                               return job.mustFinish;
                           });
            const QString place = PendingRecordings::placeOf(m_location);
            if (m_runningKeep)
                keeps.push_back([keep = m_runningKeep, place] { keep(place); });
            for (const Job &job : m_jobs) {
                if (job.keep)
                    keeps.push_back([keep = job.keep, place] { keep(place); });
            }
        }
        if (!recording)
            interrupt();
        Job last;
        last.last = true;
        post(std::move(last));
        return recording;
    }

    void run(const Job &job)
    {
        const quint64 id = job.id;
        const std::shared_ptr<std::atomic<bool>> cancelled = job.cancelled;
        const std::shared_ptr<std::atomic<bool>> stopped = job.stopped;
        if (cancelled->load())
            return;
        std::optional<History::Unreachable::Kind> unreachable;
        const auto attempt = [&] {
            unreachable.reset();
            return HistoryStore::guarded([&] {
                try {
                    if (!m_store)
                        open();
                    job.work(*m_store, [this, id, cancelled, stopped](qint64 done, qint64 total) {
                        if (cancelled->load() || stopped->load())
                            return false;
                        handedOver(this);
                        emit progressed(id, done, total);
                        return true;
                    });
                } catch (const History::Unreachable &error) {
                    unreachable = error.kind();
                    throw;
                }
            });
        };
        QString failure = attempt();
        // A connection found broken (the server restarted, or it ended the connection) is
        // made again once and the request asked again: a recording was rolled back, and
        // recording the same proposal again replaces it. One that went unanswered is not:
        // the network is likely still quiet.
        if (unreachable == History::Unreachable::Kind::Lost && !cancelled->load()
            && !stopped->load()) {
            close();
            failure = attempt();
        }
        // A connection that failed once may be broken: the next request makes a new one.
        if (!failure.isEmpty())
            close();
        if (unreachable && job.keep)
            job.keep(PendingRecordings::placeOf(m_location));
        handedOver(this);
        emit answered(id, failure);
    }

    // From the window's thread: the statement running now is asked to stop.
    void interrupt()
    {
        const std::lock_guard<std::mutex> lock(m_interruptMutex);
        if (m_interrupt)
            m_interrupt();
    }

    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_interruptMutex);
            m_interrupt = nullptr;
        }
        m_store.reset();
    }

signals:
    void answered(quint64 request, const QString &failure);
    void progressed(quint64 request, qint64 done, qint64 total);

private:
    void open()
    {
        try {
            m_store = History::PriceHistory::open(m_location, m_password);
        } catch (const ProposalError &error) {
            // A server that asked for the password the secret store could not give.
            if (m_passwordProblem.isEmpty())
                throw;
            throw ProposalError(error.message() + u' ' + m_passwordProblem);
        }
        const std::lock_guard<std::mutex> lock(m_interruptMutex);
        m_interrupt = m_store->interrupter();
    }

    const QString m_location;
    const QString m_password;
    const QString m_passwordProblem;
    std::unique_ptr<History::PriceHistory> m_store;
    std::mutex m_interruptMutex;
    std::function<void()> m_interrupt;
    std::mutex m_jobsMutex;
    std::deque<Job> m_jobs;
    bool m_runningMustFinish = false;
    std::function<void(const QString &place)> m_runningKeep;
};

namespace {

// Sends what waits for the history at `place`, each dropped from the file as it lands;
// `delivered` counts them.
HistoryService::Work deliveryOf(const QString &place, std::shared_ptr<std::atomic<int>> delivered)
{
    return [place, delivered](History::PriceHistory &store, const History::Progress &) {
        for (const PendingRecordings::Entry &entry : PendingRecordings::waiting(place)) {
            store.record(entry.proposal);
            PendingRecordings::remove(entry.id);
            ++*delivered;
        }
    };
}

} // namespace

HistoryService::HistoryService(QObject *parent)
    : QObject(parent)
    , m_retry(new QTimer(this))
{
    m_retry->setInterval(retryPendingMs);
    connect(m_retry, &QTimer::timeout, this, &HistoryService::deliverPending);
}

HistoryService::~HistoryService()
{
    if (woundUp)
        return;
    // A save's recording still waiting goes on in the lane, after what runs there now.
    bool handed = false;
    if (m_hasLocation) {
        for (const Request &request : m_queue) {
            if (!request.mustFinish)
                continue;
            lane().worker->post({request.id,
                                 request.work,
                                 request.cancelled,
                                 request.stopped,
                                 true,
                                 false,
                                 request.keep});
            handed = true;
        }
        // What waits on this computer is tried once more as the window goes (or the program
        // ends, within its few seconds); what does not land stays kept.
        if (m_pending > 0 && !(m_running && m_running->id == m_delivery)) {
            lane().worker->post({0,
                                 deliveryOf(PendingRecordings::placeOf(m_location),
                                            std::make_shared<std::atomic<int>>(0)),
                                 std::make_shared<std::atomic<bool>>(false),
                                 std::make_shared<std::atomic<bool>>(false),
                                 true,
                                 false,
                                 {}});
            handed = true;
        }
    }
    m_queue.clear();
    retireLane(m_running.has_value() || handed, m_running && !m_running->mustFinish);
}

void HistoryService::setLocation(const QString &location,
                                 const QString &password,
                                 const QString &passwordProblem)
{
    if (m_hasLocation && location == m_location && password == m_password
        && passwordProblem == m_passwordProblem)
        return;
    if (m_lane.worker)
        retireLane(m_running.has_value(), m_running.has_value());
    m_location = location;
    m_password = password;
    m_passwordProblem = passwordProblem;
    m_hasLocation = true;
    m_lookUpsPausedUntil = 0;
    // The request that was running on the old place runs again on the new one.
    if (m_running) {
        m_queue.push_front(std::move(*m_running));
        m_running.reset();
    }
    dispatch();
    if (m_deliverWhenPlaced) {
        m_deliverWhenPlaced = false;
        deliverPending();
    } else if (m_pending > 0) {
        refreshPending();
    }
}

quint64 HistoryService::submit(Work work, Done done, Progressed progress)
{
    Request request;
    request.work = std::move(work);
    request.done = std::move(done);
    request.progress = std::move(progress);
    return enqueue(std::move(request));
}

quint64 HistoryService::enqueue(Request request)
{
    request.id = ++m_nextId;
    const quint64 id = request.id;
    if (request.lookUp) {
        // A newer look-up makes the waiting ones pointless.
        std::erase_if(m_queue, [](const Request &r) { return r.lookUp; });
    }
    m_queue.push_back(std::move(request));
    dispatch();
    return id;
}

bool HistoryService::isPending(quint64 request) const
{
    if (m_running && m_running->id == request)
        return true;
    return std::any_of(
        m_queue.cbegin(), m_queue.cend(), [request](const Request &r) { return r.id == request; });
}

void HistoryService::stop(quint64 request)
{
    if (m_running && m_running->id == request)
        m_running->stopped->store(true);
    for (Request &r : m_queue) {
        if (r.id == request)
            r.stopped->store(true);
    }
}

void HistoryService::cancel(quint64 request)
{
    if (m_running && m_running->id == request) {
        m_running->cancelled->store(true);
        // The store may not answer for a long while (a server gone quiet): the lane is left
        // to it, and the next request gets a connection of its own.
        retireLane(true, true);
        m_running.reset();
        dispatch();
        return;
    }
    std::erase_if(m_queue, [request](const Request &r) { return r.id == request; });
    if (!m_running && m_queue.empty())
        emit idle();
}

HistoryService::Lane &HistoryService::lane()
{
    if (!m_lane.worker) {
        m_lane.thread = new QThread;
        m_lane.thread->setObjectName(QStringLiteral("historico"));
        m_lane.worker = new Worker(m_location, m_password, m_passwordProblem, m_lane.thread);
        m_lane.worker->moveToThread(m_lane.thread);
        connect(m_lane.thread, &QThread::finished, m_lane.worker, &QObject::deleteLater);
        connect(m_lane.thread, &QThread::finished, m_lane.thread, &QObject::deleteLater);
        // By name, not by function: such a connection holds no slot object whose last
        // reference two threads could drop (Debian's Qt hides that from ThreadSanitizer).
        connect(m_lane.worker,
                SIGNAL(answered(quint64, QString)),
                this,
                SLOT(answered(quint64, QString)));
        connect(m_lane.worker,
                SIGNAL(progressed(quint64, qint64, qint64)),
                this,
                SLOT(progressed(quint64, qint64, qint64)));
        m_lane.thread->start(QThread::LowPriority);
    }
    return m_lane;
}

void HistoryService::retireLane(bool busy, bool interrupt)
{
    if (!m_lane.worker || woundUp)
        return;
    Lane old = std::exchange(m_lane, Lane{});
    disconnect(old.worker, nullptr, this, nullptr);
    if (interrupt)
        old.worker->interrupt();
    // After what runs there now: the connection is closed on its own thread, which then ends.
    Worker::Job last;
    last.last = true;
    old.worker->post(std::move(last));
    // An idle lane ends at once: waiting for it costs nothing and leaves no thread behind.
    if (!busy && !QCoreApplication::closingDown())
        old.thread->wait(2000);
}

void HistoryService::dispatch()
{
    if (m_running || m_queue.empty() || !m_hasLocation || woundUp)
        return;
    m_running = std::move(m_queue.front());
    m_queue.pop_front();
    lane().worker->post({m_running->id,
                         m_running->work,
                         m_running->cancelled,
                         m_running->stopped,
                         m_running->mustFinish,
                         false,
                         m_running->keep});
}

void HistoryService::answered(quint64 request, const QString &failure)
{
    takenOver(m_lane.worker);
    if (!m_running || m_running->id != request)
        return;
    const Request finished = std::move(*m_running);
    const bool delivery = m_delivery == request;
    m_running.reset();
    dispatch();
    if (finished.done && !finished.cancelled->load())
        finished.done(failure);
    // The server answers again: what waited for it goes now.
    if (failure.isEmpty() && !delivery && m_pending > 0 && m_delivery == 0)
        deliverPending();
    if (!m_running && m_queue.empty())
        emit idle();
}

void HistoryService::progressed(quint64 request, qint64 done, qint64 total)
{
    takenOver(m_lane.worker);
    if (m_running && m_running->id == request && m_running->progress
        && !m_running->cancelled->load())
        m_running->progress(done, total);
}

bool HistoryService::windUpAtExit()
{
    // The threads are deleted only by the window thread's event loop, which has ended: those
    // taken here stay to be waited for, even when they end meanwhile.
    woundUp = true;
    struct Ending
    {
        QThread *thread;
        bool recording;
        std::vector<std::function<void()>> keeps;
    };
    std::vector<Ending> threads;
    {
        const std::lock_guard<std::mutex> lock(Worker::lanesMutex());
        for (const Worker::LaneEntry &entry : Worker::lanes()) {
            Ending ending{entry.thread, false, {}};
            ending.recording = entry.worker->windUp(ending.keeps);
            threads.push_back(std::move(ending));
        }
    }
    const QDeadlineTimer recordings(recordingAtExitMs);
    const QDeadlineTimer others(otherAtExitMs);
    bool ended = true;
    for (const Ending &ending : threads) {
        const bool done = ending.thread->wait(ending.recording ? recordings : others);
        // A recording that did not land in time is kept for the next start; should it land
        // after all, recording it again replaces it.
        if (!done) {
            for (const std::function<void()> &keep : ending.keeps)
                keep();
        }
        ended = done && ended;
    }
    return ended;
}

bool HistoryService::waitForIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_running || !m_queue.empty()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        connect(this, &HistoryService::idle, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// ---- The requests ----

quint64 HistoryService::lookUpLastPrice(
    const QString &description,
    const QString &unit,
    std::function<void(const std::optional<History::Suggestion> &, bool)> done)
{
    const quint64 generation = ++m_lookUpGeneration;
    if (QDateTime::currentMSecsSinceEpoch() < m_lookUpsPausedUntil) {
        done(std::nullopt, true);
        return 0;
    }
    auto price = std::make_shared<std::optional<History::Suggestion>>();
    Request request;
    request.lookUp = true;
    request.work
        = [price, description, unit](History::PriceHistory &store, const History::Progress &) {
              *price = store.lastPrice(description, unit);
          };
    request.done = [this, price, generation, done = std::move(done)](const QString &failure) {
        if (!failure.isEmpty())
            m_lookUpsPausedUntil = QDateTime::currentMSecsSinceEpoch() + lookUpPauseMs;
        if (generation == m_lookUpGeneration)
            done(*price, !failure.isEmpty());
    };
    return enqueue(std::move(request));
}

void HistoryService::dropLookUps()
{
    ++m_lookUpGeneration;
    std::erase_if(m_queue, [](const Request &r) { return r.lookUp; });
}

quint64 HistoryService::suggest(
    Proposal proposal,
    std::vector<int> itemIds,
    std::function<void(const std::vector<History::Suggestion> &, const QString &)> done,
    Progressed progress)
{
    auto found = std::make_shared<std::vector<History::Suggestion>>();
    auto asked = std::make_shared<const Proposal>(std::move(proposal));
    return submit(
        [found, asked, itemIds = std::move(itemIds)](History::PriceHistory &store,
                                                     const History::Progress &progress) {
            *found = store.suggest(*asked, itemIds, progress);
        },
        [found, done = std::move(done)](const QString &failure) { done(*found, failure); },
        std::move(progress));
}

quint64 HistoryService::record(History::RecordedProposal proposal, Done done)
{
    auto recorded = std::make_shared<const History::RecordedProposal>(std::move(proposal));
    auto kept = std::make_shared<std::atomic<bool>>(false);
    Request request;
    request.mustFinish = true;
    request.work = [recorded](History::PriceHistory &store, const History::Progress &) {
        store.record(*recorded);
    };
    request.keep = [recorded, kept](const QString &place) {
        if (PendingRecordings::keep(place, *recorded))
            kept->store(true);
    };
    request.done = [this, kept, done = std::move(done)](const QString &failure) {
        if (failure.isEmpty() || !kept->load()) {
            if (done)
                done(failure);
            return;
        }
        refreshPending();
        if (done)
            done(failure
                 + QStringLiteral(" A gravação ficou guardada neste computador e será enviada "
                                  "quando o servidor responder."));
    };
    return enqueue(std::move(request));
}

void HistoryService::deliverPending()
{
    if (!m_hasLocation) {
        m_deliverWhenPlaced = true;
        return;
    }
    if (m_delivery != 0)
        return;
    // Nothing waiting costs no connection.
    refreshPending();
    if (m_pending == 0)
        return;
    auto delivered = std::make_shared<std::atomic<int>>(0);
    m_delivery = submit(deliveryOf(PendingRecordings::placeOf(m_location), delivered),
                        [this, delivered](const QString &) {
                            m_delivery = 0;
                            refreshPending();
                            if (delivered->load() > 0)
                                emit pendingDelivered(delivered->load());
                        });
}

void HistoryService::refreshPending()
{
    const int waiting = PendingRecordings::count(PendingRecordings::placeOf(m_location));
    if (waiting > 0)
        m_retry->start();
    else
        m_retry->stop();
    if (waiting == m_pending)
        return;
    m_pending = waiting;
    emit pendingChanged(waiting);
}

quint64 HistoryService::importFolder(
    const QString &folder,
    std::function<void(const History::ImportCounts &, const QString &)> done,
    Progressed progress)
{
    auto counts = std::make_shared<History::ImportCounts>();
    return submit(
        [counts, folder](History::PriceHistory &store, const History::Progress &progress) {
            *counts = store.importFolder(folder, progress);
        },
        [counts, done = std::move(done)](const QString &failure) { done(*counts, failure); },
        std::move(progress));
}

quint64 HistoryService::stats(std::function<void(const History::Stats &, const QString &)> done)
{
    auto stats = std::make_shared<History::Stats>();
    return submit(
        [stats](History::PriceHistory &store, const History::Progress &) {
            *stats = store.stats();
        },
        [stats, done = std::move(done)](const QString &failure) { done(*stats, failure); });
}

#include "HistoryService.moc"
