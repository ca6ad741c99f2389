#include "widgets/ItemsGridDelegate.h"

#include "proposal/ItemsGridModel.h"
#include "proposal/ProposalFormat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

constexpr double valueLimit = 1e12;
const char initialTextProperty[] = "initialText";

class FieldTextValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        return ProposalFormat::canHoldInField(input) ? Acceptable : Invalid;
    }
};

QLocale ungroupedLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// The typed text as a number; a lone decimal separator at either end is allowed while typing.
std::optional<double> typedNumber(const QString &text)
{
    const QLocale locale = ungroupedLocale();
    const QString point = locale.decimalPoint();
    QString plain = text;
    if (plain.startsWith(point))
        plain.prepend(QLatin1Char('0'));
    if (plain.endsWith(point))
        plain.append(QLatin1Char('0'));
    bool ok = false;
    const double value = locale.toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString initialText(const QWidget *editor)
{
    return editor->property(initialTextProperty).toString();
}

} // namespace

DecimalValidator::DecimalValidator(int decimals, double limit, QObject *parent)
    : QValidator(parent)
    , m_decimals(decimals)
    , m_limit(limit)
{}

QValidator::State DecimalValidator::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Acceptable;
    const QString point = QLocale().decimalPoint();
    qsizetype pointAt = -1;
    int digits = 0;
    int decimals = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            if (pointAt >= 0)
                ++decimals;
        } else if (pointAt < 0 && QStringView(input).mid(i).startsWith(point)) {
            pointAt = i;
            i += point.size() - 1;
        } else {
            return Invalid; // a sign, a letter, a second decimal separator
        }
    }
    if (decimals > m_decimals)
        return Invalid;
    if (digits == 0)
        return Intermediate;
    const std::optional<double> value = typedNumber(input);
    if (!value)
        return Intermediate;
    return *value < m_limit ? Acceptable : Invalid;
}

void NumberLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Thousands are never typed here: the thousands mark and the keypad's decimal key both
    // stand for the decimal separator, so "2.5" typed by habit reads 2,5 and not 25.
    const QLocale locale;
    const bool keypadPoint = event->modifiers().testFlag(Qt::KeypadModifier)
                             && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
    if (keypadPoint || (!event->text().isEmpty() && event->text() == locale.groupSeparator())) {
        insert(locale.decimalPoint());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

int ItemsGridDelegate::decimalsOf(int column)
{
    switch (column) {
    case ItemsGridModel::ValorUnitarioColumn:
    case ItemsGridModel::ValorDescColumn:
        return 4;
    case ItemsGridModel::PercDescColumn:
        return 7;
    }
    return -1;
}

QString ItemsGridDelegate::editText(int column, const QVariant &value)
{
    if (decimalsOf(column) < 0)
        return value.toString();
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
    QLineEdit *editor = nullptr;
    if (decimals < 0) {
        editor = new QLineEdit(parent);
        editor->setMaxLength(fieldInfo(ItemsGridModel::fieldOfColumn(column)).size);
        editor->setValidator(new FieldTextValidator(editor));
    } else {
        editor = new NumberLineEdit(parent);
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        editor->setValidator(new DecimalValidator(decimals, valueLimit, editor));
    }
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

void ItemsGridDelegate::setModelData(QWidget *editor,
                                     QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit)
        return;
    const QString text = lineEdit->text();
    // An untouched cell stores nothing: its text may show fewer decimals than the value has.
    if (text == initialText(lineEdit))
        return;
    if (decimalsOf(index.column()) < 0) {
        model->setData(index, text, Qt::EditRole);
        return;
    }
    if (text.isEmpty()) {
        model->setData(index, QVariant(), Qt::EditRole);
        return;
    }
    if (const std::optional<double> value = typedNumber(text))
        model->setData(index, *value, Qt::EditRole);
}

void ItemsGridDelegate::updateEditorGeometry(QWidget *editor,
                                             const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool ItemsGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Stored at once, not through a queued call: the next key may already change lot.
            if (!editor->hasAcceptableInput() && editor->text() != initialText(editor)) {
                QApplication::beep();
                return true;
            }
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit enterPressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
