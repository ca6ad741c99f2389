#pragma once

#include <QString>

class QWidget;

namespace TestSupport {
// Types any text, accents included, one key at a time. Each key goes to `target`, or, when
// it is null, to the widget that has the focus at that moment, as a keyboard does.
void typeText(QWidget *target, const QString &text);
} // namespace TestSupport
