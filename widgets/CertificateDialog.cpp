/*
 * Lets the user choose how to sign, with an A1 certificate file or with a certificate on a token
 * or card (A3), and asks for a secret in a masked box. The radio buttons switch which half of the
 * dialog is enabled. The token list is read only when the token option is first chosen or when the
 * user asks to reload it. Its rows line up one to one with m_certificates, so the current row
 * picks the certificate. accept checks the choice before the dialog closes, and rememberFile
 * stores the file path that the next opening offers.
 */
#include "widgets/CertificateDialog.h"

#include "signing/CertificateStore.h"
#include "signing/SecretText.h"
#include "widgets/MessageDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString shownDay(const QDateTime &time)
{
    // A fixed day/month/year pattern in local time, whatever the locale's own date format is.
    return QLocale().toString(time.toLocalTime().date(), QStringLiteral("dd/MM/yyyy"));
}

void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("Ofertix"), text);
}

// The width a title takes in a title bar, whose letters may be larger and bold, with the
// window's icon and its three buttons.
int titleBarWidth(const QString &title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return QFontMetrics(font).horizontalAdvance(title) + 150;
}

const char lastFileKey[] = "assinatura/arquivoA1";

// The program sets no organization: its settings live under its own name.
QSettings programSettings()
{
    const QString application = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    // The constructor reads and rememberFile writes through this same helper, so both use the same
    // place.
    return QSettings(organization.isEmpty() ? application : organization, application);
}

} // namespace

