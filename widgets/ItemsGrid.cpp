#include "widgets/ItemsGrid.h"

#include "proposal/ItemsGridModel.h"
#include "widgets/ItemsGridDelegate.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ProposalRules.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Header-click sorting of the view only: the items table keeps its order, which saving and
// the report rely on.
class ItemsSortModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // "Somente itens sem preço": the rows of the lot's items without a price. Filtered when
    // switched on and when a lot is shown; a row priced meanwhile stays until then, so that
    // no row goes from under the cursor as its value is typed.
    void setUnpricedOnly(bool on, bool discountPricing)
    {
        if (on == m_unpricedOnly && discountPricing == m_discountPricing)
            return;
        m_unpricedOnly = on;
        m_discountPricing = discountPricing;
        invalidateFilter();
    }
    bool unpricedOnly() const { return m_unpricedOnly; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Columns that take neither input nor the cell cursor are grey.
        if (role == Qt::BackgroundRole) {
            const auto *source = static_cast<const ItemsGridModel *>(sourceModel());
            if (index.isValid() && source->isColumnGrey(index.column()))
                return QBrush(QColor(185, 185, 185));
            return QVariant();
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        if (!m_unpricedOnly || sourceParent.isValid())
            return true;
        const auto *source = static_cast<const ItemsGridModel *>(sourceModel());
        return !ProposalRules::isPriced(source->itemAt(sourceRow), m_discountPricing);
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant a = left.data(ItemsGridModel::SortRole);
        const QVariant b = right.data(ItemsGridModel::SortRole);
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull(); // no value first
        const bool aIsText = a.typeId() == QMetaType::QString;
        const bool bIsText = b.typeId() == QMetaType::QString;
        if (aIsText != bIsText)
            return bIsText; // a quantity that reads as a number before one that does not
        if (aIsText)
            return m_collator.compare(a.toString(), b.toString()) < 0;
        return a.toDouble() < b.toDouble();
    }

private:
    QCollator m_collator{QLocale()};
    bool m_unpricedOnly = false;
    bool m_discountPricing = false;
};

// The cell cursor stops only on columns that take input or are marked focusable; Enter moves
// on like Tab, to the next row after the last such cell.
class ItemsGridView : public QTableView
{
public:
    ItemsGridView(ItemsGridModel *source, QWidget *parent)
        : QTableView(parent)
        , m_source(source)
    {}

    bool isFocusable(int column) const
    {
        return column >= 0 && column < ItemsGridModel::ColumnCount && !isColumnHidden(column)
               && (m_source->isColumnFocusable(column) || m_source->isColumnEditable(column));
    }

    int nextFocusableColumn(int after) const
    {
        for (int column = after + 1; column < ItemsGridModel::ColumnCount; ++column) {
            if (isFocusable(column))
                return column;
        }
        return -1;
    }

    int previousFocusableColumn(int before) const
    {
        for (int column = before - 1; column >= 0; --column) {
            if (isFocusable(column))
                return column;
        }
        return -1;
    }

    int firstFocusableColumn() const { return nextFocusableColumn(-1); }
    int lastFocusableColumn() const { return previousFocusableColumn(ItemsGridModel::ColumnCount); }

    QModelIndex cell(int row, int column) const
    {
        if (row < 0 || column < 0 || row >= model()->rowCount())
            return QModelIndex();
        return model()->index(row, column);
    }

    // The next stop after `from`, on to the next row; invalid after the last one.
    QModelIndex nextCell(const QModelIndex &from) const
    {
        if (!from.isValid())
            return cell(0, firstFocusableColumn());
        const int column = nextFocusableColumn(from.column());
        if (column >= 0)
            return cell(from.row(), column);
        return cell(from.row() + 1, firstFocusableColumn());
    }

    QModelIndex previousCell(const QModelIndex &from) const
    {
        if (!from.isValid())
            return cell(0, firstFocusableColumn());
        const int column = previousFocusableColumn(from.column());
        if (column >= 0)
            return cell(from.row(), column);
        return cell(from.row() - 1, lastFocusableColumn());
    }

    // A stop in `row`: the column of `preferred` when the cursor may stand there.
    QModelIndex stopInRow(int row, int preferredColumn) const
    {
        return cell(row, isFocusable(preferredColumn) ? preferredColumn : firstFocusableColumn());
    }

