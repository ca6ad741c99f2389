#pragma once

#include <QString>

#include <memory>

class QLockFile;
class QTemporaryDir;

// A folder of its own for the temporary copies of one operation (a workbook being built, a
// PDF before its signature, a throw-away certificate database). It holds a lock file for as
// long as it lives, so that what a killed program leaves behind is told apart from what a
// running one uses, and removed at the next start (sweepWorkFolders()). The folder goes with
// its contents when the object goes.
class WorkFolder
{
public:
    // A new folder under `base` (created if missing) whose name starts with `prefix`.
    explicit WorkFolder(const QString &base = workFoldersBase(), const QString &prefix = QString());
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString &name) const;

    // The program's own folder for temporary copies: "temporarios" in its local data
    // folder. A temporary copy may hold the bid's prices; the system's shared temporary folder
    // is not the place for them, nor for what a killed program would leave there.
    static QString workFoldersBase();

private:
    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<QLockFile> m_lock;
};

// Removes the folders under `base` whose names start with `prefix` and that no running
// program holds: what a killed program left. Called once as the program starts. Returns how
// many were removed.
int sweepWorkFolders(const QString &base = WorkFolder::workFoldersBase(),
                     const QString &prefix = QString());
