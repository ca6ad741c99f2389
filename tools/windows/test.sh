#!/usr/bin/env bash
# Tests the Windows build under Wine:
#   bash tools/windows/test.sh
# Builds it first (tools/windows/build.sh). Runs, with Qt's Windows platform plugin on a
# private X server, the test programs that Wine can run, then checks the installer: a silent
# install into a throw-away Wine prefix, the installed program opening a body's file up to
# the entry window, the Windows bench saving the same bytes as the Linux one, a report PDF,
# and an uninstall that leaves nothing behind; then a report signed with an A1 file by the
# Windows back end, checked with pdfsig and OpenSSL; then the price history on PostgreSQL
# servers (run it under tools/with-postgres.sh for the test server's checks); then the
# proposal, the PDFs and the spreadsheet written over files another program holds. Ends with
# "N passed, M failed".
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-windows"

installer=$(bash "$here/build.sh" | tail -n 1)
if [[ ! -f $installer ]]; then
    echo "Windows: the build failed."
    echo "0 passed, 1 failed"
    exit 1
fi
# shellcheck source=libraries.sh
source "$here/libraries.sh"
prefix=$(windows_cache_dir)

work=$(mktemp -d -t ofertix-wine.XXXXXX)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export wineserver
# shellcheck source=wine.sh
source "$here/wine.sh"

display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
# Wine's user locale follows the environment: Portuguese (Brazil), as our users' Windows.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    localedef -i pt_BR -f UTF-8 pt_BR.UTF-8 >/dev/null 2>&1 || echo "Windows: no pt_BR locale for Wine"
fi
export LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8
"$wine" wineboot --init >"$work/wineboot.log" 2>&1
"$wineserver" -w

passed=0
failed=0
result() { # NAME STATUS
    if [[ $2 -eq 0 ]]; then
        passed=$((passed + 1))
        echo "PASS  $1"
    else
        failed=$((failed + 1))
        echo "FAIL  $1"
    fi
}

# The test programs, with the Qt of the cache and the program's libraries.
WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$build/deploy")"
QT_PLUGIN_PATH=$(windows_path "$prefix/plugins")
export WINEPATH QT_PLUGIN_PATH
export QT_QPA_PLATFORM=windows
mapfile -t tests < <(sed -n 's/^\s*\(tst_[a-z_]*\)\s*$/\1/p' "$here/tests.txt")
for test in "${tests[@]}"; do
    exe="$build/tests/$test.exe"
    if [[ ! -f $exe ]]; then
        result "$test (not built)" 1
        continue
    fi
    (cd "$build/tests" && exec timeout 300 "$wine" "$exe" -o "$work/$test.txt,txt") >/dev/null 2>&1 &
    running=$!
    # A test program stopped once its own report is finished: the report says how it went.
    finished=0
    stop_when_reported "$running" "$work/$test.txt" '^\*\*\*\*\*\*\*\*\* Finished testing' 300 && finished=1
    wait "$running"
    status=$?
    if ((finished)); then
        grep -q '^Totals: [0-9]* passed, 0 failed' "$work/$test.txt"
        status=$?
    fi
    result "$test" "$status"
    mkdir -p "$build/test-logs"
    cp "$work/$test.txt" "$build/test-logs/" 2>/dev/null
    if [[ $status -ne 0 ]]; then
        grep -E '^(FAIL!|   Loc|   Actual|   Expected|QFATAL|Totals)' "$work/$test.txt" 2>/dev/null | head -20
    fi
done

# checks NAME SCRIPT ARGUMENTS...: runs one of the check scripts, which writes
# $work/NAME-results.txt, and counts its results here.
checks() {
    local name=$1 line_name status
    shift
    bash "$here/$1" "${@:2}"
    while read -r line_name status; do
        result "$line_name" "$status"
    done <"$work/$name-results.txt"
}

checks installer check_installer.sh "$installer" "$work" "$wine"

# A report signed with an A1 file by the Windows back end, checked on the Linux side.
checks signing check_signing.sh "$work" "$build/bench/ofertix_bench.exe" "$wine"

# The price history on a PostgreSQL server: a silent one, a refusing one, the test command's.
checks server check_history_server.sh "$work" "$build/bench/ofertix_bench.exe" "$wine"

# Saving and exporting over files another program holds.
checks held check_held_files.sh "$work" "$build/bench/ofertix_bench.exe" \
    "$build/tests/ofertix_holdfile.exe" "$wine"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
