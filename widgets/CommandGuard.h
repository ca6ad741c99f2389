#pragma once

#include <functional>

class QWidget;

// Runs a command handler; an error the handler does not deal with itself is shown in the
// error dialog with its own text, and the program then waits for the next command.
// Exceptions must never reach Qt's event loop.
void runGuarded(QWidget *parent, const std::function<void()> &command);
