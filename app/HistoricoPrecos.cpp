/*
 * Dialog that chooses where the price history lives: a local file, or a PostgreSQL server with
 * host, port, database, user, password and TLS settings. The constructor builds the widgets,
 * routes each handler through a guard that turns failures into an error message, and fills the
 * boxes from the saved location with showLocation. location() goes the other way, building a path
 * or a postgresql URL from the boxes. Testing, importing and accepting first ask missing() whether
 * the required boxes are filled. namedHistory() creates one HistoryService lazily and points it at
 * the boxes' current location and password on every call.
 */
#include "app/HistoricoPrecos.h"

#include "history/PriceHistory.h"
#include "proposal/DisplayLocale.h"
#include "session/HistoryService.h"
#include "session/HistoryStore.h"
#include "widgets/HistoryAccess.h"
#include "widgets/HistoryImportDialog.h"
#include "widgets/HistoryWait.h"
#include "widgets/MessageDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The usual PostgreSQL port. location() leaves it out of the URL, and showLocation falls back to
// it when a URL has no port.
const int defaultPort = 5432;

// The buddy makes the label's & mnemonic move focus to the box.
QLabel *labelFor(const QString &caption, QWidget *box, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(box);
    return label;
}

} // namespace

TFHistoricoPrecos::TFHistoricoPrecos(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FHistoricoPrecos"));
    setWindowTitle(QStringLiteral("Histórico de preços"));
    setMinimumWidth(520);
    auto *layout = new QVBoxLayout(this);

    // When the environment variable is set, a red notice names the history it selects and says the
    // choice below applies only without it. When the variable is empty, the notice stays hidden.
    const QString override = qEnvironmentVariable("OFERTIX_HISTORICO");
    lblVariavel = new QLabel(
        QStringLiteral("A variável de ambiente OFERTIX_HISTORICO indica o histórico em uso: "
                       "\"%1\". A escolha abaixo vale quando ela não estiver definida.")
            .arg(HistoryAccess::shown(override)),
        this);
    lblVariavel->setObjectName(QStringLiteral("lblVariavel"));
    lblVariavel->setWordWrap(true);
    lblVariavel->setStyleSheet(QStringLiteral("QLabel { color: rgb(160,0,0); }"));
    lblVariavel->setVisible(!override.isEmpty());
    layout->addWidget(lblVariavel);

    // The group keeps the two radio buttons exclusive.
    auto *kinds = new QButtonGroup(this);
    rbtArquivo = new QRadioButton(QStringLiteral("&Arquivo neste computador"), this);
    rbtArquivo->setObjectName(QStringLiteral("rbtArquivo"));
    kinds->addButton(rbtArquivo);
    layout->addWidget(rbtArquivo);
    auto *fileRow = new QHBoxLayout;
    edtArquivo = new QLineEdit(this);
    edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
    edtArquivo->setAccessibleName(QStringLiteral("Arquivo do histórico"));
    btnProcurar = new QPushButton(QStringLiteral("Procurar..."), this);
    btnProcurar->setObjectName(QStringLiteral("btnProcurar"));
    fileRow->addSpacing(20);
    fileRow->addWidget(edtArquivo, 1);
    fileRow->addWidget(btnProcurar);
    layout->addLayout(fileRow);

    rbtServidor = new QRadioButton(QStringLiteral("&Servidor PostgreSQL da equipe"), this);
    rbtServidor->setObjectName(QStringLiteral("rbtServidor"));
    kinds->addButton(rbtServidor);
    layout->addWidget(rbtServidor);
    auto *server = new QFormLayout;
    server->setContentsMargins(20, 0, 0, 0);
    edtServidor = new QLineEdit(this);
    edtServidor->setObjectName(QStringLiteral("edtServidor"));
    edtPorta = new QSpinBox(this);
    edtPorta->setObjectName(QStringLiteral("edtPorta"));
    // Restricted to valid TCP port numbers.
    edtPorta->setRange(1, 65535);
    edtPorta->setValue(defaultPort);
    // No thousands separator, so the port reads "5432" in any locale.
    edtPorta->setGroupSeparatorShown(false);
    edtBanco = new QLineEdit(this);
    edtBanco->setObjectName(QStringLiteral("edtBanco"));
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setPlaceholderText(QStringLiteral("a guardada no cofre de senhas do sistema"));
    chkSeguro = new QCheckBox(QStringLiteral("E&xigir conexão segura (TLS)"), this);
    chkSeguro->setObjectName(QStringLiteral("chkSeguro"));
    edtCertificado = new QLineEdit(this);
    edtCertificado->setObjectName(QStringLiteral("edtCertificado"));
    edtCertificado->setPlaceholderText(
        QStringLiteral("certificado raiz da empresa (opcional: confere o servidor)"));
    // Each caption is paired with its box, giving every server box a label with a mnemonic.
    for (const auto &[caption, box] :
         {std::pair{"Ser&vidor:", static_cast<QWidget *>(edtServidor)},
          std::pair{"&Porta:", static_cast<QWidget *>(edtPorta)},
          std::pair{"&Banco de dados:", static_cast<QWidget *>(edtBanco)},
          std::pair{"&Usuário:", static_cast<QWidget *>(edtUsuario)},
          std::pair{"S&enha:", static_cast<QWidget *>(edtSenha)}}) {
        QLabel *label = labelFor(QString::fromUtf8(caption), box, this);
        // The box's accessible name is the caption without its '&' and trailing colon:
        // "Ser&vidor:" becomes "Servidor".
        box->setAccessibleName(label->text().remove(u'&').chopped(1));
        server->addRow(label, box);
    }
    // The checkbox carries its own text, so its row has an empty label.
    server->addRow(QString(), chkSeguro);
    QLabel *certificateLabel = labelFor(QStringLiteral("Ce&rtificado:"), edtCertificado, this);
    edtCertificado->setAccessibleName(QStringLiteral("Certificado raiz do servidor"));
    server->addRow(certificateLabel, edtCertificado);
    layout->addLayout(server);

    auto *buttons = new QDialogButtonBox(this);
    btnTestar = buttons->addButton(QStringLiteral("&Testar conexão"), QDialogButtonBox::ActionRole);
    btnTestar->setObjectName(QStringLiteral("btnTestar"));
    btnImportarPasta
        = buttons->addButton(QStringLiteral("&Importar pasta..."), QDialogButtonBox::ActionRole);
    btnImportarPasta->setObjectName(QStringLiteral("btnImportarPasta"));
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Enter in a box accepts the dialog.
    btnOk->setDefault(true);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    // Handlers run in a guard of their own: nothing they throw reaches the event loop.
    const auto guarded = [this](void (TFHistoricoPrecos::*handler)()) {
        return [this, handler] {
            const QString failure = HistoryStore::guarded([&] { (this->*handler)(); });
            if (!failure.isEmpty())
                messageDlg(failure, MsgDlgType::Error, QMessageBox::Ok, this);
        };
    };
    connect(btnTestar, &QPushButton::clicked, this, guarded(&TFHistoricoPrecos::btnTestarClick));
    connect(btnImportarPasta,
            &QPushButton::clicked,
            this,
            guarded(&TFHistoricoPrecos::btnImportarPastaClick));
    connect(
        btnProcurar, &QPushButton::clicked, this, guarded(&TFHistoricoPrecos::btnProcurarClick));
    // OK goes through the guard. A failure while saving shows a message and leaves the dialog
    // open. Cancel needs no guard.
    connect(buttons, &QDialogButtonBox::accepted, this, guarded(&TFHistoricoPrecos::accept));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Watching one button is enough. The two are exclusive, so choosing the server also toggles
    // rbtArquivo off.
    connect(rbtArquivo, &QRadioButton::toggled, this, &TFHistoricoPrecos::enableBoxes);

    // The dialog opens on the location saved in the settings, not on the one the environment may
    // select.
    showLocation(History::PriceHistory::savedLocation());
}