    void moveToNextCell()
    {
        const QModelIndex next = nextCell(currentIndex());
        if (next.isValid()) {
            setCurrentIndex(next);
            scrollTo(next);
        }
    }

    bool commitOpenEditor()
    {
        if (state() != EditingState)
            return true;
        QWidget *editor = indexWidget(currentIndex());
        if (!editor)
            return true;
        // A text the number reader refuses stays open in its cell, with its message.
        const auto *delegate = qobject_cast<ItemsGridDelegate *>(itemDelegate());
        if (delegate && !delegate->acceptsEditorText(editor))
            return false;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

    bool isEditing() const { return state() == EditingState; }

    void keepCurrentOnStop()
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && !isFocusable(current.column()))
            setCurrentIndex(stopInRow(current.row(), current.column()));
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (!model() || model()->rowCount() == 0)
            return QModelIndex();
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return cell(0, firstFocusableColumn());
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        switch (action) {
        case MoveNext:
            return nextCell(current); // invalid after the last cell: Tab leaves the grid
        case MovePrevious:
            return previousCell(current);
        case MoveRight: {
            const int column = nextFocusableColumn(current.column());
            return column >= 0 ? cell(current.row(), column) : current;
        }
        case MoveLeft: {
            const int column = previousFocusableColumn(current.column());
            return column >= 0 ? cell(current.row(), column) : current;
        }
        case MoveHome:
            return cell(control ? 0 : current.row(), firstFocusableColumn());
        case MoveEnd:
            return cell(control ? model()->rowCount() - 1 : current.row(), lastFocusableColumn());
        default: {
            const QModelIndex moved = QTableView::moveCursor(action, modifiers);
            return moved.isValid() ? stopInRow(moved.row(), current.column()) : moved;
        }
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Tab walks the cells; Ctrl+Tab leaves the grid, as it leaves Qt's other widgets that
        // take Tab for themselves. A cell being typed in is stored first.
        if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
            event->accept();
            if (commitOpenEditor())
                leaveGrid(true);
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && state() != EditingState) {
            moveToNextCell();
            event->accept();
            return;
        }
        // The entry number cannot be typed over: a letter or digit typed there is the start of
        // the row's brand, as a supplier going down the first column means it.
        const QModelIndex current = currentIndex();
        if (state() != EditingState && current.isValid()
            && current.column() == ItemsGridModel::LancamentoColumn && startsTyping(*event)) {
            const QModelIndex brand = current.siblingAtColumn(ItemsGridModel::MarcaColumn);
            if (brand.flags().testFlag(Qt::ItemIsEditable)) {
                setCurrentIndex(brand);
                if (edit(brand, AnyKeyPressed, event))
                    return;
            }
        }
        QTableView::keyPressEvent(event);
    }

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTableView::currentChanged(current, previous);
        // A click on a column the cursor skips selects the row, not the cell.
        if (current.isValid() && !isFocusable(current.column())) {
            const QModelIndex stop
                = stopInRow(current.row(), previous.isValid() ? previous.column() : -1);
            if (stop.isValid())
                selectionModel()->setCurrentIndex(stop, QItemSelectionModel::ClearAndSelect);
        }
    }

    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
            QRect area = viewport()->rect();
            area.setHeight(qMin(area.height(), fontMetrics().height() * 3));
            // Rows that "Somente itens sem preço" leaves out are no empty lot.
            painter.drawText(area,
                             Qt::AlignCenter,
                             m_source->rowCount() > 0 ? ItemsGrid::allPricedText()
                                                      : ItemsGrid::emptyText());
        }
    }

private:
    // The next or previous stop of the window's focus chain outside the grid.
    void leaveGrid(bool forward)
    {
        const QWidget *grid = parentWidget();
        QWidget *stop = this;
        for (;;) {
            stop = forward ? stop->nextInFocusChain() : stop->previousInFocusChain();
            if (!stop || stop == this)
                return;
            if (grid->isAncestorOf(stop) || stop == grid || stop->focusProxy())
                continue;
            if ((stop->focusPolicy() & Qt::TabFocus) && stop->isEnabled() && stop->isVisible()
                && stop->window() == window())
                break;
        }
        stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    static bool startsTyping(const QKeyEvent &event)
    {
        const Qt::KeyboardModifiers commands
            = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = event.text();
        return commands == Qt::NoModifier && !text.isEmpty() && text.front().isPrint()
               && !text.front().isSpace();
    }

    ItemsGridModel *m_source;
};

