#pragma once

#include <functional>

class QWidget;

// Runs a command handler; an error the handler does not deal with itself is shown in the
// error dialog, and the program then waits for the next command. Exceptions must never reach
// Qt's event loop. The one place that words an error for the user: a ProposalError by its
// message, a lack of memory by ours, any other exception by its own text.
void runGuarded(QWidget *parent, const std::function<void()> &command);
