#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QWidget;

// A command of a window: the action's object name (tests and the window find it by it), its
// hint (the action's text, tool tip and status tip), its keys, its icon and where its keys
// work. Every member has a default, so a table row names only what it uses.
struct CommandDefinition
{
    const char *name = nullptr;
    QString hint = {};
    QList<QKeySequence> keys = {};
    QIcon icon = {};
    // Qt::WidgetShortcut for a command of one widget, e.g. the grid's copy and paste, so that
    // a cell being typed in keeps its own.
    Qt::ShortcutContext context = Qt::WindowShortcut;
};

// The one way to make a command: creates the action as the definition says, adds it to
// owner, so that its keys work there, and runs handler inside runGuarded(owner, ...), so that
// an error the handler leaves reaches the user as the error dialog and never Qt's event loop.
// An empty handler leaves the connection to the caller.
//
// A window's table of commands:
//
//     const struct
//     {
//         QAction **action;
//         CommandDefinition command;
//         void (TFLancamentoProposta::*handler)();
//     } commands[] = {
//         {&ActSalvarProposta,
//          {"ActSalvarProposta", "Salvar proposta", {QKeySequence(Qt::CTRL | Qt::Key_S)},
//          icons[7]}, &TFLancamentoProposta::bbtSalvarClick},
//     };
//     for (const auto &[action, command, handler] : commands)
//         *action = makeCommand(this, command, [this, handler] { (this->*handler)(); });
//
// A command of the grid alone:
//
//     makeCommand(dbgItensDados,
//                 {"ActColarItens", "Colar", {QKeySequence(QKeySequence::Paste)}, {},
//                  Qt::WidgetShortcut},
//                 [this] { dbgItensColar(); });
//
// A handler that must not run at some moment (while a save walks the tables) returns at once
// itself.
QAction *makeCommand(QWidget *owner,
                     const CommandDefinition &command,
                     std::function<void()> handler);
