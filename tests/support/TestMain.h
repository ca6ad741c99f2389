#pragma once

#include <QtTest/QTest>

#include "Waits.h"

namespace TestSupport {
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
