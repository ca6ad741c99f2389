#pragma once

#include "Waits.h"

#include <QtTest/QTest>

namespace TestSupport {
// Runs before the application object exists: the Brazilian locale every test expects,
// whatever the machine running the tests is set to.
void prepareCoreEnvironment();
} // namespace TestSupport

// QTEST_GUILESS_MAIN with the locale pinned first: for tests of the core, which need no
// window and no display.
#define OFERTIX_CORE_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestSupport::prepareCoreEnvironment(); \
        QCoreApplication app(argc, argv); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
