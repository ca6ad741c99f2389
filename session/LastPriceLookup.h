#pragma once

#include "history/PriceHistory.h"

#include <QHash>
#include <QObject>

#include <optional>

class HistoryService;

// The last price offered for an item, asked of the price history's service, so that a slow
// or missing store never holds up typing: the answer comes later, or never. Answers are kept
// per item until forget().
class LastPriceLookup : public QObject
{
    Q_OBJECT
public:
    explicit LastPriceLookup(HistoryService &service, QObject *parent = nullptr);

    // Asks for the item's last price; found() answers, at once when it is known. Only the
    // latest question is answered: one asked before it and still waiting is dropped.
    void lookUp(int itemId, const QString &description, const QString &unit);
    // What is known of the item: nothing asked yet or not found (nullopt inside).
    std::optional<std::optional<History::Suggestion>> known(int itemId) const;
    // The history changed (a save recorded): answers are looked up again.
    void forget();

signals:
    void found(int itemId, const std::optional<History::Suggestion> &price);
    // The history answered a question, whatever it said (nothing found, or out of reach).
    void answered(int itemId);

private:
    HistoryService &m_service;
    quint64 m_cacheGeneration = 0;
    QHash<int, std::optional<History::Suggestion>> m_cache;
};
