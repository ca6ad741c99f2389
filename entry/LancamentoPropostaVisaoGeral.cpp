// The entry window's overview of a large tender: "Ir para o lote" (Ctrl+G) and "Localizar
// item" (Ctrl+F, then Enter or F3 for the next match and Shift+F3 for the previous one).

#include "entry/LancamentoProposta.h"

#include "proposal/ItemSearch.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalRules.h"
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

void TFLancamentoProposta::buildOverviewCommands()
{
    struct Command
    {
        QAction **action;
        const char *name;
        const char *hint;
        QKeySequence key;
        QIcon icon;
        void (TFLancamentoProposta::*handler)();
    };
    const Command commands[] = {
        {&ActIrParaLote,
         "ActIrParaLote",
         "Ir para o lote",
         QKeySequence(Qt::CTRL | Qt::Key_G),
         QIcon(QStringLiteral(":/icons/ir_para_lote.png")),
         &TFLancamentoProposta::btnIrParaLoteClick},
        {&ActLocalizarItem,
         "ActLocalizarItem",
         "Localizar item",
         QKeySequence(Qt::CTRL | Qt::Key_F),
         imgCadastro().value(9),
         &TFLancamentoProposta::ActLocalizarItemExecute},
        {&ActLocalizarProximo,
         "ActLocalizarProximo",
         "Localizar próximo",
         QKeySequence(Qt::Key_F3),
         QIcon(),
         &TFLancamentoProposta::ActLocalizarProximoExecute},
        {&ActLocalizarAnterior,
         "ActLocalizarAnterior",
         "Localizar anterior",
         QKeySequence(Qt::SHIFT | Qt::Key_F3),
         QIcon(),
         &TFLancamentoProposta::ActLocalizarAnteriorExecute},
    };
    for (const Command &command : commands) {
        QAction *action = addWindowAction(QString::fromLatin1(command.name),
                                          QString::fromUtf8(command.hint),
                                          command.key,
                                          command.icon);
        const auto handler = command.handler;
        connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        *command.action = action;
        ActListaProposta.append(action);
    }

    // In the button row, right-aligned against "Sair"; the row's left keeps room for more
    // buttons after "Imprimir proposta".
    QWidget *row = bbtSair->parentWidget();
    const QRect exit = bbtSair->geometry();
    const int editHeight = 21;
    const int editTop = exit.top() + (exit.height() - editHeight) / 2;

    lblLocalizarResultado = new QLabel(row);
    lblLocalizarResultado->setObjectName(QStringLiteral("lblLocalizarResultado"));
    lblLocalizarResultado->setGeometry(exit.left() - 6 - 132, editTop, 132, editHeight);
    lblLocalizarResultado->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    edtLocalizar = new ItemFindBox(row);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setGeometry(lblLocalizarResultado->x() - 4 - 170, editTop, 170, editHeight);
    edtLocalizar->setAccessibleName(QStringLiteral("Localizar item"));
    edtLocalizar->setPlaceholderText(QStringLiteral("código ou palavras"));
    edtLocalizar->setToolTip(QStringLiteral("Localizar item pelo código ou por palavras da "
                                            "descrição (Ctrl+F). Enter ou F3: próximo; "
                                            "Shift+F3: anterior; Esc: volta aos itens."));
    edtLocalizar->setClearButtonEnabled(true);

    lblLocalizar = new QLabel(QStringLiteral("Locali&zar item:"), row);
    lblLocalizar->setObjectName(QStringLiteral("lblLocalizar"));
    lblLocalizar->adjustSize();
    lblLocalizar->move(edtLocalizar->x() - 4 - lblLocalizar->width(),
                       editTop + (editHeight - lblLocalizar->height()) / 2);
    lblLocalizar->setBuddy(edtLocalizar);

    btnIrParaLote = new QToolButton(row);
    btnIrParaLote->setObjectName(QStringLiteral("btnIrParaLote"));
    btnIrParaLote->setGeometry(
        lblLocalizar->x() - 10 - exit.width(), exit.top(), exit.width(), exit.height());
    btnIrParaLote->setDefaultAction(ActIrParaLote);
    btnIrParaLote->setAutoRaise(true);
    btnIrParaLote->setIconSize(bbtSair->iconSize());
    btnIrParaLote->setFocusPolicy(Qt::StrongFocus);
    btnIrParaLote->setAccessibleName(ActIrParaLote->toolTip());

    // Between the lot buttons and "Sair" in the tab order.
    setTabOrder(btnUltimo, btnIrParaLote);
    setTabOrder(btnIrParaLote, edtLocalizar);
    setTabOrder(edtLocalizar, bbtSair);

    connect(edtLocalizar, &ItemFindBox::entered, this, [this] {
        runGuarded(this, [this] { proPrepararBusca(); });
    });
    connect(edtLocalizar, &ItemFindBox::findNext, this, [this] {
        runCommand(&TFLancamentoProposta::ActLocalizarProximoExecute);
    });
    connect(edtLocalizar, &ItemFindBox::findPrevious, this, [this] {
        runCommand(&TFLancamentoProposta::ActLocalizarAnteriorExecute);
    });
    connect(edtLocalizar, &ItemFindBox::leave, this, [this] {
        dbgItensDados->setFocus(Qt::ShortcutFocusReason);
    });
    connect(edtLocalizar, &QLineEdit::textChanged, this, [this] {
        lblLocalizarResultado->clear();
        edtLocalizar->setAccessibleDescription(QString());
    });
}

