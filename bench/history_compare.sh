#!/usr/bin/env bash
# Times recording a supplier's earlier proposals into the price history, (a) through
# `ofertix_bench history-import` into a new SQLite file, against (b) plain commands doing the
# least of the same job: decode each file with iconv, pick the priced item rows with awk, and
# load them with the sqlite3 shell into an FTS5 table; and (c) the leanest such pass, one iconv
# and one awk over all the files with only what a price needs. All read the same files, which
# are in the page cache first; all end with the rows on disk.
#   bench/history_compare.sh [BUILD_DIR] [PRICED_ITEMS] [PROPOSALS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/../build-bench}
priced=${2:-2000}
proposals=${3:-100}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ofertix_bench ofertix_genproposal -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$work/propostas
"$build/bench/ofertix_genproposal" --priced "$priced" --tenders "$proposals" "$folder"
mb=$(du -sm "$folder" | cut -f1)
echo "$proposals saved proposals of $priced priced items ($mb MB)"

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

cat "$folder"/* >/dev/null
start=$(now)
"$build/bench/ofertix_bench" history-import "$work/ofertix.sqlite" "$folder" >/dev/null 2>&1
ours=$(seconds "$start" "$(now)")
ours_items=$("$build/bench/ofertix_bench" history-stats "$work/ofertix.sqlite" 2>/dev/null | tail -n 1)

cat "$folder"/* >/dev/null
start=$(now)
for file in "$folder"/*; do
    iconv -f WINDOWS-1252 -t UTF-8 "$file" | awk -F'|' -v OFS=$'\037' -v ORS=$'\036' '
        function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
        function number(s) { s = trim(s); gsub(/\./, "", s); sub(/,/, ".", s); return s + 0 }
        $1 == "C" { participant = $4; next }
        $1 == "H" { modality = trim($2); year = $3 + 0; tender = $4 + 0; lot = $5 + 0; next }
        NF > 9 && number($5) > 0 {
            description = trim($3)
            print participant, modality, year, tender, lot, $2 + 0, description,
                  tolower(description), trim($7), number($4), trim($8), number($5)
        }'
done >"$work/itens"
sqlite3 "$work/shell.sqlite" >/dev/null <<SQL
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE VIRTUAL TABLE item USING fts5 (participante UNINDEXED, modalidade UNINDEXED,
    ano UNINDEXED, numero UNINDEXED, lote UNINDEXED, codigo UNINDEXED, descricao UNINDEXED,
    descricao_dobrada, unidade UNINDEXED, quantidade UNINDEXED, marca UNINDEXED,
    valor_unitario UNINDEXED);
.import --ascii $work/itens item
SQL
shell=$(seconds "$start" "$(now)")
shell_items=$(sqlite3 "$work/shell.sqlite" "SELECT COUNT(*) FROM item")

# (c) The leanest: one iconv and one awk over all the files at once, only what a price needs
# (code, description, unit, brand, value), loaded by the sqlite3 shell into FTS5.
cat "$folder"/* >/dev/null
start=$(now)
cat "$folder"/* | iconv -f WINDOWS-1252 -t UTF-8 | awk -F'|' -v OFS=$'\037' -v ORS=$'\036' '
    function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
    NF > 9 && $5 + 0 > 0 { print $2 + 0, trim($3), trim($7), trim($8), trim($5) }' \
    >"$work/itens-enxutos"
sqlite3 "$work/lean.sqlite" >/dev/null <<SQL
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE VIRTUAL TABLE item USING fts5 (codigo UNINDEXED, descricao, unidade UNINDEXED,
    marca UNINDEXED, valor_unitario UNINDEXED);
.import --ascii $work/itens-enxutos item
SQL
lean=$(seconds "$start" "$(now)")
lean_items=$(sqlite3 "$work/lean.sqlite" "SELECT COUNT(*) FROM item")

echo "(a) ofertix_bench history-import:   $ours s ($ours_items)"
echo "(b) iconv | awk, then sqlite3 FTS5: $shell s ($shell_items itens)"
echo "(c) one iconv | awk pass, sqlite3 FTS5 (code, description, unit, brand, value): $lean s ($lean_items itens)"
