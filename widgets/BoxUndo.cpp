/*
 * Gives a window's undo and redo keys to its text boxes first, through one event filter installed
 * on each QLineEdit and QPlainTextEdit found under the window. Before Qt fires a shortcut it sends
 * a ShortcutOverride. The filter accepts it when the box has its own step to undo or redo, so the
 * key comes back as a KeyPress, which the filter then carries out itself. Otherwise it refuses the
 * override and the window's action takes the key. Keys that match neither action pass through
 * untouched.
 */
#include "widgets/BoxUndo.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

namespace {

class BoxUndoFilter : public QObject
{
public:
    BoxUndoFilter(QAction *undo, QAction *redo, QObject *parent)
        : QObject(parent)
        , m_undo(undo)
        , m_redo(redo)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        const bool undo = m_undo && m_undo->shortcuts().contains(pressed);
        // Undo is tested first, so a key bound to both actions counts as undo only.
        const bool redo = !undo && m_redo && m_redo->shortcuts().contains(pressed);
        if (!undo && !redo)
            return false;
        const bool own = undo ? canUndo(watched) : canRedo(watched);
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepted, the key reaches the box; refused, the window's shortcut takes it.
            key->setAccepted(own);
            return true;
        }
        // Done here rather than by the box: a line edit knows Ctrl+Y as redo on Windows only.
        if (own)
            undo ? doUndo(watched) : doRedo(watched);
        return true;
    }

private:
    static bool canUndo(QObject *box)
    {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            return line->isUndoAvailable();
        auto *memo = qobject_cast<QPlainTextEdit *>(box);
        // A read-only memo always gives the key to the window, whatever history its document has.
        return memo && !memo->isReadOnly() && memo->document()->isUndoAvailable();
    }
    static bool canRedo(QObject *box)
    {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            return line->isRedoAvailable();
        auto *memo = qobject_cast<QPlainTextEdit *>(box);
        return memo && !memo->isReadOnly() && memo->document()->isRedoAvailable();
    }
    static void doUndo(QObject *box)
    {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->undo();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(box))
            memo->undo();
    }
    static void doRedo(QObject *box)
    {
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->redo();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(box))
            memo->redo();
    }

    // QPointer becomes null if an action is deleted, and the checks above then treat that action
    // as matching no key.
    QPointer<QAction> m_undo;
    QPointer<QAction> m_redo;
};

} // namespace

void passUndoToWindowWhenBoxHasNone(QWidget *window, QAction *undo, QAction *redo)
{
    // The filter is a child of window, so it lives as long as the window does; only boxes that
    // exist now get it.
    auto *filter = new BoxUndoFilter(undo, redo, window);
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        box->installEventFilter(filter);
    for (QPlainTextEdit *box : window->findChildren<QPlainTextEdit *>())
        box->installEventFilter(filter);
}
