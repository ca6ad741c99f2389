#!/usr/bin/env bash
# Builds the price history's tests with ThreadSanitizer in build-tsan/ and runs them (the
# history's service is the program's code that runs threads). A report fails the run.
# tools/test.sh runs it after the sanitized build's tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-tsan"
"$root/tools/install-deps.sh"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFERTIX_TSAN=ON
fi
cmake --build "$build" --parallel "$(nproc)" --target tst_history
# A test that mounts a small file system forks after the service's threads have started.
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp halt_on_error=1 exitcode=66 die_after_fork=0 second_deadlock_stack=1"
cd "$build"
"$root/tools/with-postgres.sh" ctest --output-on-failure --timeout 900 -R '^tst_history$'
