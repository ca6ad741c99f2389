#!/usr/bin/env bash
# Builds a fuzzer with clang and runs it for the given seconds on one core.
#   fuzz/run.sh SECONDS [BUILD_DIR] [FUZZER]
# FUZZER is fuzz_reader (the proposal file, the default), fuzz_xlsx or fuzz_csv (the
# spreadsheet readers) or fuzz_import (the import plan over text tables). The corpus grows in BUILD_DIR/corpus-FUZZER (seeded from
# tests/fixtures) and survives runs; a crashing, hanging or memory-hungry input is left as
# BUILD_DIR/crash-*, timeout-*, oom-*.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR] [FUZZER]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/../build-fuzz}
fuzzer=${3:-fuzz_reader}

"$root/tools/install-deps.sh" clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOFERTIX_FUZZ=ON >/dev/null
cmake --build "$build" --target "$fuzzer" -j2

case $fuzzer in
fuzz_reader) seeds=("$root"/tests/fixtures/*.txt) dict=$root/fuzz/proposal.dict ;;
fuzz_xlsx) seeds=("$root"/tests/fixtures/*.xlsx) dict=$root/fuzz/sheet.dict ;;
fuzz_csv) seeds=("$root"/tests/fixtures/*.csv "$root"/tests/fixtures/planilha_*.txt)
    dict=$root/fuzz/sheet.dict ;;
fuzz_import) seeds=("$root"/tests/fixtures/*.csv) dict=$root/fuzz/import.dict ;;
*) echo "unknown fuzzer $fuzzer" >&2; exit 2 ;;
esac
# The proposal fuzzer's corpus keeps its old name.
corpus=$build/corpus
[ "$fuzzer" = fuzz_reader ] || corpus=$build/corpus-$fuzzer
mkdir -p "$corpus"
cp -n "${seeds[@]}" "$corpus"/

# Each fuzzer in its own folder: several may run at once, each with its own log.
mkdir -p "$build/run-$fuzzer"
cd "$build/run-$fuzzer"
# One job, one worker: the machine is shared. An input that takes more than 10 s or makes the
# process pass 2 GB is a finding. Inputs are kept under 16 KB for the text readers, above the
# largest fixture; an XLSX needs room for its zip.
max_len=16384
[ "$fuzzer" = fuzz_xlsx ] && max_len=65536
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -dict="$dict" -jobs=1 -workers=1 -print_final_stats=1 \
    "$corpus" || status=$?
# With -jobs the fuzzer's own output goes to fuzz-0.log.
tail -n 25 fuzz-0.log
exit "${status:-0}"
