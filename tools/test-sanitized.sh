#!/usr/bin/env bash
# Builds the program and the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs every test there (about 7 minutes from scratch on two cores).
# tools/test.sh runs it after the plain build's tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-sanitize"
"$root/tools/install-deps.sh"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFERTIX_SANITIZE=ON
fi
cmake --build "$build" --parallel "$(nproc)"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}
cd "$build"
# The price history's tests run against a PostgreSQL server of their own as well.
"$root/tools/with-postgres.sh" ctest --output-on-failure --timeout 900 "$@"
