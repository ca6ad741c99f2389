#pragma once

#include <QLocale>

// The one locale of every number and date the program shows, prints or exports: Brazilian
// whatever the desktop's language ("1.234,5000", "R$ 1.234,50", "31/12/2025"), as the public
// body reads them. Typed text goes through NumberReader, which also takes the desktop's own
// unambiguous forms; the proposal file has its own forms (TableFields::fileLocale).
const QLocale &displayLocale();
