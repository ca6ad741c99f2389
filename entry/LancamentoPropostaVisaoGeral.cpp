// The entry window's overview of a large tender: "Ir para o lote" (Ctrl+G) and "Localizar
// item" (Ctrl+F, then Enter or F3 for the next match and Shift+F3 for the previous one).

#include "entry/LancamentoProposta.h"

#include "proposal/ItemSearch.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/DisplayLocale.h"
#include "proposal/ProposalRules.h"
#include "session/ProposalSession.h"
#include "widgets/CommandGuard.h"
#include "widgets/GoToLotDialog.h"
#include "widgets/ItemFindBox.h"
#include "widgets/ItemsGrid.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QToolButton>

namespace {

// A screen reader reads the label by what it says; empty, by what it is for, not by the name
// of whatever stands near it.
void showFindResult(QLabel *label, const QString &status)
{
    label->setText(status);
    label->setAccessibleName(status.isEmpty() ? QStringLiteral("Resultado da busca") : status);
}

} // namespace

// Creates the four commands first, because the button below takes ActIrParaLote as its default
// action and the find box's signals trigger the find actions. It then places the find box, its
// label and the go-to-lot button leftwards from "Sair" in the same row, and wires the box's
// signals.
void TFLancamentoProposta::buildOverviewCommands()
{
    ActIrParaLote = addCommand("ActIrParaLote",
                               QStringLiteral("Ir para o lote"),
                               {QKeySequence(Qt::CTRL | Qt::Key_G)},
                               QIcon(QStringLiteral(":/icons/ir_para_lote.png")),
                               &TFLancamentoProposta::btnIrParaLoteClick);
    ActLocalizarItem = addCommand("ActLocalizarItem",
                                  QStringLiteral("Localizar item"),
                                  {QKeySequence(Qt::CTRL | Qt::Key_F)},
                                  imgCadastro().value(9),
                                  &TFLancamentoProposta::ActLocalizarItemExecute);
    // F3 and Shift+F3 both end in proLocalizar, and the find box triggers these same actions, so
    // the keys and the box take one path.
    ActLocalizarProximo = addCommand("ActLocalizarProximo",
                                     QStringLiteral("Localizar próximo"),
                                     {QKeySequence(Qt::Key_F3)},
                                     QIcon(),
                                     &TFLancamentoProposta::ActLocalizarProximoExecute);
    ActLocalizarAnterior = addCommand("ActLocalizarAnterior",
                                      QStringLiteral("Localizar anterior"),
                                      {QKeySequence(Qt::SHIFT | Qt::Key_F3)},
                                      QIcon(),
                                      &TFLancamentoProposta::ActLocalizarAnteriorExecute);

    // In the button row, right-aligned against "Sair"; the row's left keeps room for more
    // buttons after "Imprimir proposta".
    QWidget *row = bbtSair->parentWidget();
    // The geometry is in the row's coordinates, because every new widget is a child of the row
    // that holds bbtSair.
    const QRect exit = bbtSair->geometry();
    const int editHeight = 21;
    // Centres the 21-pixel edit on the exit button, with integer division: a button 30 high at top
    // 8 gives 8 + (30 - 21) / 2 = 12.
    const int editTop = exit.top() + (exit.height() - editHeight) / 2;

    lblLocalizarResultado = new QLabel(row);
    lblLocalizarResultado->setObjectName(QStringLiteral("lblLocalizarResultado"));
    // The result label is 132 wide and ends 6 pixels left of "Sair": with exit.left() at 700 it
    // spans 562 to 694. Each later widget is placed from the x of the one just placed, so the
    // order of creation lays the row out from right to left.
    lblLocalizarResultado->setGeometry(exit.left() - 6 - 132, editTop, 132, editHeight);
    lblLocalizarResultado->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Starting empty still gives the label an accessible name.
    showFindResult(lblLocalizarResultado, QString());

    edtLocalizar = new ItemFindBox(row);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    // The box is 170 wide and sits 4 pixels left of the result label: a label at 562 puts the box
    // at 388.
    edtLocalizar->setGeometry(lblLocalizarResultado->x() - 4 - 170, editTop, 170, editHeight);
    edtLocalizar->setAccessibleName(QStringLiteral("Localizar item"));
    edtLocalizar->setPlaceholderText(QStringLiteral("código ou palavras"));
    edtLocalizar->setToolTip(QStringLiteral("Localizar item pelo código ou por palavras da "
                                            "descrição (Ctrl+F). Enter ou F3: próximo; "
                                            "Shift+F3: anterior; Esc: volta aos itens."));
    // Clearing with the button changes the text, so the textChanged connection below also empties
    // the result.
    edtLocalizar->setClearButtonEnabled(true);

    lblLocalizar = new QLabel(QStringLiteral("Locali&zar item:"), row);
    lblLocalizar->setObjectName(QStringLiteral("lblLocalizar"));
    // Sized to its text before it is placed, because its width decides its x and its height its
    // vertical centring.
    lblLocalizar->adjustSize();
    lblLocalizar->move(edtLocalizar->x() - 4 - lblLocalizar->width(),
                       editTop + (editHeight - lblLocalizar->height()) / 2);
    // The buddy makes the "&z" mnemonic (Alt+Z) move focus into the find box.
    lblLocalizar->setBuddy(edtLocalizar);

    btnIrParaLote = new QToolButton(row);
    btnIrParaLote->setObjectName(QStringLiteral("btnIrParaLote"));
    btnIrParaLote->setGeometry(
        lblLocalizar->x() - 10 - exit.width(), exit.top(), exit.width(), exit.height());
    // The button takes its text, icon and click from the action, so Ctrl+G and the button run the
    // same handler.
    btnIrParaLote->setDefaultAction(ActIrParaLote);
    btnIrParaLote->setAutoRaise(true);
    btnIrParaLote->setIconSize(bbtSair->iconSize());
    // Strong focus lets Tab reach the auto-raised tool button, as the tab order below needs.
    btnIrParaLote->setFocusPolicy(Qt::StrongFocus);
    btnIrParaLote->setAccessibleName(ActIrParaLote->toolTip());

    // Between the lot buttons and "Sair" in the tab order.
    setTabOrder(btnUltimo, btnIrParaLote);
    // Tab then runs from the go-to-lot button to the find box, then to "Sair".
    setTabOrder(btnIrParaLote, edtLocalizar);
    setTabOrder(edtLocalizar, bbtSair);

    connect(edtLocalizar, &ItemFindBox::entered, this, [this] {
        // Prepares the search when the box signals entered, so the first find does not pay for
        // building it.
        runGuarded(this, [this] { proPrepararBusca(); });
    });
    connect(edtLocalizar, &ItemFindBox::findNext, this, [this] { ActLocalizarProximo->trigger(); });
    connect(edtLocalizar, &ItemFindBox::findPrevious, this, [this] {
        ActLocalizarAnterior->trigger();
    });
    connect(edtLocalizar, &ItemFindBox::leave, this, [this] {
        // The leave signal (Esc, per the tooltip) hands focus back to the items grid.
        dbgItensDados->setFocus(Qt::ShortcutFocusReason);
    });
    connect(edtLocalizar, &QLineEdit::textChanged, this, [this] {
        // Any edit makes the last "Item n de m" stale, so both the visible text and the screen
        // reader's description are cleared.
        showFindResult(lblLocalizarResultado, QString());
        edtLocalizar->setAccessibleDescription(QString());
    });
}

