#pragma once

#include <QtTest/QTest>

// Qt's waits give up after five seconds, which a machine busy with a build (or a sanitized
// run) can exceed while doing nothing wrong. A wait that is met ends at once, so a long limit
// costs a passing test nothing; only a failing one waits it out.
namespace TestSupport {
// How long a test waits for something that must come (a window, a dialog, an answer).
constexpr int longWaitMs = 60000;
} // namespace TestSupport

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestSupport::longWaitMs)
#define QTRY_VERIFY2(expr, message) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, message, TestSupport::longWaitMs)
#define QTRY_COMPARE(expr, expected) \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestSupport::longWaitMs)
