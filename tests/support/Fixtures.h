#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {
// Path of a file in tests/fixtures.
QString fixturePath(const QString &name);
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// A tmpfs of `size` (as mount reads it: "64k") mounted on `folder`, made if missing, and
// unmounted when this goes: a disk that fills up. Mounting needs root; mounted() tells.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, const QString &size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};
} // namespace TestSupport
