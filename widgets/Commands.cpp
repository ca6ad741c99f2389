/*
 * Builds a QAction from a CommandDefinition and attaches it to its owner widget; when a handler is
 * given, each trigger runs it through runGuarded.
 */
#include "widgets/Commands.h"

#include "widgets/CommandGuard.h"

#include <QAction>
#include <QWidget>

QAction *makeCommand(QWidget *owner,
                     const CommandDefinition &command,
                     std::function<void()> handler)
{
    auto *action = new QAction(command.hint, owner);
    action->setObjectName(QString::fromLatin1(command.name));
    action->setToolTip(command.hint);
    action->setStatusTip(command.hint);
    action->setShortcuts(command.keys);
    action->setShortcutContext(command.context);
    action->setIcon(command.icon);
    owner->addAction(action);
    if (handler) {
        // With owner as the context, the connection ends when the owner is destroyed; the lambda
        // keeps its own moved copy of the handler.
        QObject::connect(action, &QAction::triggered, owner, [owner, handler = std::move(handler)] {
            runGuarded(owner, handler);
        });
    }
    return action;
}