CertificateChoiceDialog::CertificateChoiceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgCertificado"));
    setWindowTitle(QStringLiteral("Certificado digital"));

    m_fileOption = new QRadioButton(QStringLiteral("Certificado A1 (arquivo .pfx ou .p12)"), this);
    m_fileOption->setObjectName(QStringLiteral("rbtArquivo"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edtArquivo"));
    m_file->setAccessibleName(QStringLiteral("Arquivo do certificado A1"));
    m_browse = new QPushButton(QStringLiteral("Procurar..."), this);
    m_browse->setObjectName(QStringLiteral("btnProcurar"));
    m_browse->setAccessibleName(QStringLiteral("Procurar o arquivo do certificado"));

    m_tokenOption = new QRadioButton(QStringLiteral("Certificado em token ou cartão (A3)"), this);
    m_tokenOption->setObjectName(QStringLiteral("rbtToken"));
    m_tokens = new QTreeWidget(this);
    m_tokens->setObjectName(QStringLiteral("lstCertificados"));
    m_tokens->setAccessibleName(QStringLiteral("Certificados em token ou cartão"));
    m_tokens->setRootIsDecorated(false);
    m_tokens->setHeaderLabels({QStringLiteral("Titular"),
                               QStringLiteral("CPF/CNPJ"),
                               QStringLiteral("Emissor"),
                               QStringLiteral("Validade")});
    m_tokens->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tokenState = new QLabel(this);
    m_tokenState->setObjectName(QStringLiteral("lblSituacaoToken"));
    m_reload = new QPushButton(QStringLiteral("Atualizar lista"), this);
    m_reload->setObjectName(QStringLiteral("btnAtualizar"));

    auto *buttons = new QDialogButtonBox(this);
    // Continuar is the default button, so Enter in the file box goes through accept and its
    // checks.
    QPushButton *ok = buttons->addButton(QStringLiteral("Continuar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnContinuar"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancelar"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_fileOption, 0, 0, 1, 2);
    layout->addWidget(m_file, 1, 0);
    layout->addWidget(m_browse, 1, 1);
    layout->addWidget(m_tokenOption, 2, 0, 1, 2);
    layout->addWidget(m_tokens, 3, 0, 1, 2);
    layout->addWidget(m_tokenState, 4, 0);
    layout->addWidget(m_reload, 4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);

    // Goes to the overridden accept so the checks run; Cancelar rejects directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &CertificateChoiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &CertificateChoiceDialog::browseClick);
    connect(m_reload, &QPushButton::clicked, this, &CertificateChoiceDialog::reloadTokens);
    connect(m_fileOption, &QRadioButton::toggled, this, &CertificateChoiceDialog::updateOptions);
    // A double-click on a token row goes through the same checks as Continuar.
    connect(m_tokens, &QTreeWidget::itemDoubleClicked, this, &CertificateChoiceDialog::accept);

    // The file signed with last time, while it is still there.
    const QString lastFile = programSettings().value(QLatin1String(lastFileKey)).toString();
    if (!lastFile.isEmpty() && QFileInfo(lastFile).isFile())
        m_file->setText(QDir::toNativeSeparators(lastFile));

    m_fileOption->setChecked(true);
    // With the file option checked, this enables the file half, disables the token half and reads
    // no tokens.
    updateOptions();
    resize(640, 380);
    // The A1 file is the usual choice: its name can be typed or pasted at once.
    m_file->setFocus();
}

bool CertificateChoiceDialog::isFileChosen() const
{
    return m_fileOption->isChecked();
}

QString CertificateChoiceDialog::filePath() const
{
    return m_file->text().trimmed();
}

SigningCertificate CertificateChoiceDialog::tokenCertificate() const
{
    // -1 when no row is current. The bounds check against m_certificates returns a default
    // SigningCertificate instead, and accept treats an empty id as nothing chosen.
    const int row
        = m_tokens->currentItem() ? m_tokens->indexOfTopLevelItem(m_tokens->currentItem()) : -1;
    return row >= 0 && row < m_certificates.size() ? m_certificates[row] : SigningCertificate{};
}

void CertificateChoiceDialog::updateOptions()
{
    const bool file = m_fileOption->isChecked();
    m_file->setEnabled(file);
    m_browse->setEnabled(file);
    m_tokens->setEnabled(!file);
    m_reload->setEnabled(!file);
    // Reading the tokens loads their modules: only when asked for.
    if (!file && !m_tokensRead)
        reloadTokens();
}

void CertificateChoiceDialog::reloadTokens()
{
    // The wait cursor covers the blocking read of the tokens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TokenListing listing = tokenCertificates();
    QApplication::restoreOverrideCursor();
    // Set even when the read fails or finds nothing, so switching options again does not read the
    // tokens a second time; only Atualizar lista does.
    m_tokensRead = true;
    m_certificates = listing.certificates;
    // Rebuilt in the order of m_certificates, so row index and list index stay the same.
    m_tokens->clear();
    for (const SigningCertificate &c : std::as_const(m_certificates)) {
        auto *item = new QTreeWidgetItem(m_tokens);
        item->setText(0, c.holderName);
        item->setText(1, shownDocument(c.document));
        item->setText(2, c.issuerName);
        item->setText(3,
                      QStringLiteral("%1 a %2").arg(shownDay(c.validFrom), shownDay(c.validUntil)));
        item->setToolTip(0, c.tokenName);
    }
    // An error from the listing is shown in place of the count.
    if (!listing.error.isEmpty())
        m_tokenState->setText(listing.error);
    else if (m_certificates.isEmpty())
        m_tokenState->setText(QStringLiteral("Nenhum certificado encontrado em token ou cartão."));
    else
        m_tokenState->setText(
            QStringLiteral("%1 certificado(s) encontrado(s).").arg(m_certificates.size()));
    // Selecting the first row lets Continuar work without a click.
    if (!m_certificates.isEmpty())
        m_tokens->setCurrentItem(m_tokens->topLevelItem(0));
}

void CertificateChoiceDialog::browseClick()
{
    // Opens at whatever is currently typed in the file box.
    QFileDialog dialog(this,
                       QStringLiteral("Certificado A1"),
                       filePath(),
                       QStringLiteral("Certificado A1 (*.pfx *.p12);;Todos os arquivos (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    speakPortuguese(dialog, QStringLiteral("Examinar:"), QStringLiteral("Abrir"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_file->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void CertificateChoiceDialog::accept()
{
    // File: the trimmed path must be non-empty and name an existing file. Token: a row must be
    // chosen and certificateRefusal must have nothing against it at the current time. Each failure
    // warns, puts focus back and keeps the dialog open.
    if (isFileChosen()) {
        if (filePath().isEmpty()) {
            warn(this, QStringLiteral("Informe o arquivo do certificado A1 (.pfx ou .p12)."));
            m_file->setFocus();
            return;
        }
        if (!QFileInfo(filePath()).isFile()) {
            warn(this, QStringLiteral("O arquivo %1 não existe.").arg(filePath()));
            m_file->setFocus();
            return;
        }
    } else if (tokenCertificate().id.isEmpty()) {
        warn(this,
             m_certificates.isEmpty()
                 ? QStringLiteral("Nenhum certificado encontrado em token ou cartão. "
                                  "Conecte o token ou cartão e clique em Atualizar lista.")
                 : QStringLiteral("Escolha um certificado da lista."));
        return;
    } else if (const QString refusal
               = certificateRefusal(tokenCertificate(), QDateTime::currentDateTime());
               !refusal.isEmpty()) {
        // The list already has the certificate: no PIN is asked for one that cannot sign.
        warn(this, refusal);
        m_tokens->setFocus();
        return;
    }
    QDialog::accept();
}

void CertificateChoiceDialog::rememberFile(const QString &path)
{
    // Stored as an absolute path, so a relative name typed in the box still points to the same
    // file on the next opening.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!absolute.isEmpty())
        programSettings().setValue(QLatin1String(lastFileKey), absolute);
}

// Shows a masked box and returns whether the user pressed OK. Only then does secret take the typed
// text; on cancel the text is wiped through a temporary SecretText.
bool askSecret(QWidget *parent, const QString &title, const QString &label, SecretText &secret)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgSenha"));
    dialog.setWindowTitle(title);
    auto *caption = new QLabel(label, &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("edtSenha"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(label);
    caption->setBuddy(edit);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(caption);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // As narrow as its box, the window would cut its own title ("Senha…ficado").
    dialog.setMinimumWidth(std::max(layout->sizeHint().width(), titleBarWidth(title)));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The text shares its characters with the box: taking it wipes both.
    QString typed = edit->text();
    if (accepted)
        secret.take(typed);
    else
        SecretText(typed).clear();
    // The box is also emptied before the dialog and its widgets are destroyed at return.
    edit->setText(QString());
    return accepted;
}
