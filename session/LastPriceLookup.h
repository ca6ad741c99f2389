#pragma once

#include "session/HistoryStore.h"

#include <QHash>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

// The last price offered for an item, looked up in the price history in a thread of its own,
// so that a slow or missing store never holds up typing: the answer comes later, or never.
// Answers are kept per item until forget().
class LastPriceLookup : public QObject
{
    Q_OBJECT
public:
    explicit LastPriceLookup(HistoryStore::Opener opener, QObject *parent = nullptr);
    // Waits for a look-up under way.
    ~LastPriceLookup() override;

    // Asks for the item's last price; found() answers, at once when it is known. Only the
    // latest question is answered: one asked before it and still waiting is dropped.
    void lookUp(int itemId, const QString &description, const QString &unit);
    // What is known of the item: nothing asked yet or not found (nullopt inside).
    std::optional<std::optional<History::Suggestion>> known(int itemId) const;
    // The history changed (a save recorded): answers are looked up again.
    void forget();

signals:
    void found(int itemId, const std::optional<History::Suggestion> &price);

private:
    class Worker;

    QThread m_thread;
    Worker *m_worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_cacheGeneration = 0;
    QHash<int, std::optional<History::Suggestion>> m_cache;
};
