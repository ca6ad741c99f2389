// The entry window and the price history: earlier prices for the items without a price
// (Ctrl+H), the current item's last price in the status bar, and what a save's recording
// says.

#include "entry/LancamentoProposta.h"

#include "history/PriceHistory.h"
#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"
#include "session/HistoryService.h"
#include "session/LastPriceLookup.h"
#include "session/PriceSuggestions.h"
#include "session/ProposalSession.h"
#include "widgets/HistoryAccess.h"
#include "widgets/HistoryWait.h"
#include "widgets/ItemsGrid.h"
#include "widgets/MessageDialogs.h"
#include "widgets/PriceSuggestionsDialog.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QStatusBar>
#include <QToolButton>

// Sets up the history service, the Ctrl+H command and the status bar's history pieces; its button
// is placed after bbtImportarPlanilha, so the spreadsheet commands must already be built when this
// runs.
void TFLancamentoProposta::buildHistoryCommands()
{
    // One service for all the window's uses of the history; a server's password comes from
    // the system's secret store, read here without waiting for it.
    m_history = new HistoryService(this);
    // The service is handed to the session only after it has been pointed at its location, so the
    // session's first use finds it configured.
    HistoryAccess::useLocation(*m_history, History::PriceHistory::configuredLocation());
    m_session->setHistory(m_history);

    ActPrecosAnteriores = addCommand("ActPrecosAnteriores",
                                     QStringLiteral("Preços anteriores"),
                                     {QKeySequence(Qt::CTRL | Qt::Key_H)},
                                     QIcon(QStringLiteral(":/icons/precos_anteriores.png")),
                                     &TFLancamentoProposta::bbtPrecosAnterioresClick);
    // After the spreadsheet buttons.
    bbtPrecosAnteriores
        = addButtonAfter(bbtImportarPlanilha, "bbtPrecosAnteriores", ActPrecosAnteriores);

    m_lastPrices = new LastPriceLookup(*m_history, this);
    // The label's own text is kept as the "notice" property, so the last price can replace it and
    // the notice can come back whenever there is no price to show.
    lblAviso->setProperty("notice", lblAviso->text());
    connect(dbgItens, &ItemsGrid::currentItemChanged, this, [this](int) { showLastPrice(); });
    connect(m_lastPrices,
            &LastPriceLookup::found,
            this,
            [this](int itemId, const std::optional<History::Suggestion> &price) {
                const ItemsGridModel *model = dbgItens->model();
                const int row = dbgItens->currentTableRow();
                // An answer can land after the user has moved on; it is shown only when the
                // current row still holds the item it was asked for. For example, a lookup for
                // item 12 that arrives once item 13 is current is dropped.
                if (row < 0 || row >= model->rowCount() || model->itemIdAt(row) != itemId)
                    return;
                const QString text
                    = price ? HistoryStore::lastPriceText(*price, m_session->isDiscountPricing())
                            : QString();
                // No price found, or an empty text for it, brings back the notice.
                lblAviso->setText(text.isEmpty() ? lblAviso->property("notice").toString() : text);
            });

    connect(m_session, &ProposalSession::historyRecorded, this, [this] {
        // The prices just saved are now the last ones.
        m_lastPrices->forget();
        showLastPrice();
    });
    connect(m_session, &ProposalSession::historyFailed, this, [this](const QString &reason) {
        dxStatusBar->showMessage(
            QStringLiteral("O histórico de preços não foi atualizado: %1").arg(reason), 20000);
    });

    // Saves' recordings kept on this computer until the server answers: how many wait stays
    // in sight, and their landing is told.
    lblHistoricoPendente = new QLabel(dxStatusBar);
    lblHistoricoPendente->setObjectName(QStringLiteral("lblHistoricoPendente"));
    lblHistoricoPendente->hide();
    dxStatusBar->addPermanentWidget(lblHistoricoPendente);
    // The label is rewritten on every count and hidden at zero, so a count of 0 never shows.
    connect(m_history, &HistoryService::pendingChanged, this, [this](int waiting) {
        lblHistoricoPendente->setText(
            QStringLiteral("%1 proposta(s) aguardando o servidor do histórico")
                .arg(QLocale().toString(waiting)));
        lblHistoricoPendente->setAccessibleName(lblHistoricoPendente->text());
        lblHistoricoPendente->setVisible(waiting > 0);
    });
    connect(m_history, &HistoryService::pendingDelivered, this, [this](int recorded) {
        dxStatusBar->showMessage(
            QStringLiteral("Histórico de preços atualizado: %1 proposta(s) gravada(s).")
                .arg(QLocale().toString(recorded)),
            20000);
        m_lastPrices->forget();
        showLastPrice();
    });
    // Called only after the connections above, so the count and the landing of recordings left
    // from earlier sessions are shown.
    m_history->deliverPending();
}

