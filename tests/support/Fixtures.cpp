/*
 * File helpers for tests. readFile and writeFile end the whole run with qFatal when they fail, so
 * a test never goes on with a missing fixture. SmallFileSystem mounts a tmpfs with the mount
 * command and records whether that worked, so its destructor unmounts only a mount it made.
 */
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>

namespace TestSupport {

QString fixturePath(const QString &name)
{
    // Absolute the system's way: on Windows with its drive.
    return QFileInfo(QStringLiteral(OFERTIX_FIXTURES_DIR "/") + name).absoluteFilePath();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure, as does a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

SmallFileSystem::SmallFileSystem(const QString &folder, const QString &size)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    // Only exit code 0 counts as mounted; a mount that fails, or that cannot be started, leaves
    // m_mounted false.
    m_mounted = QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"),
                                   QStringLiteral("tmpfs"),
                                   QStringLiteral("-o"),
                                   QStringLiteral("size=") + size,
                                   QStringLiteral("tmpfs"),
                                   folder})
                == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_folder});
}

} // namespace TestSupport
