#include "app/InformaCaminho.h"
#include "app/CommandLine.h"
#include "app/HistoricoPrecos.h"

#include "entry/LancamentoProposta.h"
#include "session/ProposalSession.h"
#include "widgets/Commands.h"
#include "widgets/MessageDialogs.h"
#include "widgets/ProgramVersion.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

TFInformaCaminho::TFInformaCaminho(QWidget *parent)
    : TFPadraoGeral(parent)
{
    setFixedWindow(QSize(643, 199));

    const QList<QIcon> &icons = imgCadastro();
    ActImportar = makeCommand(
        this,
        {"ActImportar", "Importar", {QKeySequence(Qt::CTRL | Qt::Key_I)}, icons.value(16)},
        [this] { bbtConfirmarClick(); });
    ActSair
        = makeCommand(this,
                      {"ActSair", "Sair", {QKeySequence(Qt::CTRL | Qt::Key_F4)}, icons.value(12)},
                      [this] { bbtSairClick(); });
    actBuscarDestino = makeCommand(
        this,
        {"actBuscarDestino", "Diretório", {QKeySequence(Qt::CTRL | Qt::Key_D)}, icons.value(17)},
        [this] { actBuscarDestinoExecute(); });

    ActHistoricoPrecos = makeCommand(this,
                                     {"ActHistoricoPrecos",
                                      "Histórico de preços",
                                      {QKeySequence(Qt::CTRL | Qt::Key_H)},
                                      QIcon(QStringLiteral(":/icons/precos_anteriores.png"))},
                                     [this] { bbtHistoricoClick(); });

    setupUi(this);
    // Apart from the two buttons of the file, at the row's right end.
    bbtHistorico = new QToolButton(grbCaminho);
    bbtHistorico->setObjectName(QStringLiteral("bbtHistorico"));
    bbtHistorico->setGeometry(bbtSair->geometry().translated(
        edtCaminho->geometry().right() - bbtSair->geometry().right(), 0));
    bbtHistorico->setDefaultAction(ActHistoricoPrecos);
    bbtHistorico->setAutoRaise(bbtSair->autoRaise());
    bbtHistorico->setIconSize(bbtSair->iconSize());
    // Out of the window's tab order (confirm, exit, path, browse), which Enter walks: Ctrl+H
    // reaches it from the keyboard.
    bbtHistorico->setFocusPolicy(Qt::NoFocus);
    // Icon-only buttons: the action gives the icon and the hint, which is also their name.
    for (const auto &[button, action] : {std::pair{bbtCaminho, actBuscarDestino},
                                         std::pair{bbtConfirmar, ActImportar},
                                         std::pair{bbtSair, ActSair},
                                         std::pair{bbtHistorico, ActHistoricoPrecos}}) {
        button->setDefaultAction(action);
        button->setAccessibleName(action->toolTip());
    }

    // A status bar's panels are added in code; a form cannot hold them.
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

TFInformaCaminho::~TFInformaCaminho() = default;

void TFInformaCaminho::bbtHistoricoClick()
{
    TFHistoricoPrecos dialog(this);
    dialog.exec();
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
    ProposalSession session;
    session.setTypedPath(edtCaminho->text());
    if (!TFLancamentoProposta::claimProposal(session, this))
        return;
    {
        auto *entry = new TFLancamentoProposta(session);
        entry->showModal();
        delete entry;
    }
    // A save may have renamed the file: the box names the file as it is now, so that the
    // next Ctrl+I opens it again.
    if (session.currentPath() != session.typedPath())
        edtCaminho->setText(QDir::toNativeSeparators(session.currentPath()));
}

void TFInformaCaminho::bbtSairClick()
{
    close();
}

void TFInformaCaminho::actBuscarDestinoExecute()
{
    const bool accepted = otdCaminho->exec() == QDialog::Accepted;
    // Enter on a typed name completes it and accepts the dialog, and the completion opens the
    // list of matching names again: a popup left open would take the next key or click meant
    // for this window. It goes with the dialog.
    for (QCompleter *completer : otdCaminho->findChildren<QCompleter *>()) {
        if (completer->popup()->isVisible())
            completer->popup()->hide();
    }
    if (accepted && !otdCaminho->selectedFiles().isEmpty())
        edtCaminho->setText(QDir::toNativeSeparators(otdCaminho->selectedFiles().constFirst()));
}

void TFInformaCaminho::openFromCommandLine(const QString &path)
{
    // The full name, as browsing gives it: the edit then shows where the file is, whatever
    // folder the program was started from. An empty name stays empty, and is refused.
    edtCaminho->setText(
        path.isEmpty() ? path : QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    // A folder or a device is there, and "not found" would puzzle: it is named for what it is.
    if (const QString notAFile = notAFileMessage(path); !notAFile.isEmpty()) {
        QTimer::singleShot(0, this, [this, notAFile] {
            messageDlg(notAFile, MsgDlgType::Information, QMessageBox::Ok, this);
        });
        return;
    }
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
