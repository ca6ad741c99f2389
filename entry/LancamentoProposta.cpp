#include "entry/LancamentoProposta.h"

#include "proposal/CpfCnpj.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalReader.h"
#include "proposal/ProposalValues.h"
#include "proposal/ProposalVariables.h"
#include "proposal/ProposalWriter.h"
#include "report/ReportLayout.h"
#include "report/ReportPreparation.h"
#include "widgets/CommandGuard.h"
#include "widgets/DateEdit.h"
#include "widgets/ItemsGrid.h"
#include "widgets/MessageDialogs.h"
#include "widgets/ProgramVersion.h"
#include "widgets/ReportPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <optional>

TFLancamentoProposta *FLancamentoProposta = nullptr;

namespace {

// Typed texts go into "|"-separated records of a Windows-1252 file: refuse what would split
// or corrupt them.
class FieldTextValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        return ProposalFormat::canHoldInField(input) ? Acceptable : Invalid;
    }
};

} // namespace

TFLancamentoProposta::TFLancamentoProposta(QWidget *parent)
    : TFPadraoGeral(parent)
{
    setFixedWindow(QSize(846, 680));

    // The proposal is the window's own; the program-wide variables are copies of its header,
    // which outlive it.
    gBolCarregarArquivo = true;

    buildActions();
    buildLayout();
    buildOverviewCommands();
    buildSpreadsheetCommands();
    watchForChanges();
}

TFLancamentoProposta::~TFLancamentoProposta()
{
    // The grid shows the proposal: it goes first.
    delete dbgItens;
    dbgItens = nullptr;
}

void TFLancamentoProposta::buildActions()
{
    const QList<QIcon> &icons = imgCadastro(); // also this window's own list
    struct Command
    {
        QAction **action;
        const char *name;
        const char *hint;
        QKeySequence key;
        int icon;
        void (TFLancamentoProposta::*handler)();
    };
    const Command commands[] = {
        {&ActPrimeiroProposta,
         "ActPrimeiroProposta",
         "Primeiro lote",
         QKeySequence(Qt::Key_F5),
         0,
         &TFLancamentoProposta::btnPrimeiroClick},
        {&ActAnteriorProposta,
         "ActAnteriorProposta",
         "Lote anterior",
         QKeySequence(Qt::Key_F6),
         1,
         &TFLancamentoProposta::btnAnteriorClick},
        {&ActProximoProposta,
         "ActProximoProposta",
         "Próximo lote",
         QKeySequence(Qt::Key_F7),
         2,
         &TFLancamentoProposta::btnProximoClick},
        {&ActUltimoProposta,
         "ActUltimoProposta",
         "Último lote",
         QKeySequence(Qt::Key_F8),
         3,
         &TFLancamentoProposta::btnUltimoClick},
        {&ActSalvarProposta,
         "ActSalvarProposta",
         "Salvar proposta",
         QKeySequence(Qt::CTRL | Qt::Key_S),
         7,
         &TFLancamentoProposta::bbtSalvarClick},
        {&ActLimparProposta,
         "ActLimparProposta",
         "Limpar",
         QKeySequence(Qt::CTRL | Qt::Key_L),
         -1,
         &TFLancamentoProposta::btnLimparClick},
        {&ActImprimirProposta,
         "ActImprimirProposta",
         "Imprimir proposta",
         QKeySequence(Qt::CTRL | Qt::Key_I),
         13,
         &TFLancamentoProposta::bbtImprimirClick},
        {&ActSairProposta,
         "ActSairProposta",
         "Sair",
         QKeySequence(Qt::CTRL | Qt::Key_F4),
         12,
         &TFLancamentoProposta::bbtSairClick},
    };
    for (const Command &command : commands) {
        QAction *action = addWindowAction(QString::fromLatin1(command.name),
                                          QString::fromUtf8(command.hint),
                                          command.key,
                                          command.icon >= 0 ? icons.value(command.icon) : QIcon());
        const auto handler = command.handler;
        connect(action, &QAction::triggered, this, [this, handler] { runCommand(handler); });
        *command.action = action;
        ActListaProposta.append(action);
    }
}

void TFLancamentoProposta::runCommand(void (TFLancamentoProposta::*handler)())
{
    // Nothing may move the tables while a save walks them.
    if (m_saving)
        return;
    runGuarded(this, [this, handler] { (this->*handler)(); });
}

