/*
 * A modal dialog previews a laid-out report one page at a time. The dialog owns the PageModel, and
 * a child view holding a reference to it paints only the current page through paintPage. Toolbar
 * actions, which also work as dialog-wide shortcuts, change the page or the zoom. The page is
 * clamped to the model's range and the zoom to 0.25–4.0, and the page label and navigation actions
 * are refreshed after each page change. Printing and PDF export hand the same model to printReport
 * and exportPdf, and a ReportError from either becomes a warning box.
 */
#include "ReportPreview.h"

#include "ReportError.h"
#include "ReportPainter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Zoom bounds are multiples of the paper's real size, and each zoom click multiplies or divides by
// 1.25. From 1.0, six clicks in give about 3.81, and the seventh is clamped to 4.0; seven clicks
// out give about 0.21, which is clamped to 0.25.
constexpr double minimumZoom = 0.25;
constexpr double maximumZoom = 4.0;
constexpr double zoomStep = 1.25;
} // namespace

// Draws one page of the model on white paper at the chosen zoom. Only the page on screen is
// painted, so a report of thousands of pages opens at once.
class ReportPageView : public QWidget
{
public:
    // Keeps a reference to the model, not a copy, so the model must stay alive for as long as this
    // view can paint.
    explicit ReportPageView(const PageModel &model, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
        // The paint event covers every pixel, first with the dark backdrop and then with the white
        // paper, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName(QStringLiteral("Página do relatório"));
    }

    // Only records the page and schedules a repaint; the dialog has already clamped the number.
    void showPage(int page)
    {
        m_page = page;
        update();
    }
    double zoom() const { return m_zoom; }
    // The fixed size equals sizeHint, so the scroll area offers scroll bars across the whole
    // zoomed sheet; it must be reset on every zoom change.
    void setZoom(double zoom)
    {
        m_zoom = zoom;
        setFixedSize(sizeHint());
        update();
    }
    // Screen pixels per millimetre at this zoom. At 96 logical dpi and zoom 1.0 this is 96 / 25.4
    // ≈ 3.78, so a 210 mm width is about 794 px.
    double pixelsPerMillimetre() const { return logicalDpiX() / 25.4 * m_zoom; }
    QSize sizeHint() const override
    {
        const QSizeF paper = m_model.paperSize * pixelsPerMillimetre();
        // The paper is rounded up to whole pixels, and a 12-pixel border is added on each side. At
        // 3.78 px/mm, a 210 × 297 mm sheet gives 818 × 1147.
        return QSize(qCeil(paper.width()), qCeil(paper.height())) + QSize(2, 2) * border;
    }

protected:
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
        // The translation is in screen pixels (millimetres times k) and is applied before scale(),
        // so the margins are not zoomed a second time. After it, paintPage's drawing is enlarged
        // by the zoom factor alone.
        painter.translate(paper.left() + m_model.margins.left() * k,
                          paper.top() + m_model.margins.top() * k);
        painter.scale(m_zoom, m_zoom);
        paintPage(m_model, m_page, painter);
    }

private:
    static constexpr int border = 12;
    const PageModel &m_model;
    int m_page = 0;
    double m_zoom = 1.0;
};

