/*
 * Keeps price history recordings that could not reach their server in one file in the program's
 * data folder, so they can be sent later. Each entry is a head (identity, place, savedAt) followed
 * by its items as one length-prefixed byte block, which lets count() read only heads. Every access
 * runs inside locked(), under a process mutex plus a lock file shared with other running copies of
 * the program. Each access reads the whole file and writes it back whole. keep() adds or replaces
 * a proposal, waiting() rebuilds those of one place, count() counts them, and remove() drops one
 * by id.
 */
#include "session/PendingRecordings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace PendingRecordings {

namespace {

// readAll treats a file whose magic or format version differs as unreadable.
constexpr quint32 magic = 0x4F465850; // "OFXP"
constexpr quint16 formatVersion = 1;
// A fixed stream version keeps the encoding of Qt types the same whichever Qt runs the program.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
// Another program holds the file only while it rewrites it.
constexpr int lockWaitMs = 10000;

// The proposal's identity and where it goes are read apart from its items, so that counting
// what waits reads little.
struct Head
{
    QUuid id;
    QString place;
    QString bodyCnpj;
    QString modality;
    qint32 tenderNumber = 0;
    qint32 tenderYear = 0;
    QString participant;
    QDateTime savedAt;

    // Every field but id and savedAt is compared, so two saves of one proposal for the same place
    // match.
    bool sameProposal(const Head &other) const
    {
        return place == other.place && bodyCnpj == other.bodyCnpj && modality == other.modality
               && tenderNumber == other.tenderNumber && tenderYear == other.tenderYear
               && participant == other.participant;
    }
};

struct Stored
{
    Head head;
    QByteArray items; // the rest of the proposal, as written
};

QDataStream &operator<<(QDataStream &out, const Head &head)
{
    return out << head.id << head.place << head.bodyCnpj << head.modality << head.tenderNumber
               << head.tenderYear << head.participant << head.savedAt;
}

// This must read the fields in exactly the order operator<< writes them.
QDataStream &operator>>(QDataStream &in, Head &head)
{
    return in >> head.id >> head.place >> head.bodyCnpj >> head.modality >> head.tenderNumber
           >> head.tenderYear >> head.participant >> head.savedAt;
}

void writeOptional(QDataStream &out, const std::optional<double> &value)
{
    // The value is written even when absent, so readOptional can always read both fields.
    out << bool(value) << value.value_or(0);
}

std::optional<double> readOptional(QDataStream &in)
{
    bool has = false;
    double value = 0;
    in >> has >> value;
    return has ? std::optional<double>(value) : std::nullopt;
}

// Items become their own byte array, so the file holds them as one length-prefixed block that
// readAll can skip.
QByteArray itemsOf(const History::RecordedProposal &proposal)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << proposal.bodyName << quint32(proposal.items.size());
    for (const History::RecordedItem &item : proposal.items) {
        out << qint32(item.lot) << qint32(item.code) << item.description << item.unit
            << item.quantity << item.brand;
        writeOptional(out, item.unitValue);
        writeOptional(out, item.discount);
    }
    return bytes;
}

bool readItems(const QByteArray &bytes, History::RecordedProposal &proposal)
{
    QDataStream in(bytes);
    in.setVersion(streamVersion);
    quint32 count = 0;
    in >> proposal.bodyName >> count;
    // Every item takes many bytes, so a count larger than the data is corrupt. Rejecting it avoids
    // a huge resize.
    if (in.status() != QDataStream::Ok || count > quint32(bytes.size()))
        return false;
    proposal.items.resize(count);
    for (History::RecordedItem &item : proposal.items) {
        qint32 lot = 0;
        qint32 code = 0;
        in >> lot >> code >> item.description >> item.unit >> item.quantity >> item.brand;
        item.lot = lot;
        item.code = code;
        item.unitValue = readOptional(in);
        item.discount = readOptional(in);
    }
    // A short or bad read leaves the stream failed, and the whole proposal is refused.
    return in.status() == QDataStream::Ok;
}