// ---- Ir para o lote ----

void TFLancamentoProposta::btnIrParaLoteClick()
{
    // A number the cell refuses stays there with its message, as the lot keys leave it.
    if (!commitOpenEdits())
        return;
    const Proposal &proposal = m_session->proposal();
    // With no lots the dialog would have nothing to list, so it does not open.
    if (proposal.lots.empty())
        return;
    const bool discount = m_session->isDiscountPricing();
    std::vector<GoToLotDialog::Lot> lots;
    lots.reserve(proposal.lots.size());
    // One dialog row per lot: its number, its trimmed description and its pricing progress,
    // counted in discount or unit-price terms to match the session.
    for (const LotRow &lot : proposal.lots) {
        const ProposalRules::PricingProgress progress
            = ProposalRules::pricingProgress(proposal, proposal.itemsOfLot(lot.NO_LOTE), discount);
        lots.push_back({lot.text(LotField::NO_LOTE),
                        lot.DS_LOTE.trimmed(),
                        progress.priced,
                        progress.items,
                        progress.total});
    }
    // The current lot position is passed so the dialog knows which lot the window is on.
    GoToLotDialog dialog(lots, m_session->lotPosition().position(), this);
    // A cancelled dialog or a negative choice leaves the lot and the focus as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenLot() < 0)
        return;
    proIrParaLote(dialog.chosenLot());
    dbgItensDados->setFocus(Qt::OtherFocusReason);
}