namespace {

// The shown columns' widths in pixels as designed. A number column fits its caption and its
// values (a quantity of 10.000.000,0000, a unit value of R$ 999.999,9999, a discount of
// 100,0000, a total of R$ 999.999.999,99); the description and the brand take what is left.
constexpr std::pair<int, int> designedWidths[] = {
    {ItemsGridModel::LancamentoColumn, 70},
    {ItemsGridModel::CodigoColumn, 46},
    {ItemsGridModel::ItemColumn, 215},
    {ItemsGridModel::MarcaColumn, 130},
    {ItemsGridModel::UnidadeColumn, 56},
    {ItemsGridModel::QuantidadeColumn, 90},
    {ItemsGridModel::ValorUnitarioColumn, 98},
    {ItemsGridModel::PercDescColumn, 56},
    {ItemsGridModel::ValorDescColumn, 94},
    {ItemsGridModel::ValorTotalColumn, 102},
};
// The brand takes more room when the discount columns are hidden.
constexpr int wideBrandWidth = 187;
// Below this share of their designed widths, the description and the brand no longer give up
// room alone: every column shrinks in proportion.
constexpr double smallestTextShare = 0.4;

int designedWidth(int column, bool discountColumnsShown)
{
    if (column == ItemsGridModel::MarcaColumn && !discountColumnsShown)
        return wideBrandWidth;
    for (const auto &[listed, width] : designedWidths) {
        if (listed == column)
            return width;
    }
    return 0;
}

bool isTextColumn(int column)
{
    return column == ItemsGridModel::ItemColumn || column == ItemsGridModel::MarcaColumn;
}

} // namespace

ItemsGrid::ItemsGrid(Proposal &proposal, QWidget *parent)
    : QWidget(parent)
{
    m_model = new ItemsGridModel(proposal, this);
    m_sortModel = new ItemsSortModel(this);
    // Sorted once per header click; rows do not jump away while their values are typed.
    m_sortModel->setDynamicSortFilter(false);
    m_sortModel->setSourceModel(m_model);

    m_view = new ItemsGridView(m_model, this);
    m_view->setModel(m_sortModel);
    m_delegate = new ItemsGridDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::SelectedClicked);
    m_view->setTabKeyNavigation(true);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    setFocusProxy(m_view);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("rodape"));
    m_footer->setAutoFillBackground(true);
    m_footer->setBackgroundRole(QPalette::Button);
    m_footer->setFixedHeight(fontMetrics().height() + 8);
    m_footerCaption = new QLabel(QStringLiteral("Total do lote:"), m_footer);
    m_footerCaption->setObjectName(QStringLiteral("lblTotalLote"));
    m_footerCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_footerTotal = new QLabel(m_footer);
    m_footerTotal->setObjectName(QStringLiteral("lblSomaValorTotal"));
    m_footerTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_footerTotal->setAccessibleDescription(QStringLiteral("Total do lote"));
    m_footerProposal = new QLabel(m_footer);
    m_footerProposal->setObjectName(QStringLiteral("lblTotalProposta"));
    m_footerProposal->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_footerFilter = new QLabel(m_footer);
    m_footerFilter->setObjectName(QStringLiteral("lblItensSemPreco"));
    m_footerFilter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_footerFilter->hide();
    for (QLabel *label : {m_footerCaption, m_footerTotal, m_footerProposal, m_footerFilter})
        label->setContentsMargins(2, 0, 4, 0);
    // A short caption leaves the footer's room to the proposal's overview; the command's
    // whole name is what a screen reader says.
    m_unpricedOnlyBox = new QCheckBox(QStringLiteral("Sem preço"), m_footer);
    m_unpricedOnlyBox->setObjectName(QStringLiteral("chkSomenteSemPreco"));
    m_unpricedOnlyBox->setAccessibleName(QStringLiteral("Somente itens sem preço"));
    m_unpricedOnlyBox->setToolTip(
        QStringLiteral("Mostra só os itens do lote ainda sem preço (Ctrl+Shift+F)"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    connect(m_model, &ItemsGridModel::committed, this, &ItemsGrid::committed);
    connect(m_model, &ItemsGridModel::totalsChanged, this, &ItemsGrid::scheduleFooterUpdate);
    connect(m_model, &ItemsGridModel::columnSettingsChanged, this, &ItemsGrid::applyColumnSettings);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        scheduleFooterUpdate();
        updateEmptyState();
    });
    connect(m_unpricedOnlyBox, &QCheckBox::toggled, this, &ItemsGrid::applyUnpricedOnly);
    // The shown rows' count follows the filter.
    connect(
        m_sortModel, &QAbstractItemModel::layoutChanged, this, &ItemsGrid::scheduleFooterUpdate);
    connect(m_sortModel, &QAbstractItemModel::rowsRemoved, this, &ItemsGrid::scheduleFooterUpdate);
    connect(m_sortModel, &QAbstractItemModel::rowsInserted, this, &ItemsGrid::scheduleFooterUpdate);
    // A click on a header sorts the rows: store what is being typed before they move.
    connect(header, &QHeaderView::sectionPressed, this, &ItemsGrid::commitOpenEditor);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        emit headerClicked(ItemsGridModel::fieldOfColumn(column));
    });
    connect(m_view->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) {
                emit currentItemChanged(current.isValid() ? m_sortModel->mapToSource(current).row()
                                                          : -1);
            });
    connect(
        m_delegate, &ItemsGridDelegate::enterPressed, this, [this] { m_view->moveToNextCell(); });
    connect(header, &QHeaderView::sectionResized, this, &ItemsGrid::layoutFooter);
    connect(header, &QHeaderView::geometriesChanged, this, &ItemsGrid::layoutFooter);
    connect(
        m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ItemsGrid::layoutFooter);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &ItemsGrid::focusChanged);
    m_view->viewport()->installEventFilter(this);

    applyColumnSettings();
    updateEmptyState();
    scheduleFooterUpdate();
}

