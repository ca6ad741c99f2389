#include "session/ProposalSession.h"

#include "proposal/FileFailure.h"
#include "proposal/ItemSearch.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalWriter.h"
#include "proposal/TableFields.h"
#include "report/ReportPreparation.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>

#include <new>

// The undo steps reach into the session through this one friend.
class SessionCommand : public QUndoCommand
{
public:
    explicit SessionCommand(ProposalSession &session, const QString &text)
        : QUndoCommand(text)
        , m_session(session)
    {}

protected:
    Proposal &proposal() { return m_session.m_proposal; }
    // Runs `change` over some items, keeping the proposal's figures in step, and tells.
    template<typename Change>
    auto changeItems(const std::vector<int> &ids, Change &&change)
    {
        m_session.itemsAboutToChange(ids);
        auto result = change();
        m_session.itemsDidChange(ids);
        m_session.m_journal.recordItems(m_session.m_proposal, ids);
        emit m_session.itemsChanged(ids);
        return result;
    }
    void tellTotalFailure(const std::optional<QString> &failure)
    {
        if (failure)
            emit m_session.totalFailed(*failure);
    }
    void valuesDidChange()
    {
        m_session.m_journal.recordValues(m_session.m_proposal.values);
        emit m_session.valuesChanged();
    }
    void everythingDidChange(const std::vector<int> &items)
    {
        m_session.recountProgress();
        m_session.m_journal.recordItems(m_session.m_proposal, items);
        m_session.m_journal.recordValues(m_session.m_proposal.values);
        emit m_session.proposalReset();
    }
    void setLetterhead(bool on) { m_session.setLetterhead(on); }
    std::vector<int> allItems()
    {
        std::vector<int> ids(m_session.m_proposal.items.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = int(i);
        return ids;
    }
    bool letterhead() const { return m_session.m_letterhead; }

    ProposalSession &m_session;
};

namespace {

// A value typed into a cell of the grid.
class CellCommand : public SessionCommand
{
public:
    CellCommand(ProposalSession &session,
                int itemId,
                ItemField field,
                QVariant before,
                QVariant after,
                const QString &text)
        : SessionCommand(session, text)
        , m_itemId(itemId)
        , m_field(field)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {}
    void redo() override { store(m_after); }
    void undo() override { store(m_before); }

private:
    void store(const QVariant &value)
    {
        tellTotalFailure(changeItems({m_itemId}, [&] {
            ItemRow &item = proposal().items[size_t(m_itemId)];
            item.setValue(m_field, value);
            return ProposalRules::recomputeItem(item);
        }));
    }

    int m_itemId;
    ItemField m_field;
    QVariant m_before;
    QVariant m_after;
};

// A value of the header, the participant, the dates or the observations.
class ValuesCommand : public SessionCommand
{
public:
    ValuesCommand(ProposalSession &session,
                  ProposalValues before,
                  ProposalValues after,
                  int mergeKey)
        : SessionCommand(session, QStringLiteral("alteração dos dados da proposta"))
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_mergeKey(mergeKey)
    {}
    void redo() override { store(m_after); }
    void undo() override { store(m_before); }
    int id() const override { return m_mergeKey != 0 ? m_mergeKey : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        m_after = static_cast<const ValuesCommand *>(other)->m_after;
        // Typed and typed back: no step is left.
        setObsolete(m_after == m_before);
        return true;
    }

private:
    void store(const ProposalValues &values)
    {
        proposal().values = values;
        valuesDidChange();
    }

    ProposalValues m_before;
    ProposalValues m_after;
    int m_mergeKey;
};

// What the supplier fills in an item, and its total, as a step finds or leaves them.
struct ItemPrices
{
    QString brand;
    RealValue unitValue;
    RealValue total;
    RealValue percent;
    RealValue discountValue;