// Within this program, the file's lock is taken one thread at a time as well.
std::mutex &fileMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Reads every entry, or only the heads (`withItems` false). False when the file is there and
// does not read.
bool readAll(std::vector<Stored> &entries, bool withItems)
{
    QFile file(filePath());
    // No file means nothing waits, and that is not a failure.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(streamVersion);
    quint32 fileMagic = 0;
    quint16 version = 0;
    quint32 count = 0;
    in >> fileMagic >> version >> count;
    if (in.status() != QDataStream::Ok || fileMagic != magic || version != formatVersion)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Stored entry;
        in >> entry.head;
        if (withItems) {
            in >> entry.items;
        } else {
            // Only the block's length prefix is read, and its bytes are skipped.
            quint32 size = 0;
            in >> size;
            if (size != 0xFFFFFFFF && in.skipRawData(int(size)) != int(size))
                return false;
        }
        if (in.status() != QDataStream::Ok)
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

bool writeAll(const std::vector<Stored> &entries)
{
    const QString path = filePath();
    if (entries.empty())
        return !QFile::exists(path) || QFile::remove(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(streamVersion);
    out << magic << formatVersion << quint32(entries.size());
    for (const Stored &entry : entries)
        out << entry.head << entry.items;
    return out.status() == QDataStream::Ok && file.commit();
}

// Runs `work` holding the file to itself; false when the lock could not be had.
template<typename Work>
bool locked(Work work)
{
    const std::lock_guard<std::mutex> guard(fileMutex());
    // The folder may not exist yet, and the lock file is created inside it.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QLockFile lock(filePath() + QStringLiteral(".lock"));
    // After waiting up to lockWaitMs without the lock, the work is not run.
    if (!lock.tryLock(lockWaitMs))
        return false;
    work();
    return true;
}

// A file that does not read is set aside, never written over: what it holds may still be
// recovered by hand.
void setAside()
{
    const QString path = filePath();
    const QString aside = path + QStringLiteral(".ilegivel");
    // rename does not overwrite, so an older set-aside copy is removed first.
    QFile::remove(aside);
    QFile::rename(path, aside);
    qWarning("Pending price history recordings: %s does not read; set aside as %s",
             qPrintable(QDir::toNativeSeparators(path)),
             qPrintable(QDir::toNativeSeparators(aside)));
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/historico-pendente.dat");
}

QString placeOf(const QString &location)
{
    if (!History::PriceHistory::isServer(location))
        return location;
    // The password is stripped, so it never reaches the file. The same server then gives the same
    // place whether or not the address carried one.
    return QUrl(location).toString(QUrl::RemovePassword);
}

bool keep(const QString &place, const History::RecordedProposal &proposal)
{
    Stored kept;
    // A new id for each keep; remove() finds the entry by it.
    kept.head.id = QUuid::createUuid();
    kept.head.place = place;
    kept.head.bodyCnpj = proposal.bodyCnpj;
    kept.head.modality = proposal.modality;
    kept.head.tenderNumber = proposal.tenderNumber;
    kept.head.tenderYear = proposal.tenderYear;
    kept.head.participant = proposal.participantDocument;
    kept.head.savedAt = proposal.savedAt;
    kept.items = itemsOf(proposal);
    bool written = false;
    const bool gotLock = locked([&] {
        std::vector<Stored> entries;
        if (!readAll(entries, true)) {
            // The unreadable file is moved away and replaced by one holding only this entry.
            setAside();
            entries.clear();
        }
        // An older save of the same proposal is replaced; a newer one kept already stays.
        for (const Stored &entry : entries) {
            if (entry.head.sameProposal(kept.head) && entry.head.savedAt > kept.head.savedAt) {
                // A newer save already kept counts as success, and nothing is written.
                written = true;
                return;
            }
        }
        std::erase_if(entries,
                      [&](const Stored &entry) { return entry.head.sameProposal(kept.head); });
        entries.push_back(std::move(kept));
        written = writeAll(entries);
    });
    // False when the lock timed out or the write failed.
    return gotLock && written;
}

std::vector<Entry> waiting(const QString &place)
{
    std::vector<Stored> entries;
    bool read = true;
    // If the lock cannot be had, the work never runs, entries stay empty and nothing is returned.
    locked([&] { read = readAll(entries, true); });
    std::vector<Entry> found;
    if (!read)
        return found;
    for (const Stored &stored : entries) {
        if (stored.head.place != place)
            continue;
        Entry entry;
        entry.id = stored.head.id;
        entry.place = stored.head.place;
        entry.proposal.bodyCnpj = stored.head.bodyCnpj;
        entry.proposal.modality = stored.head.modality;
        entry.proposal.tenderNumber = stored.head.tenderNumber;
        entry.proposal.tenderYear = stored.head.tenderYear;
        entry.proposal.participantDocument = stored.head.participant;
        entry.proposal.savedAt = stored.head.savedAt;
        // An entry whose items do not read is skipped here but stays in the file.
        if (readItems(stored.items, entry.proposal))
            found.push_back(std::move(entry));
    }
    return found;
}

int count(const QString &place)
{
    std::vector<Stored> entries;
    // Heads only, so the items are skipped rather than loaded.
    locked([&] { readAll(entries, false); });
    return int(std::count_if(entries.cbegin(), entries.cend(), [&place](const Stored &entry) {
        return entry.head.place == place;
    }));
}

void remove(const QUuid &id)
{
    locked([&] {
        std::vector<Stored> entries;
        if (!readAll(entries, true))
            return;
        // The file is rewritten only when an entry with this id was found.
        if (std::erase_if(entries, [&id](const Stored &entry) { return entry.head.id == id; }))
            writeAll(entries);
    });
}

} // namespace PendingRecordings
