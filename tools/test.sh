#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then builds the same
# tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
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
fi
