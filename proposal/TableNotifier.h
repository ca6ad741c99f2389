#pragma once

#include <functional>
#include <vector>

// What a view bound to a table listens to. Either callback may be empty.
struct TableObserver
{
    std::function<void()> reset;                  // rows, order or filter changed: re-read all
    std::function<void(int position)> rowChanged; // one visible row's values changed
};

// Bound views and the suspension of their refresh: while controls are disabled no observer
// hears anything; enabling them again (the counter back at 0) sends one reset.
class TableNotifier
{
public:
    int addObserver(TableObserver observer);
    void removeObserver(int id);

    void disableControls() { ++m_disableCount; }
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

protected:
    void notifyReset() const;
    void notifyRowChanged(int position) const;

private:
    struct Entry
    {
        int id;
        TableObserver observer;
    };
    std::vector<Entry> m_observers;
    int m_nextObserverId = 1;
    int m_disableCount = 0;
};

// Keeps the refresh of a table's views suspended for a scope, also when it is left by an
// exception.
template<typename Table>
class ControlsDisabler
{
public:
    explicit ControlsDisabler(Table &table)
        : m_table(table)
    {
        m_table.disableControls();
    }
    ~ControlsDisabler() { m_table.enableControls(); }
    ControlsDisabler(const ControlsDisabler &) = delete;
    ControlsDisabler &operator=(const ControlsDisabler &) = delete;

private:
    Table &m_table;
};
