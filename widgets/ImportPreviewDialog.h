#pragma once

#include "spreadsheet/SpreadsheetImport.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

// What importing a spreadsheet would change, before anything changes: the items whose brand
// or price change (old and new), the rows refused with their reason, the rows that match no
// item, the items the sheet leaves without a price. A sheet of another tender is said first.
// "Importar" accepts, "Cancelar" rejects.
class ImportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    ImportPreviewDialog(const Proposal &proposal,
                        const SpreadsheetImport::ImportSheet &sheet,
                        const SpreadsheetImport::ImportPlan &plan,
                        QWidget *parent = nullptr);

    QLabel *lblOutraLicitacao = nullptr;
    QLabel *lblResumo = nullptr;
    QLabel *lblObservacoes = nullptr;
    QTabWidget *pgcDetalhes = nullptr;
    QTableView *grdAlteracoes = nullptr;
    QTableView *grdRecusadas = nullptr;
    QTableView *grdSemItem = nullptr;
    QTableView *grdSemValor = nullptr;
    QPushButton *btnImportar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // The summary as one line per count, as the dialog shows it.
    static QString summaryText(const SpreadsheetImport::ImportSheet &sheet,
                               const SpreadsheetImport::ImportPlan &plan);
};