ItemsGrid::~ItemsGrid()
{
    // The children go after this part of the destruction; their last signals (the focus
    // leaving the dying view among them) must not reach it.
    disconnect(m_focusConnection);
    m_view->viewport()->removeEventFilter(this);
    for (QObject *sender : std::initializer_list<QObject *>{m_model,
                                                            m_view->horizontalHeader(),
                                                            m_view->horizontalScrollBar(),
                                                            m_view->selectionModel(),
                                                            m_delegate})
        sender->disconnect(this);
}

QTableView *ItemsGrid::view() const
{
    return m_view;
}

QString ItemsGrid::emptyText()
{
    return QStringLiteral("Não há dados para exibir");
}

void ItemsGrid::setPricingMode(bool discount)
{
    m_discountPricing = discount;
    m_model->setPricingMode(discount);
    m_sortModel->setUnpricedOnly(m_sortModel->unpricedOnly(), discount);
    // What counts as priced follows the mode.
    scheduleFooterUpdate();
}

bool ItemsGrid::commitOpenEditor()
{
    return m_view->commitOpenEditor();
}

bool ItemsGrid::isEditing() const
{
    return m_view->isEditing();
}

int ItemsGrid::currentTableRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_sortModel->mapToSource(current).row() : -1;
}

void ItemsGrid::setCurrentTableRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->selectionModel()->clear();
        return;
    }
    const QModelIndex current = m_view->currentIndex();
    const int column
        = m_view->isFocusable(current.column()) ? current.column() : m_view->firstFocusableColumn();
    if (column < 0)
        return;
    QModelIndex index = m_sortModel->mapFromSource(m_model->index(row, column));
    // A row the filter leaves out gives the cursor to the first row shown.
    if (!index.isValid())
        index = m_sortModel->index(0, column);
    if (!index.isValid()) {
        m_view->selectionModel()->clear();
        return;
    }
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void ItemsGrid::setCurrentCell(int row, int column)
{
    if (row < 0 || row >= m_model->rowCount()) {
        setCurrentTableRow(row);
        return;
    }
    const QModelIndex index = m_sortModel->mapFromSource(m_model->index(row, 0));
    const QModelIndex stop = m_view->stopInRow(index.row(), column);
    if (!stop.isValid())
        return;
    m_view->setCurrentIndex(stop);
    m_view->scrollTo(stop);
}

