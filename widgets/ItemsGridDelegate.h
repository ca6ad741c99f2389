#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

// A decimal number as the grid's number cells take it: the locale's decimal separator, at
// most `decimals` decimals, never negative, below `limit`. An empty text is no value.
// Thousands separators are refused: a pasted "1.234" is not read as 1234 or 1,234.
class DecimalValidator : public QValidator
{
    Q_OBJECT
public:
    DecimalValidator(int decimals, double limit, QObject *parent = nullptr);
    State validate(QString &input, int &position) const override;

private:
    int m_decimals;
    double m_limit;
};

// The number cells' editor: the thousands mark and the keypad's decimal key type the
// locale's decimal separator.
class NumberLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Editors of the item grid's cells.
class ItemsGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Decimals a number column takes; -1 for the brand.
    static int decimalsOf(int column);
    // The text an editor opens with for a value.
    static QString editText(int column, const QVariant &value);

signals:
    // Enter in an editor: its value was stored and the editor closed.
    void enterPressed();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};
