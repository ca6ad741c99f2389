#include "widgets/ItemFindBox.h"

#include <QKeyEvent>

bool ItemFindBox::event(QEvent *event)
{
    // Esc belongs to the box while it has the focus, whatever else a window binds to it.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ItemFindBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit entered();
}

void ItemFindBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            emit findPrevious();
        else
            emit findNext();
        event->accept();
        return;
    case Qt::Key_Escape:
        emit leave();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