void TFLancamentoProposta::proIrParaLote(int lotIndex)
{
    // The range check comes first, so commitOpenEdits runs only when the move can happen. Open
    // edits that fail to commit keep the session on its lot.
    if (lotIndex < 0 || lotIndex >= m_session->lotCount() || !commitOpenEdits())
        return;
    m_session->goToLot(lotIndex);
    cdsPropostaAfterScroll();
}

// ---- Localizar item ----

void TFLancamentoProposta::ActLocalizarItemExecute()
{
    edtLocalizar->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old query lets typing replace it.
    edtLocalizar->selectAll();
}

void TFLancamentoProposta::ActLocalizarProximoExecute()
{
    proLocalizar(true);
}

void TFLancamentoProposta::ActLocalizarAnteriorExecute()
{
    proLocalizar(false);
}

// Builds the session's search once, after loading. The cached text and match list are cleared so
// the next find recomputes them.
void TFLancamentoProposta::proPrepararBusca()
{
    // 50,000 items take about a tenth of a second; the file is read only when the window
    // first shows, so there is nothing to search before.
    if (!m_loaded || m_session->isSearchBuilt())
        return;
    m_session->search();
    fStrUltimaBusca.clear();
    fResultadosBusca.clear();
}

void TFLancamentoProposta::proLocalizar(bool forward)
{
    const QString text = edtLocalizar->text();
    const ItemSearch::Query query = ItemSearch::parse(text);
    const auto tell = [this](const QString &status) {
        showFindResult(lblLocalizarResultado, status);
        edtLocalizar->setAccessibleDescription(status);
    };
    // With an empty query, focus goes back to the box with a prompt. With no lots, focus goes back
    // and the result is blanked.
    if (query.isEmpty() || m_session->lotCount() == 0) {
        ActLocalizarItemExecute();
        tell(query.isEmpty() ? QStringLiteral("Digite o código ou palavras.") : QString());
        return;
    }
    // Runs after the empty-query check, so F3 on an empty box never commits edits.
    if (!commitOpenEdits() || !m_loaded)
        return;
    const ItemSearch &search = m_session->search();
    // The match list is rebuilt only when the raw text changes, so repeated F3 reuses it. Texts
    // that parse alike, such as "abc" and "abc ", still cause a rebuild.
    if (text != fStrUltimaBusca) {
        fResultadosBusca.clear();
        for (const ItemSearch::Place &place : search.findAll(query))
            fResultadosBusca.emplace_back(place.lotIndex, place.itemId);
        fStrUltimaBusca = text;
    }

    const ItemsGridModel *model = dbgItens->model();
    const int row = dbgItens->currentTableRow();
    // The search starts from the current lot and the item at the grid's current row. With no valid
    // row the item id is -1.
    const ItemSearch::Place from{m_session->lotPosition().position(),
                                 row >= 0 && row < model->rowCount() ? model->itemIdAt(row) : -1};
    const std::optional<ItemSearch::Place> found
        = forward ? search.findNext(query, from) : search.findPrevious(query, from);
    if (!found) {
        tell(QStringLiteral("Nenhum item encontrado."));
        return;
    }
    if (found->lotIndex != m_session->lotPosition().position())
        proIrParaLote(found->lotIndex);
    // The model is read again here rather than through the earlier pointer, after any lot change.
    dbgItens->selectTableRow(dbgItens->model()->rowOfItem(found->itemId));

    // The position is the match's index in fResultadosBusca plus one: the third of five matches
    // reads "Item 3 de 5".
    const auto at = std::find(fResultadosBusca.begin(),
                              fResultadosBusca.end(),
                              std::pair(found->lotIndex, found->itemId));
    // Both numbers use the display locale's digits and grouping.
    const QLocale &locale = displayLocale();
    tell(QStringLiteral("Item %1 de %2")
             .arg(locale.toString(qsizetype(at - fResultadosBusca.begin()) + 1),
                  locale.toString(qsizetype(fResultadosBusca.size()))));
}