    static ItemPrices of(const ItemRow &item)
    {
        return {item.DS_MARCA, item.VL_UNITARIO, item.VL_TOTAL, item.PERC_DESC, item.VLR_DESC};
    }
    void putInto(ItemRow &item) const
    {
        item.DS_MARCA = brand;
        item.VL_UNITARIO = unitValue;
        item.VL_TOTAL = total;
        item.PERC_DESC = percent;
        item.VLR_DESC = discountValue;
    }
};

// Ctrl+L: the supplier's prices go. Under discount pricing the unit values are the body's and
// take no input, so they stay, the totals follow them, and the discounts go instead.
class ClearCommand : public SessionCommand
{
public:
    explicit ClearCommand(ProposalSession &session)
        : SessionCommand(session, QStringLiteral("limpeza da proposta"))
        , m_discountPricing(session.isDiscountPricing())
    {}
    void redo() override
    {
        Proposal &p = proposal();
        if (m_items.empty()) {
            m_items.reserve(p.items.size());
            for (const ItemRow &item : p.items)
                m_items.push_back(ItemPrices::of(item));
            m_values = p.values;
            m_letterhead = letterhead();
        }
        for (ItemRow &item : p.items) {
            item.DS_MARCA.clear();
            if (m_discountPricing) {
                item.PERC_DESC = 0.0;
                item.VLR_DESC = 0.0;
            } else {
                item.VL_UNITARIO = 0.0;
                item.VL_TOTAL = 0.0;
            }
        }
        // A quantity that is not a number is told as its lot is shown, as after loading.
        if (m_discountPricing)
            ProposalRules::recomputeAll(p);
        p.values.observacoes.clear();
        p.values.dtValidade.clear();
        p.values.dtPrazo.clear();
        setLetterhead(false);
        everythingDidChange(allItems());
    }
    void undo() override
    {
        Proposal &p = proposal();
        for (size_t i = 0; i < m_items.size() && i < p.items.size(); ++i)
            m_items[i].putInto(p.items[i]);
        p.values.observacoes = m_values.observacoes;
        p.values.dtValidade = m_values.dtValidade;
        p.values.dtPrazo = m_values.dtPrazo;
        setLetterhead(m_letterhead);
        everythingDidChange(allItems());
    }

private:
    bool m_discountPricing;
    std::vector<ItemPrices> m_items;
    ProposalValues m_values;
    bool m_letterhead = false;
};

// An import or a paste.
class EditsCommand : public SessionCommand
{
public:
    EditsCommand(ProposalSession &session, EditStep step)
        : SessionCommand(session, step.name)
        , m_step(std::move(step))
        , m_ids(ItemEdits::itemsOf(m_step))
    {}
    void redo() override
    {
        tellTotalFailure(changeItems(m_ids, [&] { return ItemEdits::apply(proposal(), m_step); }));
    }
    void undo() override
    {
        tellTotalFailure(
            changeItems(m_ids, [&] { return ItemEdits::undo(proposal(), m_step).totalFailure; }));
    }

private:
    EditStep m_step;
    std::vector<int> m_ids;
};

// The changes a journal held, replayed over the file as read.
class RecoveryCommand : public SessionCommand
{
public:
    RecoveryCommand(ProposalSession &session,
                    std::vector<int> ids,
                    std::vector<ItemPrices> after,
                    ProposalValues values)
        : SessionCommand(session, QStringLiteral("recuperação das alterações"))
        , m_ids(std::move(ids))
        , m_after(std::move(after))
        , m_valuesAfter(std::move(values))
    {
        const Proposal &p = proposal();
        m_before.reserve(m_ids.size());
        for (int id : m_ids)
            m_before.push_back(ItemPrices::of(p.items[size_t(id)]));
        m_valuesBefore = p.values;
    }
    void redo() override { store(m_after, m_valuesAfter); }
    void undo() override { store(m_before, m_valuesBefore); }

private:
    void store(const std::vector<ItemPrices> &items, const ProposalValues &values)
    {
        tellTotalFailure(changeItems(m_ids, [&] {
            Proposal &p = proposal();
            for (size_t i = 0; i < m_ids.size(); ++i)
                items[i].putInto(p.items[size_t(m_ids[i])]);
            return ProposalRules::recomputeItems(p, m_ids);
        }));
        proposal().values = values;
        valuesDidChange();
    }

