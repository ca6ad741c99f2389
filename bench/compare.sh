#!/usr/bin/env bash
# Times loading and saving a generated 50,000-item proposal against plain commands that do
# the least the same job needs (decode and split every line; encode and write the file),
# with /usr/bin/time -v for the peak memory. Prints a Markdown table.
#   bench/compare.sh [BUILD_DIR] [ITEMS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/../build-bench}
items=${2:-50000}

"$root/tools/install-deps.sh" time
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ofertix_bench ofertix_genproposal -j2 >/dev/null
bench=$build/bench/ofertix_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/proposta.txt
"$build/bench/ofertix_genproposal" "$items" "$file"
iconv -f cp1252 -t utf-8 "$file" >"$work/proposta-utf8.txt"
mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')

# Runs a command under /usr/bin/time -v, the file already in the page cache, and prints
# "seconds peak-MB".
measure() {
    cat "$file" "$work/proposta-utf8.txt" >/dev/null
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt"
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
                                   for (i = 1; i <= n; i++) s = s * 60 + t[i] }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%.2f %.0f\n", s, kb / 1024 }' "$work/time.txt"
}

row() { # label command...
    local label=$1
    shift
    read -r seconds peak < <(measure "$@")
    echo "| $label | $seconds | $peak |"
}

echo "File: $items items, $mb MB (Windows-1252). Machine: $(nproc) cores, $(uname -r)."
echo
echo "| command | seconds | peak MB |"
echo "|---|---:|---:|"
row "ofertix_bench load" "$bench" load "$file"
row "iconv cp1252→utf-8 \| awk -F'\|' (split every field)" \
    sh -c "iconv -f cp1252 -t utf-8 '$file' | awk -F'|' '{ n += NF } END { print n }'"
row "ofertix_bench save (load, then save through QSaveFile)" \
    "$bench" save "$file" "$work/salva.txt"
row "iconv utf-8→cp1252 > OUT && sync OUT" \
    sh -c "iconv -f utf-8 -t cp1252 '$work/proposta-utf8.txt' > '$work/ref.txt' && sync '$work/ref.txt'"
row "ofertix_bench pdf (load, report, PDF)" "$bench" pdf "$file" "$work/proposta.pdf"
row "ofertix_bench xlsx-export (load, items to XLSX)" "$bench" xlsx-export "$file" "$work/itens.xlsx"
row "ofertix_bench xlsx-import (load, read that XLSX, plan, apply)" \
    "$bench" xlsx-import "$file" "$work/itens.xlsx"
if command -v soffice >/dev/null; then
    # The same rows as the program's CSV, then LibreOffice's conversion to XLSX.
    "$bench" xlsx-export "$file" "$work/planilha.csv" >/dev/null 2>&1
    row "soffice --convert-to xlsx (the same rows as CSV)" \
        env HOME="$work" soffice --headless --infilter="CSV:59,34,76,1" --convert-to xlsx \
        --outdir "$work" "$work/planilha.csv"
fi
if command -v libreoffice >/dev/null; then
    # The items as CSV, then LibreOffice's own conversion to PDF.
    iconv -f cp1252 -t utf-8 "$file" | awk -F'|' '$1 == "A" { print $2 ";" $3 ";" $4 ";" $5 ";" $6 }' \
        >"$work/itens.csv"
    row "libreoffice --convert-to pdf (items as CSV)" \
        libreoffice --headless --convert-to pdf --outdir "$work" "$work/itens.csv"
else
    echo
    echo "LibreOffice is not installed: no CSV → PDF reference."
fi
cmp -s "$file" "$work/salva.txt" && echo && echo "The saved file is byte for byte the generated one."
