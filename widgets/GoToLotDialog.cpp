/*
 * Shows the lots in a four-column read-only list, built once from the given vector in its order,
 * so chosenLot() is an index into that same vector. The row at currentLot starts current and
 * centred. Ir is enabled only while some row is current. Ir or activating a row accepts; Cancelar
 * rejects.
 */
#include "widgets/GoToLotDialog.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

GoToLotDialog::GoToLotDialog(const std::vector<Lot> &lots, int currentLot, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GoToLotDialog"));
    setWindowTitle(QStringLiteral("Ir para o lote"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A window takes no font from the window over which it opens.
    if (parent)
        setFont(parent->font());

    // The & makes Alt+L a mnemonic, and setBuddy sends its focus to the list.
    auto *caption = new QLabel(QStringLiteral("&Lotes da licitação:"), this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstLotes"));
    m_list->setAccessibleName(QStringLiteral("Lotes da licitação"));
    caption->setBuddy(m_list);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("Lote"),
                             QStringLiteral("Descrição"),
                             QStringLiteral("Itens cotados"),
                             QStringLiteral("Total do lote")});
    // A flat list: no expand marks, rows of one height so layout stays cheap with many lots,
    // whole-row focus and a single selection.
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->header()->setStretchLastSection(false);
    // Only the description column stretches with the window; the others keep the widths set below.
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionsMovable(false);
    for (int column : {0, 2, 3})
        m_list->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);

    const QLocale &locale = displayLocale();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(qsizetype(lots.size()));
    for (const Lot &lot : lots) {
        auto *row = new QTreeWidgetItem;
        row->setText(0, lot.number);
        row->setText(1, lot.description);
        row->setToolTip(1, lot.description);
        // How many of the lot's items are priced; priced 3 and items 10 gives "3 de 10", with both
        // numbers in the display locale.
        row->setText(2,
                     QStringLiteral("%1 de %2")
                         .arg(locale.toString(lot.priced), locale.toString(lot.items)));
        row->setText(3, GridFormats::currencyText(lot.total));
        for (int column : {0, 2, 3})
            row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    m_list->addTopLevelItems(rows);
    // Widths are measured from sample digit strings in the list's own font plus a margin, so they
    // follow the font size rather than fixed pixels.
    m_list->setColumnWidth(0,
                           m_list->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 24);
    const QFontMetrics metrics = m_list->fontMetrics();
    m_list->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("00.000 de 00.000")) + 16);
    // Room for the twelve integer digits a total of the file can have.
    m_list->setColumnWidth(
        3, metrics.horizontalAdvance(QStringLiteral("R$ 000.000.000.000,00")) + 16);
    // topLevelItem gives null for an index outside the list, such as -1; then no row starts
    // current and Ir stays disabled.
    if (QTreeWidgetItem *current = m_list->topLevelItem(currentLot)) {
        m_list->setCurrentItem(current);
        m_list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(QStringLiteral("Ir"), QDialogButtonBox::AcceptRole);
    go->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row accepts at once, as Ir does.
    connect(m_list, &QTreeWidget::itemActivated, this, &QDialog::accept);
    // Nothing to go to without a lot chosen.
    const auto follow = [this, go] {
        go->setEnabled(chosenLot() >= 0);
    };
    connect(m_list, &QTreeWidget::currentItemChanged, this, follow);
    // Run once so the button's state is right before the current row ever changes.
    follow();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(640, 420);
    // With the list focused, typed keys go straight to its keyboard search.
    m_list->setFocus();
}

int GoToLotDialog::chosenLot() const
{
    QTreeWidgetItem *current = m_list->currentItem();
    // Rows are never sorted, moved or removed after the constructor, so the row index is the lot's
    // index in the constructor's vector.
    return current ? m_list->indexOfTopLevelItem(current) : -1;
}