    std::vector<int> m_ids;
    std::vector<ItemPrices> m_before;
    std::vector<ItemPrices> m_after;
    ProposalValues m_valuesBefore;
    ProposalValues m_valuesAfter;
};

// A date of the file stays as it is written, and a save writes it back so, unless the user
// changes it; one that is no possible date is none.
QString readDate(const QString &text)
{
    return ProposalFormat::dateFromText(text).isValid() ? text : QString();
}

// The lock of `path`, or none: `heldElsewhere` tells a window holding it from a folder where
// no lock can be written.
std::unique_ptr<QLockFile> takeLock(const QString &folder, const QString &path, bool *heldElsewhere)
{
    *heldElsewhere = false;
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(RecoveryJournal::lockPathFor(folder, path));
    // A window stays open for hours: only a holder that is gone makes a lock stale, never age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    *heldElsewhere = lock->error() == QLockFile::LockFailedError;
    return nullptr;
}

QString lockedElsewhereMessage(const QString &path)
{
    return QStringLiteral("O arquivo \"%1\" está aberto em outra janela do Ofertix. Feche-a "
                          "antes de salvar esta proposta com esse nome.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

ProposalSession::ProposalSession(QObject *parent)
    : QObject(parent)
{
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) {
        // Back to the file as read or saved: a change made and undone is nothing to recover.
        // A journal still waiting for the user's answer is not this session's to touch.
        if (clean && !m_pending)
            m_journal.restart(m_proposal.values);
        emit cleanChanged(clean);
    });
}

ProposalSession::~ProposalSession()
{
    // The stack empties itself as it goes, which is no return to the file: the changes since
    // the last save stay in the journal for the next opening.
    disconnect(&m_undo, nullptr, this, nullptr);
}

// ---- Which file ----

void ProposalSession::setTypedPath(const QString &path)
{
    m_typedPath = path;
    m_currentPath = path;
    emit currentPathChanged(path);
}

QString ProposalSession::savePath() const
{
    // Always from the body's name: the zeros it holds are what the document replaces, also
    // when a save already renamed the file after another document.
    return ProposalParticipant::savedPath(m_typedPath, m_proposal.values.documento);
}

bool ProposalSession::isProposalFile(const QString &path) const
{
    return isSameFile(path, m_currentPath) || isSameFile(path, savePath());
}

ExportTarget ProposalSession::checkExportTarget(const QString &target, ExportKind kind) const
{
    // Asked at the moment of writing: a save may have renamed the file since it was opened.
    return ExportTarget::check(target, kind, {m_currentPath, savePath()});
}

QString ProposalSession::siblingPath(const QString &suffix) const
{
    QString proposalPath = savePath();
    if (!QFileInfo::exists(proposalPath))
        proposalPath = m_currentPath;
    const QFileInfo file(proposalPath);
    return file.dir().filePath(file.completeBaseName() + suffix);
}

// ---- One window per proposal ----

bool ProposalSession::claimFile()
{
    if (m_lock)
        return true;
    bool heldElsewhere = false;
    m_lock = takeLock(m_journal.folder(), m_currentPath, &heldElsewhere);
    return !heldElsewhere;
}

void ProposalSession::releaseFile()
{
    m_lock.reset();
}

// ---- Reading and writing ----

ProposalSession::FileIdentity ProposalSession::identityOf(const QString &path)
{
    FileIdentity identity;
    const QFileInfo info(path);
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!info.exists() || !file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return identity;
    identity.size = info.size();
    identity.modified = info.lastModified();
    identity.sha1 = hash.result();
    return identity;
}

bool ProposalSession::fileChangedOnDisk() const
{
    if (m_fileOnDisk.sha1.isEmpty())
        return false;
    const QFileInfo info(m_currentPath);
    if (!info.isFile())
        return false;
    if (info.size() != m_fileOnDisk.size)
        return true;
    if (info.lastModified() == m_fileOnDisk.modified)
        return false;
    // Touched, copied back or saved unchanged by another program: the same bytes are the
    // same file.
    return identityOf(m_currentPath).sha1 != m_fileOnDisk.sha1;
}

std::optional<QString> ProposalSession::load()
{
    if (m_loaded || m_currentPath.isEmpty())
        return std::nullopt;
    m_loaded = true;
    Proposal loaded;
    QString failure;
    try {
        readProposalFile(m_currentPath, loaded);
    } catch (const ProposalError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = noMemoryReason(QStringLiteral("ler o arquivo")) + u'.';
    }
    if (!failure.isEmpty()) {
        // Only the values read before the failing line are kept: the file can never be
        // saved over from this proposal.
        m_invalidFile = true;
        m_proposal.values = loaded.values;
        emit proposalReset();
        return failure;
    }
    m_proposal = std::move(loaded);
    // What a save will compare the file with, to tell another program's changes.
    m_fileOnDisk = identityOf(m_currentPath);
    ProposalValues &v = m_proposal.values;
    // What the boxes show of the file's values is what a save writes back.
    // A validity of "00/00/0000" is the body's way of saying that neither date was given.
    const bool noDates = v.dtValidade == QLatin1String("00/00/0000");
    // The file pads the observations with spaces to their width, which a save adds again:
    // kept, they would fill the memo and leave no room to type.
    while (v.observacoes.endsWith(u' '))
        v.observacoes.chop(1);
    v.dtValidade = readDate(v.dtValidade);
    v.dtPrazo = noDates ? QString() : readDate(v.dtPrazo);
    const std::optional<int> size = ProposalParticipant::companySizeIndex(v.codPorte);
    v.porteEmpresarial = size ? ProposalParticipant::companySizeEntries().value(*size) : QString();
    v.codPorte = ProposalParticipant::companySizeCode(size.value_or(-1));

    // Every item's total follows its quantity and unit value from the start, also in the
    // lots the supplier never opens: they are printed and checked before saving. A quantity
    // that is not a number is reported when its lot is shown.
    ProposalRules::recomputeAll(m_proposal);
    m_lotPosition.first(lotCount());
    m_search.reset();
    m_undo.clear();
    recountProgress();
    // Changes left by a session that ended without saving wait for the user's answer.
    m_pending = RecoveryJournal::pending(m_journal.folder(), m_currentPath);
    if (!m_pending)
        startJournal();
    emit proposalReset();
    return std::nullopt;
}

// ---- Recovery after a crash ----

void ProposalSession::setJournalFolder(const QString &folder)
{
    m_journal.setFolder(folder);
}

void ProposalSession::startJournal()
{
    m_journal.start(m_currentPath, m_proposal.values);
}

bool ProposalSession::recover()
{
    if (!m_pending)
        return false;
    // Replayed over a copy of what the supplier fills, then applied as one step.
    Proposal replayed;
    replayed.values = m_proposal.values;
    replayed.items = m_proposal.items;
    std::vector<int> ids;
    const bool read = RecoveryJournal::replay(m_pending->path, replayed, ids);
    if (!read) {
        setRecoveryAside();
        return false;
    }
    m_pending.reset();
    // The journal starts again from the file: the step writes what it replays.
    startJournal();
    std::vector<ItemPrices> after;
    after.reserve(ids.size());
    for (int id : ids)
        after.push_back(ItemPrices::of(replayed.items[size_t(id)]));
    pushStep(new RecoveryCommand(*this, std::move(ids), std::move(after), replayed.values));
    m_journal.flush();
    return true;
}

void ProposalSession::discardRecovery()
{
    m_pending.reset();
    startJournal(); // removes the journal left behind
}

QString ProposalSession::setRecoveryAside()
{
    QString aside;
    if (m_pending)
        aside = RecoveryJournal::setAside(m_pending->path);
    // One that could be neither moved nor copied stays where it is, and nothing is journaled
    // over it: a new journal would take its place.
    if (m_pending && aside == m_pending->path)
        return aside;
    m_pending.reset();
    startJournal();
    return aside;
}

void ProposalSession::removeJournal()
{
    m_journal.discard();
}

SaveOutcome ProposalSession::save(const WriteProgress &progress)
{
    const QString previous = m_currentPath;
    SaveOutcome outcome;
    outcome.path = savePath();
    // A new name is locked before it is written: another window may be showing that file.
    std::unique_ptr<QLockFile> newLock;
    if (m_lock && !isSameFile(outcome.path, previous)) {
        bool heldElsewhere = false;
        newLock = takeLock(m_journal.folder(), outcome.path, &heldElsewhere);
        if (heldElsewhere)
            throw ProposalError(lockedElsewhereMessage(outcome.path));
    }
    // Written whole under the final name before the old one goes, so that a complete file
    // exists at every moment; on failure nothing on disk has changed.
    saveProposalFile(outcome.path, m_proposal, progress);
    m_fileOnDisk = identityOf(outcome.path);
    if (newLock)
        m_lock = std::move(newLock);
    if (!isSameFile(outcome.path, previous) && QFile::exists(previous)) {
        QFile old(previous);
        FileFailure::clearSystemError();
        if (!old.remove()) {
            const int error = FileFailure::systemError();
            outcome.leftBehind = previous;
            outcome.leftBehindReason
                = FileFailure::reason(previous, FileFailure::Access::Write, error);
        }
    }
    if (m_currentPath != outcome.path) {
        m_currentPath = outcome.path;
        emit currentPathChanged(m_currentPath);
    }
    m_undo.setClean();
    // Saved: nothing is left to recover; the next change starts a journal of the file as it
    // is now named.
    if (!m_pending)
        startJournal();
    recordHistory();
    return outcome;
}

// ---- The price history ----

void ProposalSession::setHistory(HistoryService *service)
{
    m_history = service;
}

void ProposalSession::recordHistory()
{
    if (!m_history)
        return;
    // The file is written: whatever happens to the history now, the save stands. The items
    // are copied here, so that the user may go on typing while they are recorded.
    History::RecordedProposal record;
    try {
        record = History::recordOf(m_proposal, QDateTime::currentDateTime());
    } catch (const ProposalError &error) {
        emit historyFailed(error.message());
        return;
    } catch (const std::exception &) {
        emit historyFailed(noMemoryReason() + u'.');
        return;
    }
    QPointer<ProposalSession> self(this);
    m_history->record(std::move(record), [self](const QString &failure) {
        if (!self)
            return;
        if (failure.isEmpty())
            emit self->historyRecorded();
        else
            emit self->historyFailed(failure);
    });
}

bool ProposalSession::waitForHistory(int timeoutMs)
{
    return !m_history || m_history->waitForIdle(timeoutMs);
}

// ---- Changes ----

bool ProposalSession::storeCell(int itemId, ItemField field, const QVariant &value)
{
    const ItemRow &item = m_proposal.items.at(size_t(itemId));
    const QVariant before = item.value(field);
    if (ItemEdits::sameValue(before, value))
        return false;
    const QString text = QStringLiteral("%1 do item %2")
                             .arg(QString::fromUtf8(fieldInfo(field).caption),
                                  item.text(ItemField::CD_ITEM).trimmed());
    pushStep(new CellCommand(*this, itemId, field, before, value, text));
    return true;
}

bool ProposalSession::changeValues(const std::function<void(ProposalValues &)> &edit, int mergeKey)
{
    ProposalValues after = m_proposal.values;
    edit(after);
    if (after == m_proposal.values)
        return false;
    pushStep(new ValuesCommand(*this, m_proposal.values, std::move(after), mergeKey));
    return true;
}

void ProposalSession::clearPrices()
{
    pushStep(new ClearCommand(*this));
}

void ProposalSession::applyEdits(const EditStep &step)
{
    if (!step.isEmpty())
        pushStep(new EditsCommand(*this, step));
}

void ProposalSession::setLetterhead(bool on)
{
    if (m_letterhead == on)
        return;
    m_letterhead = on;
    emit letterheadChanged(on);
}

void ProposalSession::pushStep(QUndoCommand *command)
{
    m_undo.push(command);
}

std::optional<QString> ProposalSession::undo()
{
    if (!m_undo.canUndo())
        return std::nullopt;
    const QString text = m_undo.undoText();
    m_undo.undo();
    return text;
}

std::optional<QString> ProposalSession::redo()
{
    if (!m_undo.canRedo())
        return std::nullopt;
    const QString text = m_undo.redoText();
    m_undo.redo();
    return text;
}

// ---- Where the supplier is ----

const LotRow *ProposalSession::currentLot() const
{
    const int position = m_lotPosition.position();
    return position >= 0 && position < lotCount() ? &m_proposal.lots[size_t(position)] : nullptr;
}

void ProposalSession::setLotButtons(bool first, bool prior, bool next, bool last)
{
    m_lotButtons = {first, prior, next, last};
    // The proposal's figures are added again as a lot is shown, so that a long session of
    // single changes never drifts from the sum.
    recountProgress();
    emit lotMoved();
}

void ProposalSession::firstLot()
{
    m_lotPosition.first(lotCount());
    setLotButtons(false, false, true, true);
}

void ProposalSession::priorLot()
{
    m_lotPosition.prior(lotCount());
    setLotButtons(!m_lotPosition.bof(), !m_lotPosition.bof(), true, true);
}

void ProposalSession::nextLot()
{
    m_lotPosition.next(lotCount());
    setLotButtons(true, true, !m_lotPosition.eof(), !m_lotPosition.eof());
}

void ProposalSession::lastLot()
{
    m_lotPosition.last(lotCount());
    setLotButtons(true, true, false, false);
}

void ProposalSession::goToLot(int lotIndex)
{
    const int count = lotCount();
    if (lotIndex < 0 || lotIndex >= count)
        return;
    if (lotIndex == 0) {
        firstLot();
    } else if (lotIndex == count - 1) {
        lastLot();
    } else {
        m_lotPosition.moveTo(lotIndex, count);
        setLotButtons(true, true, true, true);
    }
}

std::optional<QString> ProposalSession::recomputeCurrentLot()
{
    const LotRow *lot = currentLot();
    if (!lot)
        return std::nullopt;
    const std::vector<int> &ids = m_proposal.itemsOfLot(lot->NO_LOTE);
    itemsAboutToChange(ids);
    const std::optional<QString> failure = ProposalRules::recomputeItems(m_proposal, ids);
    itemsDidChange(ids);
    return failure;
}

void ProposalSession::recountProgress()
{
    m_progress = ProposalRules::pricingProgress(m_proposal, isDiscountPricing());
}

void ProposalSession::itemsAboutToChange(const std::vector<int> &ids)
{
    m_changing = ProposalRules::pricingProgress(m_proposal, ids, isDiscountPricing());
}

void ProposalSession::itemsDidChange(const std::vector<int> &ids)
{
    const ProposalRules::PricingProgress now
        = ProposalRules::pricingProgress(m_proposal, ids, isDiscountPricing());
    m_progress.priced += now.priced - m_changing.priced;
    m_progress.total += now.total - m_changing.total;
    m_changing = {};
}

// ---- Finding items and printing ----

const ItemSearch &ProposalSession::search()
{
    if (!m_search || !m_search->isBuiltFor(m_proposal))
        m_search = std::make_unique<ItemSearch>(m_proposal);
    return *m_search;
}

bool ProposalSession::isSearchBuilt() const
{
    return m_search && m_search->isBuiltFor(m_proposal);
}

ReportData ProposalSession::reportData() const
{
    const QString order
        = m_reportOrder.isEmpty() ? QStringLiteral("NO_LOTE;CD_ITEM") : m_reportOrder;
    return prepareReportData(
        m_proposal, ProposalRules::reportOrder(m_proposal, order), m_letterhead);
}
