/*
 * Previews a paginated report model in a dialog and prints, exports or signs it.
 * ReportPreviewDialog owns the PageModel, and its ReportPageView child keeps a reference to that
 * model to paint the current page and any find marks at the chosen zoom. Each command is an action
 * made by addCommand that calls a member handler, so its button, shortcuts, tooltip and status
 * hint come from one definition. Printing and page setup share one lazily made printer. Exporting
 * and signing share askPdfPath and writePdf, and a successful save updates m_pdfPath, which the
 * next save dialog offers. The free functions build the model behind a progress dialog and run the
 * preview modally.
 */
#include "widgets/ReportPreview.h"

#include "proposal/CpfCnpj.h"
#include "proposal/ProposalError.h"
#include "proposal/WorkFolder.h"
#include "report/ReportLayout.h"
#include "report/ReportPainter.h"
#include "session/ProposalSession.h"
#include "signing/PdfSigning.h"
#include "widgets/CertificateDialog.h"
#include "widgets/Commands.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Each zoom step multiplies or divides by 1.25, so three steps in from 1.0 give about 1.95.
// setZoom clamps every result to 0.25–4.0.
constexpr double minimumZoom = 0.25;
constexpr double maximumZoom = 4.0;
constexpr double zoomStep = 1.25;
} // namespace

// Draws one page of the model on white paper at the chosen zoom. Only the page on screen is
// painted, so a report of thousands of pages opens at once.
class ReportPageView : public QWidget
{
public:
    // The model is held by reference, and the dialog that owns it outlives this child view. Opaque
    // painting is declared because paintEvent fills every pixel, so Qt skips clearing the
    // background first.
    explicit ReportPageView(const PageModel &model, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName(QStringLiteral("Página do relatório"));
    }

    // Clears the find marks because they belong to the previous page, so callers must set new
    // marks after showing the page, as findText does.
    void showPage(int page)
    {
        m_page = page;
        m_marks.clear();
        update();
    }
    // Boxes of the page on screen to mark, in millimetres from the printable area's corner.
    void setMarks(std::vector<QRectF> marks)
    {
        m_marks = std::move(marks);
        update();
    }
    // Converts a box in millimetres from the printable area's corner into widget pixels: the
    // border, the left or top margin and the box's offset, all scaled by k. At 96 dpi and zoom 1,
    // k is about 3.78, so a box 10 mm in with a 20 mm margin starts at 12 + 75.6 + 37.8 ≈ 125
    // pixels.
    QRect widgetRect(const QRectF &box) const
    {
        const double k = pixelsPerMillimetre();
        const QPointF origin(border + m_model.margins.left() * k,
                             border + m_model.margins.top() * k);
        return QRectF(origin + box.topLeft() * k, box.size() * k).toAlignedRect();
    }
    double zoom() const { return m_zoom; }
    // The fixed size follows the zoom, so the scroll area's scroll bars track the zoomed paper.
    void setZoom(double zoom)
    {
        m_zoom = zoom;
        setFixedSize(sizeHint());
        update();
    }
    // The horizontal logical DPI serves both axes.
    double pixelsPerMillimetre() const { return logicalDpiX() / 25.4 * m_zoom; }
    // The paper size in pixels, rounded up, plus a border on each side. Paper 210 mm wide at 96
    // dpi and zoom 1 gives 793.7, which rounds up to 794, plus 24 for a width of 818.
    QSize sizeHint() const override
    {
        const QSizeF paper = m_model.paperSize * pixelsPerMillimetre();
        return QSize(qCeil(paper.width()), qCeil(paper.height())) + QSize(2, 2) * border;
    }

protected:
    // After the paper is drawn, the painter moves to the printable area's corner and scales by the
    // zoom, so paintPage draws the same at every zoom. Marks are painted after resetting the
    // transform because widgetRect already returns widget pixels. Their fill is translucent, so
    // the text stays readable through it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const double k = pixelsPerMillimetre();
        const QRectF paper(
            border, border, m_model.paperSize.width() * k, m_model.paperSize.height() * k);
        painter.fillRect(paper, Qt::white);
        painter.setPen(Qt::gray);
        painter.drawRect(paper);
        painter.translate(paper.left() + m_model.margins.left() * k,
                          paper.top() + m_model.margins.top() * k);
        painter.scale(m_zoom, m_zoom);
        paintPage(m_model, m_page, painter);
        if (!m_marks.empty()) {
            painter.resetTransform();
            for (const QRectF &box : m_marks)
                painter.fillRect(widgetRect(box), QColor(255, 220, 0, 90));
        }
    }

