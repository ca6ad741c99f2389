#pragma once

#include "widgets/PadraoGeral.h"

#include "proposal/ProposalRules.h"
#include "report/ReportData.h"

#include "ui_LancamentoProposta.h"

#include <functional>
#include <memory>
#include <optional>

class ItemFindBox;
class ItemsGrid;
class HistoryService;
class LastPriceLookup;
class ProposalSession;
class QAction;
class QProgressBar;
class QTableView;
struct EditStep;
namespace PasteBlock {
struct CellText;
}

// The proposal entry window, where the supplier prices the tender lot by lot. It shows the
// open proposal (a ProposalSession) and hands it what the user does; its widgets and their
// places are the form in LancamentoProposta.ui, found by their names.
class TFLancamentoProposta : public TFPadraoGeral, private Ui::TFLancamentoProposta
{
    Q_OBJECT

public:
    // Shows `session`, which outlives the window.
    explicit TFLancamentoProposta(ProposalSession &session, QWidget *parent = nullptr);
    // Opens the body's file at `path` in a session of the window's own.
    explicit TFLancamentoProposta(const QString &path, QWidget *parent = nullptr);
    ~TFLancamentoProposta() override;

    ProposalSession &session() const { return *m_session; }

    // Takes the proposal's file for a window about to show it. When another window holds it,
    // says so over `parent`, brings that window forward when it is one of this program's, and
    // returns false: nothing is to be opened.
    static bool claimProposal(ProposalSession &session, QWidget *parent);

    // Handlers.
    void FormActivate();
    void bbtSairClick();
    void bbtSalvarClick();
    void bbtImprimirClick();
    void btnPrimeiroClick();
    void btnAnteriorClick();
    void btnProximoClick();
    void btnUltimoClick();
    void btnLimparClick();
    void proHabilitaCampos(bool enabled);
    // Shows the current lot: header, its items with their totals worked out, the first item.
    void cdsPropostaAfterScroll();
    void dbgItensDadosColumn11HeaderClick();
    void dbgItensDadosColumn1HeaderClick();
    void dbgItensDadosColumn2HeaderClick();

    // Lots and items of a large tender (LancamentoPropostaVisaoGeral.cpp).
    void btnIrParaLoteClick();
    // Shows the lot at `lotIndex` as the lot buttons do, with their state.
    void proIrParaLote(int lotIndex);
    void ActLocalizarItemExecute();
    void ActLocalizarProximoExecute();
    void ActLocalizarAnteriorExecute();
    void proLocalizar(bool forward);
    // Builds the search's index unless it is built: as the find box takes the focus, so that
    // the searches themselves answer at once.
    void proPrepararBusca();

    // The spreadsheet round trip (LancamentoPropostaPlanilha.cpp).
    void bbtExportarPlanilhaClick();
    void bbtImportarPlanilhaClick();
    void dbgItensColar();
    void dbgItensCopiar();
    void dbgItensPreencherAbaixo();
    void dbgItensApagar();
    void ActSomenteSemPrecoExecute();
    // The price history (LancamentoPropostaHistorico.cpp): Ctrl+H stores earlier prices in
    // the items without a price, after a preview.
    void bbtPrecosAnterioresClick();

    // Ctrl+Z and Ctrl+Y: the last change the user made, whatever it was.
    void ActDesfazerExecute();
    void ActRefazerExecute();

    // Participant boxes.
    void edtTipoDocumentoExit();
    // False when the document was refused (and said so).
    bool edtCpfCnpjExit();
    void cbbPorteEmpresarialClick();

    // The program's text of a masked box: unfilled positions are blanks.
    static QString maskedText(const QLineEdit *edit);
    static bool hasTypedCharacters(QStringView text);

    // The report's values and rows, with what is being typed stored first.
    ReportData prepareReport();