void ItemsGrid::selectTableRow(int row)
{
    // What a search finds is shown, priced or not.
    if (row >= 0 && row < m_model->rowCount()
        && !m_sortModel->mapFromSource(m_model->index(row, 0)).isValid())
        setUnpricedOnly(false);
    setCurrentTableRow(row);
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_sortModel->mapFromSource(m_model->index(row, 0));
    m_view->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ItemsGrid::setUnpricedOnly(bool on)
{
    m_unpricedOnlyBox->setChecked(on);
}

bool ItemsGrid::unpricedOnly() const
{
    return m_unpricedOnlyBox->isChecked();
}

QCheckBox *ItemsGrid::unpricedOnlyBox() const
{
    return m_unpricedOnlyBox;
}

void ItemsGrid::applyUnpricedOnly(bool on)
{
    // The item the cursor was on stays current when it is still shown; otherwise the first
    // row shown takes the cursor. A number the open cell refuses keeps the rows as they are.
    if (!commitOpenEditor()) {
        const QSignalBlocker block(m_unpricedOnlyBox);
        m_unpricedOnlyBox->setChecked(!on);
        return;
    }
    const int item = currentTableRow();
    const int column = m_view->currentIndex().column();
    m_sortModel->setUnpricedOnly(on, m_discountPricing);
    if (item >= 0 && m_sortModel->mapFromSource(m_model->index(item, 0)).isValid()) {
        setCurrentTableRow(item);
    } else if (m_sortModel->rowCount() > 0) {
        const QModelIndex first = m_view->stopInRow(0, column);
        m_view->setCurrentIndex(first);
        m_view->scrollTo(first);
    }
    scheduleFooterUpdate();
    updateEmptyState();
    emit unpricedOnlyChanged(on);
}

QString ItemsGrid::footerFilterText() const
{
    if (m_footerDirty)
        updateFooter();
    return m_footerFilter->isHidden() ? QString() : m_footerFilter->text();
}

QString ItemsGrid::footerTotalText() const
{
    if (m_footerDirty)
        updateFooter();
    return m_footerTotal->text();
}

QString ItemsGrid::footerProposalText() const
{
    if (m_footerDirty)
        updateFooter();
    return m_footerProposal->text();
}

bool ItemsGrid::eventFilter(QObject *object, QEvent *event)
{
    if (object == m_view->viewport() && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            applyColumnSettings();
        else
            layoutFooter();
    }
    return QWidget::eventFilter(object, event);
}

void ItemsGrid::applyColumnSettings()
{
    // The designed widths where they fit the grid, so that the totals on the right are always
    // in view. Where they do not, the description and the brand give up room first: a number
    // cut short is no number. Only in a grid too narrow even for that does every column shrink
    // in proportion.
    const bool discountColumnsShown = !m_model->isColumnHidden(ItemsGridModel::PercDescColumn);
    int numbers = 0;
    int texts = 0;
    for (int column = 0; column < ItemsGridModel::ColumnCount; ++column) {
        if (!m_model->isColumnHidden(column))
            (isTextColumn(column) ? texts : numbers) += designedWidth(column, discountColumnsShown);
    }
    const int available = m_view->viewport()->width();
    double numberScale = 1.0;
    double textScale = 1.0;
    if (numbers + texts > available && available > 0) {
        textScale = texts > 0 ? double(available - numbers) / texts : 1.0;
        if (textScale < smallestTextShare)
            numberScale = textScale = double(available) / (numbers + texts);
    }
    for (int column = 0; column < ItemsGridModel::ColumnCount; ++column) {
        if (m_model->isColumnHidden(column)) {
            m_view->setColumnHidden(column, true);
        } else {
            m_view->setColumnHidden(column, false);
            const double scale = isTextColumn(column) ? textScale : numberScale;
            m_view->setColumnWidth(column,
                                   int(designedWidth(column, discountColumnsShown) * scale));
        }
    }
    m_view->keepCurrentOnStop();
    m_view->viewport()->update();
    layoutFooter();
}

void ItemsGrid::layoutFooter() const
{
    const QHeaderView *header = m_view->horizontalHeader();
    const int left = m_view->x() + m_view->viewport()->x() - m_footer->x();
    const auto place = [&](QLabel *label, int column) {
        if (header->isSectionHidden(column)) {
            label->hide();
            return;
        }
        label->setGeometry(left + header->sectionViewportPosition(column),
                           0,
                           header->sectionSize(column),
                           m_footer->height());
        label->show();
    };
    place(m_footerCaption, ItemsGridModel::ValorUnitarioColumn);
    place(m_footerTotal, ItemsGridModel::ValorTotalColumn);
    // A lot adds up to more than any of its items: a total wider than its column reaches left,
    // and the caption before it gives up the room.
    const QRect total = m_footerTotal->geometry();
    const int needed = m_footerTotal->sizeHint().width();
    if (!m_footerTotal->isHidden() && needed > total.width()) {
        m_footerTotal->setGeometry(total.right() + 1 - needed, 0, needed, total.height());
        const QRect caption = m_footerCaption->geometry();
        if (!m_footerCaption->isHidden() && caption.right() >= m_footerTotal->x())
            m_footerCaption->setGeometry(
                caption.x(), 0, std::max(0, m_footerTotal->x() - caption.x()), caption.height());
    }
    // From the left: the filter's box, the rows it shows, then the proposal's overview up to
    // the lot's caption.
    int next = left + 2;
    const int boxWidth = m_unpricedOnlyBox->sizeHint().width();
    m_unpricedOnlyBox->setGeometry(next, 0, boxWidth, m_footer->height());
    next += boxWidth + 4;
    if (!m_footerFilter->isHidden()) {
        const int width = m_footerFilter->sizeHint().width();
        m_footerFilter->setGeometry(next, 0, width, m_footer->height());
        next += width;
    }
    const int captionLeft = !m_footerCaption->isHidden() ? m_footerCaption->x() : m_footer->width();
    m_footerProposal->setGeometry(next, 0, std::max(0, captionLeft - next), m_footer->height());
}

void ItemsGrid::scheduleFooterUpdate()
{
    // Many row changes in a row add up the lot once.
    m_footerDirty = true;
    if (m_footerUpdateQueued)
        return;
    m_footerUpdateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_footerUpdateQueued = false;
            if (m_footerDirty)
                updateFooter();
        },
        Qt::QueuedConnection);
}