void TFLancamentoProposta::buildLayout()
{
    setupUi(this);

    for (QLineEdit *edit : {edtCdFornecedor,
                            edtNmFornecedor,
                            edtCpfCnpj,
                            edtEndereco,
                            edtNumero,
                            edtBairro,
                            edtCidade,
                            edtCEP})
        edit->setValidator(new FieldTextValidator(edit));
    cbbPorteEmpresarial->addItems(ProposalParticipant::companySizeEntries());
    cbbPorteEmpresarial->setCurrentIndex(-1);
    edtUF->lineEdit()->setMaxLength(2);
    edtUF->lineEdit()->setValidator(new FieldTextValidator(edtUF));
    setDocumentMask(QStringLiteral("CNPJ"));
    edtValidade->setCalendarAccessibleName(QStringLiteral("Calendário da validade"));
    edtProposta->setCalendarAccessibleName(QStringLiteral("Calendário do prazo"));

    // The grid is built over the window's proposal, which the form cannot hand it: the form
    // only holds its place.
    dbgItens = new ItemsGrid(fProposta, grbLancamento);
    dbgItens->setObjectName(QStringLiteral("dbgItens"));
    dbgItens->setGeometry(itemsGridPlaceholder->geometry());
    dbgItens->stackUnder(itemsGridPlaceholder);
    delete itemsGridPlaceholder;
    itemsGridPlaceholder = nullptr;
    dbgItensDados = dbgItens->view();
    dbgItensDados->setObjectName(QStringLiteral("dbgItensDados"));
    // Made after the form, the grid stands last in the focus chain, and a widget that takes no
    // focus itself cannot be moved in it: the form's stops that follow the grid are moved
    // behind it instead, so that Tab from the last button does not land in the grid.
    QWidget *stopsFromGrid[] = {dbgItensDados,
                                mmDescricao,
                                mmObs,
                                chkTimbrado,
                                bbtSalvar,
                                bbtImprimir,
                                btnPrimeiro,
                                btnAnterior,
                                btnProximo,
                                btnUltimo,
                                bbtSair};
    for (size_t i = 1; i < std::size(stopsFromGrid); ++i)
        setTabOrder(stopsFromGrid[i - 1], stopsFromGrid[i]);
    connect(dbgItens, &ItemsGrid::headerClicked, this, [this](ItemField field) {
        if (field == ItemField::CD_LCTO)
            dbgItensDadosColumn11HeaderClick();
        else if (field == ItemField::CD_ITEM)
            dbgItensDadosColumn1HeaderClick();
        else if (field == ItemField::DS_ITEM)
            dbgItensDadosColumn2HeaderClick();
    });
    connect(
        dbgItens, &ItemsGrid::currentItemChanged, this, [this](int) { showCurrentDescription(); });
    connect(dbgItens, &ItemsGrid::focusLeft, this, [this] { dbgItensExit(); });
    // The model works the total out as the cell is left; a quantity it cannot read is told.
    connect(dbgItens, &ItemsGrid::totalFailed, this, [this](const QString &message) {
        messageDlg(message, MsgDlgType::Error, QMessageBox::Ok, this);
    });

    // Icon-only buttons: the action gives the icon and the hint, which is also their name.
    for (const auto &[button, action] : {std::pair{bbtSalvar, ActSalvarProposta},
                                         std::pair{btnPrimeiro, ActPrimeiroProposta},
                                         std::pair{btnAnterior, ActAnteriorProposta},
                                         std::pair{btnProximo, ActProximoProposta},
                                         std::pair{btnUltimo, ActUltimoProposta},
                                         std::pair{bbtImprimir, ActImprimirProposta},
                                         std::pair{bbtSair, ActSairProposta}}) {
        button->setDefaultAction(action);
        button->setAccessibleName(action->toolTip());
    }

    // A status bar's panels are added in code; a form cannot hold them.
    auto *notice = new QLabel(QStringLiteral("Ofertix — propostas de preços para licitações"));
    notice->setFixedWidth(440);
    auto *progressPanel = new QWidget;
    progressPanel->setFixedWidth(290);
    pgbStatus = new QProgressBar(progressPanel);
    pgbStatus->setObjectName(QStringLiteral("pgbStatus"));
    pgbStatus->setGeometry(0, 2, 284, 16);
    pgbStatus->setValue(0);
    pgbStatus->setTextVisible(false);
    pgbStatus->setAccessibleName(QStringLiteral("Progresso"));
    auto *version = new QLabel(versionPanelText());
    dxStatusBar->addWidget(notice);
    dxStatusBar->addWidget(progressPanel);
    dxStatusBar->addWidget(version, 1);

    connect(cbbPorteEmpresarial, &QComboBox::currentIndexChanged, this, [this] {
        cbbPorteEmpresarialClick();
    });
    edtCpfCnpj->installEventFilter(this);
    for (QWidget *box : {static_cast<QWidget *>(edtNmFornecedor),
                         static_cast<QWidget *>(edtEndereco),
                         static_cast<QWidget *>(edtNumero),
                         static_cast<QWidget *>(edtBairro),
                         static_cast<QWidget *>(edtCidade),
                         static_cast<QWidget *>(edtCEP),
                         static_cast<QWidget *>(edtUF),
                         static_cast<QWidget *>(edtUF->lineEdit()),
                         static_cast<QWidget *>(edtTipoDocumento)})
        box->installEventFilter(this);
}

