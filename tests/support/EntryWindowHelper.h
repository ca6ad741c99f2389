#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

class ItemsGrid;
class QTableView;
class TFLancamentoProposta;

namespace TestSupport {
class DialogAnswerer;

// Writes `contents` to `path`, opens an entry window on it as the file selection window
// does, and waits until it has read the file. Dialogs shown while loading are answered by
// `answerer`.
TFLancamentoProposta *openEntryWindow(const QString &path,
                                      const QByteArray &contents,
                                      DialogAnswerer *answerer = nullptr);
// The same over a file that is already there, left as it is.
TFLancamentoProposta *openEntryWindow(const QString &path, DialogAnswerer *answerer = nullptr);

// A widget or an action of a window, found by its name, as a user finds it by its caption;
// a warning names one that is missing.
template<typename T>
T *part(const QObject *window, const char *name)
{
    T *found = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Entry windows over proposals written into a folder of their own, one file each. Opening a
// window closes the one opened before; the last is closed at cleanup().
class EntryWindowFixture
{
public:
    // With `activate`, waits until the window is the active one: keys reach the window's
    // commands only then.
    TFLancamentoProposta *open(const QByteArray &contents,
                               DialogAnswerer *answerer = nullptr,
                               bool activate = false);
    // As open(), into the file `name` of the folder (a path below it, or an absolute one):
    // the body names its files, and a save renames the zeros in a name.
    TFLancamentoProposta *openAs(const QString &name,
                                 const QByteArray &contents,
                                 DialogAnswerer *answerer = nullptr,
                                 bool activate = false);
    TFLancamentoProposta *openFixture(const QString &name, DialogAnswerer *answerer = nullptr);
    void cleanup();
    // Takes a window opened otherwise, to be closed at cleanup().
    void adopt(TFLancamentoProposta *window);

    TFLancamentoProposta *window() const { return m_window; }
    // A widget or an action of the window opened last, by its name.
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        return part<T>(m_window.data(), name);
    }
    // The item grid and its table.
    ItemsGrid *grid() const;
    QTableView *gridView() const;
    // The file the window opened last.
    const QString &path() const { return m_path; }
    QTemporaryDir &dir() { return m_dir; }

private:
    QPointer<TFLancamentoProposta> m_window;
    QTemporaryDir m_dir;
    QString m_path;
    int m_files = 0;
};

} // namespace TestSupport
