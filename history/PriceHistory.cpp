#include "history/PriceHistory.h"

#include "history/SqlPriceHistory.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <future>

namespace History {

namespace {

const char locationKey[] = "historico/local";

// The program sets no organization: its settings live under its own name.
QSettings programSettings()
{
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    return QSettings(organization.isEmpty() ? application : organization, application);
}

} // namespace

QString folded(QStringView text)
{
    // Trimmed first: a description as read from the body's file carries its field's padding.
    const QStringView trimmed = text.trimmed();
    // Most descriptions: Latin-1, and the code page's signs beyond it (dashes, quotes, the
    // euro), which have no case, no marks and no decomposition. The accented letters are
    // taken to their base letter by a table, which is what decomposing them and dropping the
    // marks gives, and the case and the blanks are folded in the same pass.
    const auto plain = [](QChar c) {
        if (c.unicode() < 0x100)
            return true;
        // A few signs have a case (the circled letters): those go the long way.
        if (c.isSurrogate() || c.decompositionTag() == QChar::Canonical || c.toLower() != c)
            return false;
        switch (c.category()) {
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Other:
            return true;
        default:
            return false;
        }
    };
    if (std::all_of(trimmed.cbegin(), trimmed.cend(), plain)) {
        static const char16_t bases[]
            = u"AAAAAAÆCEEEEIIIIÐNOOOOO×ØUUUUYÞßaaaaaaæceeeeiiiiðnooooo÷øuuuuyþy";
        QString kept(trimmed.size(), Qt::Uninitialized);
        QChar *out = kept.data();
        qsizetype length = 0;
        bool blank = false;
        for (const QChar ch : trimmed) {
            char16_t c = ch.unicode();
            if (c < 0x100) {
                if (c >= 0xc0)
                    c = bases[c - 0xc0];
                // QChar::isSpace() below U+0100.
                if (c == u' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0) {
                    blank = length > 0;
                    continue;
                }
                if ((c >= u'A' && c <= u'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7))
                    c += 0x20;
            }
            if (blank) {
                out[length++] = u' ';
                blank = false;
            }
            out[length++] = QChar(c);
        }
        kept.truncate(length);
        return kept;
    }
    QString kept;
    kept.reserve(trimmed.size());
    const QString decomposed = trimmed.toString().normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        // Combining marks start at U+0300: most characters need no lookup.
        if (c.unicode() < 0x300) {
            kept += c;
            continue;
        }
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        kept += c;
    }
    return kept.toLower().simplified();
}

QStringList wordsOf(QStringView foldedText)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= foldedText.size(); ++i) {
        const bool inWord = i < foldedText.size() && foldedText[i].isLetterOrNumber();
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words << foldedText.mid(start, i - start).toString();
            start = -1;
        }
    }
    words.removeDuplicates();
    return words;
}

void countWordsOf(const QString &foldedDescription, int sign, QHash<QString, qint64> &counts)
{
    for (const QString &word : wordsOf(foldedDescription))
        counts[word] += sign;
    counts[QString()] += sign;
}

namespace {

// What is recorded holds no control characters (a NUL cuts a server's statement short):
// they are blanks, the same on every store.
QString recordable(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return clean.trimmed();
}

} // namespace

RecordedProposal recordOf(const Proposal &proposal, const QDateTime &savedAt)
{
    const ProposalValues &values = proposal.values;
    RecordedProposal recorded;
    recorded.bodyCnpj = recordable(values.ugCNPJ);
    // The body's own name is the "city" field; a state's body fills only the state.
    recorded.bodyName = recordable(values.ugCidade);
    if (recorded.bodyName.isEmpty())
        recorded.bodyName = recordable(values.ugEstado);
    recorded.modality = recordable(values.tpModalidade);
    recorded.tenderNumber = values.noLicitacao.trimmed().toInt();
    recorded.tenderYear = values.anoLicitacao.trimmed().toInt();
    recorded.participantDocument = values.documento;
    recorded.savedAt = savedAt;
    const bool discountPricing = ProposalRules::isDiscountPricing(values);
    for (const ItemRow &item : proposal.items) {
        if (!ProposalRules::isPriced(item, discountPricing))
            continue;
        RecordedItem row;
        row.lot = item.NO_LOTE.value_or(0);
        row.code = item.CD_ITEM.value_or(0);
        row.description = recordable(item.DS_ITEM);
        row.unit = recordable(item.UN_MEDIDA);
        row.quantity = ProposalRules::quantityOf(item).value_or(0);
        row.brand = recordable(item.DS_MARCA);
        row.unitValue = item.VL_UNITARIO;
        if (discountPricing)
            row.discount = item.PERC_DESC;
        // Worked out here, where the import does it on its reading thread, not on the
        // store's.
        row.foldedDescription = folded(row.description);
        row.foldedUnit = folded(row.unit);
        countWordsOf(row.foldedDescription, 1, recorded.wordCounts);
        recorded.items.push_back(std::move(row));
    }
    return recorded;
}

