#pragma once

#include "PageModel.h"

#include <QDialog>

class QAction;
class QLabel;
class QScrollArea;
class ReportPageView;

// The modal preview of a built report: one page at a time, zoom, page navigation, printing
// and export to PDF. The report itself cannot be changed here.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReportPreviewDialog(PageModel model, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    const PageModel &model() const { return m_model; }
    int currentPage() const { return m_page; } // counted from 0
    void setCurrentPage(int page);
    double zoom() const;
    void setZoom(double zoom); // 1.0 is the paper's real size

    // Where the PDF export dialog opens, e.g. next to the proposal file.
    void setSuggestedPdfPath(const QString &path) { m_pdfPath = path; }
    // Writes the PDF without asking for the file; tells the user and returns false on failure.
    bool exportPdfTo(const QString &path);

private:
    QAction *addCommand(const QString &objectName,
                        const QString &caption,
                        const QKeySequence &shortcut,
                        void (ReportPreviewDialog::*handler)());
    void printClick();
    void exportPdfClick();
    void firstPageClick() { setCurrentPage(0); }
    void previousPageClick() { setCurrentPage(m_page - 1); }
    void nextPageClick() { setCurrentPage(m_page + 1); }
    void lastPageClick() { setCurrentPage(m_model.pageCount() - 1); }
    void zoomInClick();
    void zoomOutClick();
    void realSizeClick() { setZoom(1.0); }
    void fitWidthClick();
    void updatePageState();
    void showError(const QString &message);

    PageModel m_model;
    int m_page = 0;
    QString m_pdfPath;
    ReportPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QAction *m_firstPage = nullptr;
    QAction *m_previousPage = nullptr;
    QAction *m_nextPage = nullptr;
    QAction *m_lastPage = nullptr;
};

// Shows the report modally, maximised at real size; returns when the user closes it.
void showReportPreview(PageModel model, QWidget *parent, const QString &pdfPath = {});
