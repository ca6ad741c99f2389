#pragma once

#include "history/PriceHistory.h"

#include <QDialog>

class HistoryService;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Recording every proposal file under a folder into the price history: a small window with
// the progress and "Cancelar" while the files are read in a thread of their own.
class HistoryImportDialog : public QDialog
{
    Q_OBJECT
public:
    HistoryImportDialog(const QString &folder, HistoryService &service, QWidget *parent = nullptr);
    ~HistoryImportDialog() override;

    // Runs the import while the window shows; returns once it ended or was cancelled.
    void run();

    // What the import did; `failure` when the history could not be opened at all.
    const History::ImportCounts &counts() const { return m_counts; }
    const QString &failure() const { return m_failure; }
    // The message that ends it: "3 propostas registradas, 1 substituída, 0 sem preços." and
    // the files that could not be read.
    QString resultText() const;
    static QString countsText(const History::ImportCounts &counts);

    QLabel *lblPasta = nullptr;
    QProgressBar *pgbImportacao = nullptr;
    QPushButton *btnCancelar = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QString m_folder;
    HistoryService &m_service;
    History::ImportCounts m_counts;
    QString m_failure;
    bool m_running = false;
    bool m_stopping = false;
    quint64 m_request = 0;
};

struct HistoryImportResult
{
    QString text;        // the message that ends the import
    bool failed = false; // the history could not be opened or written
};

// Runs the import of `folder` in its window, then shows the result (the command line may
// print it instead, with `show` false).
HistoryImportResult importHistoryFolder(const QString &folder,
                                        HistoryService &service,
                                        QWidget *parent = nullptr,
                                        bool show = true);
