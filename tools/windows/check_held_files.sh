#!/usr/bin/env bash
# Saving and exporting over a file another program holds, under Wine: the proposal, the PDF,
# the signed PDF and the spreadsheet, each written by the Windows bench over a file that a
# small program of the tests holds open shared with no one (as a spreadsheet program holds its
# open workbook), in a folder with a space in its name. Each must fail saying the file is open
# in another program, leave the old file as it was and no file of its own in the folder; once
# the file is let go, the same write succeeds.
#   check_held_files.sh WORK BENCH HOLDER WINE
# Run by test.sh, in its Wine prefix, after check_signing.sh (whose A1 file it signs with).
# Results go to WORK/held-results.txt, a "NAME STATUS" line each.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:?work folder}
bench=${2:?bench program}
holder=${3:?holding program}
wine=${4:?wine}
# shellcheck source=wine.sh
source "$here/wine.sh"
begin_checks "$work" held
folder="$dir/Pasta sincronizada"
mkdir -p "$folder"

proposal="$dir/proposta.txt"
cp "$root/tests/fixtures/e2e_proposta_salva.txt" "$proposal"
held_message="o arquivo está aberto em outro programa; feche-o e tente de novo"
# The old file each write finds in place.
printf 'antigo' >"$dir/antigo"

run_bench() { # LOG OPERATION TARGET [ARGUMENTS...]
    local log=$1 op=$2 target=$3
    shift 3
    (cd "$dir" && exec timeout 300 "$wine" "$bench" "$op" "$(windows_path "$proposal")" \
        "$(windows_path "$target")" "$@") >"$log" 2>&1
}

check_held() { # NAME OPERATION FILE [ARGUMENTS...]
    local name=$1 op=$2 target="$folder/$3" holding waited status before
    shift 3
    cp "$dir/antigo" "$target"
    rm -f "$dir/pronto" "$dir/solta"
    "$wine" "$holder" "$(windows_path "$target")" "$(windows_path "$dir/pronto")" \
        "$(windows_path "$dir/solta")" >"$dir/$name.holder.log" 2>&1 &
    holding=$!
    # Until the holder says it holds the file (or has ended, having failed).
    for ((waited = 0; waited < 1200; ++waited)); do
        [[ -f $dir/pronto ]] && break
        kill -0 "$holding" 2>/dev/null || break
        sleep 0.25
    done
    if [[ ! -f $dir/pronto ]]; then
        cat "$dir/$name.holder.log" >&2
        touch "$dir/solta"
        wait "$holding"
        record "held:$name" 1
        return
    fi
    before=$(ls -A "$folder")
    run_bench "$dir/$name.log" "$op" "$target" "$@"
    status=$?
    touch "$dir/solta"
    wait "$holding"
    ((status != 0)) && grep -qF "$held_message" "$dir/$name.log" &&
        cmp -s "$target" "$dir/antigo" && [[ $(ls -A "$folder") == "$before" ]]
    status=$?
    ((status)) && { echo "held:$name (bench status and output):" && cat "$dir/$name.log"; } >&2
    record "held:$name" "$status"

    # Let go: the same write replaces the old file.
    run_bench "$dir/$name.again.log" "$op" "$target" "$@" && ! cmp -s "$target" "$dir/antigo"
    status=$?
    ((status)) && cat "$dir/$name.again.log" >&2
    record "held:$name:released" "$status"
}

check_held proposal save "proposta do fornecedor.txt"
check_held pdf pdf "proposta.pdf"
check_held spreadsheet xlsx-export "planilha.xlsx"
if [[ -f $work/signing/a1.p12 ]]; then
    check_held signed-pdf pdf-signed "proposta assinada.pdf" \
        "$(windows_path "$work/signing/a1.p12")" 'senha do A1'
else
    record "held:signed-pdf (no A1 file from check_signing.sh)" 1
fi
exit 0
