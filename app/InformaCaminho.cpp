#include "app/InformaCaminho.h"

#include "widgets/CommandGuard.h"
#include "entry/LancamentoProposta.h"
#include "widgets/MessageDialogs.h"
#include "widgets/ProgramVersion.h"
#include "proposal/ProposalVariables.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

TFInformaCaminho *FInformaCaminho = nullptr;

namespace {

QToolButton *actionButton(QWidget *parent, const char *name, QAction *action, QRect geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(geometry);
    button->setIconSize(geometry.size() - QSize(6, 6));
    button->setAccessibleName(action->toolTip());
    return button;
}

} // namespace

TFInformaCaminho::TFInformaCaminho(QWidget *parent)
    : TFPadraoGeral(parent)
{
    setObjectName(QStringLiteral("FInformaCaminho"));
    setFixedWindow(QSize(643, 199));

    const QList<QIcon> &icons = imgCadastro();
    ActImportar = addWindowAction(QStringLiteral("ActImportar"),
                                  QStringLiteral("Importar"),
                                  QKeySequence(Qt::CTRL | Qt::Key_I),
                                  icons.value(16));
    ActSair = addWindowAction(QStringLiteral("ActSair"),
                              QStringLiteral("Sair"),
                              QKeySequence(Qt::CTRL | Qt::Key_F4),
                              icons.value(12));
    actBuscarDestino = addWindowAction(QStringLiteral("actBuscarDestino"),
                                       QStringLiteral("Diretório"),
                                       QKeySequence(Qt::CTRL | Qt::Key_D),
                                       icons.value(17));
    connect(ActImportar, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { bbtConfirmarClick(); });
    });
    connect(ActSair, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { bbtSairClick(); });
    });
    connect(actBuscarDestino, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { actBuscarDestinoExecute(); });
    });

    grbCaminho
        = new QGroupBox(QStringLiteral("Selecione o arquivo para registrar suas propostas"), this);
    grbCaminho->setObjectName(QStringLiteral("grbCaminho"));
    grbCaminho->setGeometry(0, 0, 643, 199 - 21);

    cxImage1 = new QLabel(grbCaminho);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setGeometry(2, 15, 639, 71);
    cxImage1->setPixmap(QPixmap(QStringLiteral(":/icons/banner_selecao.png")));
    cxImage1->setScaledContents(true);
    cxImage1->setEnabled(false);
    cxImage1->setFocusPolicy(Qt::NoFocus);

    cxLabel1 = new QLabel(QStringLiteral("Arquivo:"), grbCaminho);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->move(24, 101);
    cxLabel1->adjustSize();

    edtCaminho = new QLineEdit(grbCaminho);
    edtCaminho->setObjectName(QStringLiteral("edtCaminho"));
    edtCaminho->setGeometry(68, 99, 524, 21);
    edtCaminho->setAccessibleName(QStringLiteral("Arquivo:"));
    cxLabel1->setBuddy(edtCaminho);

    bbtCaminho = actionButton(grbCaminho, "bbtCaminho", actBuscarDestino, QRect(593, 97, 23, 23));
    bbtCaminho->setAutoRaise(false);
    bbtConfirmar = actionButton(grbCaminho, "bbtConfirmar", ActImportar, QRect(278, 126, 36, 36));
    bbtSair = actionButton(grbCaminho, "bbtSair", ActSair, QRect(320, 127, 36, 36));

    setTabOrder(bbtConfirmar, bbtSair);
    setTabOrder(bbtSair, edtCaminho);
    setTabOrder(edtCaminho, bbtCaminho);

    dxStatusBar1 = new QStatusBar(this);
    dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
    dxStatusBar1->setSizeGripEnabled(false);
    dxStatusBar1->setGeometry(0, 199 - 21, 643, 21);
    auto *notice = new QLabel(QStringLiteral("Ofertix — propostas de preços para licitações"));
    notice->setObjectName(QStringLiteral("dxStatusBar1Panel1"));
    notice->setFixedWidth(503);
    auto *version = new QLabel(versionPanelText());
    version->setObjectName(QStringLiteral("dxStatusBar1Panel2"));
    dxStatusBar1->addWidget(notice);
    dxStatusBar1->addWidget(version, 1);

    otdCaminho = new QFileDialog(this);
    otdCaminho->setObjectName(QStringLiteral("otdCaminho"));
    // Qt's own dialog, the same on every platform.
    otdCaminho->setOption(QFileDialog::DontUseNativeDialog);
    otdCaminho->setFileMode(QFileDialog::AnyFile);
    otdCaminho->setAcceptMode(QFileDialog::AcceptOpen);
#ifdef Q_OS_WIN
    otdCaminho->setNameFilter(QStringLiteral("Arquivos de Texto (*.TXT)"));
#else
    otdCaminho->setNameFilter(QStringLiteral("Arquivos de Texto (*.TXT *.txt)"));
#endif
    otdCaminho->setDefaultSuffix(QStringLiteral("TXT"));
}

TFInformaCaminho::~TFInformaCaminho()
{
    if (FInformaCaminho == this)
        FInformaCaminho = nullptr;
}

void TFInformaCaminho::bbtConfirmarClick()
{
    if (edtCaminho->text().isEmpty()) {
        messageDlg(QStringLiteral("O diretório do arquivo deve ser informado."),
                   MsgDlgType::Information,
                   QMessageBox::Ok | QMessageBox::Cancel,
                   this);
        return;
    }
    if (!QFileInfo(edtCaminho->text()).isFile()) {
        messageDlg(QStringLiteral("O arquivo informado não foi encontrado."),
                   MsgDlgType::Information,
                   QMessageBox::Ok,
                   this);
        return;
    }
    gStrCaminhoArquivo = edtCaminho->text();

    FLancamentoProposta = new TFLancamentoProposta(nullptr);
    FLancamentoProposta->showModal();
    delete FLancamentoProposta;
    FLancamentoProposta = nullptr;
}

void TFInformaCaminho::bbtSairClick()
{
    close();
}

void TFInformaCaminho::actBuscarDestinoExecute()
{
    if (otdCaminho->exec() == QDialog::Accepted && !otdCaminho->selectedFiles().isEmpty())
        edtCaminho->setText(QDir::toNativeSeparators(otdCaminho->selectedFiles().constFirst()));
}

void TFInformaCaminho::openFromCommandLine(const QString &path)
{
    // The full name, as browsing gives it: the edit then shows where the file is, whatever
    // folder the program was started from. An empty name stays empty, and is refused.
    edtCaminho->setText(
        path.isEmpty() ? path : QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QTimer::singleShot(0, ActImportar, &QAction::trigger);
}

bool TFInformaCaminho::event(QEvent *event)
{
    const bool result = TFPadraoGeral::event(event);
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        FormActivate();
    }
    return result;
}

void TFInformaCaminho::FormActivate()
{
    bbtCaminho->setFocus(Qt::ActiveWindowFocusReason);
}

void TFInformaCaminho::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    TFPadraoGeral::keyPressEvent(event);
}