void ItemsGrid::updateFooter() const
{
    const Proposal &proposal = m_model->proposal();
    const MoneySum sum = ProposalRules::lotTotal(proposal, m_model->lot());
    const ProposalRules::PricingProgress progress
        = m_proposalProgress ? m_proposalProgress()
                             : ProposalRules::pricingProgress(proposal, m_discountPricing);
    m_footerDirty = false;
    m_footerTotal->setText(GridFormats::currencyText(sum));
    const QLocale &locale = displayLocale();
    const QString text = QStringLiteral("Total da proposta: %1 — %2 de %3 %4")
                             .arg(GridFormats::currencyText(progress.total),
                                  locale.toString(progress.priced),
                                  locale.toString(progress.items),
                                  progress.items == 1 ? QStringLiteral("item cotado")
                                                      : QStringLiteral("itens cotados"));
    m_footerProposal->setText(text);
    m_footerProposal->setToolTip(text);
    const bool filtered = m_sortModel->unpricedOnly();
    m_footerFilter->setVisible(filtered);
    if (filtered) {
        m_footerFilter->setText(QStringLiteral("%1 de %2")
                                    .arg(locale.toString(m_sortModel->rowCount()),
                                         locale.toString(m_model->rowCount())));
        m_footerFilter->setAccessibleName(
            QStringLiteral("Itens do lote mostrados: %1").arg(m_footerFilter->text()));
    }
    layoutFooter();
}

bool ItemsGrid::holds(const QWidget *widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void ItemsGrid::focusChanged(QWidget *old, QWidget *now)
{
    if (holds(old) && now && !holds(now) && now->window() == window())
        emit focusLeft();
}

QString ItemsGrid::allPricedText()
{
    return QStringLiteral("Todos os itens deste lote têm preço");
}

void ItemsGrid::updateEmptyState()
{
    QString empty;
    if (m_model->rowCount() == 0)
        empty = emptyText();
    else if (m_sortModel->rowCount() == 0)
        empty = allPricedText();
    m_view->setAccessibleDescription(empty);
    m_view->viewport()->update();
}
