#!/usr/bin/env bash
# A supplier's day with the installed program under Wine, driven by keys as the Linux
# end-to-end test drives the Linux program: a body's file opened from a folder with accents
# and a space, the participant identified, two lots priced, saved, the spreadsheet and the
# report's PDF exported, the report signed with an A1 file, everything closed. The saved
# proposal must be the Linux end-to-end test's bytes; the PDFs carry the report's text, the
# signed one a valid signature.
#   check_supplier_day.sh WORK WINE
# Run by check_installer.sh while the program is installed, with its Wine prefix and X
# server. Results go to WORK/dia-results.txt, a "NAME STATUS" line each.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:?work folder}
wine=${2:?wine}
# shellcheck source=wine.sh
source "$here/wine.sh"
begin_checks "$work" dia

folder="$WINEPREFIX/drive_c/users/Public/Documents/Licitações do dia"
windows_folder='C:\users\Public\Documents\Licitações do dia'
rm -rf "$folder"
mkdir -p "$folder"
cp "$root/tests/fixtures/e2e_proposta.txt" "$folder/proposta_00000000000000.txt"
saved="$folder/proposta_45218763000141.txt"

# The participant's A1 file, made from the fixed test key.
password='senha do A1'
openssl req -x509 -new -key "$root/tests/fixtures/a1_crt_curto.key" -out "$dir/a1.pem" -days 10 \
    -subj "/C=BR/O=ICP-Brasil/CN=COMERCIO HORIZONTE LTDA:45218763000141" \
    -addext "keyUsage=critical,digitalSignature,nonRepudiation" \
    -addext "basicConstraints=CA:false" >"$dir/openssl.log" 2>&1 &&
    openssl pkcs12 -export -legacy -in "$dir/a1.pem" -inkey "$root/tests/fixtures/a1_crt_curto.key" \
        -out "$WINEPREFIX/drive_c/users/Public/a1-dia.p12" -name a1 -passout "pass:$password" \
        >>"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log" >&2; record supplier_day 1; exit 0; }

program=
step=0
shot() {
    step=$((step + 1))
    import -window root "$(printf '%s/%02d-%s.png' "$dir" "$step" "$1")" 2>/dev/null || true
}
stop_program() {
    [[ -n $program ]] && kill "$program" 2>/dev/null
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
}
failed() {
    echo "supplier's day under Wine: $1" >&2
    shot falhou
    stop_program
    record supplier_day 1
    exit 0
}
# A visible window with this title (and width), within a minute: its id.
wait_window() {
    local id t
    for ((t = 0; t < 600; ++t)); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            if [[ -z ${2:-} ]] || xwininfo -id "$id" | grep -q "Width: $2\$"; then
                echo "$id"
                return 0
            fi
        done
        kill -0 "$program" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# Until the command succeeds, within a minute.
within_a_minute() {
    local t
    for ((t = 0; t < 600; ++t)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
wait_gone() { within_a_minute no_window "$1"; }
wait_file() { within_a_minute test -s "$1"; }
# shellcheck source=../../tests/e2e/typing.sh
source "$root/tests/e2e/typing.sh"
# xdotool types no accented letter into Wine (Wine reads the keyboard's map once): those go
# through the clipboard, as a paste.
paste() {
    printf '%s' "$1" | xclip -selection clipboard
    sleep 0.2
    key ctrl+v
}
# A dialog's answer: waits for it, types the text if any, presses Enter, waits until it is
# gone.
answer() { # TITLE [TEXT]
    wait_window "$1" >/dev/null || failed "no window \"$1\""
    sleep 0.3
    if [[ -n ${2:-} ]]; then
        key ctrl+a
        typetext "$2"
    fi
    key Return
    wait_gone "$1" || failed "the window \"$1\" stayed"
}

env -u WINEPATH -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM \
    OFERTIX_HISTORICO='C:\users\Public\historico-dia.sqlite' \
    "$wine" "C:\\Program Files\\Ofertix\\ofertix.exe" \
    "$windows_folder\\proposta_00000000000000.txt" >"$dir/program.out" 2>&1 &
program=$!
entry=$(wait_window 'Norvale - Ofertix' 846) || failed "the entry window did not open"
xdotool windowfocus --sync "$entry" 2>/dev/null
sleep 0.5
shot entrada

# The participant: the focus starts in the name box.
paste 'Comércio Horizonte Ltda'
key Tab
key Tab
typetext 45218763000141
key Tab
typetext E
for text in 'Rua das Palmeiras' 1250 Centro Joinville SC 89201000; do
    key Tab
    typetext "$text"
done
# Two lots, brand and unit value of each item; Enter moves on.
price() {
    xdotool mousemove --window "$entry" 440 277 click 1
    sleep 0.3
    for text in "$@"; do
        typetext "$text"
        key Return
    done
}
price Tintaviva 1,25 Folhabranca 23,9 Prendetudo 45,5
key F7
price Espumax 8,4 Brilhante 2,35
shot precos

key ctrl+s
answer Ofertix
[[ -s $saved ]] || failed "the saved proposal is missing"
cmp -s "$saved" "$root/tests/fixtures/e2e_proposta_salva.txt"
record supplier_day:saves_the_linux_bytes $?

key ctrl+shift+e
answer 'Exportar planilha' planilha.xlsx
answer Ofertix
[[ -s $folder/planilha.xlsx ]]
record supplier_day:exports_the_spreadsheet $?

key ctrl+i
preview=$(wait_window 'Visualização da proposta') || failed "no report preview"
sleep 0.5
shot relatorio
key ctrl+e
answer 'Exportar para PDF' proposta.pdf
wait_file "$folder/proposta.pdf" || failed "no PDF written"
text=$(pdftotext -layout "$folder/proposta.pdf" - 2>/dev/null)
grep -q 'PROPOSTA DE PREÇOS' <<<"$text" && grep -q 'Comércio Horizonte Ltda' <<<"$text" &&
    grep -Eq 'Total geral: R[$] +915,0000' <<<"$text"
record supplier_day:exports_the_pdf $?

xdotool windowfocus --sync "$preview" 2>/dev/null
key ctrl+shift+s
answer 'Certificado digital' 'C:\users\Public\a1-dia.p12'
answer 'Senha do certificado' "$password"
answer 'Assinar e exportar PDF' proposta-assinada.pdf
answer Ofertix
signed=$(pdfsig -nocert "$folder/proposta-assinada.pdf" 2>&1)
grep -q "Signature Validation: Signature is Valid" <<<"$signed" &&
    grep -q "Total document signed" <<<"$signed"
status=$?
((status)) && echo "$signed" >&2
record supplier_day:signs $status

# Closed as a user closes it: the preview, the entry window, the selection window.
xdotool windowfocus --sync "$preview" 2>/dev/null
key Escape
wait_gone 'Visualização da proposta' || failed "the preview stayed"
xdotool windowfocus --sync "$entry" 2>/dev/null
key ctrl+F4
selection=$(wait_window 'Norvale - Ofertix' 643) || failed "no selection window after the entry window"
xdotool mousemove --window "$selection" 300 110 click 1
sleep 0.3
key ctrl+F4
wait_gone 'Norvale - Ofertix' || failed "the program's windows stayed"
shot fim
# Under Wine the program may stay after its last window is gone (see docs/windows.md).
stop_program
record supplier_day 0
exit 0
