#pragma once

#include "report/PageModel.h"
#include "report/ReportData.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QAction;
struct CommandDefinition;
class QLabel;
class ProposalSession;
class QPrinter;
class QScrollArea;
class QStatusBar;
class ReportPageView;

// The modal preview of a built report: one page at a time, zoom, page navigation, finding a
// text, page setup, printing and export to PDF. The report itself cannot be changed here.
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
    // Writes the PDF without asking for the file; tells the user and returns false on failure
    // or when the user stopped it. The status bar says where it went.
    bool exportPdfTo(const QString &path);
    // The open proposal, whose file no PDF may be written over (under whatever name it has
    // when the PDF is written).
    void setProposalSession(const ProposalSession *session);

    // The participant's CPF or CNPJ digits, to compare with the signing certificate's; empty
    // when the proposal has none.
    void setParticipantDocument(const QString &digits) { m_participantDocument = digits; }
    QString participantDocument() const { return m_participantDocument; }

    // Shows the next page, from the current one on and round to the first, that holds the
    // text (letter case ignored); false when no page holds it.
    bool findText(const QString &text, bool fromNextPage = false);
    QString foundText() const { return m_findText; }

    // The printer that page setup and printing use, on the report's paper until the user
    // chooses other.
    QPrinter &printer();

private:
    // A command of the preview: it has at least one key, which its hint names.
    QAction *addCommand(const CommandDefinition &command, void (ReportPreviewDialog::*handler)());
    void printClick();
    void exportPdfClick();
    void signPdfClick();
    // The PDF's name, asked again while the one chosen is the proposal's own file; empty when
    // the user gave up, also by refusing to replace a file of another kind.
    QString askPdfPath(const QString &title);
    bool writePdf(const QString &path);
    void findClick();
    void findNextClick();
    void showNotFound();
    void pageSetupClick();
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
    QString m_participantDocument;
    QString m_findText;
    QPointer<const ProposalSession> m_session;
    std::unique_ptr<QPrinter> m_printer;
    ReportPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QAction *m_firstPage = nullptr;
    QAction *m_previousPage = nullptr;
    QAction *m_nextPage = nullptr;
    QAction *m_lastPage = nullptr;
};

// Shows the report modally, maximised at real size; returns when the user closes it.
// participantDocument: the CPF or CNPJ digits a signing certificate should carry; session:
// the open proposal, whose file the PDF must not replace.
void showReportPreview(PageModel model,
                       QWidget *parent,
                       const QString &pdfPath = {},
                       const QString &participantDocument = {},
                       const ProposalSession *session = nullptr);

// The participant's CPF or CNPJ digits: from the report's "CNPJ / CPF:" value, else from the
// proposal's stored document; empty when there is none.
QString participantDocumentDigits(const ReportData &data);

// Lays the report out, showing the progress of a build that takes more than a moment, and
// then shows it as above.
void showReportPreview(const ReportData &data,
                       QWidget *parent,
                       const QString &pdfPath = {},
                       const ProposalSession *session = nullptr);

// Lays the report out with a progress window over parent for a build that takes more than a
// moment.
PageModel buildReportWithProgress(const ReportData &data, QWidget *parent);
