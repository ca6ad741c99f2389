#pragma once

#include "proposal/NumberReader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>

// A number cell's text while it is typed: keys that no further typing could turn into a number
// (a letter, a sign, a second decimal mark, a decimal too many, a value at the limit) are
// refused; forms still on their way ("1.2", "R$ ") and forms only a key in the middle can
// mend are let through, for the reader to judge when the cell is left. Empty is no value.
class DecimalValidator : public QValidator
{
    Q_OBJECT
public:
    DecimalValidator(int decimals, double limit, QObject *parent = nullptr);
    State validate(QString &input, int &position) const override;

private:
    NumberReader m_reader;
};

// The number cells' editor. Takes numbers as a Brazilian types or pastes them ("1.234,50",
// "R$ 45,00"); the keypad's decimal key types the locale's decimal mark. A text the reader
// refuses is told under the cell, to the eye and to the screen reader, until it is edited.
class NumberLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    NumberLineEdit(int decimals, QWidget *parent = nullptr);
    ~NumberLineEdit() override;

    NumberReading reading() const { return m_reader.read(text()); }
    void showRefusal(const QString &message);
    void clearRefusal();
    bool isShowingRefusal() const;
    // The message shown under the cell; null while there is none.
    QLabel *refusalLabel() const { return m_message; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pasteNumber();
    void placeMessage();

    NumberReader m_reader;
    QPointer<QLabel> m_message;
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

    // Whether an editor's text may be stored as it stands (an untouched cell always may);
    // when it may not, the editor shows why and stays as it is.
    bool acceptsEditorText(QWidget *editor) const;

signals:
    // Enter in an editor: its value was stored and the editor closed.
    void enterPressed();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};