// Only asks; the price reaches the label through the found connection made in
// buildHistoryCommands.
void TFLancamentoProposta::showLastPrice()
{
    // Nothing stale stays while the history is asked.
    lblAviso->setText(lblAviso->property("notice").toString());
    const ItemsGridModel *model = dbgItens->model();
    const int row = dbgItens->currentTableRow();
    // An empty grid, or no current row, leaves just the notice.
    if (row < 0 || row >= model->rowCount())
        return;
    const ItemRow &item = model->itemAt(row);
    m_lastPrices->lookUp(model->itemIdAt(row), item.DS_ITEM, item.UN_MEDIDA);
}

void TFLancamentoProposta::bbtPrecosAnterioresClick()
{
    if (!readyForItemCommand())
        return;
    const Proposal &proposal = m_session->proposal();
    // Only items without a price are asked for; none means there is nothing to do and the history
    // is not queried.
    const std::vector<int> ids = PriceSuggestions::itemsWithoutPrice(proposal);
    if (ids.empty()) {
        messageDlg(QStringLiteral("Todos os itens da proposta já têm preço."),
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }

    // The history works on its own thread; this one only shows how far it got, and
    // "Cancelar" gives the window back at once.
    std::vector<History::Suggestion> suggestions;
    QString failure;
    // Set by the answer callback; awaitHistory waits on it while the dialog keeps the window
    // responsive.
    bool answered = false;
    QProgressDialog progress(QStringLiteral("Procurando preços anteriores..."),
                             QStringLiteral("Cancelar"),
                             0,
                             int(ids.size()),
                             this);
    progress.setObjectName(QStringLiteral("FProcurandoPrecos"));
    progress.setWindowTitle(QStringLiteral("Preços anteriores"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the search lasts over half a second; with auto close and reset
    // off, reaching the maximum neither closes nor resets it before the answer arrives.
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    const quint64 request = m_history->suggest(
        proposal,
        ids,
        [&](const std::vector<History::Suggestion> &found, const QString &why) {
            suggestions = found;
            failure = why;
            answered = true;
        },
        [&](qint64 done, qint64) { progress.setValue(int(done)); });
    const bool cancelled = !awaitHistory(*m_history, request, answered, progress);
    // A failure is shown even when the user also cancelled, since it is checked first.
    if (!failure.isEmpty()) {
        messageDlg(QStringLiteral("O histórico de preços não pôde ser consultado: %1").arg(failure),
                   MsgDlgType::Warning,
                   QMessageBox::Ok,
                   this);
        return;
    }
    if (cancelled) {
        dxStatusBar->showMessage(QStringLiteral("A busca de preços anteriores foi cancelada."),
                                 5000);
        return;
    }
    if (suggestions.empty()) {
        messageDlg(QStringLiteral("Nenhum preço anterior foi encontrado para os itens sem preço."),
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }

    // The plan is worked out from the suggestions; a rejected preview leaves the proposal
    // untouched.
    PriceSuggestions::Plan plan = PriceSuggestions::plan(proposal, suggestions);
    PriceSuggestionsDialog preview(proposal, plan, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    const EditStep step = plan.step(proposal);
    // The count is taken from the step before it is applied and feeds the status message below.
    const int items = int(ItemEdits::itemsOf(step).size());
    // Applied as a single step, which is why the message can offer Ctrl+Z to undo it.
    m_session->applyEdits(step);
    // The word follows the count: 1 gives "1 item", 3 gives "3 itens".
    dxStatusBar->showMessage(
        QStringLiteral("Preços anteriores aplicados: %1 %2. Ctrl+Z desfaz.")
            .arg(displayLocale().toString(items),
                 items == 1 ? QStringLiteral("item") : QStringLiteral("itens")),
        8000);
}