    // Whether the file has been read (whatever the outcome).
    bool isLoaded() const { return m_loaded; }

signals:
    void loadFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // With changes, asks whether to save them first.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void buildActions();
    void buildOverviewCommands();
    void buildSpreadsheetCommands();
    void buildHistoryCommands();
    // The current item's last price in the status bar, once the history answers.
    void showLastPrice();
    void followSession();
    // Creates one of the window's commands, its key and its handler; `widget` takes it as its
    // own (a grid's copy and paste) instead of the whole window.
    QAction *addCommand(const char *name,
                        const QString &hint,
                        const QList<QKeySequence> &keys,
                        const QIcon &icon,
                        void (TFLancamentoProposta::*handler)(),
                        QWidget *widget = nullptr);
    // A button for a command, placed in the button row right after `previous` and after it in
    // the tab order.
    QToolButton *addButtonAfter(QToolButton *previous, const char *name, QAction *action);
    QString spreadsheetPath(bool saving);
    // A step over many cells of the grid (a value over the selection, a fill, clearing): the
    // session takes what could be read, and what could not is said as a paste says it.
    void applyCellPlan(const std::vector<PasteBlock::CellText> &cells, const QString &name);
    void proCarregarArquivo();
    // Changes left by a session that ended without saving: recovered, given up or set aside.
    void offerRecovery();
    // The participant's and the proposal's values in their boxes, as the session holds them.
    void showValues();
    void enableParticipantBoxes();
    void showCurrentLot(bool reportQuantities);
    void showLotButtons();
    // A lot button's move: the open cell kept first, then the new lot shown.
    void moveLot(void (ProposalSession::*move)());
    void refreshLotHeader();
    void showCurrentDescription();
    void showEditedItems(const std::vector<int> &ids);
    void showModifiedMark();
    // Hands the session a change of the values the window's boxes show: one undo step.
    bool storeValues(const std::function<void(ProposalValues &)> &edit, int mergeKey = 0);
    // False when a cell holds a number it refuses: the command then does nothing.
    bool commitOpenEdits();
    // Before a command over the items: a file that did not read says so, then open edits are
    // committed. False when the command is to do nothing.
    bool readyForItemCommand();
    void watchForChanges();
    // Both date boxes empty or holding a possible date; otherwise says so in the box.
    bool datesAreValid();
    // Shows what a save's check found; whether the save goes on.
    bool confirmSaveStep(const std::optional<ProposalRules::SaveMessage> &check);
    static QString documentMask(const QString &tipoDocumento);
    void setDocumentMask(const QString &tipoDocumento);
    // Closes up the document box's letters when its text would not show whole.
    void fitDocumentText();
    // Stores a participant box's text into the proposal as typed.
    void participantBoxLeft(QWidget *box);
    // Writes the file and reports the outcome; the window is usable again either way.
    bool writeProposalToDisk();

    std::unique_ptr<ProposalSession> m_ownSession;
    ProposalSession *m_session = nullptr;

    QProgressBar *pgbStatus = nullptr;
    ItemsGrid *dbgItens = nullptr;
    QTableView *dbgItensDados = nullptr;
    QToolButton *bbtExportarPlanilha = nullptr;
    QToolButton *bbtImportarPlanilha = nullptr;
    QToolButton *bbtPrecosAnteriores = nullptr;
    QLabel *lblAviso = nullptr;
    HistoryService *m_history = nullptr;
    LastPriceLookup *m_lastPrices = nullptr;
    // How many saves' recordings wait for the history's server; hidden when none.
    QLabel *lblHistoricoPendente = nullptr;
    QToolButton *btnIrParaLote = nullptr;
    QLabel *lblLocalizar = nullptr;
    ItemFindBox *edtLocalizar = nullptr;
    QLabel *lblLocalizarResultado = nullptr;

    QList<QAction *> ActListaProposta;
    QAction *ActPrimeiroProposta = nullptr;
    QAction *ActAnteriorProposta = nullptr;
    QAction *ActProximoProposta = nullptr;
    QAction *ActUltimoProposta = nullptr;
    QAction *ActSalvarProposta = nullptr;
    QAction *ActLimparProposta = nullptr;
    QAction *ActImprimirProposta = nullptr;
    QAction *ActSairProposta = nullptr;
    QAction *ActDesfazer = nullptr;
    QAction *ActRefazer = nullptr;
    QAction *ActExportarPlanilha = nullptr;
    QAction *ActImportarPlanilha = nullptr;
    QAction *ActPrecosAnteriores = nullptr;
    QAction *ActColarItens = nullptr;
    QAction *ActCopiarItens = nullptr;
    QAction *ActPreencherAbaixo = nullptr;
    QAction *ActApagarItens = nullptr;
    QAction *ActSomenteSemPreco = nullptr;
    QAction *ActIrParaLote = nullptr;
    QAction *ActLocalizarItem = nullptr;
    QAction *ActLocalizarProximo = nullptr;
    QAction *ActLocalizarAnterior = nullptr;

    bool m_saving = false;
    // The proposal is open in another window: this one shows nothing and closes.
    bool m_openElsewhere = false;
    bool m_activatedOnce = false;
    bool m_loaded = false;
    // Set while the window puts the session's values into its boxes: that is no change.
    bool m_showing = false;
    // Set while the window hands the session a value from one of its boxes.
    bool m_storing = false;
    QString m_shownDescription;
    QString fStrUltimaBusca;
    std::vector<std::pair<int, int>> fResultadosBusca; // (lot index, item id) of each match
};