bool TFLancamentoProposta::event(QEvent *event)
{
    const bool result = TFPadraoGeral::event(event);
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        // Load after the activation has been dispatched: the error message of a bad file
        // is modal over the window.
        QMetaObject::invokeMethod(
            this, [this] { FormActivate(); }, Qt::QueuedConnection);
    }
    return result;
}

bool TFLancamentoProposta::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        auto *focusEvent = static_cast<QFocusEvent *>(event);
        // A dialog or a popup taking the focus is not the user leaving the box.
        if (focusEvent->reason() != Qt::ActiveWindowFocusReason
            && focusEvent->reason() != Qt::PopupFocusReason) {
            if (watched == edtCpfCnpj)
                runGuarded(this, [this] { edtCpfCnpjExit(); });
            else
                participantBoxLeft(static_cast<QWidget *>(watched));
        }
    }
    return TFPadraoGeral::eventFilter(watched, event);
}

void TFLancamentoProposta::FormActivate()
{
    if (gBolCarregarArquivo) {
        runGuarded(this, [this] { proCarregarArquivo(); });
        gBolCarregarArquivo = false;
    }
    m_loaded = true;
    // What loading put into the boxes is the file's, not a change.
    fBolAlterado = false;
    if (edtNmFornecedor->isEnabled())
        edtNmFornecedor->setFocus(Qt::OtherFocusReason);
    else
        edtValidade->setFocus(Qt::OtherFocusReason);
    emit loadFinished();
}

