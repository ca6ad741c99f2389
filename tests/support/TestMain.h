#pragma once

#include <QtTest/QTest>

// Qt's waits give up after five seconds, which a machine busy with a build (or a sanitized
// run) can exceed while doing nothing wrong. A wait that is met ends at once, so a long limit
// costs a passing test nothing; only a failing one waits it out.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestSupport::longWaitMs)
#define QTRY_VERIFY2(expr, message) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, message, TestSupport::longWaitMs)
#define QTRY_COMPARE(expr, expected) \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestSupport::longWaitMs)

namespace TestSupport {
// How long a test waits for something that must come (a window, a dialog, an answer).
constexpr int longWaitMs = 60000;
// Runs before the application object exists: headless platform and the Brazilian
// locale every test expects, whatever the machine running the tests is set to.
void prepareEnvironment();
// The offscreen platform has no window manager: nothing activates the window left
// behind when a dialog or a modal window closes. This stands in for one.
void installWindowManagerStandIn();
} // namespace TestSupport

// QTEST_MAIN with the test environment prepared first.
#define OFERTIX_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestSupport::prepareEnvironment(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestSupport::installWindowManagerStandIn(); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
