#pragma once

class QAction;
class QWidget;

// Ctrl+Z and Ctrl+Y (the window's undo and redo keys) in a text box: the box undoes or redoes
// its own typing first; once it has nothing of its own left, the key goes to the window's
// action, which undoes the proposal's last change. Covers the QLineEdit and QPlainTextEdit
// boxes below `window` (an editable combo box's too) that exist when it is called.
void passUndoToWindowWhenBoxHasNone(QWidget *window, QAction *undo, QAction *redo);
