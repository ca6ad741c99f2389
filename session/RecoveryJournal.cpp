#include "session/RecoveryJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr char magic[] = "OFERTIX-RECUPERACAO 1";
// A change is on disk at most this long after it was made.
constexpr int writeDelayMs = 1000;

constexpr char intPosCpfName[] = "intPosCpf";

// Fields are split by tabs and records by line breaks: both are written as escapes.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            c = next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

// A value as a journal holds it: "-" for none, then a kind and the value.
QByteArray encodedValue(const QVariant &value)
{
    if (value.isNull())
        return "-";
    switch (value.typeId()) {
    case QMetaType::Double:
        return 'r' + QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::LongLong:
    case QMetaType::Int:
        return 'i' + QByteArray::number(value.toLongLong());
    default:
        return 't' + escaped(value.toString());
    }
}

std::optional<QVariant> decodedValue(QByteArrayView field)
{
    if (field == "-")
        return QVariant();
    if (field.isEmpty())
        return std::nullopt;
    bool ok = true;
    const QByteArrayView rest = field.sliced(1);
    switch (field[0]) {
    case 'r': {
        const double value = rest.toByteArray().toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    case 'i': {
        const qlonglong value = rest.toByteArray().toLongLong(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    case 't':
        return QVariant(unescaped(rest));
    default:
        return std::nullopt;
    }
}

// The proposal file as it was read: its size and time, which tell whether the file is still
// the one read when the first change comes (its contents' hash is taken then).
QByteArray fileMark(const QString &proposalPath)
{
    const QFileInfo info(proposalPath);
    return QByteArray::number(info.size()) + '\t'
           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

QByteArray contentsHash(const QString &proposalPath)
{
    QFile file(proposalPath);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return "-";
    return hash.result().toHex();
}

QByteArray headerStart(const QString &proposalPath)
{
    return QByteArray(magic) + '\t' + escaped(QFileInfo(proposalPath).absoluteFilePath()) + '\t'
           + fileMark(proposalPath) + '\t';
}

bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

QString RecoveryJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/recuperacao");
}

namespace {

QString hashedName(const QString &folder, const QString &proposalPath, const QString &suffix)
{
    QString key = QDir::cleanPath(QFileInfo(proposalPath).absoluteFilePath());
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    const QByteArray hash
        = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QString::fromLatin1(hash) + suffix);
}

} // namespace

QString RecoveryJournal::pathFor(const QString &folder, const QString &proposalPath)
{
    return hashedName(folder, proposalPath, QStringLiteral(".recuperacao"));
}

QString RecoveryJournal::lockPathFor(const QString &folder, const QString &proposalPath)
{
    const QFileInfo file(proposalPath);
    QString real = file.canonicalFilePath();
    if (real.isEmpty()) {
        const QString dir = file.absoluteDir().canonicalPath();
        real = dir.isEmpty() ? file.absoluteFilePath() : QDir(dir).filePath(file.fileName());
    }
    return hashedName(folder, real, QStringLiteral(".lock"));
}

const std::vector<ItemField> &RecoveryJournal::journaledFields()
{
    static const std::vector<ItemField> fields
        = {ItemField::DS_MARCA, ItemField::VL_UNITARIO, ItemField::PERC_DESC, ItemField::VLR_DESC};
    return fields;
}

RecoveryJournal::RecoveryJournal(QObject *parent)
    : QObject(parent)
    , m_folder(defaultFolder())
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &RecoveryJournal::flush);
}

RecoveryJournal::~RecoveryJournal()
{
    // A window closed by the program's end keeps what it had: it is still a change not saved.
    flush();
}

void RecoveryJournal::start(const QString &proposalPath, const ProposalValues &values)
{
    // The journal of the file before (a save renamed it) and any left for this one go: the
    // journal holds what changed since the file as it is now.
    discard();
    m_proposalPath = proposalPath;
    QFile::remove(pathFor(m_folder, m_proposalPath));
    m_fileMark = headerStart(m_proposalPath);
    m_fileHash.clear();
    m_recorded = values;
    m_active = true;
}

void RecoveryJournal::restart(const ProposalValues &values)
{
    if (m_proposalPath.isEmpty())
        return;
    discard();
    m_recorded = values;
    m_active = true;
}

void RecoveryJournal::discard()
{
    m_writeTimer.stop();
    m_pending.clear();
    if (m_file.isOpen())
        m_file.close();
    if (!m_proposalPath.isEmpty())
        QFile::remove(pathFor(m_folder, m_proposalPath));
    m_active = false;
}