QString PriceHistory::configuredLocation()
{
    const QString fromEnvironment = qEnvironmentVariable("OFERTIX_HISTORICO").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return savedLocation();
}

QString PriceHistory::savedLocation()
{
    const QString chosen = programSettings().value(QLatin1String(locationKey)).toString().trimmed();
    return chosen.isEmpty() ? defaultLocation() : chosen;
}

QString PriceHistory::defaultLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QLatin1String("/historico.sqlite");
}

void PriceHistory::setConfiguredLocation(const QString &location)
{
    QSettings settings = programSettings();
    if (location.trimmed().isEmpty())
        settings.remove(QLatin1String(locationKey));
    else
        settings.setValue(QLatin1String(locationKey), location.trimmed());
}

std::unique_ptr<PriceHistory> PriceHistory::open(const QString &location, const QString &password)
{
    if (isServer(location))
        return SqlPriceHistory::openServer(location, password);
    return SqlPriceHistory::openFile(location);
}

bool PriceHistory::isServer(const QString &location)
{
    return location.startsWith(u"postgresql://", Qt::CaseInsensitive)
           || location.startsWith(u"postgres://", Qt::CaseInsensitive);
}

PriceHistory::~PriceHistory() = default;

namespace {

struct ReadFile
{
    RecordedProposal recorded;
    QString failure; // why the file did not read
};

ReadFile readForImport(const QString &path)
{
    ReadFile read;
    Proposal proposal;
    try {
        readProposalFile(path, proposal);
    } catch (const ProposalError &e) {
        read.failure = e.message();
        return read;
    }
    read.recorded = recordOf(proposal, QFileInfo(path).lastModified());
    return read;
}

} // namespace

ImportCounts PriceHistory::importFolder(const QString &folder, const Progress &progress)
{
    ImportCounts counts;
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(u".txt", Qt::CaseInsensitive))
            paths << path;
    }
    std::sort(paths.begin(), paths.end());
    counts.files = int(paths.size());
    const qint64 total = paths.size();
    // The next file is read on another thread while this one is recorded; the store's
    // connection stays on this thread.
    std::future<ReadFile> next;
    if (!paths.isEmpty())
        next = std::async(std::launch::async, readForImport, paths.first());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (progress && !progress(i, total)) {
            counts.cancelled = true;
            return counts;
        }
        const QString &path = paths[i];
        const ReadFile read = next.get();
        if (i + 1 < paths.size())
            next = std::async(std::launch::async, readForImport, paths[i + 1]);
        if (!read.failure.isEmpty()) {
            counts.unreadable << QDir::toNativeSeparators(path) + QLatin1String(": ")
                                     + read.failure;
            continue;
        }
        if (read.recorded.items.empty()) {
            ++counts.withoutPrices;
            continue;
        }
        bool again = false;
        try {
            again = record(read.recorded);
        } catch (const ProposalError &e) {
            // What was recorded before stays; this file's rows were rolled back.
            if (connectionLost())
                throw ProposalError(e.message()
                                    + QStringLiteral(" O arquivo \"%1\" não foi gravado; os "
                                                     "anteriores a ele ficaram gravados.")
                                          .arg(QDir::toNativeSeparators(path)));
            // A file the store refused: listed, and the others are tried all the same.
            counts.unreadable << QDir::toNativeSeparators(path) + QLatin1String(": ") + e.message();
            continue;
        }
        if (again)
            ++counts.replaced;
        else
            ++counts.recorded;
    }
    if (counts.recorded + counts.replaced > 1) {
        // Only speed is at stake: everything is recorded already.
        try {
            tidyAfterImport();
        } catch (const ProposalError &) {
        }
    }
    if (progress)
        progress(total, total);
    return counts;
}

} // namespace History