private:
    static constexpr int border = 12;
    const PageModel &m_model;
    int m_page = 0;
    double m_zoom = 1.0;
    std::vector<QRectF> m_marks;
};

// Takes the model by value and moves it in. The PDF path starts as Proposta.pdf in the home folder
// until setSuggestedPdfPath or a successful save replaces it.
ReportPreviewDialog::ReportPreviewDialog(PageModel model, QWidget *parent)
    : QDialog(parent)
    , m_model(std::move(model))
{
    setWindowTitle(QStringLiteral("Visualização da proposta"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_pdfPath = QDir::home().filePath(QStringLiteral("Proposta.pdf"));

    // Two rows, so that every command shows, with its name, on a screen as narrow as 1366
    // pixels or at twice the scale: the file's commands and finding above, the view and the
    // pages below.
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbrVisualizacao"));
    auto *pageBar = new QToolBar(this);
    pageBar->setObjectName(QStringLiteral("tbrPaginas"));
    for (QToolBar *bar : {toolBar, pageBar}) {
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->setAccessibleName(bar == toolBar ? QStringLiteral("Comandos da visualização")
                                              : QStringLiteral("Zoom e páginas"));
    }

    toolBar->addAction(addCommand({"actImprimir", "Imprimir", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
                                  &ReportPreviewDialog::printClick));
    toolBar->addAction(
        addCommand({"actExportarPdf", "Exportar para PDF", {QKeySequence(Qt::CTRL | Qt::Key_E)}},
                   &ReportPreviewDialog::exportPdfClick));
    // The signing command exists only where signingAvailable() says so; its button gets its own
    // object name.
    if (signingAvailable()) {
        QAction *sign = addCommand({"actAssinarPdf",
                                    "Assinar e exportar PDF",
                                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
                                   &ReportPreviewDialog::signPdfClick);
        toolBar->addAction(sign);
        toolBar->widgetForAction(sign)->setObjectName(QStringLiteral("btnAssinarPdf"));
    }
    toolBar->addAction(addCommand({"actConfigurarPagina",
                                   "Configurar página",
                                   {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}},
                                  &ReportPreviewDialog::pageSetupClick));
    toolBar->addSeparator();
    toolBar->addAction(
        addCommand({"actLocalizar", "Localizar", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
                   &ReportPreviewDialog::findClick));
    toolBar->addAction(
        addCommand({"actLocalizarProximo", "Localizar próximo", {QKeySequence(Qt::Key_F3)}},
                   &ReportPreviewDialog::findNextClick));
    toolBar->addSeparator();
    toolBar->addAction(
        addCommand({"actFechar", "Fechar", {QKeySequence(Qt::Key_Escape)}}, &QDialog::accept));

    pageBar->addAction(
        addCommand({"actDiminuirZoom", "Diminuir zoom", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
                   &ReportPreviewDialog::zoomOutClick));
    // Ctrl+= too: on most keyboards "+" needs Shift.
    pageBar->addAction(addCommand(
        {"actAumentarZoom",
         "Aumentar zoom",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        &ReportPreviewDialog::zoomInClick));
    pageBar->addAction(
        addCommand({"actTamanhoReal", "Tamanho real", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
                   &ReportPreviewDialog::realSizeClick));
    pageBar->addAction(
        addCommand({"actAjustarLargura", "Ajustar à largura", {QKeySequence(Qt::CTRL | Qt::Key_L)}},
                   &ReportPreviewDialog::fitWidthClick));
    pageBar->addSeparator();
    // The four page actions are kept as members so that updatePageState can enable and disable
    // them. All four are added to the bar in a single call.
    m_firstPage = addCommand({"actPrimeiraPagina",
                              "Primeira página",
                              {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)}},
                             &ReportPreviewDialog::firstPageClick);
    m_previousPage
        = addCommand({"actPaginaAnterior", "Página anterior", {QKeySequence(Qt::Key_PageUp)}},
                     &ReportPreviewDialog::previousPageClick);
    m_nextPage
        = addCommand({"actProximaPagina", "Próxima página", {QKeySequence(Qt::Key_PageDown)}},
                     &ReportPreviewDialog::nextPageClick);
    m_lastPage = addCommand({"actUltimaPagina",
                             "Última página",
                             {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)}},
                            &ReportPreviewDialog::lastPageClick);
    pageBar->addActions({m_firstPage, m_previousPage, m_nextPage, m_lastPage});
    m_pageLabel = new QLabel(pageBar);
    m_pageLabel->setObjectName(QStringLiteral("lblPagina"));
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    pageBar->addWidget(m_pageLabel);

    // The buttons take the focus, so that Tab reaches every command, and a screen reader reads
    // each by its command's name and key, as its hint says.
    for (QToolBar *bar : {toolBar, pageBar}) {
        // Runs after every action is in place, so each button gets the focus policy and accessible
        // name. The page label is not a tool button, so the cast skips it.
        for (QAction *action : bar->actions()) {
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
                button->setFocusPolicy(Qt::StrongFocus);
                button->setAccessibleName(action->toolTip());
            }
        }
    }

    // setWidget hands the view to the scroll area, which becomes its owner.
    m_view = new ReportPageView(m_model, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);

    // Where an export went, and the commands' hints as the mouse passes over them.
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("stbVisualizacao"));
    m_statusBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(pageBar);
    layout->addWidget(m_scroll);
    layout->addWidget(m_statusBar);

    // Sets the page before the width below is measured: setCurrentPage fills the page label, whose
    // text counts in the page bar's size hint.
    setZoom(1.0);
    setCurrentPage(0);
    // Wide enough for every command of the tool bar where the screen allows it, rather than
    // some of them behind the bar's overflow button.
    QSize size(std::max({1000, toolBar->sizeHint().width(), pageBar->sizeHint().width()}), 700);
    // Limited to the screen's available area, so on a small screen the 700-pixel height shrinks
    // too.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

// makeCommand builds the action and calls the handler through the member pointer. The hint reads
// the first key, so every command needs at least one. NativeText writes that key as the platform
// shows it.
QAction *ReportPreviewDialog::addCommand(const CommandDefinition &command,
                                         void (ReportPreviewDialog::*handler)())
{
    QAction *action = makeCommand(this, command, [this, handler] { (this->*handler)(); });
    // The tool bar shows the text alone; the hint names the first key, as "Imprimir (Ctrl+P)".
    const QString hint = command.hint + QStringLiteral(" (")
                         + command.keys.constFirst().toString(QKeySequence::NativeText)
                         + QLatin1Char(')');
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

void ReportPreviewDialog::setCurrentPage(int page)
{
    // Clamps to the last page; for example, page 7 of 5 shows index 4. With an empty model max(0,
    // …) keeps the range at 0..0, so page 0 is shown. The scroll goes back to the top of the new
    // page.
    m_page = std::clamp(page, 0, std::max(0, m_model.pageCount() - 1));
    m_view->showPage(m_page);
    m_scroll->verticalScrollBar()->setValue(0);
    updatePageState();
}

double ReportPreviewDialog::zoom() const
{
    return m_view->zoom();
}

void ReportPreviewDialog::setZoom(double zoom)
{
    // For example, zooming in from 4.0 gives 5.0, which clamps back to 4.0.
    m_view->setZoom(std::clamp(zoom, minimumZoom, maximumZoom));
}

void ReportPreviewDialog::zoomInClick()
{
    setZoom(zoom() * zoomStep);
}

void ReportPreviewDialog::zoomOutClick()
{
    setZoom(zoom() / zoomStep);
}

// Subtracts 24 for the view's two 12-pixel borders and divides by the paper width at zoom 1. A
// viewport 842 pixels wide on 793.7 pixels of paper gives a zoom of about 1.03. A paper width of
// zero leaves the zoom unchanged.
void ReportPreviewDialog::fitWidthClick()
{
    const double available = m_scroll->viewport()->width() - 24;
    const double paper = m_model.paperSize.width() * m_view->logicalDpiX() / 25.4;
    if (paper > 0)
        setZoom(available / paper);
}

// Shows the page number from 1 and enables first and previous only past page 0, and next and last
// only before the final page. With an empty model all four stay disabled.
void ReportPreviewDialog::updatePageState()
{
    const int count = m_model.pageCount();
    const QString page = QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(count);
    m_pageLabel->setText(page);
    // Said by a screen reader on the label and on the page itself as the page changes.
    m_pageLabel->setAccessibleName(page);
    m_view->setAccessibleDescription(page);
    m_firstPage->setEnabled(m_page > 0);
    m_previousPage->setEnabled(m_page > 0);
    m_nextPage->setEnabled(m_page + 1 < count);
    m_lastPage->setEnabled(m_page + 1 < count);
}

void ReportPreviewDialog::showError(const QString &message)
{
    QMessageBox::warning(this, QStringLiteral("Ofertix"), message);
}

QPrinter &ReportPreviewDialog::printer()
{
    // Made on first use with the report's page layout and kept for the dialog's life, so changes
    // made in page setup carry into the print dialog and later prints.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageLayout(reportPageLayout(m_model));
        m_printer->setDocName(QStringLiteral("PROPOSTA DE PREÇOS"));
    }
    return *m_printer;
}

void ReportPreviewDialog::printClick()
{
    // Without a printer the print dialog has nothing to print to, and some systems show none.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        showError(QStringLiteral("Nenhuma impressora está instalada neste computador. Use "
                                 "\"Exportar para PDF\" para gravar a proposta em PDF."));
        return;
    }
    QPrinter &target = printer();
    QPrintDialog dialog(&target, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // The print dialog's page range runs from 1 to the page count.
    dialog.setMinMax(1, m_model.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A printer that fails is reported by the command guard, after the cursor is back.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Prints on the printer's current settings, including any range chosen in the dialog. Anything
    // it throws leaves this method for the command guard.
    printReport(m_model, target);
}

void ReportPreviewDialog::pageSetupClick()
{
    QPageSetupDialog dialog(&printer(), this);
    dialog.setWindowTitle(QStringLiteral("Configurar página"));
    dialog.exec();
}

void ReportPreviewDialog::setProposalSession(const ProposalSession *session)
{
    m_session = session;
}

// Loops until it has a usable path or the user cancels; an empty string means cancelled. The path
// is checked through the session when one is set, otherwise on its own. A new file or a PDF
// returns at once. A file of another kind needs a confirmation whose default is No. A proposal
// file brings a warning and reopens the dialog in the chosen folder under the name first offered.
QString ReportPreviewDialog::askPdfPath(const QString &title)
{
    QString offered = m_pdfPath;
    for (;;) {
        QFileDialog dialog(this, title, offered, QStringLiteral("Arquivo PDF (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets ".pdf" added.
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        speakPortuguese(dialog, QStringLiteral("Salvar em:"), QStringLiteral("Salvar"));
        // An earlier PDF is replaced without asking; another kind of file is asked below.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString path = dialog.selectedFiles().constFirst();
        const ExportTarget target = m_session ? m_session->checkExportTarget(path, ExportKind::Pdf)
                                              : ExportTarget::check(path, ExportKind::Pdf, {});
        switch (target.verdict) {
        case ExportTarget::Verdict::NewFile:
        case ExportTarget::Verdict::ReplacesSameKind:
            return path;
        case ExportTarget::Verdict::ReplacesOtherKind:
            // Replacing a text or another document is what the user must choose, not what
            // Enter does.
            if (messageDlg(target.message,
                           MsgDlgType::Confirmation,
                           QMessageBox::Yes | QMessageBox::No,
                           this,
                           QMessageBox::No)
                == QMessageBox::Yes) {
                return path;
            }
            return {};
        case ExportTarget::Verdict::ProposalFile:
            messageDlg(target.message, MsgDlgType::Warning, QMessageBox::Ok, this);
            // Asked again in the folder chosen, under the name first offered.
            offered = QFileInfo(path).dir().filePath(QFileInfo(m_pdfPath).fileName());
            break;
        }
    }
}

void ReportPreviewDialog::exportPdfClick()
{
    const QString path = askPdfPath(QStringLiteral("Exportar para PDF"));
    if (!path.isEmpty())
        exportPdfTo(path);
}

bool ReportPreviewDialog::exportPdfTo(const QString &path)
{
    // m_pdfPath and the status bar change only when the file was written.
    const bool written = writePdf(path);
    if (written) {
        m_pdfPath = path;
        m_statusBar->showMessage(
            QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(path)));
    }
    return written;
}

// The progress dialog is modal to this window and appears only if the export takes over half a
// second. Its callback updates the bar and returns false once Cancelar is pressed. A write error
// asks whether to retry and restarts from page 0. Any other ProposalError shows its message and
// returns false. Exceptions of other types leave this method.
bool ReportPreviewDialog::writePdf(const QString &path)
{
    QProgressDialog progress(QStringLiteral("Exportando para PDF..."),
                             QStringLiteral("Cancelar"),
                             0,
                             m_model.pageCount(),
                             this);
    progress.setWindowTitle(QStringLiteral("Exportar para PDF"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    for (;;) {
        try {
            return exportPdf(m_model, path, [&progress](int done, int) {
                progress.setValue(done);
                return !progress.wasCanceled();
            });
        } catch (const FileWriteError &error) {
            // The PDF open in a reader that holds it, a full disk: the old file is whole.
            progress.reset();
            if (!askRetry(error.message(), this))
                return false;
            progress.setValue(0);
        } catch (const ProposalError &error) {
            progress.reset();
            showError(error.message());
            return false;
        }
    }
}

// The order matters. The user chooses a certificate, and for a token the holder check comes before
// any PIN. The secret is asked until the certificate opens or the failure is not a wrong secret.
// An A1 file is checked once open. Then come the signature box and the target path. Last, an
// unsigned PDF is written to a work folder and signed into the target.
void ReportPreviewDialog::signPdfClick()
{
    CertificateChoiceDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    const bool fromFile = choice.isFileChosen();
    // Signing with another's certificate is what the user must choose, not what Enter does.
    const auto holderAgreed = [this](const SigningCertificate &certificate) {
        const QString question = participantMismatchQuestion(certificate, m_participantDocument);
        return question.isEmpty()
               || messageDlg(question,
                             MsgDlgType::Confirmation,
                             QMessageBox::Yes | QMessageBox::No,
                             this,
                             QMessageBox::No)
                      == QMessageBox::Yes;
    };
    // A token's certificate is known from the list (the choice refused one that cannot sign):
    // the holder is asked about before the PIN.
    if (!fromFile && !holderAgreed(choice.tokenCertificate()))
        return;
    // A wrong password or PIN is told and asked again, for the certificate already chosen.
    OpenResult opened;
    do {
        // A fresh secret for each attempt.
        SecretText secret;
        bool typed = true;
        if (fromFile) {
            typed = askSecret(this,
                              QStringLiteral("Senha do certificado"),
                              QStringLiteral("Senha do certificado A1:"),
                              secret);
        } else if (!tokenPinAskedBySystem()) {
            // Where the system asks the PIN itself (Windows), the key's provider asks it as
            // the key signs.
            typed = askSecret(this,
                              QStringLiteral("PIN do token ou cartão"),
                              QStringLiteral("PIN do token ou cartão:"),
                              secret);
        }
        if (!typed)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        opened = fromFile ? openCertificateFile(choice.filePath(), secret)
                          : openTokenCertificate(choice.tokenCertificate().id, secret);
        QApplication::restoreOverrideCursor();
        if (!opened.certificate)
            showError(opened.error);
    } while (!opened.certificate && opened.wrongSecret);
    if (!opened.certificate)
        return;
    const SigningCertificate &certificate = opened.certificate->certificate();
    if (fromFile) {
        // An A1 file shows its certificate only once open; nothing is written before these.
        const QString refusal = certificateRefusal(certificate, QDateTime::currentDateTime());
        if (!refusal.isEmpty()) {
            showError(refusal);
            return;
        }
        // Offered again next time: a file that opened and may sign.
        CertificateChoiceDialog::rememberFile(choice.filePath());
        if (!holderAgreed(certificate))
            return;
    }
    // The signature field's place comes from the report's layout; without it there is nothing to
    // sign into.
    const std::optional<QRectF> box = signatureFieldBox(m_model);
    if (!box) {
        showError(QStringLiteral("O relatório não tem o espaço da assinatura."));
        return;
    }
    const QString target = askPdfPath(QStringLiteral("Assinar e exportar PDF"));
    if (target.isEmpty())
        return;
    // The unsigned export stays in a folder of its own; only the signed file reaches the
    // chosen name.
    WorkFolder work;
    if (!work.isValid()) {
        showError(QStringLiteral("Não foi possível criar um arquivo temporário para a "
                                 "assinatura."));
        return;
    }
    const QString unsignedPdf = work.filePath(QStringLiteral("proposta.pdf"));
    if (!writePdf(unsignedPdf))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SigningResult result = signPdf(
        *opened.certificate, unsignedPdf, target, {*box, QStringLiteral("Proposta de preços"), {}});
    QApplication::restoreOverrideCursor();
    // Signed, but the file could not be written: tried again without signing again.
    while (!result.ok() && !result.unwritten.isEmpty() && askRetry(result.error, this))
        result = writeSignedPdf(result.unwritten, target);
    if (!result.ok()) {
        if (result.unwritten.isEmpty())
            showError(result.error);
        return;
    }
    m_pdfPath = target;
    m_statusBar->showMessage(
        QStringLiteral("PDF assinado gravado em %1").arg(QDir::toNativeSeparators(target)));
    QMessageBox::information(this,
                             QStringLiteral("Ofertix"),
                             QStringLiteral("Proposta assinada digitalmente e gravada em %1.")
                                 .arg(QDir::toNativeSeparators(target)));
}

// Remembers the text for Find next and matches it within each text box, with whitespace simplified
// and case ignored, so a phrase split across two boxes is not found. The search wraps: with 5
// pages and the current index 3, searching from the next page visits 4, 0, 1, 2, 3. Every matching
// box on the first page found is marked, the first match is scrolled into view, and marks are set
// after setCurrentPage, which clears them.
bool ReportPreviewDialog::findText(const QString &text, bool fromNextPage)
{
    m_findText = text;
    const QString wanted = text.simplified();
    const int count = m_model.pageCount();
    if (wanted.isEmpty() || count == 0)
        return false;
    const auto matches = [&wanted](const TextBox &box) {
        return box.text.simplified().contains(wanted, Qt::CaseInsensitive);
    };
    const int start = fromNextPage ? m_page + 1 : m_page;
    for (int step = 0; step < count; ++step) {
        const int page = (start + step) % count;
        std::vector<QRectF> marks;
        for (const TextBox &box : m_model.pages[size_t(page)].texts) {
            if (matches(box))
                marks.push_back(box.box);
        }
        if (marks.empty())
            continue;
        setCurrentPage(page);
        m_scroll->ensureVisible(m_view->widgetRect(marks.front()).center().x(),
                                m_view->widgetRect(marks.front()).center().y(),
                                50,
                                100);
        m_view->setMarks(std::move(marks));
        return true;
    }
    return false;
}

void ReportPreviewDialog::showNotFound()
{
    QMessageBox::information(
        this, QStringLiteral("Ofertix"), QStringLiteral("Texto não encontrado."));
}

void ReportPreviewDialog::findClick()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgLocalizar"));
    dialog.setWindowTitle(QStringLiteral("Localizar"));
    dialog.setLabelText(QStringLiteral("Texto a localizar:"));
    dialog.setOkButtonText(QStringLiteral("Localizar"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    dialog.setTextValue(m_findText);
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty())
        return;
    // Asking again for the same text goes on to the next page that holds it.
    const QString text = dialog.textValue();
    // On the last page, repeating the text searches from the current page and finds the same page
    // again, while Find next wraps to the first page.
    if (!findText(text, text == m_findText && m_page + 1 < m_model.pageCount()))
        showNotFound();
}

// With no earlier text, Find next opens the find dialog instead.
void ReportPreviewDialog::findNextClick()
{
    if (m_findText.trimmed().isEmpty()) {
        findClick();
        return;
    }
    if (!findText(m_findText, true))
        showNotFound();
}

// The maximum is at least 1, so empty data does not give a 0..0 range, which QProgressDialog would
// show as a busy bar. The empty button text gives the dialog no cancel button. With no parent it
// blocks the whole application. The guard restores the cursor even if building the report throws.
PageModel buildReportWithProgress(const ReportData &data, QWidget *parent)
{
    const int rows = int(data.rows.size());
    QProgressDialog progress(
        QStringLiteral("Preparando o relatório..."), QString(), 0, std::max(rows, 1), parent);
    progress.setWindowTitle(QStringLiteral("Ofertix"));
    progress.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    progress.setMinimumDuration(800);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return buildProposalReport(data, [&progress](int done, int) { progress.setValue(done); });
}

// Prefers the number shown from gCNPJ when it has 11 or 14 characters, the lengths of a CPF and a
// CNPJ, and is not all zeros. Otherwise it uses the stored document with any leading "cpf"
// removed, so "cpf" followed by 11 characters gives those 11. Any other length gives an empty
// string.
QString participantDocumentDigits(const ReportData &data)
{
    const QString shown = documentNumber(data.gCNPJ).trimmed();
    if ((shown.size() == 11 || shown.size() == 14) && shown != QString(shown.size(), u'0'))
        return shown;
    if (isNoDocument(data.documento))
        return {};
    QString stored = data.documento.trimmed();
    if (stored.startsWith(QLatin1String("cpf"), Qt::CaseInsensitive))
        stored.remove(0, 3);
    return stored.size() == 11 || stored.size() == 14 ? stored : QString();
}

// The dialog lives on the stack and runs modally, maximized. The settings apply before exec, and
// an empty pdfPath keeps the default path. The session may be null, in which case askPdfPath
// checks paths without it.
void showReportPreview(PageModel model,
                       QWidget *parent,
                       const QString &pdfPath,
                       const QString &participantDocument,
                       const ProposalSession *session)
{
    ReportPreviewDialog preview(std::move(model), parent);
    if (!pdfPath.isEmpty())
        preview.setSuggestedPdfPath(pdfPath);
    preview.setParticipantDocument(participantDocument);
    preview.setProposalSession(session);
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

void showReportPreview(const ReportData &data,
                       QWidget *parent,
                       const QString &pdfPath,
                       const ProposalSession *session)
{
    // The participant document derived from the data is what signing compares the certificate's
    // holder against.
    showReportPreview(buildReportWithProgress(data, parent),
                      parent,
                      pdfPath,
                      participantDocumentDigits(data),
                      session);
}
