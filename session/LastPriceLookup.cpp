/*
 * Answers an item's last price from a cache kept per item, or else asks the history service and
 * caches the answer once it arrives. forget() clears the cache and moves the generation on, so
 * answers to questions asked before it are shown but not kept.
 */
#include "session/LastPriceLookup.h"

#include "session/HistoryService.h"

#include <QPointer>

LastPriceLookup::LastPriceLookup(HistoryService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{}

void LastPriceLookup::lookUp(int itemId, const QString &description, const QString &unit)
{
    if (const auto cached = m_cache.constFind(itemId); cached != m_cache.cend()) {
        // A look-up still waiting is not wanted any more.
        m_service.dropLookUps();
        emit found(itemId, *cached);
        emit answered(itemId);
        return;
    }
    const quint64 generation = m_cacheGeneration;
    // The service may answer after this object is gone, and the guard makes that answer a no-op.
    QPointer<LastPriceLookup> self(this);
    m_service.lookUpLastPrice(
        description,
        unit,
        [self, generation, itemId](const std::optional<History::Suggestion> &price, bool failed) {
            if (!self)
                return;
            // The store out of reach: nothing is shown, and nothing kept.
            if (!failed) {
                // A question asked before forget() belongs to an older history, so its answer is
                // shown but not cached.
                if (generation == self->m_cacheGeneration)
                    self->m_cache.insert(itemId, price);
                emit self->found(itemId, price);
            }
            emit self->answered(itemId);
        });
}

// The outer nullopt means nothing is cached yet. An inner nullopt means the history was asked and
// had no price.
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
