#pragma once

#include "proposal/MoneySum.h"

#include <QTest>

// What QCOMPARE prints for a sum of totals: its exact value, all eight decimals.
inline char *toString(const MoneySum &sum)
{
    return QTest::toString(sum.text(8));
}