void TFHistoricoPrecos::showLocation(const QString &location)
{
    // A server location is parsed back into its parts. Anything else is taken as a file path.
    if (HistoryAccess::isServer(location)) {
        const QUrl url(location);
        rbtServidor->setChecked(true);
        edtServidor->setText(url.host());
        // With no port in the URL this gives 5432, matching location(), which leaves out the
        // default port.
        edtPorta->setValue(url.port(defaultPort));
        // The path "/precos" gives the database "precos".
        edtBanco->setText(url.path().mid(1));
        edtUsuario->setText(url.userName());
        const QUrlQuery query(url);
        const QString mode = query.queryItemValue(QStringLiteral("sslmode"));
        const QString root
            = query.queryItemValue(QStringLiteral("sslrootcert"), QUrl::FullyDecoded);
        // Secure is checked for the modes location() writes and for the stronger ones, and for a
        // root certificate given without a mode. "?sslmode=prefer" leaves it unchecked.
        chkSeguro->setChecked(mode == u"require" || mode == u"verify-ca" || mode == u"verify-full"
                              || (!root.isEmpty() && mode.isEmpty()));
        edtCertificado->setText(QDir::toNativeSeparators(root));
        // The file box gets the default path, so switching to a file shows a sensible choice.
        edtArquivo->setText(QDir::toNativeSeparators(History::PriceHistory::defaultLocation()));
    } else {
        rbtArquivo->setChecked(true);
        edtArquivo->setText(QDir::toNativeSeparators(location));
    }
    // The password is never read back into the box. An empty box means the one kept in the secret
    // store.
    edtSenha->clear();
    // Called directly, because setChecked does not emit toggled when the button is already
    // checked.
    enableBoxes();
}

