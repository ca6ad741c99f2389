#include "session/HistoryService.h"

#include "proposal/ProposalError.h"
#include "session/HistoryStore.h"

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
        }
        if (job.last) {
            close();
            QThread::currentThread()->quit();
            return;
        }
        run(job.id, job.work, job.cancelled, job.stopped);
        const std::lock_guard<std::mutex> lock(m_jobsMutex);
        m_runningMustFinish = false;
    }

    // At the program's end, from the window's thread: what is left to do here is given up,
    // but for a save's recording, and the thread is told to end after it. True when a save's
    // recording is still to land.
    bool windUp()
    {
        bool recording = false;
        {
            const std::lock_guard<std::mutex> lock(m_jobsMutex);
            std::erase_if(m_jobs, [](const Job &job) { return !job.mustFinish && !job.last; });
            recording = m_runningMustFinish
                        || std::any_of(m_jobs.cbegin(), m_jobs.cend(), [](const Job &job) {
                               return job.mustFinish;
                           });
        }
        if (!recording)
            interrupt();
        Job last;
        last.last = true;
        post(std::move(last));
        return recording;
    }

    void run(quint64 id,
             const Work &work,
             const std::shared_ptr<std::atomic<bool>> &cancelled,
             const std::shared_ptr<std::atomic<bool>> &stopped)
    {
        if (cancelled->load())
            return;
        const QString failure = HistoryStore::guarded([&] {
            if (!m_store)
                open();
            work(*m_store, [this, id, cancelled, stopped](qint64 done, qint64 total) {
                if (cancelled->load() || stopped->load())
                    return false;
                handedOver(this);
                emit progressed(id, done, total);
                return true;
            });
        });
        // A connection that failed once may be broken: the next request makes a new one.
        if (!failure.isEmpty())
            close();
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
};

HistoryService::HistoryService(QObject *parent)
    : QObject(parent)
{}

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
            lane().worker->post(
                {request.id, request.work, request.cancelled, request.stopped, true});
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
                         m_running->mustFinish});
}

void HistoryService::answered(quint64 request, const QString &failure)
{
    takenOver(m_lane.worker);
    if (!m_running || m_running->id != request)
        return;
    const Request finished = std::move(*m_running);
    m_running.reset();
    dispatch();
    if (finished.done && !finished.cancelled->load())
        finished.done(failure);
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
    std::vector<std::pair<QThread *, bool>> threads;
    {
        const std::lock_guard<std::mutex> lock(Worker::lanesMutex());
        for (const Worker::LaneEntry &entry : Worker::lanes())
            threads.emplace_back(entry.thread, entry.worker->windUp());
    }
    const QDeadlineTimer recordings(recordingAtExitMs);
    const QDeadlineTimer others(otherAtExitMs);
    bool ended = true;
    for (const auto &[thread, recording] : threads)
        ended = thread->wait(recording ? recordings : others) && ended;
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
    Request request;
    request.mustFinish = true;
    request.work = [recorded](History::PriceHistory &store, const History::Progress &) {
        store.record(*recorded);
    };
    request.done = std::move(done);
    return enqueue(std::move(request));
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
