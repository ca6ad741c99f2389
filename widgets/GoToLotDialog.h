#pragma once

#include "proposal/MoneySum.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

// "Ir para o lote": the tender's lots with their description, how many of their items are
// priced and their total; Enter goes to the chosen lot. Typing a lot's number selects it.
class GoToLotDialog : public QDialog
{
    Q_OBJECT
public:
    // One row of the list.
    struct Lot
    {
        QString number;
        QString description;
        int priced = 0;
        int items = 0;
        MoneySum total;
    };

    GoToLotDialog(const std::vector<Lot> &lots, int currentLot, QWidget *parent = nullptr);

    // The chosen lot's index in the list; -1 for none.
    int chosenLot() const;
    QTreeWidget *list() const { return m_list; }

private:
    QTreeWidget *m_list = nullptr;
};