void RecoveryJournal::recordItems(const Proposal &proposal, const std::vector<int> &ids)
{
    if (!m_active)
        return;
    QByteArray record;
    for (int id : ids) {
        const ItemRow &item = proposal.items[size_t(id)];
        for (ItemField field : journaledFields()) {
            record += "I\t" + QByteArray::number(id) + '\t' + fieldInfo(field).name + '\t'
                      + encodedValue(item.value(field)) + '\n';
        }
    }
    append(record);
}

void RecoveryJournal::recordValues(const ProposalValues &values)
{
    if (!m_active)
        return;
    QByteArray record;
    for (const auto &[name, member] : proposalTextValues) {
        if (values.*member != m_recorded.*member)
            record += QByteArray("V\t") + name + '\t' + escaped(values.*member) + '\n';
    }
    if (values.intPosCpf != m_recorded.intPosCpf)
        record += QByteArray("V\t") + intPosCpfName + '\t' + QByteArray::number(values.intPosCpf)
                  + '\n';
    m_recorded = values;
    append(record);
}

void RecoveryJournal::append(const QByteArray &record)
{
    if (record.isEmpty())
        return;
    m_pending += record;
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

bool RecoveryJournal::open()
{
    if (m_file.isOpen())
        return true;
    QDir().mkpath(m_folder);
    m_file.setFileName(pathFor(m_folder, m_proposalPath));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The file as it was read: one whose size or time changed since then may hold other
    // bytes, and matches no journal.
    if (m_fileHash.isEmpty())
        m_fileHash = headerStart(m_proposalPath) == m_fileMark ? contentsHash(m_proposalPath) : "-";
    return m_file.write(m_fileMark + m_fileHash + '\n') >= 0;
}

void RecoveryJournal::flush()
{
    m_writeTimer.stop();
    if (!m_active || m_pending.isEmpty())
        return;
    // A journal that cannot be written takes nothing away from the proposal: it is only lost
    // protection, and the next change tries again.
    if (!open())
        return;
    if (m_file.write(m_pending) == m_pending.size())
        m_pending.clear();
    syncToDisk(m_file);
}

std::optional<RecoveryJournal::Pending> RecoveryJournal::pending(const QString &folder,
                                                                 const QString &proposalPath)
{
    const QString path = pathFor(folder, proposalPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray first = file.readLine().chopped(1);
    Pending found;
    found.path = path;
    found.lastChange = QFileInfo(path).lastModified();
    // The same bytes are the same file, whatever its time and however it got there (copied
    // back, touched, saved unchanged by another program): only its contents are compared.
    const QList<QByteArray> mark = first.split('\t');
    const QByteArray filePath = escaped(QFileInfo(proposalPath).absoluteFilePath());
    found.matchesFile = mark.size() == 5 && mark[0] == magic && mark[1] == filePath
                        && mark[4] != "-" && mark[4] == contentsHash(proposalPath);
    // Only a header and nothing after it is no change.
    if (found.matchesFile && file.atEnd())
        return std::nullopt;
    return found;
}

bool RecoveryJournal::replay(const QString &journalPath,
                             Proposal &proposal,
                             std::vector<int> &items)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!file.readLine().startsWith(magic))
        return false;
    std::vector<bool> touched(proposal.items.size(), false);
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // A record cut by the crash is not a record.
        if (!line.endsWith('\n'))
            break;
        line.chop(1);
        const QList<QByteArray> parts = line.split('\t');
        if (parts.value(0) == "I" && parts.size() == 4) {
            bool ok = false;
            const int id = parts[1].toInt(&ok);
            const std::optional<QVariant> value = decodedValue(parts[3]);
            if (!ok || id < 0 || size_t(id) >= proposal.items.size() || !value)
                continue;
            for (ItemField field : journaledFields()) {
                if (parts[2] == fieldInfo(field).name) {
                    proposal.items[size_t(id)].setValue(field, *value);
                    touched[size_t(id)] = true;
                }
            }
        } else if (parts.value(0) == "V" && parts.size() == 3) {
            if (parts[1] == intPosCpfName) {
                proposal.values.intPosCpf = parts[2].toInt();
                continue;
            }
            for (const auto &[name, member] : proposalTextValues) {
                if (parts[1] == name)
                    proposal.values.*member = unescaped(parts[2]);
            }
        }
    }
    items.clear();
    for (size_t id = 0; id < touched.size(); ++id) {
        if (touched[id])
            items.push_back(int(id));
    }
    return true;
}

QString RecoveryJournal::setAside(const QString &journalPath)
{
    const QString aside = journalPath + QLatin1Char('.')
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Windows renames no file another program (or window) holds open: the journal is then
    // copied aside instead, so that starting a new one never loses it.
    if (!QFile::rename(journalPath, aside) && QFile::copy(journalPath, aside))
        QFile::remove(journalPath);
    return QFile::exists(aside) ? aside : journalPath;
}
