#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then builds the same
# tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again, and the price
# history's tests with ThreadSanitizer.
#   tools/test.sh            everything (what CI runs)
#   tools/test.sh --quick    the plain build only
# Any other arguments go to ctest (for example -R shell, -L e2e).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0
args=()
for a in "$@"; do
    if [[ $a == --quick ]]; then quick=1; else args+=("$a"); fi
done
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
# The price history's tests run against a PostgreSQL server of their own as well.
(cd "$root/build" && "$root/tools/with-postgres.sh" ctest --output-on-failure --timeout 600 "${args[@]}")
if ((!quick)); then
    "$root/tools/test-sanitized.sh" "${args[@]}"
    # The price history's threads under ThreadSanitizer (which AddressSanitizer excludes).
    if ((!${#args[@]})); then
        "$root/tools/test-tsan.sh"
    fi
fi
# The Windows build, under Wine, where its cross-built libraries are already in the cache
# (building them takes about 40 minutes: tools/windows/build.sh does it once), with a
# PostgreSQL server of its own for the price history's tests.
if ((!${#args[@]})); then
    windows_cache=$(bash -c 'source "$1/tools/windows/libraries.sh" && windows_cache_dir' _ "$root")
    if [[ -f $windows_cache/versions.txt ]]; then
        "$root/tools/with-postgres.sh" bash "$root/tools/windows/test.sh"
    else
        echo "Windows: not tested, no cross-built libraries in $windows_cache (tools/windows/build.sh builds them)."
    fi
fi
