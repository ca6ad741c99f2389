#!/usr/bin/env bash
# Builds the reader's fuzzer with clang and runs it for the given seconds on one core.
#   fuzz/run.sh SECONDS [BUILD_DIR]
# The corpus grows in BUILD_DIR/corpus (seeded from tests/fixtures) and survives runs;
# a crashing, hanging or memory-hungry input is left as BUILD_DIR/crash-*, timeout-*, oom-*.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/../build-fuzz}

"$root/tools/install-deps.sh" clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOFERTIX_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_reader -j2

corpus=$build/corpus
mkdir -p "$corpus"
cp -n "$root"/tests/fixtures/*.txt "$corpus"/

cd "$build"
# One job, one worker: the machine is shared. An input that takes more than 10 s or makes the
# process pass 2 GB is a finding; inputs are kept under 16 KB, above the largest fixture.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./fuzz/fuzz_reader -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -dict="$root/fuzz/proposal.dict" -jobs=1 -workers=1 -print_final_stats=1 \
    "$corpus" || status=$?
# With -jobs the fuzzer's own output goes to fuzz-0.log.
tail -n 25 fuzz-0.log
exit "${status:-0}"