QString TFHistoricoPrecos::location() const
{
    // A file location uses '/' separators, whatever the platform shows.
    if (rbtArquivo->isChecked())
        return QDir::fromNativeSeparators(edtArquivo->text().trimmed());
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(edtServidor->text().trimmed());
    if (edtPorta->value() != defaultPort)
        url.setPort(edtPorta->value());
    url.setUserName(edtUsuario->text().trimmed());
    url.setPath(u'/' + edtBanco->text().trimmed());
    if (chkSeguro->isChecked()) {
        // With the company's root certificate the server is checked against it; without,
        // the connection is encrypted but the server taken as it says it is.
        QUrlQuery query;
        const QString root = QDir::fromNativeSeparators(edtCertificado->text().trimmed());
        query.addQueryItem(QStringLiteral("sslmode"),
                           root.isEmpty() ? QStringLiteral("require")
                                          : QStringLiteral("verify-full"));
        if (!root.isEmpty())
            query.addQueryItem(QStringLiteral("sslrootcert"), root);
        url.setQuery(query);
    }
    // Encoded, so characters in the user or database name survive the round trip through
    // showLocation. The password is never set.
    return url.toString(QUrl::FullyEncoded);
}

// Only the boxes of the chosen kind are editable.
void TFHistoricoPrecos::enableBoxes()
{
    const bool file = rbtArquivo->isChecked();
    edtArquivo->setEnabled(file);
    btnProcurar->setEnabled(file);
    for (QWidget *box : {static_cast<QWidget *>(edtServidor),
                         static_cast<QWidget *>(edtPorta),
                         static_cast<QWidget *>(edtBanco),
                         static_cast<QWidget *>(edtUsuario),
                         static_cast<QWidget *>(edtSenha),
                         static_cast<QWidget *>(chkSeguro),
                         static_cast<QWidget *>(edtCertificado)})
        box->setEnabled(!file);
}

// The password and the certificate are never required. The password may come from the secret
// store, and the certificate is optional.
QString TFHistoricoPrecos::missing() const
{
    if (rbtArquivo->isChecked()) {
        if (edtArquivo->text().trimmed().isEmpty())
            return QStringLiteral("Informe o arquivo do histórico de preços.");
        return QString();
    }
    if (edtServidor->text().trimmed().isEmpty())
        return QStringLiteral("Informe o servidor do histórico de preços.");
    if (edtBanco->text().trimmed().isEmpty())
        return QStringLiteral("Informe o banco de dados do histórico de preços.");
    if (edtUsuario->text().trimmed().isEmpty())
        return QStringLiteral("Informe o usuário do servidor.");
    return QString();
}

// The service is created once, owned by the dialog. Every call points it at the boxes as they
// stand now, with the typed password, so a test or import after an edit uses the edit.
HistoryService &TFHistoricoPrecos::namedHistory()
{
    if (!m_history)
        m_history = new HistoryService(this);
    HistoryAccess::useLocation(*m_history, location(), edtSenha->text());
    return *m_history;
}

