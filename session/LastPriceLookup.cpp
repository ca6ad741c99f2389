#include "session/LastPriceLookup.h"

#include <QDeadlineTimer>

// Lives in the look-up's thread: the store is opened, used and closed there.
class LastPriceLookup::Worker : public QObject
{
public:
    Worker(HistoryStore::Opener opener, std::shared_ptr<std::atomic<quint64>> latest)
        : m_opener(std::move(opener))
        , m_latest(std::move(latest))
    {}

    // The item's last price, or none found; no answer when the store cannot be reached.
    std::optional<std::optional<History::Suggestion>> lookUp(const QString &description,
                                                             const QString &unit)
    {
        std::optional<History::Suggestion> price;
        if (!m_store) {
            // A store that would not open is tried again now and then, not at every row.
            if (!m_retry.hasExpired())
                return std::nullopt;
            const QString failure = HistoryStore::guarded([&] { m_store = m_opener(); });
            if (!failure.isEmpty() || !m_store) {
                m_store.reset();
                m_retry.setRemainingTime(30000);
                return std::nullopt;
            }
        }
        const QString failure
            = HistoryStore::guarded([&] { price = m_store->lastPrice(description, unit); });
        if (!failure.isEmpty()) {
            m_store.reset();
            m_retry.setRemainingTime(30000);
            return std::nullopt;
        }
        return price;
    }
    bool isLatest(quint64 question) const { return *m_latest == question; }

private:
    HistoryStore::Opener m_opener;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::unique_ptr<History::PriceHistory> m_store;
    QDeadlineTimer m_retry{0}; // expired: the first look-up opens the store
};

LastPriceLookup::LastPriceLookup(HistoryStore::Opener opener, QObject *parent)
    : QObject(parent)
    , m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    m_worker = new Worker(std::move(opener), m_latest);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("ultimo-preco"));
    m_thread.start(QThread::LowPriority);
}

LastPriceLookup::~LastPriceLookup()
{
    ++*m_latest; // a question still queued is not asked
    m_thread.quit();
    m_thread.wait();
}

void LastPriceLookup::lookUp(int itemId, const QString &description, const QString &unit)
{
    const quint64 question = ++*m_latest;
    if (const auto cached = m_cache.constFind(itemId); cached != m_cache.cend()) {
        emit found(itemId, *cached);
        return;
    }
    const quint64 generation = m_cacheGeneration;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, question, generation, itemId, description, unit] {
            if (!worker->isLatest(question))
                return;
            const auto answer = worker->lookUp(description, unit);
            if (!answer)
                return; // the store is out of reach: nothing is shown
            // Back in the window's thread; dropped there when a newer question was asked.
            QMetaObject::invokeMethod(
                this,
                [this, question, generation, itemId, price = *answer] {
                    if (generation == m_cacheGeneration)
                        m_cache.insert(itemId, price);
                    if (*m_latest == question)
                        emit found(itemId, price);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

std::optional<std::optional<History::Suggestion>> LastPriceLookup::known(int itemId) const
{
    const auto cached = m_cache.constFind(itemId);
    if (cached == m_cache.cend())
        return std::nullopt;
    return *cached;
}

void LastPriceLookup::forget()
{
    m_cache.clear();
    ++m_cacheGeneration;
}
