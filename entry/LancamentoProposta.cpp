#include "entry/LancamentoProposta.h"

#include "proposal/CpfCnpj.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalError.h"
#include "proposal/ProposalFormat.h"
#include "proposal/ProposalValues.h"
#include "proposal/TableFields.h"
#include "report/ReportLayout.h"
#include "report/ReportPreparation.h"
#include "session/ProposalSession.h"
#include "session/RecoveryJournal.h"
#include "widgets/BoxUndo.h"
#include "widgets/CommandGuard.h"
#include "widgets/Commands.h"
#include "widgets/DateEdit.h"
#include "widgets/ItemsGrid.h"
#include "widgets/MessageDialogs.h"
#include "widgets/ProgramVersion.h"
#include "widgets/ReportPreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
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
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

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

// Consecutive changes of one of these boxes are one undo step, as they are typed.
enum MergeKey { NoMerge, ValidityDate = 1, Deadline, Observations };

// A memo keeps at most `maxLength` characters, typed, pasted or dropped: what goes beyond is
// taken off the end of what came in, in the same undo step of the box.
void limitLength(QPlainTextEdit *memo, int maxLength)
{
    struct Inserted
    {
        int from = 0;
        int to = -1;
    };
    auto inserted = std::make_shared<Inserted>();
    QObject::connect(memo->document(),
                     &QTextDocument::contentsChange,
                     memo,
                     [inserted](int from, int, int added) {
                         *inserted = {from, added > 0 ? from + added : -1};
                     });
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength, inserted] {
        QTextDocument *document = memo->document();
        const int length = document->characterCount() - 1;
        const int excess = length - maxLength;
        if (excess <= 0)
            return;
        const int to = inserted->to >= 0 ? std::min(inserted->to, length) : length;
        const int from = std::clamp(inserted->from, 0, to);
        QTextCursor cursor(document);
        cursor.setPosition(std::max(from, to - excess));
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.joinPreviousEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
    });
}

} // namespace

TFLancamentoProposta::TFLancamentoProposta(ProposalSession &session, QWidget *parent)
    : TFPadraoGeral(parent)
    , m_session(&session)
{
    setFixedWindow(QSize(846, 680));
    // The caption marks a proposal with unsaved changes ("Norvale - Ofertix*").
    setWindowTitle(windowTitle() + QStringLiteral("[*]"));
    buildActions();
    buildLayout();
    buildOverviewCommands();
    buildSpreadsheetCommands();
    buildHistoryCommands();
    passUndoToWindowWhenBoxHasNone(this, ActDesfazer, ActRefazer);
    watchForChanges();
    followSession();
}

TFLancamentoProposta::TFLancamentoProposta(const QString &path, QWidget *parent)
    : TFLancamentoProposta(*new ProposalSession, parent)
{
    m_ownSession.reset(m_session);
    m_session->setTypedPath(path);
}

TFLancamentoProposta::~TFLancamentoProposta()
{
    // The grid shows the proposal: it goes first.
    delete dbgItens;
    dbgItens = nullptr;
}

QAction *TFLancamentoProposta::addCommand(const char *name,
                                          const QString &hint,
                                          const QList<QKeySequence> &keys,
                                          const QIcon &icon,
                                          void (TFLancamentoProposta::*handler)(),
                                          QWidget *widget)
{
    // Nothing may move the proposal while a save walks it.
    const auto run = [this, handler] {
        if (!m_saving)
            (this->*handler)();
    };
    QAction *action
        = makeCommand(widget ? widget : this,
                      {name, hint, keys, icon, widget ? Qt::WidgetShortcut : Qt::WindowShortcut},
                      run);
    if (!widget)
        ActListaProposta.append(action);
    return action;
}

QToolButton *TFLancamentoProposta::addButtonAfter(QToolButton *previous,
                                                  const char *name,
                                                  QAction *action)
{
    auto *button = new QToolButton(previous->parentWidget());
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(previous->geometry().translated(previous->width(), 0));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(previous->iconSize());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(action->toolTip());
    button->show();
    setTabOrder(previous, button);
    return button;
}

