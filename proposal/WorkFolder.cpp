#include "proposal/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString lockName()
{
    return QStringLiteral(".em-uso.lock");
}

} // namespace

WorkFolder::WorkFolder(const QString &base, const QString &prefix)
{
    const bool made = !QFileInfo(base).isDir();
    if (!QDir().mkpath(base))
        return;
    // Only this user reads the copies; a folder shared with others is left as it is.
    if (made)
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto directory
        = std::make_unique<QTemporaryDir>(base + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!directory->isValid())
        return;
    auto lock = std::make_unique<QLockFile>(directory->filePath(lockName()));
    // Held for the folder's whole life, however long a signature or an export takes.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return;
    m_directory = std::move(directory);
    m_lock = std::move(lock);
}

WorkFolder::~WorkFolder()
{
    if (m_lock)
        m_lock->unlock();
}

bool WorkFolder::isValid() const
{
    return m_directory && m_lock;
}

QString WorkFolder::path() const
{
    return isValid() ? m_directory->path() : QString();
}

QString WorkFolder::filePath(const QString &name) const
{
    return isValid() ? m_directory->filePath(name) : QString();
}

QString WorkFolder::workFoldersBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/temporarios");
}

int sweepWorkFolders(const QString &base, const QString &prefix)
{
    int removed = 0;
    const QDir dir(base);
    const QStringList names
        = dir.entryList(prefix.isEmpty() ? QStringList() : QStringList{prefix + u'*'},
                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = dir.filePath(name);
        const QString lockPath = folder + u'/' + lockName();
        // A folder just made by a program that is about to lock it is left alone.
        if (!QFileInfo::exists(lockPath)
            && QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        QLockFile lock(lockPath);
        // Only a lock whose program is gone counts as left behind, however old it is.
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}
