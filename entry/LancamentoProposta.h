#pragma once

#include "widgets/PadraoGeral.h"

#include "proposal/ItemsCursor.h"
#include "proposal/ItemsTable.h"
#include "proposal/LotsTable.h"
#include "proposal/ProposalError.h"
#include "report/ReportData.h"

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

    // The proposal in memory.
    std::unique_ptr<LotsTable> cdsProposta;
    std::unique_ptr<ItemsTable> cdsLote;
    ItemsCursor cdsBuscaItens;
    QString fStrOrdemRelatorio;
    bool fBolArquivoInvalido = false;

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
    void cdsPropostaAfterScroll();
    void cdsLoteAfterScroll();
    void dbgItensExit();
    void dbgItensDadosColumn11HeaderClick();
    void dbgItensDadosColumn1HeaderClick();
    void dbgItensDadosColumn2HeaderClick();

    // Participant boxes.
    void edtTipoDocumentoExit();
    void edtCpfCnpjExit();
    void cbbPorteEmpresarialClick();

    // The program's text of a masked box: unfilled positions are blanks.
    static QString maskedText(const QLineEdit *edit);

    // The report's values and rows from what is on screen and in memory.
    ReportData prepareReport();

    // The path a save writes: the first "00000000000000" replaced by the document.
    static QString savedPath(const QString &path, const QString &documento);

    // Whether the file has been read (whatever the outcome).
    bool isLoaded() const { return m_loaded; }

signals:
    void loadFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildActions();
    void proCarregarArquivo();
    void showParticipant();
    void refreshLotHeader();
    void showCurrentDescription();
    // Quantity times unit value for the current item row; a missing unit value becomes 0.
    void recomputeCurrentItem();
    void recomputeAllItems();
    // The recompute follows the items table's after-scroll event, except while saving.
    void connectRecompute(bool connected);
    // Walks the shown items with the views' refresh off; the first bad number, if any.
    std::optional<ProposalError> walkVisibleItems();
    void commitOpenEdits();
    void runCommand(void (TFLancamentoProposta::*handler)());
    void setDocumentMask(const QString &tipoDocumento);
    // Copies a participant box's text into its variable as typed.
    void participantBoxLeft(QWidget *box);

    void writeProposalToDisk();

    bool m_saving = false;
    bool m_activatedOnce = false;
    bool m_loaded = false;
    QString m_shownDescription;
};

extern TFLancamentoProposta *FLancamentoProposta;
