#pragma once

#include "proposal/Proposal.h"
#include "proposal/ProposalRules.h"

#include <QWidget>

#include <functional>

class ItemsGridDelegate;
class ItemsGridModel;
class ItemsGridView;
class ItemsSortModel;
class QCheckBox;
class QLabel;
class QModelIndex;
class QTableView;

// The item grid: one lot's items in a table view with in-place editing, and a footer with
// the lot's total under the columns and, beside it, the whole proposal's total and how many
// of its items are priced. Values typed into a cell go into the proposal as the cell is
// left. The proposal must outlive the grid.
class ItemsGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ItemsGrid(Proposal &proposal, QWidget *parent = nullptr);
    ~ItemsGrid() override;

    QTableView *view() const;
    ItemsGridModel *model() const { return m_model; }

    // Unit-value pricing or discount pricing: which columns are shown and take input.
    void setPricingMode(bool discount);

    // Stores the value of a cell being typed and closes its editor. Call before anything
    // that changes the rows (another lot, clearing) or reads them (saving, printing).
    // False when the cell holds a number text that cannot be read: then nothing is stored,
    // the cell stays open and shows why, and the command should stop.
    bool commitOpenEditor();
    // Whether a cell's editor is open.
    bool isEditing() const;

    // The model's row (the lot's items in item code order) of the grid's current row; -1 for
    // none.
    int currentTableRow() const;
    void setCurrentTableRow(int row);
    // The cell of `row` in the model's `column`, or the row's first stop when the cursor
    // cannot stand in that column.
    void setCurrentCell(int row, int column);
    // Makes the row current, selected whole and in view, as a search shows what it found.
    void selectTableRow(int row);

    // The footer's sum of the shown rows' totals, as shown: "R$ 1.234,57".
    QString footerTotalText() const;
    // The footer's overview of the whole proposal, as shown:
    // "Total da proposta: R$ 12.345,67 — 12 de 340 itens cotados".
    QString footerProposalText() const;

    // "Somente itens sem preço": only the lot's rows without a unit value (a discount under
    // discount pricing), counted in the footer as "N de M". The model keeps every item.
    void setUnpricedOnly(bool on);
    bool unpricedOnly() const;
    QCheckBox *unpricedOnlyBox() const;
    // The footer's count of the rows shown while the filter is on: "3 de 12"; empty when off.
    QString footerFilterText() const;

    static QString emptyText();
    // Shown instead of the rows when the filter leaves none: every item of the lot is priced.
    static QString allPricedText();
    // Where the footer takes the whole proposal's figures from; without it they are added up
    // over every item at each change.
    void setProposalProgress(std::function<ProposalRules::PricingProgress()> progress)
    {
        m_proposalProgress = std::move(progress);
    }

signals:
    void committed(int row, ItemField field);
    void headerClicked(ItemField field);
    void currentItemChanged(int tableRow);
    // The focus went from the grid to another control of the window.
    void focusLeft();
    void unpricedOnlyChanged(bool on);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void applyColumnSettings();
    void layoutFooter() const;
    void scheduleFooterUpdate();
    void updateFooter() const;
    void focusChanged(QWidget *old, QWidget *now);
    bool holds(const QWidget *widget) const;
    void updateEmptyState();
    void applyUnpricedOnly(bool on);

    ItemsGridModel *m_model = nullptr;
    ItemsSortModel *m_sortModel = nullptr;
    ItemsGridView *m_view = nullptr;
    ItemsGridDelegate *m_delegate = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_footerCaption = nullptr;
    QLabel *m_footerTotal = nullptr;
    QLabel *m_footerProposal = nullptr;
    QLabel *m_footerFilter = nullptr;
    QCheckBox *m_unpricedOnlyBox = nullptr;
    bool m_discountPricing = false;
    std::function<ProposalRules::PricingProgress()> m_proposalProgress;
    QMetaObject::Connection m_focusConnection;
    mutable bool m_footerDirty = true;
    bool m_footerUpdateQueued = false;
};
