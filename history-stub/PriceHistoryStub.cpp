// Throw-away in-memory stand-in for the store, so that the windows link and run.
#include "history/PriceHistory.h"

#include "proposal/ProposalError.h"
#include "proposal/ProposalRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <map>

namespace History {

// Decomposes the text to NFD, drops non-spacing marks, lowercases and collapses whitespace: "
// Sabão  Líquido " becomes "sabao liquido". Comparisons below go through this, so accents, case
// and spacing do not matter.
QString folded(QStringView text)
{
    QString d = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toLower().simplified();
}

// Records only priced items. Modality, number and year are taken from items until one has a
// non-empty trimmed modality, and that item's values are the ones kept.
RecordedProposal recordOf(const Proposal &proposal, const QDateTime &savedAt)
{
    RecordedProposal r;
    // bodyCnpj stays empty, so id() tells records apart by modality, number, year and participant.
    r.bodyCnpj = QString();
    r.participantDocument = proposal.values.documento;
    r.savedAt = savedAt;
    const bool discount = ProposalRules::isDiscountPricing(proposal.values);
    for (const ItemRow &item : proposal.items) {
        if (r.modality.isEmpty()) {
            r.modality = item.TP_MODALIDADE.trimmed();
            r.tenderNumber = int(item.NO_LICITACAO.value_or(0));
            r.tenderYear = int(item.AA_LICITACAO.value_or(0));
        }
        if (!ProposalRules::isPriced(item, discount))
            continue;
        RecordedItem ri;
        ri.lot = int(item.NO_LOTE.value_or(0));
        ri.code = int(item.CD_ITEM.value_or(0));
        ri.description = item.DS_ITEM.trimmed();
        ri.unit = item.UN_MEDIDA.trimmed();
        ri.brand = item.DS_MARCA.trimmed();
        ri.unitValue = item.VL_UNITARIO;
        // The discount is copied only under discount pricing; the unit value is copied in both
        // modes.
        if (discount)
            ri.discount = item.PERC_DESC;
        r.items.push_back(ri);
    }
    return r;
}

namespace {
// One lock for every instance: stores is keyed by the file's absolute path, then by the record id.
QMutex mutex;
std::map<QString, std::map<QString, RecordedProposal>> stores;

class StubHistory : public PriceHistory
{
public:
    explicit StubHistory(QString key)
        : m_key(std::move(key))
    {}
    QString description() const override { return QStringLiteral("arquivo local"); }
    void record(const RecordedProposal &p) override
    {
        // The optional 300 ms delay runs before the lock, so it does not block other callers.
        if (qEnvironmentVariableIsSet("OFERTIX_STUB_SLOW"))
            QThread::msleep(300);
        QMutexLocker lock(&mutex);
        // A record with the same id replaces the earlier one.
        stores[m_key][id(p)] = p;
    }
    // For each item it first tries an exact last price by folded description and unit. Otherwise
    // it takes the first recorded item whose first folded word matches, marked inexact with a
    // fixed similarity of 0.73. Progress is asked before each item, and a false answer returns
    // what was found so far.
    std::vector<Suggestion> suggest(const Proposal &proposal,
                                    const std::vector<int> &itemIds,
                                    const Progress &progress) override
    {
        std::vector<Suggestion> out;
        qint64 done = 0;
        for (int id : itemIds) {
            if (progress && !progress(done++, qint64(itemIds.size())))
                break;
            const ItemRow &item = proposal.items[size_t(id)];
            if (auto s = lastPrice(item.DS_ITEM, item.UN_MEDIDA)) {
                s->itemId = id;
                out.push_back(*s);
                continue;
            }
            // Similar: the first word alike.
            const QString f = folded(item.DS_ITEM);
            // Locked only after lastPrice returns, because lastPrice takes the same non-recursive
            // mutex.
            QMutexLocker lock(&mutex);
            for (const auto &[k, p] : stores[m_key])
                for (const RecordedItem &ri : p.items)
                    if (folded(ri.description).section(u' ', 0, 0) == f.section(u' ', 0, 0)) {
                        Suggestion s = of(p, ri);
                        s.itemId = id;
                        s.exact = false;
                        s.similarity = 0.73;
                        out.push_back(s);
                        // Leaves both inner loops at the first similar item.
                        goto next;
                    }
        next:;
        }
        return out;
    }
    // Keeps the match with the latest saved date. Because of the strict comparison, a tie keeps
    // the one met first in id order.
    std::optional<Suggestion> lastPrice(QStringView description, QStringView unit) override
    {
        QMutexLocker lock(&mutex);
        std::optional<Suggestion> best;
        for (const auto &[k, p] : stores[m_key])
            for (const RecordedItem &ri : p.items)
                if (folded(ri.description) == folded(description)
                    && folded(ri.unit) == folded(unit)
                    && (!best || best->date < p.savedAt.date()))
                    best = of(p, ri);
        return best;
    }
    Stats stats() override
    {
        QMutexLocker lock(&mutex);
        Stats s;
        for (const auto &[k, p] : stores[m_key]) {
            ++s.proposals;
            s.items += qint64(p.items.size());
        }
        return s;
    }

protected:
    bool isRecorded(const RecordedProposal &p) override
    {
        QMutexLocker lock(&mutex);
        return stores[m_key].count(id(p)) > 0;
    }

private:
    static QString id(const RecordedProposal &p)
    {
        return p.bodyCnpj + u'|' + p.modality + u'|' + QString::number(p.tenderNumber) + u'|'
               + QString::number(p.tenderYear) + u'|' + p.participantDocument;
    }
    static Suggestion of(const RecordedProposal &p, const RecordedItem &ri)
    {
        Suggestion s;
        s.exact = true;
        s.description = ri.description;
        s.brand = ri.brand;
        s.unitValue = ri.unitValue;
        s.discount = ri.discount;
        s.modality = p.modality;
        s.tenderNumber = p.tenderNumber;
        s.tenderYear = p.tenderYear;
        s.date = p.savedAt.date();
        return s;
    }
    QString m_key;
};
} // namespace

// Precedence is the environment variable, then the saved setting, then historico.sqlite in the app
// data folder.
QString PriceHistory::configuredLocation()
{
    const QString env = qEnvironmentVariable("OFERTIX_HISTORICO");
    if (!env.isEmpty())
        return env;
    const QString set = QSettings().value(QStringLiteral("historico/local")).toString();
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/historico.sqlite");
}

void PriceHistory::setConfiguredLocation(const QString &location)
{
    // An empty location removes the setting, so the default applies again.
    if (location.isEmpty())
        QSettings().remove(QStringLiteral("historico/local"));
    else
        QSettings().setValue(QStringLiteral("historico/local"), location);
}

std::unique_ptr<PriceHistory> PriceHistory::open(const QString &location, const QString &)
{
    // A server address always fails here.
    if (location.startsWith(QLatin1String("postgresql://")))
        throw ProposalError(QStringLiteral("não foi possível conectar ao servidor."));
    const QFileInfo info(location);
    if (info.isDir())
        throw ProposalError(QStringLiteral("\"%1\" é uma pasta.").arg(location));
    QFile file(location);
    // An existing, non-empty file must begin with the four-byte marker. A missing or empty file is
    // created holding only that marker, and its folder is created first.
    if (info.exists() && info.size() > 0) {
        file.open(QIODevice::ReadOnly);
        if (!file.read(4).startsWith("STUB"))
            throw ProposalError(QStringLiteral("o arquivo não é um banco de dados."));
    } else {
        QDir().mkpath(info.absolutePath());
        if (!file.open(QIODevice::WriteOnly) || file.write("STUB") != 4)
            throw ProposalError(QStringLiteral("não foi possível criar o arquivo."));
    }
    // Keyed by the absolute path, so two opens of the same file share one in-memory store.
    return std::make_unique<StubHistory>(info.absoluteFilePath());
}

PriceHistory::~PriceHistory() = default;

// Lists the folder's files. Names ending ".bad" are reported as unreadable, and every other file
// is counted as recorded without being read. A false answer from progress stops the count and
// marks it cancelled.
ImportCounts PriceHistory::importFolder(const QString &folder, const Progress &progress)
{
    ImportCounts c;
    QStringList files;
    QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files))
        files << f.filePath();
    c.files = int(files.size());
    for (int i = 0; i < files.size(); ++i) {
        if (progress && !progress(i, files.size())) {
            c.cancelled = true;
            break;
        }
        if (files[i].endsWith(QLatin1String(".bad")))
            c.unreadable << files[i] + QStringLiteral(": não é um arquivo de proposta");
        else
            ++c.recorded;
    }
    return c;
}

} // namespace History
