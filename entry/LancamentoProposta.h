#pragma once

#include "widgets/PadraoGeral.h"

#include "proposal/LotPosition.h"
#include "proposal/Proposal.h"
#include "proposal/ProposalRules.h"
#include "report/ReportData.h"
#include "spreadsheet/ItemEdits.h"

#include <memory>
#include <optional>

class DateEdit;
class ItemsGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableView;
class QToolButton;

// The proposal entry window, where the supplier prices the tender lot by lot.
class TFLancamentoProposta : public TFPadraoGeral
{
    Q_OBJECT
public:
    explicit TFLancamentoProposta(QWidget *parent = nullptr);
    ~TFLancamentoProposta() override;

    // Banner, group boxes, status bar.
    QLabel *cxImage2 = nullptr;
    QGroupBox *grbLancamento = nullptr;
    QGroupBox *grbParticipante = nullptr;
    QStatusBar *dxStatusBar = nullptr;
    QProgressBar *pgbStatus = nullptr;

    // Participant.
    QLabel *lblParticipante = nullptr;
    QLineEdit *edtCdFornecedor = nullptr;
    QLineEdit *edtNmFornecedor = nullptr;
    QComboBox *edtTipoDocumento = nullptr;
    QLabel *lblInscCpfCnpj = nullptr;
    QLineEdit *edtCpfCnpj = nullptr;
    QLabel *lbl1 = nullptr;
    QComboBox *cbbPorteEmpresarial = nullptr;
    QLabel *lblEndereco = nullptr;
    QLineEdit *edtEndereco = nullptr;
    QLabel *lblEndNumero = nullptr;
    QLineEdit *edtNumero = nullptr;
    QLabel *lblBairro = nullptr;
    QLineEdit *edtBairro = nullptr;
    QLabel *lblCidade = nullptr;
    QLineEdit *edtCidade = nullptr;
    QLabel *lblUF = nullptr;
    QComboBox *edtUF = nullptr;
    QLabel *lblCEP = nullptr;
    QLineEdit *edtCEP = nullptr;

    // Tender, lot and proposal.
    QLineEdit *dbtModalidade = nullptr;
    QLineEdit *dbtNumero = nullptr;
    QLineEdit *dbtAno = nullptr;
    DateEdit *edtValidade = nullptr;
    DateEdit *edtProposta = nullptr;
    QLineEdit *dbtNumLote = nullptr;
    QLineEdit *dbtDescLote = nullptr;
    ItemsGrid *dbgItens = nullptr;
    QTableView *dbgItensDados = nullptr;
    QPlainTextEdit *mmDescricao = nullptr;
    QPlainTextEdit *mmObs = nullptr;
    QCheckBox *chkTimbrado = nullptr;

    // Buttons.
    QToolButton *bbtSalvar = nullptr;
    QToolButton *btnPrimeiro = nullptr;
    QToolButton *btnAnterior = nullptr;
    QToolButton *btnProximo = nullptr;
    QToolButton *btnUltimo = nullptr;
    QToolButton *bbtImprimir = nullptr;
    QToolButton *bbtSair = nullptr;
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
    void commitOpenEdits();
    void watchForChanges();
    // Both date boxes empty or holding a possible date; otherwise says so in the box.
    bool datesAreValid();
    // Shows what a save's check found; whether the save goes on.
    bool confirmSaveStep(const std::optional<ProposalRules::SaveMessage> &check);
    void runCommand(void (TFLancamentoProposta::*handler)());
    void setDocumentMask(const QString &tipoDocumento);
    // Copies a participant box's text into its variable as typed.
    void participantBoxLeft(QWidget *box);

    // Writes the file and reports the outcome; the window is usable again either way.
    bool writeProposalToDisk();

    bool m_saving = false;
    bool m_activatedOnce = false;
    bool m_loaded = false;
    QString m_shownDescription;
    // Imports and pastes, the last one last, for Ctrl+Z in the grid.
    std::vector<EditStep> m_editSteps;
};

extern TFLancamentoProposta *FLancamentoProposta;
