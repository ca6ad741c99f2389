#include "widgets/ItemsGridDelegate.h"

#include "proposal/DisplayLocale.h"
#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalRules.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>

#include <algorithm>

namespace {

const char initialTextProperty[] = "initialText";

// The cell's text as typed in Brazil, whatever the desktop's language: the reader takes the
// Brazilian form on any desktop, and the grid shows it.
QLocale ungroupedLocale()
{
    QLocale locale = displayLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QString initialText(const QWidget *editor)
{
    return editor->property(initialTextProperty).toString();
}

} // namespace

CellLineEdit::CellLineEdit(Check check, QWidget *parent)
    : QLineEdit(parent)
    , m_check(std::move(check))
{
    connect(this, &QLineEdit::textEdited, this, &CellLineEdit::clearRefusal);
}

CellLineEdit::~CellLineEdit()
{
    // The message stands beside the editor, not inside it: it goes with it.
    delete m_message;
}

NumberLineEdit::NumberLineEdit(const NumberReader &reader, ItemCheck itemCheck, QWidget *parent)
    : CellLineEdit([this](QStringView text) { return readingOf(text).error; }, parent)
    , m_reader(reader)
    , m_itemCheck(std::move(itemCheck))
{}

NumberReading NumberLineEdit::readingOf(QStringView text) const
{
    NumberReading reading = m_reader.read(text);
    if (reading.value && m_itemCheck) {
        if (QString why = m_itemCheck(*reading.value); !why.isEmpty())
            return {std::nullopt, std::move(why)};
    }
    return reading;
}

void NumberLineEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's decimal key types the Brazilian decimal comma, whatever the keyboard layout
    // or the desktop's language: a keypad "." after three digits would read as thousands.
    const bool keypadPoint = event->modifiers().testFlag(Qt::KeypadModifier)
                             && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
    if (keypadPoint) {
        insert(displayLocale().decimalPoint());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteNumber();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumberLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's "Paste" goes through the reader too: found by its caption, as Qt words it
    // in the program's language, and put back by one of ours.
    const QString pasteCaption = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *original : menu->actions()) {
        if (original->text().section(QLatin1Char('\t'), 0, 0) != pasteCaption)
            continue;
        auto *paste = new QAction(original->text(), menu);
        paste->setEnabled(original->isEnabled());
        paste->setIcon(original->icon());
        connect(paste, &QAction::triggered, this, &NumberLineEdit::pasteNumber);
        menu->insertAction(original, paste);
        menu->removeAction(original);
        break;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void NumberLineEdit::pasteNumber()
{
    // A cell copied from a spreadsheet comes with its line break.
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (pasted.isEmpty() || isReadOnly())
        return;
    insert(pasted);
    // As typed, but a paste is a whole value: what the reader refuses is said at once.
    const NumberReading reading = this->reading();
    if (!reading.ok())
        showRefusal(reading.error);
}

void CellLineEdit::showRefusal(const QString &message)
{
    if (!m_message) {
        // Beside the editor, in the grid, so that it is not cut to the cell's height.
        m_message = new QLabel(parentWidget() ? parentWidget() : this);
        m_message->setObjectName(QStringLiteral("lblValorRecusado"));
        m_message->setWordWrap(true);
        m_message->setTextFormat(Qt::PlainText);
        m_message->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_message->setMargin(3);
        m_message->setAutoFillBackground(true);
        m_message->setBackgroundRole(QPalette::ToolTipBase);
        m_message->setForegroundRole(QPalette::ToolTipText);
    }
    m_message->setText(message);
    placeMessage();
    m_message->show();
    m_message->raise();
    setToolTip(message);
    setAccessibleDescription(message);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    QAccessibleEvent alert(m_message.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QApplication::beep();
}

void CellLineEdit::clearRefusal()
{
    if (!isShowingRefusal())
        return;
    m_message->hide();
    setToolTip(QString());
    setAccessibleDescription(QString());
}

bool CellLineEdit::isShowingRefusal() const
{
    return m_message && !m_message->isHidden();
}

void CellLineEdit::placeMessage()
{
    QWidget *area = m_message ? m_message->parentWidget() : nullptr;
    if (!area || area == this)
        return;
    const int width = std::min(std::max(this->width(), 280), area->width());
    const int height = m_message->heightForWidth(width);
    // Under the cell, or above it when the grid has no room below.
    const QRect cell = geometry();
    int top = cell.bottom() + 1;
    if (top + height > area->height() && cell.top() - height >= 0)
        top = cell.top() - height;
    const int left = std::clamp(cell.right() + 1 - width, 0, std::max(0, area->width() - width));
    m_message->setGeometry(left, top, width, height);
}

void CellLineEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    if (isShowingRefusal())
        placeMessage();
}

void CellLineEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // A closed cell's editor is hidden and destroyed later: its message goes at once.
    if (m_message)
        m_message->hide();
}

void CellLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (isShowingRefusal())
        placeMessage();
}

int ItemsGridDelegate::decimalsOf(int column)
{
    return column >= 0 && column < ItemsGridModel::ColumnCount
               ? ProposalRules::typedDecimals(ItemsGridModel::fieldOfColumn(column))
               : -1;
}

