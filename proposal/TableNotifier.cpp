/*
 * Keeps observers under increasing ids and calls their reset or rowChanged callbacks, skipping
 * empty ones, only while the disable counter is zero; the enable that brings the counter back to
 * zero sends one reset.
 */
#include "proposal/TableNotifier.h"

#include <algorithm>

int TableNotifier::addObserver(TableObserver observer)
{
    const int id = m_nextObserverId++;
    m_observers.push_back({id, std::move(observer)});
    return id;
}

void TableNotifier::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const Entry &e) { return e.id == id; });
}

void TableNotifier::enableControls()
{
    // An enable with no disable pending does nothing, so the counter never goes below zero.
    if (m_disableCount > 0 && --m_disableCount == 0)
        notifyReset();
}

void TableNotifier::notifyReset() const
{
    if (controlsDisabled())
        return;
    // A copy: an observer may remove itself while being told.
    const auto observers = m_observers;
    for (const Entry &e : observers) {
        if (e.observer.reset)
            e.observer.reset();
    }
}

void TableNotifier::notifyRowChanged(int position) const
{
    if (controlsDisabled())
        return;
    const auto observers = m_observers;
    for (const Entry &e : observers) {
        if (e.observer.rowChanged)
            e.observer.rowChanged(position);
    }
}
