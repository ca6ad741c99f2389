/*
 * Builds the Brazilian Portuguese locale once and returns that object.
 */
#include "proposal/DisplayLocale.h"

const QLocale &displayLocale()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}