// ---- Ir para o lote ----

void TFLancamentoProposta::btnIrParaLoteClick()
{
    commitOpenEdits();
    if (fProposta.lots.empty())
        return;
    const bool discount = ProposalRules::isDiscountPricing(fProposta.values);
    std::vector<GoToLotDialog::Lot> lots;
    lots.reserve(fProposta.lots.size());
    for (const LotRow &lot : fProposta.lots) {
        const ProposalRules::PricingProgress progress = ProposalRules::pricingProgress(
            fProposta, fProposta.itemsOfLot(lot.NO_LOTE), discount);
        lots.push_back({lot.text(LotField::NO_LOTE),
                        lot.DS_LOTE.trimmed(),
                        progress.priced,
                        progress.items,
                        progress.total});
    }
    GoToLotDialog dialog(lots, fLotePosicao.position(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenLot() < 0)
        return;
    proIrParaLote(dialog.chosenLot());
    dbgItensDados->setFocus(Qt::OtherFocusReason);
}

void TFLancamentoProposta::proIrParaLote(int lotIndex)
{
    const int count = lotCount();
    if (lotIndex < 0 || lotIndex >= count)
        return;
    commitOpenEdits();
    // The same path as the lot buttons, and the buttons' state each of them leaves on that
    // lot: the first lot as "Primeiro lote" leaves it, the last as "Último lote", and a lot
    // between them with all four enabled, as "Próximo lote" leaves a lot it moved to.
    if (lotIndex == 0) {
        fLotePosicao.first(count);
        cdsPropostaAfterScroll();
        proNavegacao(QStringLiteral("nbFirst"));
    } else if (lotIndex == count - 1) {
        fLotePosicao.last(count);
        cdsPropostaAfterScroll();
        proNavegacao(QStringLiteral("nbLast"));
    } else {
        fLotePosicao.moveTo(lotIndex, count);
        proNavegacao(QStringLiteral("nbNext"));
        cdsPropostaAfterScroll();
    }
}

// ---- Localizar item ----

void TFLancamentoProposta::ActLocalizarItemExecute()
{
    edtLocalizar->setFocus(Qt::ShortcutFocusReason);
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

void TFLancamentoProposta::proPrepararBusca()
{
    // 50,000 items take about a tenth of a second; the file is read only when the window
    // first shows, so there is nothing to search before.
    if (!m_loaded || (fBuscaItens && fBuscaItens->isBuiltFor(fProposta)))
        return;
    fBuscaItens = std::make_shared<ItemSearch>(fProposta);
    fStrUltimaBusca.clear();
    fResultadosBusca.clear();
}

void TFLancamentoProposta::proLocalizar(bool forward)
{
    const QString text = edtLocalizar->text();
    const ItemSearch::Query query = ItemSearch::parse(text);
    const auto tell = [this](const QString &status) {
        lblLocalizarResultado->setText(status);
        edtLocalizar->setAccessibleDescription(status);
    };
    if (query.isEmpty() || fProposta.lots.empty()) {
        ActLocalizarItemExecute();
        tell(query.isEmpty() ? QStringLiteral("Digite o código ou palavras.") : QString());
        return;
    }
    commitOpenEdits();
    proPrepararBusca();
    if (!fBuscaItens)
        return;
    if (text != fStrUltimaBusca) {
        fResultadosBusca.clear();
        for (const ItemSearch::Place &place : fBuscaItens->findAll(query))
            fResultadosBusca.emplace_back(place.lotIndex, place.itemId);
        fStrUltimaBusca = text;
    }

    const ItemsGridModel *model = dbgItens->model();
    const int row = dbgItens->currentTableRow();
    const ItemSearch::Place from{fLotePosicao.position(),
                                 row >= 0 && row < model->rowCount() ? model->itemIdAt(row) : -1};
    const std::optional<ItemSearch::Place> found
        = forward ? fBuscaItens->findNext(query, from) : fBuscaItens->findPrevious(query, from);
    if (!found) {
        tell(QStringLiteral("Nenhum item encontrado."));
        return;
    }
    if (found->lotIndex != fLotePosicao.position())
        proIrParaLote(found->lotIndex);
    dbgItens->selectTableRow(dbgItens->model()->rowOfItem(found->itemId));

    const auto at = std::find(fResultadosBusca.begin(),
                              fResultadosBusca.end(),
                              std::pair(found->lotIndex, found->itemId));
    const QLocale locale;
    tell(QStringLiteral("Item %1 de %2")
             .arg(locale.toString(qsizetype(at - fResultadosBusca.begin()) + 1),
                  locale.toString(qsizetype(fResultadosBusca.size()))));
}
