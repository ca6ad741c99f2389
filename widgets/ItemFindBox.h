#pragma once

#include <QLineEdit>

// The entry window's "Localizar item" box: Enter asks for the next match, Shift+Enter for the
// previous one, and Esc for the way back to the grid. The search itself is the window's.
class ItemFindBox : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    // The box got the focus: a search is coming.
    void entered();
    void findNext();
    void findPrevious();
    void leave();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
