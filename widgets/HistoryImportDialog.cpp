/*
 * Runs a folder import as one request of HistoryService and waits for it in local event loops. The
 * window stays hidden unless the import is still running after half a second. The finish callback
 * stores the counts and any failure and ends the wait, while progress callbacks move the bar.
 * Cancelling by the button, Esc or closing the window asks the service to stop that request and
 * marks the counts cancelled. importHistoryFolder runs it all, then words the result together with
 * the history's location, with any password hidden.
 */
#include "widgets/HistoryImportDialog.h"

#include "proposal/DisplayLocale.h"

#include "session/HistoryService.h"
#include "widgets/HistoryAccess.h"
#include "widgets/MessageDialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString plural(qsizetype n, const char *one, const char *many)
{
    // The number goes in the display locale, and the singular only for exactly one: 0 gives "0
    // propostas registradas".
    return displayLocale().toString(n) + u' ' + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

HistoryImportDialog::HistoryImportDialog(const QString &folder,
                                         HistoryService &service,
                                         QWidget *parent)
    : QDialog(parent)
    , m_folder(folder)
    , m_service(service)
{
    setObjectName(QStringLiteral("FImportarHistorico"));
    setWindowTitle(QStringLiteral("Importar histórico de preços"));
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    lblPasta = new QLabel(
        QStringLiteral("Lendo as propostas de \"%1\"...").arg(QDir::toNativeSeparators(folder)),
        this);
    lblPasta->setObjectName(QStringLiteral("lblPasta"));
    lblPasta->setWordWrap(true);
    layout->addWidget(lblPasta);
    pgbImportacao = new QProgressBar(this);
    pgbImportacao->setObjectName(QStringLiteral("pgbImportacao"));
    pgbImportacao->setAccessibleName(QStringLiteral("Progresso da importação"));
    // A 0..0 range shows a busy bar until the service reports a total.
    pgbImportacao->setRange(0, 0);
    layout->addWidget(pgbImportacao);
    auto *buttons = new QDialogButtonBox(this);
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &HistoryImportDialog::reject);
    layout->addWidget(buttons);
}

HistoryImportDialog::~HistoryImportDialog() = default;

void HistoryImportDialog::run()
{
    m_running = true;
    bool answered = false;
    QEventLoop loop;
    // The request number is kept so that reject() stops this import and no other.
    m_request = m_service.importFolder(
        m_folder,
        [&](const History::ImportCounts &counts, const QString &failure) {
            m_counts = counts;
            m_failure = failure;
            // answered tells the waits below whether the import ended or only the timer quit the
            // loop.
            answered = true;
            loop.quit();
        },
        [this](qint64 done, qint64 total) {
            if (total > 0) {
                // QProgressBar counts in int, so totals past INT_MAX are clamped instead of
                // wrapping negative.
                pgbImportacao->setRange(0, int(std::min<qint64>(total, INT_MAX)));
                pgbImportacao->setValue(int(std::min<qint64>(done, INT_MAX)));
            }
        });
    // A folder of a few files is done before the window would be seen: it shows only past
    // half a second, and until then the user's input waits.
    QTimer shortWait;
    shortWait.setSingleShot(true);
    connect(&shortWait, &QTimer::timeout, &loop, &QEventLoop::quit);
    shortWait.start(500);
    // Waits up to 500 ms with user input held back; either the finish callback or the timer ends
    // this wait.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still running: the window appears and input flows, so Cancelar and closing can reach
    // reject().
    if (!answered) {
        show();
        loop.exec();
    }
    // A stop requested in reject() is recorded in the result whatever the returned counts say.
    if (m_stopping)
        m_counts.cancelled = true;
    m_running = false;
    hide();
}

void HistoryImportDialog::reject()
{
    // Outside run(), for example on Esc after the import ended, it is the dialog's ordinary
    // reject.
    if (!m_running) {
        QDialog::reject();
        return;
    }
    // The file being read is finished and kept; nothing after it is read.
    m_stopping = true;
    m_service.stop(m_request);
    // Disabled so that a second press cannot ask for the stop again while the current file is
    // finished.
    btnCancelar->setEnabled(false);
    lblPasta->setText(QStringLiteral("Cancelando..."));
}

void HistoryImportDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Closing during the import does not close the window; it is taken as a cancel, and run()
        // hides the window once the import ends.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

QString HistoryImportDialog::countsText(const History::ImportCounts &counts)
{
    QString text = plural(counts.recorded, "proposta registrada", "propostas registradas")
                   + QStringLiteral(", ") + plural(counts.replaced, "substituída", "substituídas")
                   + QStringLiteral(", ")
                   + plural(counts.withoutPrices, "sem preços", "sem preços");
    if (counts.unreadable.isEmpty())
        return text + u'.';
    text += QStringLiteral("; ")
            + plural(counts.unreadable.size(),
                     "arquivo não pôde ser lido:",
                     "arquivos não puderam ser lidos:");
    // A folder of thousands of bad files would make a message taller than the screen.
    const qsizetype shown = std::min<qsizetype>(counts.unreadable.size(), 20);
    for (qsizetype i = 0; i < shown; ++i)
        text += u'\n' + counts.unreadable[i];
    // With 25 unreadable files, 20 names are listed, then "... e mais 5.".
    if (shown < counts.unreadable.size())
        text += QStringLiteral("\n... e mais %1.")
                    .arg(displayLocale().toString(counts.unreadable.size() - shown));
    return text;
}

QString HistoryImportDialog::resultText() const
{
    // A failure is reported alone, without the counts.
    if (!m_failure.isEmpty())
        return QStringLiteral("O histórico de preços não foi atualizado: %1").arg(m_failure);
    const QString counts = countsText(m_counts);
    return m_counts.cancelled ? QStringLiteral("Importação cancelada. ") + counts : counts;
}

HistoryImportResult importHistoryFolder(const QString &folder,
                                        HistoryService &service,
                                        QWidget *parent,
                                        bool show)
{
    HistoryImportDialog dialog(folder, service, parent);
    // Application modal, so that no other window takes input while run() waits in its own loops.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.run();
    // Which history it went into: the environment's, the settings' or the dialog's boxes.
    const QString where = HistoryAccess::isServer(service.location())
                              ? HistoryAccess::shown(service.location())
                              : QDir::toNativeSeparators(service.location());
    const QString text
        = dialog.resultText() + QStringLiteral("\nHistórico de preços: \"%1\".").arg(where);
    if (show) {
        // The icon follows the worst outcome: a failure gives an error, unreadable files a
        // warning, and anything else information.
        const bool trouble = !dialog.failure().isEmpty() || !dialog.counts().unreadable.isEmpty();
        messageDlg(text,
                   !dialog.failure().isEmpty() ? MsgDlgType::Error
                   : trouble                   ? MsgDlgType::Warning
                                               : MsgDlgType::Information,
                   QMessageBox::Ok,
                   parent);
    }
    // failed is true only for a failure, not for unreadable files or a cancel.
    return {text, !dialog.failure().isEmpty()};
}