void TFLancamentoProposta::proCarregarArquivo()
{
    if (gStrCaminhoArquivo.isEmpty())
        return;
    Proposal loaded;
    QString failure;
    try {
        readProposalFile(gStrCaminhoArquivo, loaded);
    } catch (const ProposalError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("não há memória suficiente para ler o arquivo.");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        // What was read before the failing line stays, as the values read so far; the file
        // can never be saved over from this window.
        fBolArquivoInvalido = true;
        fProposta.values = loaded.values;
        setProposalVariables(fProposta.values);
        messageDlg(QStringLiteral("O formato do arquivo informado é inválido. Erro: ") + failure,
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }
    fProposta = std::move(loaded);
    setProposalVariables(fProposta.values);

    // Every item's total follows its quantity and unit value from the start, also in the
    // lots the supplier never opens: they are printed and checked before saving. A quantity
    // that is not a number is reported when its lot is shown.
    ProposalRules::recomputeAll(fProposta);

    fLotePosicao.first(int(fProposta.lots.size()));
    showParticipant();
    mmObs->setPlainText(fProposta.values.observacoes);
    m_shownDescription.clear();
    mmDescricao->clear();
    dbgItens->setPricingMode(ProposalRules::isDiscountPricing(fProposta.values));
    cdsPropostaAfterScroll();
}

void TFLancamentoProposta::showParticipant()
{
    edtCdFornecedor->setText(gStrCdFornecedor.trimmed());
    edtNmFornecedor->setText(gStrNmFornecedor.trimmed());
    {
        const QSignalBlocker block(edtTipoDocumento);
        edtTipoDocumento->setCurrentText(gStrTipoDocumento.trimmed());
    }
    setDocumentMask(gStrTipoDocumento);
    edtCpfCnpj->setText(gStrCpfCnpj.trimmed());
    edtEndereco->setText(gStrRua.trimmed());
    edtNumero->setText(gStrNumRua.trimmed());
    edtCEP->setText(gStrCep.trimmed());
    edtBairro->setText(gStrBairro.trimmed());
    edtCidade->setText(gStrCidade.trimmed());
    edtUF->setEditText(gStrUF.trimmed());

    const bool unregistered
        = gStrCdFornecedor == QLatin1String(ProposalParticipant::unregisteredCode);
    for (QWidget *box : {static_cast<QWidget *>(cbbPorteEmpresarial),
                         static_cast<QWidget *>(edtEndereco),
                         static_cast<QWidget *>(edtNumero),
                         static_cast<QWidget *>(edtBairro),
                         static_cast<QWidget *>(edtCidade),
                         static_cast<QWidget *>(edtUF),
                         static_cast<QWidget *>(edtCEP)})
        box->setEnabled(unregistered);
    const bool noDocument = gStrDocumento == QLatin1String(ProposalParticipant::noDocument);
    for (QWidget *box : {static_cast<QWidget *>(edtNmFornecedor),
                         static_cast<QWidget *>(edtTipoDocumento),
                         static_cast<QWidget *>(edtCpfCnpj)})
        box->setEnabled(noDocument);

    {
        const QSignalBlocker block(cbbPorteEmpresarial);
        const std::optional<int> index = ProposalParticipant::companySizeIndex(gStrCodPorte);
        cbbPorteEmpresarial->setCurrentIndex(index.value_or(-1));
    }
    cbbPorteEmpresarialClick();

    if (gStrDtValidade != QLatin1String("00/00/0000")) {
        edtValidade->setDateText(gStrDtValidade);
        edtProposta->setDateText(gStrDtPrazo);
    } else {
        edtValidade->clear();
        edtProposta->clear();
    }
}

void TFLancamentoProposta::setDocumentMask(const QString &tipoDocumento)
{
    // A CNPJ's first twelve positions take digits or letters, made capitals as they are
    // typed (the alphanumeric CNPJ); its check digits are digits.
    edtCpfCnpj->setInputMask(tipoDocumento.trimmed() == QLatin1String("CPF")
                                 ? QStringLiteral("000.000.000-00;_")
                                 : QStringLiteral(">nn.nnn.nnn/nnnn-00;_"));
    connect(edtCpfCnpj,
            &QLineEdit::textChanged,
            this,
            &TFLancamentoProposta::fitDocumentText,
            Qt::UniqueConnection);
    fitDocumentText();
}

void TFLancamentoProposta::fitDocumentText()
{
    // Capitals are wider than digits: an alphanumeric CNPJ would scroll in the narrow box and
    // show without its first character. The letters close up until the whole number shows.
    QFont font = edtCpfCnpj->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QString text = edtCpfCnpj->displayText();
    // The box's border, padding and own margins on either side, and the cursor.
    const int room = edtCpfCnpj->width() - 9;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (width > room && text.size() > 1)
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              std::max(-1.5, double(room - width) / double(text.size() - 1)));
    if (font != edtCpfCnpj->font())
        edtCpfCnpj->setFont(font);
}

