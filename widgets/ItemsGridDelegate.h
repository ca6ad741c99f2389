#pragma once

#include "proposal/NumberReader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

// A cell's editor. No key is dropped: what is typed or pasted stays as it is, and a text that
// cannot be stored is told under the cell, to the eye and to the screen reader, until it is
// edited.
class CellLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    // Why a text cannot be stored as it stands; empty when it can.
    using Check = std::function<QString(QStringView text)>;

    explicit CellLineEdit(Check check, QWidget *parent = nullptr);
    ~CellLineEdit() override;

    QString refusal() const { return m_check(text()); }
    void showRefusal(const QString &message);
    void clearRefusal();
    bool isShowingRefusal() const;
    // The message shown under the cell; null while there is none.
    QLabel *refusalLabel() const { return m_message; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeMessage();

    Check m_check;
    QPointer<QLabel> m_message;
};

// The number cells' editor. Takes numbers as a Brazilian types or pastes them ("1.234,50",
// "R$ 45,00"); the keypad's decimal key types the locale's decimal mark. What the reader
// refuses is the text's refusal.
class NumberLineEdit : public CellLineEdit
{
    Q_OBJECT
public:
    // `itemCheck` says why a value read cannot go into the cell's item (its total would not
    // fit the file); empty when it can.
    using ItemCheck = std::function<QString(double)>;
    explicit NumberLineEdit(const NumberReader &reader,
                            ItemCheck itemCheck = {},
                            QWidget *parent = nullptr);

    NumberReading reading() const { return readingOf(text()); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void pasteNumber();
    NumberReading readingOf(QStringView text) const;

    NumberReader m_reader;
    ItemCheck m_itemCheck;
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
