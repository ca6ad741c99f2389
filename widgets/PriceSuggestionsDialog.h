#pragma once

#include "session/PriceSuggestions.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

// "Preços anteriores": the prices found in the history for the items without a price, each
// with the tender and date it comes from and how closely its description matches, before
// anything changes. The user ticks the rows to store (exact ones come ticked); rows a check
// refuses show why and cannot be ticked. "Aplicar" accepts, "Cancelar" rejects.
class PriceSuggestionsDialog : public QDialog
{
    Q_OBJECT
public:
    // The dialog ticks and unticks the plan's rows.
    PriceSuggestionsDialog(const Proposal &proposal,
                           PriceSuggestions::Plan &plan,
                           QWidget *parent = nullptr);

    QLabel *lblResumo = nullptr;
    QTableView *grdPrecos = nullptr;
    QPushButton *btnAplicar = nullptr;
    QPushButton *btnCancelar = nullptr;

    static QString summaryText(const PriceSuggestions::Plan &plan);

private:
    void updateApply();

    PriceSuggestions::Plan &m_plan;
};