ReportPreviewDialog::ReportPreviewDialog(PageModel model, QWidget *parent)
    : QDialog(parent)
    , m_model(std::move(model))
{
    setWindowTitle(QStringLiteral("Visualização da proposta"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Default export target. showReportPreview may replace it, and each successful export stores
    // the path it wrote to.
    m_pdfPath = QDir::home().filePath(QStringLiteral("Proposta.pdf"));

    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbrVisualizacao"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // addCommand also adds every action to the dialog itself, so its shortcut works wherever the
    // focus is inside the dialog, not only through the toolbar.
    toolBar->addAction(addCommand(QStringLiteral("actImprimir"),
                                  QStringLiteral("Imprimir"),
                                  QKeySequence::Print,
                                  &ReportPreviewDialog::printClick));
    toolBar->addAction(addCommand(QStringLiteral("actExportarPdf"),
                                  QStringLiteral("Exportar para PDF"),
                                  QKeySequence(Qt::CTRL | Qt::Key_E),
                                  &ReportPreviewDialog::exportPdfClick));
    toolBar->addSeparator();
    toolBar->addAction(addCommand(QStringLiteral("actDiminuirZoom"),
                                  QStringLiteral("Diminuir zoom"),
                                  QKeySequence::ZoomOut,
                                  &ReportPreviewDialog::zoomOutClick));
    toolBar->addAction(addCommand(QStringLiteral("actAumentarZoom"),
                                  QStringLiteral("Aumentar zoom"),
                                  QKeySequence::ZoomIn,
                                  &ReportPreviewDialog::zoomInClick));
    toolBar->addAction(addCommand(QStringLiteral("actTamanhoReal"),
                                  QStringLiteral("Tamanho real"),
                                  QKeySequence(Qt::CTRL | Qt::Key_0),
                                  &ReportPreviewDialog::realSizeClick));
    toolBar->addAction(addCommand(QStringLiteral("actAjustarLargura"),
                                  QStringLiteral("Ajustar à largura"),
                                  QKeySequence(Qt::CTRL | Qt::Key_L),
                                  &ReportPreviewDialog::fitWidthClick));
    toolBar->addSeparator();
    // The four navigation actions are kept as members so that updatePageState can enable and
    // disable them.
    m_firstPage = addCommand(QStringLiteral("actPrimeiraPagina"),
                             QStringLiteral("Primeira página"),
                             QKeySequence(Qt::CTRL | Qt::Key_Home),
                             &ReportPreviewDialog::firstPageClick);
    m_previousPage = addCommand(QStringLiteral("actPaginaAnterior"),
                                QStringLiteral("Página anterior"),
                                QKeySequence(Qt::Key_PageUp),
                                &ReportPreviewDialog::previousPageClick);
    m_nextPage = addCommand(QStringLiteral("actProximaPagina"),
                            QStringLiteral("Próxima página"),
                            QKeySequence(Qt::Key_PageDown),
                            &ReportPreviewDialog::nextPageClick);
    m_lastPage = addCommand(QStringLiteral("actUltimaPagina"),
                            QStringLiteral("Última página"),
                            QKeySequence(Qt::CTRL | Qt::Key_End),
                            &ReportPreviewDialog::lastPageClick);
    toolBar->addActions({m_firstPage, m_previousPage, m_nextPage, m_lastPage});
    m_pageLabel = new QLabel(toolBar);
    m_pageLabel->setObjectName(QStringLiteral("lblPagina"));
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    toolBar->addWidget(m_pageLabel);
    toolBar->addSeparator();
    // No handler is passed, so addCommand connects nothing; Escape closes the dialog through
    // accept(), and exec() returns Accepted.
    QAction *close = addCommand(QStringLiteral("actFechar"),
                                QStringLiteral("Fechar"),
                                QKeySequence(Qt::Key_Escape),
                                nullptr);
    connect(close, &QAction::triggered, this, &QDialog::accept);
    toolBar->addAction(close);

    // The view is given m_model, the member, because the parameter has already been moved from.
    m_view = new ReportPageView(m_model, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPagina"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_scroll);

    // These calls need the view, the scroll area and the label made above: setZoom sizes the view,
    // and setCurrentPage fills the label and the action states.
    setZoom(1.0);
    setCurrentPage(0);
    resize(1000, 700);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

QAction *ReportPreviewDialog::addCommand(const QString &objectName,
                                         const QString &caption,
                                         const QKeySequence &shortcut,
                                         void (ReportPreviewDialog::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(objectName);
    action->setShortcut(shortcut);
    action->setToolTip(shortcut.isEmpty()
                           ? caption
                           : caption + QStringLiteral(" (")
                                 + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    addAction(action);
    return action;
}

void ReportPreviewDialog::setCurrentPage(int page)
{
    // Clamped to 0..pageCount−1. An empty model still gives page 0, shown as "Página 1 de 0" with
    // all four navigation actions disabled.
    m_page = std::clamp(page, 0, std::max(0, m_model.pageCount() - 1));
    m_view->showPage(m_page);
    // Every page change scrolls back to the top of the sheet; the horizontal position is kept.
    m_scroll->verticalScrollBar()->setValue(0);
    updatePageState();
}

double ReportPreviewDialog::zoom() const
{
    return m_view->zoom();
}

void ReportPreviewDialog::setZoom(double zoom)
{
    // Every zoom change passes through this clamp, so 4.0 × 1.25 = 5.0 stays 4.0.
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

void ReportPreviewDialog::fitWidthClick()
{
    // The viewport width minus the view's two 12-pixel borders, against the paper's width in
    // pixels at zoom 1. A 1000 px viewport and 794 px paper give a zoom of 976 / 794 ≈ 1.23.
    const double available = m_scroll->viewport()->width() - 24;
    const double paper = m_model.paperSize.width() * m_view->logicalDpiX() / 25.4;
    // A model with no paper width would divide by zero, so the zoom is left unchanged.
    if (paper > 0)
        setZoom(available / paper);
}

void ReportPreviewDialog::updatePageState()
{
    const int count = m_model.pageCount();
    // Pages are shown counted from 1, while m_page counts from 0.
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(count));
    m_firstPage->setEnabled(m_page > 0);
    m_previousPage->setEnabled(m_page > 0);
    m_nextPage->setEnabled(m_page + 1 < count);
    m_lastPage->setEnabled(m_page + 1 < count);
}

void ReportPreviewDialog::showError(const QString &message)
{
    QMessageBox::warning(this, QStringLiteral("Ofertix"), message);
}

void ReportPreviewDialog::printClick()
{
    // The page layout comes from the model, so the printed sheet has the paper and margins of the
    // preview.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reportPageLayout(m_model));
    printer.setDocName(QStringLiteral("PROPOSTA DE PREÇOS"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // The user may choose a page range, limited to 1..pageCount.
    dialog.setMinMax(1, m_model.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The wait cursor is restored on both paths; on error it is restored before the warning box
    // opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        printReport(m_model, printer);
    } catch (const ReportError &error) {
        QApplication::restoreOverrideCursor();
        showError(QString::fromUtf8(error.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void ReportPreviewDialog::exportPdfClick()
{
    QFileDialog dialog(this,
                       QStringLiteral("Exportar para PDF"),
                       m_pdfPath,
                       QStringLiteral("Arquivo PDF (*.pdf)"));
    // Qt's own file dialog is used rather than the platform's, and the "pdf" suffix is added when
    // the typed name has none.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // An existing file is replaced without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportPdfTo(dialog.selectedFiles().constFirst());
}

bool ReportPreviewDialog::exportPdfTo(const QString &path)
{
    // The cancel text is an empty QString, so there is no cancel button. The dialog shows only
    // when the export takes longer than 500 ms.
    QProgressDialog progress(
        QStringLiteral("Exportando para PDF..."), QString(), 0, m_model.pageCount(), this);
    progress.setWindowTitle(QStringLiteral("Exportar para PDF"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    try {
        // The callback passes the pages done to the progress dialog; the total is ignored because
        // the maximum was already set to pageCount.
        exportPdf(m_model, path, [&progress](int done, int) { progress.setValue(done); });
    } catch (const ReportError &error) {
        // reset() hides the progress dialog before the warning is shown.
        progress.reset();
        showError(QString::fromUtf8(error.what()));
        return false;
    }
    // Only a successful export updates the suggested path, so the next export dialog opens at the
    // file last written.
    m_pdfPath = path;
    return true;
}

// An empty pdfPath keeps the default file in the home folder.
void showReportPreview(PageModel model, QWidget *parent, const QString &pdfPath)
{
    ReportPreviewDialog preview(std::move(model), parent);
    if (!pdfPath.isEmpty())
        preview.setSuggestedPdfPath(pdfPath);
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}