QString TFLancamentoProposta::maskedText(const QLineEdit *edit)
{
    QString text = edit->displayText();
    if (!edit->inputMask().isEmpty())
        text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

const LotRow *TFLancamentoProposta::currentLot() const
{
    const int position = fLotePosicao.position();
    return position >= 0 && position < int(fProposta.lots.size())
               ? &fProposta.lots[size_t(position)]
               : nullptr;
}

void TFLancamentoProposta::refreshLotHeader()
{
    const LotRow *lot = currentLot();
    if (!lot) {
        for (QLineEdit *edit : {dbtModalidade, dbtNumero, dbtAno, dbtNumLote, dbtDescLote})
            edit->clear();
        return;
    }
    dbtModalidade->setText(lot->text(LotField::TP_MODALIDADE));
    dbtNumero->setText(lot->text(LotField::NO_LICITACAO));
    dbtAno->setText(lot->text(LotField::AA_LICITACAO));
    dbtNumLote->setText(lot->text(LotField::NO_LOTE));
    dbtDescLote->setText(lot->text(LotField::DS_LOTE));
}

void TFLancamentoProposta::showCurrentDescription()
{
    QString description;
    const ItemsGridModel *model = dbgItens->model();
    const int row = dbgItens->currentTableRow();
    if (row >= 0 && row < model->rowCount())
        description = model->itemAt(row).DS_ITEM;
    // Laying out a long description is the dearest part of moving between items.
    if (description != m_shownDescription) {
        m_shownDescription = description;
        mmDescricao->setPlainText(description);
    }
}

// ---- Pricing ----

std::optional<QString> TFLancamentoProposta::cdsLoteAfterScroll()
{
    const LotRow *lot = currentLot();
    if (!lot)
        return std::nullopt;
    return ProposalRules::recomputeItems(fProposta, fProposta.itemsOfLot(lot->NO_LOTE));
}

void TFLancamentoProposta::cdsPropostaAfterScroll()
{
    showCurrentLot(true);
}

void TFLancamentoProposta::showCurrentLot(bool reportQuantities)
{
    refreshLotHeader();
    // Every total of the lot is worked out as it opens; a quantity that is not a number
    // leaves its item's total as it was and is reported once the lot shows.
    const std::optional<QString> failure = cdsLoteAfterScroll();
    const LotRow *lot = currentLot();
    dbgItens->model()->showLot(lot ? lot->NO_LOTE : IntegerValue());
    dbgItens->setCurrentTableRow(dbgItens->model()->rowCount() > 0 ? 0 : -1);
    showCurrentDescription();
    if (failure && reportQuantities)
        messageDlg(*failure, MsgDlgType::Error, QMessageBox::Ok, this);
}

void TFLancamentoProposta::dbgItensExit()
{
    // Nothing is pending when the grid loses the focus: a cell's value and its item's total
    // are stored as the cell is left.
}

void TFLancamentoProposta::dbgItensDadosColumn11HeaderClick()
{
    fStrOrdemRelatorio = QStringLiteral("NO_LOTE;CD_LCTO");
}

void TFLancamentoProposta::dbgItensDadosColumn1HeaderClick()
{
    fStrOrdemRelatorio = QStringLiteral("NO_LOTE;CD_ITEM");
}

void TFLancamentoProposta::dbgItensDadosColumn2HeaderClick()
{
    fStrOrdemRelatorio = QStringLiteral("NO_LOTE;DS_ITEM");
}

// ---- Lots and clearing ----

bool TFLancamentoProposta::commitOpenEdits()
{
    // A value still open in a cell is kept, not dropped, when a key acts elsewhere; a number
    // the cell refuses stays there with its message, and the command waits for it.
    return dbgItens->commitOpenEditor();
}

int TFLancamentoProposta::lotCount() const
{
    return int(fProposta.lots.size());
}

void TFLancamentoProposta::btnPrimeiroClick()
{
    if (!commitOpenEdits())
        return;
    fLotePosicao.first(lotCount());
    cdsPropostaAfterScroll();
    proNavegacao(QStringLiteral("nbFirst"));
}

void TFLancamentoProposta::btnAnteriorClick()
{
    if (!commitOpenEdits())
        return;
    fLotePosicao.prior(lotCount());
    proNavegacao(QStringLiteral("nbPrior"));
    cdsPropostaAfterScroll();
}

void TFLancamentoProposta::btnProximoClick()
{
    if (!commitOpenEdits())
        return;
    fLotePosicao.next(lotCount());
    proNavegacao(QStringLiteral("nbNext"));
    cdsPropostaAfterScroll();
}

void TFLancamentoProposta::btnUltimoClick()
{
    if (!commitOpenEdits())
        return;
    fLotePosicao.last(lotCount());
    cdsPropostaAfterScroll();
    proNavegacao(QStringLiteral("nbLast"));
}

void TFLancamentoProposta::proNavegacao(const QString &step)
{
    if (step == QLatin1String("nbFirst")) {
        btnPrimeiro->setEnabled(false);
        btnAnterior->setEnabled(false);
        btnProximo->setEnabled(true);
        btnUltimo->setEnabled(true);
    } else if (step == QLatin1String("nbPrior")) {
        btnPrimeiro->setEnabled(!fLotePosicao.bof());
        btnAnterior->setEnabled(!fLotePosicao.bof());
        btnProximo->setEnabled(true);
        btnUltimo->setEnabled(true);
    } else if (step == QLatin1String("nbNext")) {
        btnPrimeiro->setEnabled(true);
        btnAnterior->setEnabled(true);
        btnProximo->setEnabled(!fLotePosicao.eof());
        btnUltimo->setEnabled(!fLotePosicao.eof());
    } else if (step == QLatin1String("nbLast")) {
        btnPrimeiro->setEnabled(true);
        btnAnterior->setEnabled(true);
        btnProximo->setEnabled(false);
        btnUltimo->setEnabled(false);
    }
}

void TFLancamentoProposta::btnLimparClick()
{
    if (!commitOpenEdits())
        return;
    for (ItemRow &item : fProposta.items) {
        item.DS_MARCA.clear();
        item.VL_UNITARIO = 0.0;
        item.VL_TOTAL = 0.0;
    }
    mmObs->clear();
    edtProposta->clear();
    edtValidade->clear();
    chkTimbrado->setChecked(false);
    fBolAlterado = true;
    cdsPropostaAfterScroll();
}

void TFLancamentoProposta::proHabilitaCampos(bool enabled)
{
    for (QWidget *control : {static_cast<QWidget *>(btnPrimeiro),
                             static_cast<QWidget *>(btnProximo),
                             static_cast<QWidget *>(btnAnterior),
                             static_cast<QWidget *>(btnUltimo),
                             static_cast<QWidget *>(bbtSalvar),
                             static_cast<QWidget *>(bbtImprimir),
                             static_cast<QWidget *>(bbtSair),
                             static_cast<QWidget *>(edtValidade),
                             static_cast<QWidget *>(edtProposta),
                             static_cast<QWidget *>(mmObs),
                             static_cast<QWidget *>(chkTimbrado)})
        control->setEnabled(enabled);
}

void TFLancamentoProposta::bbtSairClick()
{
    close();
}

void TFLancamentoProposta::closeEvent(QCloseEvent *event)
{
    // Nothing may close the window while a save walks the proposal.
    if (m_saving) {
        event->ignore();
        return;
    }
    // A value still open in a cell is a change too; one the cell refuses keeps the window.
    if (!commitOpenEdits()) {
        event->ignore();
        return;
    }
    if (fBolAlterado && !fBolArquivoInvalido) {
        const QMessageBox::StandardButton answer
            = messageDlg(QStringLiteral("Deseja salvar as alterações da proposta?"),
                         MsgDlgType::Confirmation,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                         this);
        if (answer == QMessageBox::Yes) {
            // With every check of the save; the window stays open unless it was written.
            runGuarded(this, [this] { bbtSalvarClick(); });
            if (fBolAlterado) {
                event->ignore();
                return;
            }
        } else if (answer != QMessageBox::No) {
            event->ignore();
            return;
        }
    }
    TFPadraoGeral::closeEvent(event);
}

void TFLancamentoProposta::watchForChanges()
{
    const auto changed = [this] {
        fBolAlterado = true;
    };
    connect(dbgItens, &ItemsGrid::committed, this, changed);
    for (QLineEdit *box : {edtNmFornecedor,
                           edtCpfCnpj,
                           edtEndereco,
                           edtNumero,
                           edtBairro,
                           edtCidade,
                           edtCEP,
                           static_cast<QLineEdit *>(edtValidade),
                           static_cast<QLineEdit *>(edtProposta)})
        connect(box, &QLineEdit::textChanged, this, changed);
    for (QComboBox *box : {edtTipoDocumento, edtUF, cbbPorteEmpresarial})
        connect(box, &QComboBox::currentTextChanged, this, changed);
    connect(mmObs, &QPlainTextEdit::textChanged, this, changed);
}

// ---- Participant ----

void TFLancamentoProposta::edtTipoDocumentoExit()
{
    // The mask is removed and set again every time the type box is left.
    edtCpfCnpj->setInputMask(QString());
    setDocumentMask(edtTipoDocumento->currentText());
}

void TFLancamentoProposta::edtCpfCnpjExit()
{
    const QString tipo = edtTipoDocumento->currentText();
    const DocumentType type
        = tipo.trimmed() == QLatin1String("CPF") ? DocumentType::Cpf : DocumentType::Cnpj;
    const DocumentCheck check = checkDocumentBox(type, maskedText(edtCpfCnpj));
    edtCpfCnpj->setText(check.boxText);
    if (!check.accepted()) {
        messageDlg(check.warning, MsgDlgType::Warning, QMessageBox::Ok, this);
        edtCpfCnpj->setFocus(Qt::OtherFocusReason);
        return;
    }
    ProposalValues &values = fProposta.values;
    values.documento = check.stored;
    values.tipoDocumento = tipo;
    values.cpfCnpj = maskedText(edtCpfCnpj);
    values.intPosCpf = ProposalParticipant::cpfPosition(values.documento);
    setProposalVariables(values);
}

void TFLancamentoProposta::participantBoxLeft(QWidget *box)
{
    ProposalValues &values = fProposta.values;
    if (box == edtTipoDocumento) {
        edtTipoDocumentoExit();
        return;
    }
    if (box == edtNmFornecedor)
        values.nmFornecedor = edtNmFornecedor->text();
    else if (box == edtEndereco)
        values.rua = edtEndereco->text();
    else if (box == edtNumero)
        values.numRua = edtNumero->text();
    else if (box == edtBairro)
        values.bairro = edtBairro->text();
    else if (box == edtCEP)
        values.cep = maskedText(edtCEP);
    else if (box == edtCidade)
        values.cidade = edtCidade->text();
    else if (box == edtUF || box == edtUF->lineEdit())
        values.uf = edtUF->currentText();
    else
        return;
    setProposalVariables(values);
}

void TFLancamentoProposta::cbbPorteEmpresarialClick()
{
    fProposta.values.porteEmpresarial
        = cbbPorteEmpresarial->currentIndex() >= 0 ? cbbPorteEmpresarial->currentText() : QString();
    gStrPorteEmpresarial = fProposta.values.porteEmpresarial;
}

// ---- Saving ----

bool TFLancamentoProposta::confirmSaveStep(const std::optional<ProposalRules::SaveMessage> &check)
{
    using ProposalRules::SaveMessage;
    if (!check)
        return true;
    switch (check->kind) {
    case SaveMessage::Warning:
        messageDlg(check->text, MsgDlgType::Warning, QMessageBox::Ok, this);
        break;
    case SaveMessage::OfertixBox:
        ofertixMessageBox(check->text, this);
        break;
    case SaveMessage::Confirmation:
        return messageDlg(
                   check->text, MsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No, this)
               == QMessageBox::Yes;
    case SaveMessage::Question:
        return messageDlg(
                   check->text, MsgDlgType::Information, QMessageBox::Yes | QMessageBox::No, this)
               == QMessageBox::Yes;
    }
    QWidget *focus = nullptr;
    switch (check->focus) {
    case SaveMessage::NameBox:
        focus = edtNmFornecedor;
        break;
    case SaveMessage::DocumentTypeBox:
        focus = edtTipoDocumento;
        break;
    case SaveMessage::DocumentBox:
        focus = edtCpfCnpj;
        break;
    case SaveMessage::NoFocus:
        break;
    }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TFLancamentoProposta::datesAreValid()
{
    // A partial or impossible date is never read as a date: it is told before anything else,
    // and neither the file nor the report ever holds it.
    for (DateEdit *box : {edtValidade, edtProposta}) {
        if (!box->hasValidText()) {
            messageDlg(QStringLiteral("A data informada é inválida."),
                       MsgDlgType::Warning,
                       QMessageBox::Ok,
                       this);
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return false;
        }
    }
    return true;
}

void TFLancamentoProposta::bbtSalvarClick()
{
    using namespace ProposalRules;
    if (!commitOpenEdits() || !datesAreValid())
        return;
    ProposalValues &values = fProposta.values;
    const ParticipantBoxes boxes{edtCdFornecedor->text(),
                                 edtNmFornecedor->text(),
                                 edtTipoDocumento->currentText(),
                                 maskedText(edtCpfCnpj),
                                 values.documento};
    if (!confirmSaveStep(checkParticipant(boxes)))
        return;
    values.codPorte = ProposalParticipant::companySizeCode(cbbPorteEmpresarial->currentIndex());
    setProposalVariables(values);
    if (!confirmSaveStep(checkFileIsValid(fBolArquivoInvalido)))
        return;

    values.dtValidade = edtValidade->dateText();
    setProposalVariables(values);
    if (!confirmSaveStep(checkValidityDate(values.dtValidade)))
        return;

    // Leaving the box being typed in runs its exit handling; an open grid cell is committed.
    commitOpenEdits();
    bbtSalvar->setFocus(Qt::OtherFocusReason);

    values.dtPrazo = edtProposta->dateText();
    setProposalVariables(values);
    if (!confirmSaveStep(checkDeadline(values.dtPrazo))
        || !confirmSaveStep(checkItemsWithoutValue(fProposta))
        || !confirmSaveStep(checkItemsWithoutDiscount(fProposta)))
        return;

    writeProposalToDisk();
}

bool TFLancamentoProposta::writeProposalToDisk()
{
    proHabilitaCampos(false);
    m_saving = true;
    fProposta.values.observacoes = mmObs->toPlainText();
    pgbStatus->setRange(0, std::max<qsizetype>(1, qsizetype(fProposta.items.size())));
    pgbStatus->setValue(0);

    int shown = 0;
    const WriteProgress progress = [this, &shown](int written, int total) {
        // Repaint now and then; the user's input waits until the file is written.
        if (written == total || written - shown >= std::max(1, total / 200)) {
            shown = written;
            pgbStatus->setValue(written);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };

    const QString path = gStrCaminhoArquivo;
    const QString target = ProposalParticipant::savedPath(path, fProposta.values.documento);
    // Written whole under the final name before the old one goes, so that a complete file
    // exists at every moment; on failure nothing on disk has changed.
    QString failure;
    try {
        saveProposalFile(target, fProposta, progress);
    } catch (const ProposalError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("Não há memória suficiente para gravar o arquivo.");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    m_saving = false;
    fLotePosicao.first(lotCount());
    if (!failure.isEmpty()) {
        proHabilitaCampos(true);
        pgbStatus->setValue(0);
        // The save's message names the lot and item of a quantity it could not write; the
        // first lot is shown again without repeating it.
        showCurrentLot(false);
        messageDlg(failure, MsgDlgType::Error, QMessageBox::Ok, this);
        return false;
    }
    cdsPropostaAfterScroll();

    QString leftBehind;
    if (target != path && QFile::exists(path)) {
        QFile old(path);
        if (!old.remove())
            leftBehind = old.errorString();
    }
    fBolAlterado = false;
    if (leftBehind.isEmpty()) {
        ofertixMessageBox(QStringLiteral("Arquivo exportado com sucesso."), this);
    } else {
        // Two proposals side by side: the user must know which one to send.
        messageDlg(
            QStringLiteral("A proposta foi gravada em \"%1\", mas o arquivo anterior "
                           "\"%2\" não pôde ser removido: %3\rRemova-o para não enviar "
                           "a proposta errada.")
                .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(path), leftBehind),
            MsgDlgType::Warning,
            QMessageBox::Ok,
            this);
    }
    proHabilitaCampos(true);
    pgbStatus->setValue(0);
    return true;
}

// ---- Printing ----

ReportData TFLancamentoProposta::prepareReport()
{
    ProposalValues &values = fProposta.values;
    values.dtValidade = edtValidade->dateText();
    values.dtPrazo = edtProposta->dateText();

    // A value typed just before printing is printed.
    commitOpenEdits();
    bbtImprimir->setFocus(Qt::OtherFocusReason);

    if (fStrOrdemRelatorio.isEmpty())
        fStrOrdemRelatorio = QStringLiteral("NO_LOTE;CD_ITEM");
    values.tpModalidade = accentedModality(values.tpModalidade);
    values.observacoes = mmObs->toPlainText();
    setProposalVariables(values);
    return prepareReportData(fProposta,
                             ProposalRules::reportOrder(fProposta, fStrOrdemRelatorio),
                             chkTimbrado->isChecked());
}

void TFLancamentoProposta::bbtImprimirClick()
{
    if (!commitOpenEdits() || !datesAreValid())
        return;
    if (fBolArquivoInvalido) {
        ofertixMessageBox(QStringLiteral("O formato do arquivo informado é inválido."), this);
        return;
    }
    const ReportData data = prepareReport();
    // Beside the proposal, named as the saved proposal is (renamed once the participant
    // has a document).
    QString proposalPath
        = ProposalParticipant::savedPath(gStrCaminhoArquivo, fProposta.values.documento);
    if (!QFileInfo::exists(proposalPath))
        proposalPath = gStrCaminhoArquivo;
    const QFileInfo file(proposalPath);
    const QString pdfPath = file.dir().filePath(file.completeBaseName() + QLatin1String(".pdf"));
    showReportPreview(data, this, pdfPath);
}