QString ItemsGridDelegate::editText(int column, const QVariant &value)
{
    // The brand as shown, without the padding of a saved file: typing goes on after its text.
    if (decimalsOf(column) < 0)
        return value.toString().trimmed();
    if (value.isNull())
        return QString();
    const QLocale locale = ungroupedLocale();
    QString text = locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (column == ItemsGridModel::PercDescColumn) {
        // The percentage keeps its "##0.0000" look while typed.
        const QString point = locale.decimalPoint();
        qsizetype pointAt = text.indexOf(point);
        if (pointAt < 0) {
            text += point;
            pointAt = text.size() - point.size();
        }
        const qsizetype decimals = text.size() - pointAt - point.size();
        if (decimals < 4)
            text += QString(4 - decimals, QLatin1Char('0'));
    }
    return text;
}

QWidget *ItemsGridDelegate::createEditor(QWidget *parent,
                                         const QStyleOptionViewItem &,
                                         const QModelIndex &index) const
{
    const int column = index.column();
    const int decimals = decimalsOf(column);
    CellLineEdit *editor = nullptr;
    if (decimals < 0) {
        // The brand: what the proposal file cannot hold is refused with its message.
        editor = new CellLineEdit(&ProposalRules::brandRefusal, parent);
        editor->setMaxLength(fieldInfo(ItemsGridModel::fieldOfColumn(column)).size);
    } else {
        const ItemField field = ItemsGridModel::fieldOfColumn(column);
        NumberLineEdit::ItemCheck itemCheck;
        // The view sorts through a proxy: the item is the source row's.
        QModelIndex source = index;
        while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
            source = proxy->mapToSource(source);
        if (const auto *model = qobject_cast<const ItemsGridModel *>(source.model())) {
            const int id = model->itemIdAt(source.row());
            const Proposal *proposal = &model->proposal();
            itemCheck = [proposal, id, field](double value) {
                return ProposalRules::itemValueRefusal(proposal->items[size_t(id)], field, value);
            };
        }
        editor = new NumberLineEdit(NumberReader::forField(field), std::move(itemCheck), parent);
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // A click elsewhere in the grid must not close a cell whose text was refused.
    parent->installEventFilter(const_cast<ItemsGridDelegate *>(this));
    editor->setFrame(false);
    editor->setAccessibleName(
        index.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return editor;
}

void ItemsGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit)
        return;
    // A refresh of the row while the cell is being typed must not overwrite what was typed.
    const QVariant initial = lineEdit->property(initialTextProperty);
    if (initial.isValid() && lineEdit->text() != initial.toString())
        return;
    const QString text = editText(index.column(), index.data(Qt::EditRole));
    lineEdit->setProperty(initialTextProperty, text);
    lineEdit->setText(text);
}

bool ItemsGridDelegate::acceptsEditorText(QWidget *editor) const
{
    auto *cellEditor = qobject_cast<CellLineEdit *>(editor);
    if (!cellEditor || cellEditor->text() == initialText(cellEditor))
        return true;
    const QString refusal = cellEditor->refusal();
    if (refusal.isEmpty())
        return true;
    cellEditor->showRefusal(refusal);
    return false;
}

void ItemsGridDelegate::setModelData(QWidget *editor,
                                     QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    auto *cellEditor = qobject_cast<CellLineEdit *>(editor);
    // An untouched cell stores nothing: its text may show fewer decimals than the value has.
    // What is refused is never stored, nor any guess at it.
    if (!cellEditor || cellEditor->text() == initialText(cellEditor)
        || !acceptsEditorText(cellEditor))
        return;
    auto *numberEditor = qobject_cast<NumberLineEdit *>(editor);
    if (!numberEditor) {
        model->setData(index, cellEditor->text(), Qt::EditRole);
        return;
    }
    const NumberReading reading = numberEditor->reading();
    if (!reading.value) {
        model->setData(index, QVariant(), Qt::EditRole);
        return;
    }
    model->setData(index, *reading.value, Qt::EditRole);
}

void ItemsGridDelegate::updateEditorGeometry(QWidget *editor,
                                             const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool ItemsGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor) {
        // The grid's viewport: a click there while a refused text is open goes back to it.
        if (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick) {
            const auto editors = object->findChildren<CellLineEdit *>(Qt::FindDirectChildrenOnly);
            for (CellLineEdit *open : editors) {
                if (open->isVisible() && open->isShowingRefusal()) {
                    open->setFocus(Qt::OtherFocusReason);
                    return true;
                }
            }
        }
        return false;
    }

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Stored at once, not through a queued call: the next key may already change lot.
            if (!acceptsEditorText(editor))
                return true;
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit enterPressed();
            return true;
        }
        // Ctrl+Tab reaches the view, which stores the cell and leaves the grid.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier)
            return false;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !acceptsEditorText(editor))
            return true;
        break;
    }
    case QEvent::FocusOut: {
        auto *cellEditor = qobject_cast<CellLineEdit *>(editor);
        if (!cellEditor || cellEditor->text() == initialText(cellEditor)
            || cellEditor->refusal().isEmpty())
            break;
        // A refused text stays in its cell, never dropped and never stored. Said at once when
        // the user went to another control; when another window took the focus (a dialog,
        // another program), said when the cell is left for good.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            acceptsEditorText(editor);
        return false;
    }
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