void TFLancamentoProposta::buildActions()
{
    const QList<QIcon> &icons = imgCadastro(); // also this window's own list
    ActPrimeiroProposta = addCommand("ActPrimeiroProposta",
                                     QStringLiteral("Primeiro lote"),
                                     {QKeySequence(Qt::Key_F5)},
                                     icons.value(0),
                                     &TFLancamentoProposta::btnPrimeiroClick);
    ActAnteriorProposta = addCommand("ActAnteriorProposta",
                                     QStringLiteral("Lote anterior"),
                                     {QKeySequence(Qt::Key_F6)},
                                     icons.value(1),
                                     &TFLancamentoProposta::btnAnteriorClick);
    ActProximoProposta = addCommand("ActProximoProposta",
                                    QStringLiteral("Próximo lote"),
                                    {QKeySequence(Qt::Key_F7)},
                                    icons.value(2),
                                    &TFLancamentoProposta::btnProximoClick);
    ActUltimoProposta = addCommand("ActUltimoProposta",
                                   QStringLiteral("Último lote"),
                                   {QKeySequence(Qt::Key_F8)},
                                   icons.value(3),
                                   &TFLancamentoProposta::btnUltimoClick);
    ActSalvarProposta = addCommand("ActSalvarProposta",
                                   QStringLiteral("Salvar proposta"),
                                   {QKeySequence(Qt::CTRL | Qt::Key_S)},
                                   icons.value(7),
                                   &TFLancamentoProposta::bbtSalvarClick);
    ActLimparProposta = addCommand("ActLimparProposta",
                                   QStringLiteral("Limpar"),
                                   {QKeySequence(Qt::CTRL | Qt::Key_L)},
                                   QIcon(),
                                   &TFLancamentoProposta::btnLimparClick);
    ActImprimirProposta = addCommand("ActImprimirProposta",
                                     QStringLiteral("Imprimir proposta"),
                                     {QKeySequence(Qt::CTRL | Qt::Key_I)},
                                     icons.value(13),
                                     &TFLancamentoProposta::bbtImprimirClick);
    ActSairProposta = addCommand("ActSairProposta",
                                 QStringLiteral("Sair"),
                                 {QKeySequence(Qt::CTRL | Qt::Key_F4)},
                                 icons.value(12),
                                 &TFLancamentoProposta::bbtSairClick);
    // A box being typed in undoes its own typing first; with none left, these keys come here
    // (passUndoToWindowWhenBoxHasNone).
    ActDesfazer = addCommand("ActDesfazer",
                             QStringLiteral("Desfazer"),
                             {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                             QIcon(),
                             &TFLancamentoProposta::ActDesfazerExecute);
    ActRefazer = addCommand(
        "ActRefazer",
        QStringLiteral("Refazer"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        QIcon(),
        &TFLancamentoProposta::ActRefazerExecute);
}

void TFLancamentoProposta::followSession()
{
    ProposalSession &session = *m_session;
    connect(&session, &ProposalSession::itemsChanged, this, &TFLancamentoProposta::showEditedItems);
    // The boxes show the values again when undo or redo changed them; a value the window
    // stores is already in its box, and a box not yet stored keeps what is typed there.
    connect(&session, &ProposalSession::valuesChanged, this, [this] {
        if (!m_storing)
            showValues();
    });
    connect(&session, &ProposalSession::proposalReset, this, [this] {
        if (!m_loaded)
            return;
        showValues();
        dbgItens->model()->refreshRows();
        showCurrentDescription();
    });
    connect(&session, &ProposalSession::letterheadChanged, this, [this](bool on) {
        const QSignalBlocker block(chkTimbrado);
        chkTimbrado->setChecked(on);
    });
    // A typed cell's total fails while the grid's editor is still storing it: the dialog waits
    // until the editor is closed.
    connect(
        &session,
        &ProposalSession::totalFailed,
        this,
        [this](const QString &message) {
            messageDlg(message, MsgDlgType::Error, QMessageBox::Ok, this);
        },
        Qt::QueuedConnection);
    connect(
        &session, &ProposalSession::cleanChanged, this, &TFLancamentoProposta::showModifiedMark);
    // The four lot buttons follow the session's lot, whoever moved it (a button, the overview,
    // a save that goes back to the first lot).
    connect(&session, &ProposalSession::lotMoved, this, &TFLancamentoProposta::showLotButtons);
    dbgItens->model()->setCellStore([this](int id, ItemField field, const QVariant &value) {
        return m_session->storeCell(id, field, value);
    });
    dbgItens->setProposalProgress([this] { return m_session->pricingProgress(); });
}

bool TFLancamentoProposta::storeValues(const std::function<void(ProposalValues &)> &edit,
                                       int mergeKey)
{
    const bool wasStoring = m_storing;
    m_storing = true;
    const bool changed = m_session->changeValues(edit, mergeKey);
    m_storing = wasStoring;
    return changed;
}

void TFLancamentoProposta::showModifiedMark()
{
    setWindowModified(m_session->isModified());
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
    // A box takes no more than the file keeps of its value: a save would cut the rest while
    // the report printed it whole.
    for (const auto &[edit, value] : {std::pair{edtNmFornecedor, &ProposalValues::nmFornecedor},
                                      std::pair{edtEndereco, &ProposalValues::rua},
                                      std::pair{edtNumero, &ProposalValues::numRua},
                                      std::pair{edtBairro, &ProposalValues::bairro},
                                      std::pair{edtCidade, &ProposalValues::cidade},
                                      std::pair{edtCEP, &ProposalValues::cep}})
        edit->setMaxLength(headerFieldWidth(value));
    limitLength(mmObs, headerFieldWidth(&ProposalValues::observacoes));
    cbbPorteEmpresarial->addItems(ProposalParticipant::companySizeEntries());
    cbbPorteEmpresarial->setCurrentIndex(-1);
    edtUF->lineEdit()->setMaxLength(2);
    edtUF->lineEdit()->setValidator(new FieldTextValidator(edtUF));
    setDocumentMask(QStringLiteral("CNPJ"));
    edtValidade->setCalendarAccessibleName(QStringLiteral("Calendário da validade"));
    edtProposta->setCalendarAccessibleName(QStringLiteral("Calendário do prazo"));

    // The grid is built over the window's proposal, which the form cannot hand it: the form
    // only holds its place.
    dbgItens = new ItemsGrid(m_session->proposalForGrid(), grbLancamento);
    dbgItens->setObjectName(QStringLiteral("dbgItens"));
    dbgItens->setGeometry(itemsGridPlaceholder->geometry());
    dbgItens->stackUnder(itemsGridPlaceholder);
    delete itemsGridPlaceholder;
    itemsGridPlaceholder = nullptr;
    dbgItensDados = dbgItens->view();
    dbgItensDados->setObjectName(QStringLiteral("dbgItensDados"));
    // A screen reader names a box by its label; the grid has none, and an editable combo
    // box's text box is not the one the label names.
    dbgItensDados->setAccessibleName(QStringLiteral("Itens do lote"));
    // The frame around the items and their totals, read apart from the table it holds.
    dbgItens->setAccessibleName(QStringLiteral("Itens e totais do lote"));
    edtUF->setAccessibleName(QStringLiteral("UF"));
    edtUF->lineEdit()->setAccessibleName(QStringLiteral("UF"));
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
    // The notice panel also shows the current item's last price (LancamentoPropostaHistorico).
    auto *notice = new QLabel(QStringLiteral("Ofertix — propostas de preços para licitações"));
    notice->setObjectName(QStringLiteral("lblAviso"));
    notice->setFixedWidth(440);
    lblAviso = notice;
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
    if (!m_session->isLoaded())
        runGuarded(this, [this] { proCarregarArquivo(); });
    m_loaded = true;
    showModifiedMark();
    if (edtNmFornecedor->isEnabled())
        edtNmFornecedor->setFocus(Qt::OtherFocusReason);
    else
        edtValidade->setFocus(Qt::OtherFocusReason);
    emit loadFinished();
}

bool TFLancamentoProposta::claimProposal(ProposalSession &session, QWidget *parent)
{
    if (session.claimFile())
        return true;
    messageDlg(QStringLiteral("Esta proposta já está aberta em outra janela do Ofertix."),
               MsgDlgType::Information,
               QMessageBox::Ok,
               parent);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *other = qobject_cast<TFLancamentoProposta *>(widget);
        if (other && &other->session() != &session && other->isVisible()
            && other->session().isProposalFile(session.currentPath())) {
            other->raise();
            other->activateWindow();
            break;
        }
    }
    return false;
}

void TFLancamentoProposta::proCarregarArquivo()
{
    // Two windows on one file would each save over the other's work, and the second would
    // take the first's journal for a crash's.
    if (!claimProposal(*m_session, this)) {
        m_openElsewhere = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // A file that cannot be read is told and shows nothing; it can never be saved over from
    // this window.
    if (const std::optional<QString> failure = m_session->load()) {
        messageDlg(QStringLiteral("O formato do arquivo informado é inválido. Erro: ") + *failure,
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }
    enableParticipantBoxes();
    showValues();
    m_shownDescription.clear();
    mmDescricao->clear();
    dbgItens->setPricingMode(m_session->isDiscountPricing());
    cdsPropostaAfterScroll();
    offerRecovery();
}

void TFLancamentoProposta::offerRecovery()
{
    const std::optional<RecoveryJournal::Pending> pending = m_session->pendingRecovery();
    if (!pending)
        return;
    const QString when = pending->lastChange.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    if (!pending->matchesFile) {
        // The body's file holds other bytes now: replayed over it, the changes could land on
        // other items. They are kept aside for whoever wants to look at them.
        const QFileInfo aside(m_session->setRecoveryAside());
        messageDlg(QStringLiteral("Existem alterações não salvas desta proposta, de %1, mas o "
                                  "arquivo foi alterado depois delas. Elas não foram recuperadas, "
                                  "para não irem parar em itens que podem ter mudado. Elas foram "
                                  "guardadas na pasta \"%2\", no arquivo \"%3\".")
                       .arg(when, QDir::toNativeSeparators(aside.absolutePath()), aside.fileName()),
                   MsgDlgType::Warning,
                   QMessageBox::Ok,
                   this);
        return;
    }
    const QMessageBox::StandardButton answer = messageDlg(
        QStringLiteral("Existem alterações não salvas desta proposta, de %1. Deseja recuperá-las?")
            .arg(when),
        MsgDlgType::Confirmation,
        QMessageBox::Yes | QMessageBox::No,
        this);
    // Only "Não" gives them up. Esc or the close button leave the question unanswered: the
    // file shows as read, and the journal waits for the next opening.
    if (answer == QMessageBox::No)
        m_session->discardRecovery();
    if (answer != QMessageBox::Yes)
        return;
    if (!m_session->recover()) {
        messageDlg(QStringLiteral("Não foi possível ler as alterações não salvas desta proposta."),
                   MsgDlgType::Error,
                   QMessageBox::Ok,
                   this);
    }
}

void TFLancamentoProposta::enableParticipantBoxes()
{
    const ProposalValues &values = m_session->values();
    // A participant registered with the body comes with its address and size; one identified
    // by the body comes with its document too.
    const bool unregistered
        = values.cdFornecedor == QLatin1String(ProposalParticipant::unregisteredCode);
    for (QWidget *box : {static_cast<QWidget *>(cbbPorteEmpresarial),
                         static_cast<QWidget *>(edtEndereco),
                         static_cast<QWidget *>(edtNumero),
                         static_cast<QWidget *>(edtBairro),
                         static_cast<QWidget *>(edtCidade),
                         static_cast<QWidget *>(edtUF),
                         static_cast<QWidget *>(edtCEP)})
        box->setEnabled(unregistered);
    const bool noDocument = values.documento == QLatin1String(ProposalParticipant::noDocument);
    for (QWidget *box : {static_cast<QWidget *>(edtNmFornecedor),
                         static_cast<QWidget *>(edtTipoDocumento),
                         static_cast<QWidget *>(edtCpfCnpj)})
        box->setEnabled(noDocument);
}

void TFLancamentoProposta::showValues()
{
    const ProposalValues &values = m_session->values();
    const bool wasShowing = m_showing;
    m_showing = true;
    // A box keeps its cursor unless its value changed under it (undo, redo).
    const auto show = [](QLineEdit *box, const QString &text) {
        if (box->text() != text)
            box->setText(text);
    };
    show(edtCdFornecedor, values.cdFornecedor.trimmed());
    show(edtNmFornecedor, values.nmFornecedor.trimmed());
    if (edtTipoDocumento->currentText() != values.tipoDocumento.trimmed()) {
        const QSignalBlocker block(edtTipoDocumento);
        edtTipoDocumento->setCurrentText(values.tipoDocumento.trimmed());
        setDocumentMask(values.tipoDocumento);
    } else if (!m_loaded) {
        setDocumentMask(values.tipoDocumento);
    }
    if (maskedText(edtCpfCnpj).trimmed() != values.cpfCnpj.trimmed())
        edtCpfCnpj->setText(values.cpfCnpj.trimmed());
    show(edtEndereco, values.rua.trimmed());
    show(edtNumero, ProposalFormat::withoutFillZeros(values.numRua));
    if (maskedText(edtCEP) != values.cep)
        edtCEP->setText(values.cep.trimmed());
    show(edtBairro, values.bairro.trimmed());
    show(edtCidade, values.cidade.trimmed());
    if (edtUF->currentText() != values.uf.trimmed())
        edtUF->setEditText(values.uf.trimmed());
    {
        const QSignalBlocker block(cbbPorteEmpresarial);
        const std::optional<int> index = ProposalParticipant::companySizeIndex(values.codPorte);
        cbbPorteEmpresarial->setCurrentIndex(index.value_or(-1));
    }
    for (DateEdit *box : {edtValidade, edtProposta}) {
        // A date the file writes otherwise (1/3/2027) shows as the box writes dates; it is
        // kept as written until the box is typed in.
        const QDate date
            = ProposalFormat::dateFromText(box == edtValidade ? values.dtValidade : values.dtPrazo);
        if (date.isValid() ? box->date() != date : !box->isEmptyDate())
            box->setDate(date);
    }
    if (mmObs->toPlainText() != values.observacoes)
        mmObs->setPlainText(values.observacoes);
    {
        const QSignalBlocker block(chkTimbrado);
        chkTimbrado->setChecked(m_session->letterhead());
    }
    m_showing = wasShowing;
}

QString TFLancamentoProposta::documentMask(const QString &tipoDocumento)
{
    // A CNPJ's first twelve positions take digits or letters, made capitals as they are
    // typed (the alphanumeric CNPJ); its check digits are digits.
    return tipoDocumento.trimmed() == QLatin1String("CPF")
               ? QStringLiteral("000.000.000-00;_")
               : QStringLiteral(">nn.nnn.nnn/nnnn-00;_");
}

void TFLancamentoProposta::setDocumentMask(const QString &tipoDocumento)
{
    edtCpfCnpj->setInputMask(documentMask(tipoDocumento));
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

bool TFLancamentoProposta::hasTypedCharacters(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString TFLancamentoProposta::maskedText(const QLineEdit *edit)
{
    QString text = edit->displayText();
    if (!edit->inputMask().isEmpty())
        text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

void TFLancamentoProposta::refreshLotHeader()
{
    const LotRow *lot = m_session->currentLot();
    if (!lot) {
        for (QLineEdit *edit : {dbtModalidade, dbtNumero, dbtAno, dbtNumLote, dbtDescLote})
            edit->clear();
        return;
    }
    for (const auto &[box, field] : {std::pair{dbtModalidade, LotField::TP_MODALIDADE},
                                     std::pair{dbtNumero, LotField::NO_LICITACAO},
                                     std::pair{dbtAno, LotField::AA_LICITACAO},
                                     std::pair{dbtNumLote, LotField::NO_LOTE},
                                     std::pair{dbtDescLote, LotField::DS_LOTE}}) {
        box->setText(lot->text(field));
        // The text leaves the cursor at its end, and a text as wide as the box (or padded
        // with spaces, as the file writes it) would show without its first letters.
        box->setCursorPosition(0);
    }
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

void TFLancamentoProposta::cdsPropostaAfterScroll()
{
    showCurrentLot(true);
}

void TFLancamentoProposta::showCurrentLot(bool reportQuantities)
{
    refreshLotHeader();
    // Every total of the lot is worked out as it opens; a quantity that is not a number
    // leaves its item's total as it was and is reported once the lot shows.
    const std::optional<QString> failure = m_session->recomputeCurrentLot();
    const LotRow *lot = m_session->currentLot();
    dbgItens->model()->showLot(lot ? lot->NO_LOTE : IntegerValue());
    dbgItens->setCurrentTableRow(dbgItens->model()->rowCount() > 0 ? 0 : -1);
    showCurrentDescription();
    if (failure && reportQuantities)
        messageDlg(*failure, MsgDlgType::Error, QMessageBox::Ok, this);
}

void TFLancamentoProposta::showEditedItems(const std::vector<int> &ids)
{
    // The lot on screen shows its new values and totals; the other lots' totals were worked
    // out with their items.
    dbgItens->model()->refreshItems(ids);
    showCurrentDescription();
}

void TFLancamentoProposta::showLotButtons()
{
    const LotButtons &buttons = m_session->lotButtons();
    btnPrimeiro->setEnabled(buttons.first);
    btnAnterior->setEnabled(buttons.prior);
    btnProximo->setEnabled(buttons.next);
    btnUltimo->setEnabled(buttons.last);
}

void TFLancamentoProposta::dbgItensDadosColumn11HeaderClick()
{
    m_session->setReportOrder(QStringLiteral("NO_LOTE;CD_LCTO"));
}

void TFLancamentoProposta::dbgItensDadosColumn1HeaderClick()
{
    m_session->setReportOrder(QStringLiteral("NO_LOTE;CD_ITEM"));
}

void TFLancamentoProposta::dbgItensDadosColumn2HeaderClick()
{
    m_session->setReportOrder(QStringLiteral("NO_LOTE;DS_ITEM"));
}

// ---- Lots and clearing ----

bool TFLancamentoProposta::readyForItemCommand()
{
    if (m_session->isInvalidFile()) {
        ofertixMessageBox(QStringLiteral("O formato do arquivo informado é inválido."), this);
        return false;
    }
    return commitOpenEdits();
}

bool TFLancamentoProposta::commitOpenEdits()
{
    // A value still open in a cell is kept, not dropped, when a key acts elsewhere; a number
    // the cell refuses stays there with its message, and the command waits for it.
    return dbgItens->commitOpenEditor();
}

void TFLancamentoProposta::moveLot(void (ProposalSession::*move)())
{
    if (!commitOpenEdits())
        return;
    ((*m_session).*move)();
    cdsPropostaAfterScroll();
}

void TFLancamentoProposta::btnPrimeiroClick()
{
    moveLot(&ProposalSession::firstLot);
}

void TFLancamentoProposta::btnAnteriorClick()
{
    moveLot(&ProposalSession::priorLot);
}

void TFLancamentoProposta::btnProximoClick()
{
    moveLot(&ProposalSession::nextLot);
}

void TFLancamentoProposta::btnUltimoClick()
{
    moveLot(&ProposalSession::lastLot);
}

void TFLancamentoProposta::btnLimparClick()
{
    if (!commitOpenEdits())
        return;
    m_session->clearPrices();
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
    if (m_openElsewhere) {
        TFPadraoGeral::closeEvent(event);
        return;
    }
    // A value still open in a cell is a change too; one the cell refuses keeps the window.
    if (!commitOpenEdits()) {
        event->ignore();
        return;
    }
    // So is the text of the participant's box being typed in. The document and its type are
    // checked as they are left, with their own messages, and the save checks them again.
    if (QWidget *focus = QApplication::focusWidget();
        focus && focus != edtCpfCnpj && focus != edtTipoDocumento)
        participantBoxLeft(focus);
    if (m_session->isModified() && !m_session->isInvalidFile()) {
        const QMessageBox::StandardButton answer
            = messageDlg(QStringLiteral("Deseja salvar as alterações da proposta?"),
                         MsgDlgType::Confirmation,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                         this);
        if (answer == QMessageBox::Yes) {
            // With every check of the save; the window stays open unless it was written.
            runGuarded(this, [this] { bbtSalvarClick(); });
            if (m_session->isModified()) {
                event->ignore();
                return;
            }
        } else if (answer != QMessageBox::No) {
            event->ignore();
            return;
        }
    }
    // Saved, given up, or nothing changed: there is nothing to recover.
    if (!m_session->pendingRecovery())
        m_session->removeJournal();
    TFPadraoGeral::closeEvent(event);
    if (event->isAccepted())
        m_session->releaseFile();
}

void TFLancamentoProposta::watchForChanges()
{
    // The dates and the observations are stored as they are typed, one step for each box
    // however many keys it took; a date only once it is a date (or empty).
    for (DateEdit *box : {edtValidade, edtProposta}) {
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            if (m_showing || !m_loaded || !box->hasValidText())
                return;
            const QString date = box->dateText();
            if (box == edtValidade)
                storeValues([&](ProposalValues &v) { v.dtValidade = date; }, ValidityDate);
            else
                storeValues([&](ProposalValues &v) { v.dtPrazo = date; }, Deadline);
        });
    }
    connect(mmObs, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing || !m_loaded)
            return;
        const QString text = mmObs->toPlainText();
        storeValues([&](ProposalValues &v) { v.observacoes = text; }, Observations);
    });
    connect(chkTimbrado, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_session->setLetterhead(on);
    });
}

// ---- Participant ----

void TFLancamentoProposta::edtTipoDocumentoExit()
{
    // Changing the mask empties the document box: only another type may do that. The
    // document typed for the former type is then no document at all.
    const QString tipo = edtTipoDocumento->currentText();
    if (edtCpfCnpj->inputMask() == documentMask(tipo))
        return;
    edtCpfCnpj->setInputMask(QString());
    setDocumentMask(tipo);
    storeValues([&](ProposalValues &values) {
        values.documento = QLatin1String(ProposalParticipant::noDocument);
        values.tipoDocumento = tipo;
        values.cpfCnpj.clear();
        values.intPosCpf = ProposalParticipant::cpfPosition(values.documento);
    });
}

bool TFLancamentoProposta::edtCpfCnpjExit()
{
    const QString tipo = edtTipoDocumento->currentText();
    const DocumentType type
        = tipo.trimmed() == QLatin1String("CPF") ? DocumentType::Cpf : DocumentType::Cnpj;
    // Passing through an empty box is no document typed: the check would fill it with zeros
    // and the proposal would count as changed.
    if (!hasTypedCharacters(maskedText(edtCpfCnpj))
        && !hasTypedCharacters(m_session->values().cpfCnpj))
        return true;
    const DocumentCheck check = checkDocumentBox(type, maskedText(edtCpfCnpj));
    edtCpfCnpj->setText(check.boxText);
    if (!check.accepted()) {
        messageDlg(check.warning, MsgDlgType::Warning, QMessageBox::Ok, this);
        edtCpfCnpj->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const QString boxText = maskedText(edtCpfCnpj);
    storeValues([&](ProposalValues &values) {
        values.documento = check.stored;
        values.tipoDocumento = tipo;
        values.cpfCnpj = boxText;
        values.intPosCpf = ProposalParticipant::cpfPosition(values.documento);
    });
    return true;
}

void TFLancamentoProposta::participantBoxLeft(QWidget *box)
{
    if (box == edtTipoDocumento) {
        edtTipoDocumentoExit();
        return;
    }
    QString ProposalValues::*member = nullptr;
    QString text;
    if (box == edtNmFornecedor) {
        member = &ProposalValues::nmFornecedor;
        text = edtNmFornecedor->text();
    } else if (box == edtEndereco) {
        member = &ProposalValues::rua;
        text = edtEndereco->text();
    } else if (box == edtNumero) {
        member = &ProposalValues::numRua;
        text = edtNumero->text();
    } else if (box == edtBairro) {
        member = &ProposalValues::bairro;
        text = edtBairro->text();
    } else if (box == edtCEP) {
        member = &ProposalValues::cep;
        text = maskedText(edtCEP);
    } else if (box == edtCidade) {
        member = &ProposalValues::cidade;
        text = edtCidade->text();
    } else if (box == edtUF || box == edtUF->lineEdit()) {
        member = &ProposalValues::uf;
        text = edtUF->currentText();
    } else {
        return;
    }
    // What the box shows of a value read from the file is no change; nor are zeros in front of
    // the street number, which the file writes anyway.
    // An empty masked box shows only its separators, which are no value either.
    const auto shown = [member](QStringView value) {
        if (member == &ProposalValues::numRua)
            return ProposalFormat::withoutFillZeros(value);
        if (member == &ProposalValues::cep && !hasTypedCharacters(value))
            return QString();
        return value.trimmed().toString();
    };
    if (shown(m_session->values().*member) == shown(text))
        return;
    storeValues([&](ProposalValues &values) { values.*member = text; });
}

void TFLancamentoProposta::cbbPorteEmpresarialClick()
{
    if (m_showing)
        return;
    const int index = cbbPorteEmpresarial->currentIndex();
    storeValues([&](ProposalValues &values) {
        values.porteEmpresarial = index >= 0 ? cbbPorteEmpresarial->currentText() : QString();
        values.codPorte = ProposalParticipant::companySizeCode(index);
    });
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
    // Typing goes on where it was after the save: in the box that had the focus, or in the
    // grid when the save came from a button.
    const QPointer<QWidget> typingIn = QApplication::focusWidget();
    // The document being typed is checked, with its own message, and stored before the
    // participant's check looks at it; so is one typed but never stored, as when the box lost
    // the focus to another window rather than to the user.
    if (QWidget *focus = QApplication::focusWidget(); focus == edtTipoDocumento)
        edtTipoDocumentoExit();
    const QString typedDocument = maskedText(edtCpfCnpj);
    const bool documentTyped = hasTypedCharacters(typedDocument);
    if (edtCpfCnpj->isEnabled() && documentTyped
        && (QApplication::focusWidget() == edtCpfCnpj
            || typedDocument != m_session->values().cpfCnpj)
        && !edtCpfCnpjExit())
        return;
    const ProposalValues &values = m_session->values();
    const ParticipantBoxes boxes{edtCdFornecedor->text(),
                                 edtNmFornecedor->text(),
                                 edtTipoDocumento->currentText(),
                                 maskedText(edtCpfCnpj),
                                 values.documento};
    if (!confirmSaveStep(checkParticipant(boxes))
        || !confirmSaveStep(checkFileIsValid(m_session->isInvalidFile()))
        || !confirmSaveStep(checkValidityDate(values.dtValidade)))
        return;

    // Leaving the box being typed in runs its exit handling; an open grid cell is committed.
    commitOpenEdits();
    bbtSalvar->setFocus(Qt::OtherFocusReason);
    // Saved or not, typing goes on where it was.
    const auto typeOn = qScopeGuard([this, typingIn] {
        QWidget *back = typingIn;
        if (!back || qobject_cast<QAbstractButton *>(back) || !back->isEnabled()
            || !back->isVisible() || dbgItens->isAncestorOf(back))
            back = dbgItens;
        back->setFocus(Qt::OtherFocusReason);
    });

    if (!confirmSaveStep(checkDeadline(m_session->values().dtPrazo))
        || !confirmSaveStep(checkItemsWithoutValue(m_session->proposal()))
        || !confirmSaveStep(checkItemsWithoutDiscount(m_session->proposal())))
        return;

    // Another program's changes are not overwritten unasked; "Não" keeps both them and this
    // window's work, with its journal.
    if (m_session->fileChangedOnDisk()
        && messageDlg(QStringLiteral("O arquivo da proposta foi alterado fora desta janela desde "
                                     "que foi aberto. Deseja substituí-lo pelo que está nesta "
                                     "janela?"),
                      MsgDlgType::Confirmation,
                      QMessageBox::Yes | QMessageBox::No,
                      this,
                      QMessageBox::No)
               != QMessageBox::Yes)
        return;

    writeProposalToDisk();
}

bool TFLancamentoProposta::writeProposalToDisk()
{
    const int row = dbgItens->currentTableRow();
    const int column = dbgItens->view()->currentIndex().column();
    proHabilitaCampos(false);
    m_saving = true;
    // Whatever the save throws, the window is given back: a flag left set would refuse every
    // command and the window's closing for good.
    const auto giveBack = qScopeGuard([this] {
        m_saving = false;
        proHabilitaCampos(true);
        pgbStatus->setValue(0);
    });
    const qsizetype itemCount = qsizetype(m_session->proposal().items.size());
    pgbStatus->setRange(0, std::max<qsizetype>(1, itemCount));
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

    std::optional<SaveOutcome> outcome;
    QString failure;
    bool mayRetry = false;
    try {
        outcome = m_session->save(progress);
    } catch (const FileWriteError &error) {
        failure = error.message();
        mayRetry = true;
    } catch (const ProposalError &error) {
        failure = error.message();
    } catch (const std::bad_alloc &) {
        failure = noMemoryMessage(QStringLiteral("gravar o arquivo"));
    }
    m_saving = false;
    if (!outcome) {
        proHabilitaCampos(true);
        pgbStatus->setValue(0);
        // The save's message names the lot and item of a quantity it could not write; the
        // lot is shown again without repeating it.
        showCurrentLot(false);
        dbgItens->setCurrentCell(row, column);
        // The file held by another program, a full disk: the old file is whole and the work
        // is all here, so the same save may be tried again once the cause is gone.
        if (mayRetry) {
            if (askRetry(failure, this))
                return writeProposalToDisk();
            return false;
        }
        messageDlg(failure, MsgDlgType::Error, QMessageBox::Ok, this);
        return false;
    }
    // The supplier saves often and goes on where it was: the same lot, row and column.
    cdsPropostaAfterScroll();
    dbgItens->setCurrentCell(row, column);
    if (outcome->leftBehind.isEmpty()) {
        ofertixMessageBox(QStringLiteral("Arquivo exportado com sucesso."), this);
    } else {
        // Two proposals side by side: the user must know which one to send.
        messageDlg(QStringLiteral("A proposta foi gravada em \"%1\", mas o arquivo anterior "
                                  "\"%2\" não pôde ser removido: %3.\rRemova-o para não enviar "
                                  "a proposta errada.")
                       .arg(QDir::toNativeSeparators(outcome->path),
                            QDir::toNativeSeparators(outcome->leftBehind),
                            outcome->leftBehindReason),
                   MsgDlgType::Warning,
                   QMessageBox::Ok,
                   this);
    }
    // All four lot buttons enabled, as a save always left them.
    proHabilitaCampos(true);
    pgbStatus->setValue(0);
    return true;
}

// ---- Printing ----

ReportData TFLancamentoProposta::prepareReport()
{
    // A value typed just before printing is printed.
    commitOpenEdits();
    bbtImprimir->setFocus(Qt::OtherFocusReason);
    return m_session->reportData();
}

void TFLancamentoProposta::bbtImprimirClick()
{
    if (!commitOpenEdits() || !datesAreValid())
        return;
    if (m_session->isInvalidFile()) {
        ofertixMessageBox(QStringLiteral("O formato do arquivo informado é inválido."), this);
        return;
    }
    const ReportData data = prepareReport();
    // Beside the proposal, named as the saved proposal is (renamed once the participant
    // has a document).
    showReportPreview(data, this, m_session->siblingPath(QStringLiteral(".pdf")), m_session);
}

// ---- Undo ----

void TFLancamentoProposta::ActDesfazerExecute()
{
    if (dbgItens->isEditing() || !commitOpenEdits())
        return;
    const std::optional<QString> step = m_session->undo();
    dxStatusBar->showMessage(step ? QStringLiteral("Desfeito: %1.").arg(*step)
                                  : QStringLiteral("Não há alteração a desfazer."),
                             5000);
}

void TFLancamentoProposta::ActRefazerExecute()
{
    if (dbgItens->isEditing() || !commitOpenEdits())
        return;
    const std::optional<QString> step = m_session->redo();
    dxStatusBar->showMessage(step ? QStringLiteral("Refeito: %1.").arg(*step)
                                  : QStringLiteral("Não há alteração a refazer."),
                             5000);
}