void TFHistoricoPrecos::btnTestarClick()
{
    // Nothing is opened until the required boxes are filled.
    if (const QString what = missing(); !what.isEmpty()) {
        messageDlg(what, MsgDlgType::Warning, QMessageBox::Ok, this);
        return;
    }
    // A file that is not there yet is not made by a test: the first save creates it.
    if (rbtArquivo->isChecked() && !QFileInfo::exists(location())) {
        ofertixMessageBox(QStringLiteral("O arquivo \"%1\" ainda não existe: o histórico de "
                                         "preços será criado nele na primeira gravação.")
                              .arg(QDir::toNativeSeparators(location())),
                          this);
        return;
    }
    // The stats callback writes into these locals. awaitHistory gets the request number and the
    // flag the callback sets, and a false return ends the handler without any message of its own.
    HistoryService &history = namedHistory();
    History::Stats stats;
    QString failure;
    bool answered = false;
    const quint64 request = history.stats([&](const History::Stats &found, const QString &why) {
        stats = found;
        failure = why;
        answered = true;
    });
    // Minimum and maximum of 0 make the bar a busy indicator with no percentage.
    QProgressDialog progress(QStringLiteral("Conectando ao histórico de preços..."),
                             QStringLiteral("Cancelar"),
                             0,
                             0,
                             this);
    progress.setObjectName(QStringLiteral("FTestandoConexao"));
    progress.setWindowTitle(QStringLiteral("Histórico de preços"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog never pops up on its own timer.
    progress.setMinimumDuration(INT_MAX);
    if (!awaitHistory(history, request, answered, progress))
        return;
    if (!failure.isEmpty()) {
        messageDlg(QStringLiteral("Não foi possível abrir o histórico de preços: %1").arg(failure),
                   MsgDlgType::Warning,
                   QMessageBox::Ok,
                   this);
        return;
    }
    // Counts are formatted in the display locale, with its digit grouping.
    const QLocale &locale = displayLocale();
    ofertixMessageBox(QStringLiteral("Conexão bem-sucedida: %1 propostas, %2 itens.")
                          .arg(locale.toString(stats.proposals), locale.toString(stats.items)),
                      this);
}

void TFHistoricoPrecos::btnProcurarClick()
{
    QFileDialog dialog(this);
    // Picking an existing history file is the usual case, so no overwrite question is asked.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowTitle(QStringLiteral("Arquivo do histórico de preços"));
    dialog.setAcceptMode(QFileDialog::AcceptSave); // a new file is created on first use
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Histórico de preços (*.sqlite)"),
                           QStringLiteral("Todos os arquivos (*)")});
    // A typed name without an extension gets ".sqlite" added.
    dialog.setDefaultSuffix(QStringLiteral("sqlite"));
    speakPortuguese(dialog, QStringLiteral("Examinar:"), QStringLiteral("Escolher"));
    // The browser starts at the file the box names.
    dialog.selectFile(QDir::fromNativeSeparators(edtArquivo->text()));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edtArquivo->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TFHistoricoPrecos::btnImportarPastaClick()
{
    // Checked before the folder dialog, so the user does not pick a folder only to be told a box
    // is empty.
    if (const QString what = missing(); !what.isEmpty()) {
        messageDlg(what, MsgDlgType::Warning, QMessageBox::Ok, this);
        return;
    }
    QFileDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Pasta das propostas"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    speakPortuguese(
        dialog, QStringLiteral("Examinar:"), QStringLiteral("Importar"), QStringLiteral("Pasta:"));
    // Cancelling the folder dialog does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Into the store the boxes name, as they stand, whatever the environment names.
    importHistoryFolder(dialog.selectedFiles().constFirst(), namedHistory(), this);
}

void TFHistoricoPrecos::accept()
{
    if (const QString what = missing(); !what.isEmpty()) {
        messageDlg(what, MsgDlgType::Warning, QMessageBox::Ok, this);
        return;
    }
    // The location is built once and used for both the secret store and the settings.
    const QString where = location();
    // The password goes to the system's secret store first: when it cannot, nothing is kept
    // and the user knows why; it never goes to the settings.
    if (rbtServidor->isChecked() && !edtSenha->text().isEmpty())
        HistoryAccess::writePassword(where, edtSenha->text());
    // The default file is saved as an empty setting, so the location follows the default from then
    // on. QFileInfo compares the paths, so a different spelling of the same file also counts as
    // the default.
    History::PriceHistory::setConfiguredLocation(
        rbtArquivo->isChecked()
                && QFileInfo(where) == QFileInfo(History::PriceHistory::defaultLocation())
            ? QString()
            : where);
    // The dialog closes only after both steps. A failure thrown above is caught by the guard and
    // keeps it open.
    QDialog::accept();
}
