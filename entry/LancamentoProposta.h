#pragma once

#include "widgets/PadraoGeral.h"

#include "proposal/LotPosition.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalRules.h"
#include "report/ReportData.h"
#include "spreadsheet/ItemEdits.h"

#include "ui_LancamentoProposta.h"

#include <memory>
#include <optional>

class ItemFindBox;
class ItemSearch;
class ItemsGrid;
class QAction;
class QProgressBar;
class QTableView;

// The proposal entry window, where the supplier prices the tender lot by lot. Its widgets and
// their places are the form in LancamentoProposta.ui; the class holds the behaviour.
class TFLancamentoProposta : public TFPadraoGeral, private Ui::TFLancamentoProposta
{
    Q_OBJECT
    using Form = Ui::TFLancamentoProposta;

public:
    explicit TFLancamentoProposta(QWidget *parent = nullptr);
    ~TFLancamentoProposta() override;

    // Banner, group boxes, status bar.
    using Form::cxImage2, Form::grbLancamento, Form::grbParticipante, Form::dxStatusBar;
    QProgressBar *pgbStatus = nullptr;

    // Participant.
    using Form::lblParticipante, Form::edtCdFornecedor, Form::edtNmFornecedor,
        Form::edtTipoDocumento, Form::lblInscCpfCnpj, Form::edtCpfCnpj, Form::lbl1,
        Form::cbbPorteEmpresarial, Form::lblEndereco, Form::edtEndereco, Form::lblEndNumero,
        Form::edtNumero, Form::lblBairro, Form::edtBairro, Form::lblCidade, Form::edtCidade,
        Form::lblUF, Form::edtUF, Form::lblCEP, Form::edtCEP;

    // Tender, lot and proposal.
    using Form::dbtModalidade, Form::dbtNumero, Form::dbtAno, Form::edtValidade, Form::edtProposta,
        Form::dbtNumLote, Form::dbtDescLote;
    ItemsGrid *dbgItens = nullptr;
    QTableView *dbgItensDados = nullptr;
    using Form::mmDescricao, Form::mmObs, Form::chkTimbrado;

    // Buttons.
    using Form::bbtSalvar, Form::btnPrimeiro, Form::btnAnterior, Form::btnProximo, Form::btnUltimo,
        Form::bbtImprimir, Form::bbtSair;
    QToolButton *bbtExportarPlanilha = nullptr;
    QToolButton *bbtImportarPlanilha = nullptr;

    // ActListaProposta.
    QList<QAction *> ActListaProposta;
    QAction *ActPrimeiroProposta = nullptr;
    QAction *ActAnteriorProposta = nullptr;
    QAction *ActProximoProposta = nullptr;
    QAction *ActUltimoProposta = nullptr;
    QAction *ActSalvarProposta = nullptr;
    QAction *ActLimparProposta = nullptr;
    QAction *ActImprimirProposta = nullptr;
    QAction *ActSairProposta = nullptr;
    QAction *ActExportarPlanilha = nullptr;
    QAction *ActImportarPlanilha = nullptr;
    // The grid's own: they act while the grid has the focus and no cell is being typed in.
    QAction *ActColarItens = nullptr;
    QAction *ActCopiarItens = nullptr;
    QAction *ActDesfazerItens = nullptr;

    // The overview of a large tender: going to a lot by the list of lots, finding items.
    QAction *ActIrParaLote = nullptr;
    QAction *ActLocalizarItem = nullptr;
    QAction *ActLocalizarProximo = nullptr;
    QAction *ActLocalizarAnterior = nullptr;
    QToolButton *btnIrParaLote = nullptr;
    QLabel *lblLocalizar = nullptr;
    ItemFindBox *edtLocalizar = nullptr;
    QLabel *lblLocalizarResultado = nullptr;

    // The proposal in memory, the lot on screen and the state of the lot buttons.
    Proposal fProposta;
    LotPosition fLotePosicao;
    QString fStrOrdemRelatorio;
    bool fBolArquivoInvalido = false;
    // Something was changed since the file was loaded or last saved.
    bool fBolAlterado = false;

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
    virtual void proNavegacao(const QString &step);
    void proHabilitaCampos(bool enabled);
    // Shows the current lot: header, its items with their totals worked out, the first item.
    void cdsPropostaAfterScroll();
    // Works out the totals of the current lot's items; the first quantity it cannot read.
    std::optional<QString> cdsLoteAfterScroll();
    void dbgItensExit();
    void dbgItensDadosColumn11HeaderClick();
    void dbgItensDadosColumn1HeaderClick();
    void dbgItensDadosColumn2HeaderClick();

    // Lots and items of a large tender.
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
    void dbgItensDesfazer();

    // Participant boxes.
    void edtTipoDocumentoExit();
    void edtCpfCnpjExit();
    void cbbPorteEmpresarialClick();

    // The program's text of a masked box: unfilled positions are blanks.
    static QString maskedText(const QLineEdit *edit);

    // The report's values and rows from what is on screen and in memory.
    ReportData prepareReport();

    // The lot on screen; none before loading or when the file has no lot.
    const LotRow *currentLot() const;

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
    void buildSpreadsheetCommands();
    // Stores an import's or a paste's values, keeps them for undoing and shows them.
    void applyEditStep(const EditStep &step);
    void showEditedItems();
    QString spreadsheetPath(bool saving);
    void proCarregarArquivo();
    void showParticipant();
    void showCurrentLot(bool reportQuantities);
    void refreshLotHeader();
    void showCurrentDescription();
    int lotCount() const;
    // False when a cell holds a number it refuses: the command then does nothing.
    bool commitOpenEdits();
    void watchForChanges();
    // Both date boxes empty or holding a possible date; otherwise says so in the box.
    bool datesAreValid();
    // Shows what a save's check found; whether the save goes on.
    bool confirmSaveStep(const std::optional<ProposalRules::SaveMessage> &check);
    void runCommand(void (TFLancamentoProposta::*handler)());
    void setDocumentMask(const QString &tipoDocumento);
    // Closes up the document box's letters when its text would not show whole.
    void fitDocumentText();
    // Copies a participant box's text into its variable as typed.
    void participantBoxLeft(QWidget *box);
    // The actions and controls of going to a lot and finding items; once, from the
    // constructor.
    void buildOverviewCommands();

    // Writes the file and reports the outcome; the window is usable again either way.
    bool writeProposalToDisk();

    bool m_saving = false;
    bool m_activatedOnce = false;
    bool m_loaded = false;
    QString m_shownDescription;
    // Built on the first search; the descriptions do not change while the window is open.
    std::shared_ptr<ItemSearch> fBuscaItens;
    QString fStrUltimaBusca;
    std::vector<std::pair<int, int>> fResultadosBusca; // (lot index, item id) of each match
    // Imports and pastes, the last one last, for Ctrl+Z in the grid.
    std::vector<EditStep> m_editSteps;
};

extern TFLancamentoProposta *FLancamentoProposta;
