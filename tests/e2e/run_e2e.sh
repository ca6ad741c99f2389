#!/usr/bin/env bash
# Drives the real program under Xvfb with key presses, typing and clicks, as a supplier would:
# opens a tender file, identifies a new participant, prices two lots, saves, exports the report
# to PDF, and closes everything. Then compares the saved file with the reference bytes and
# reads the PDF back.
#
#   run_e2e.sh PROGRAM FIXTURES_DIR OUTPUT_DIR
#
# Screenshots of every step go to OUTPUT_DIR/e2e-shots, the work files to OUTPUT_DIR/e2e-work.
set -euo pipefail

program=${1:?program path}
fixtures=${2:?fixtures folder}
out=${3:?output folder}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

"$root/tools/install-deps.sh" xvfb xdotool x11-utils imagemagick >&2

shots=$out/e2e-shots
work=$out/e2e-work
rm -rf "$shots" "$work"
mkdir -p "$shots" "$work"
mkdir -m 700 "$work/runtime"

# The participant typed into the window.
readonly NAME='Comércio Horizonte Ltda'
readonly CNPJ=45218763000141
readonly STREET='Rua das Palmeiras'
readonly NUMBER=1250
readonly DISTRICT='Centro'
readonly CITY='Joinville'
readonly UF=SC
readonly CEP=89201000

# Brand and unit value of each item, lot by lot, in item-code order.
readonly LOT1=('Tintaviva' '1,25' 'Folhabranca' '23,9' 'Prendetudo' '45,5')
readonly LOT2=('Espumax' '8,4' 'Brilhante' '2,35')
readonly GRAND_TOTAL='915,0000'

proposal=$work/proposta_00000000000000.txt
saved=$work/proposta_$CNPJ.txt
pdf=$work/proposta.pdf
cp "$fixtures/e2e_proposta.txt" "$proposal"

step=0
xvfb_pid=
program_pid=

fail() {
    echo "E2E FAILED: $*" >&2
    shot failure || true
    if [[ -s $work/program.log ]]; then
        echo "--- program output ---" >&2
        cat "$work/program.log" >&2
    fi
    exit 1
}

cleanup() {
    if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# shot NAME [WINDOW]: the whole screen, or one window cropped to its frame.
shot() {
    step=$((step + 1))
    local file
    file=$(printf '%s/%02d-%s.png' "$shots" "$step" "$1")
    import -display "$DISPLAY" -window "${2:-root}" "$file" 2>/dev/null || true
}

program_alive() {
    [[ -z $program_pid ]] || kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
}

focused_name() {
    xdotool getwindowfocus getwindowname 2>/dev/null || true
}

# wait_focus TITLE [SECONDS]: until the window holding the keyboard focus has that title.
wait_focus() {
    local title=$1 limit=${2:-60} t=0
    while [[ $(focused_name) != "$title" ]]; do
        program_alive
        ((t++ < limit * 10)) || fail "no window titled \"$title\" got the focus (focus on \"$(focused_name)\")"
        sleep 0.1
    done
}

# visible_window TITLE WIDTH: the id of the visible window with that title and width.
visible_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\\*?\$" 2>/dev/null); do
        if xwininfo -id "$id" | grep -q "Width: $2\$"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# refocus WINDOW: without a window manager nobody hands the focus back to a window when a
# dialog over it closes (a click on its title bar would); the test gives it back itself.
refocus() {
    local t=0
    while [[ $(xdotool getwindowfocus 2>/dev/null) != "$1" ]]; do
        program_alive
        xdotool windowfocus --sync "$1" 2>/dev/null || true
        ((t++ < 600)) || fail "could not give the focus back to window $1 (focus on \"$(focused_name)\")"
        sleep 0.1
    done
}

# wait_focus_on WINDOW: until the program itself has given that window the focus.
wait_focus_on() {
    local t=0
    while [[ $(xdotool getwindowfocus 2>/dev/null) != "$1" ]]; do
        program_alive
        ((t++ < 600)) || fail "window $1 did not get the focus (focus on \"$(focused_name)\")"
        sleep 0.1
    done
}

wait_window() {
    local title=$1 width=$2 limit=${3:-60} t=0 id
    until id=$(visible_window "$title" "$width"); do
        program_alive
        ((t++ < limit * 10)) || fail "no window \"$title\" $width pixels wide appeared"
        sleep 0.1
    done
    echo "$id"
}

# shellcheck source=typing.sh
source "$root/tests/e2e/typing.sh"

wait_file() {
    local t=0
    until [[ -s $1 ]]; do
        program_alive
        ((t++ < ${2:-60} * 10)) || fail "$1 was not written"
        sleep 0.1
    done
}

# ---- X server ----
# Xvfb picks a free display itself and writes its number once it is ready: two runs at once
# (the plain and the sanitized suites on one machine) never share a server.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((t = 0; t < 600; t++)); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s $work/display ]] || fail "could not start Xvfb"
export DISPLAY=:$(head -n 1 "$work/display")

# ---- The program ----
# Qt takes the desktop's number and date forms from LANG/LC_ALL by itself; the glibc locale
# need not be installed. E2E_LANG=en_US.UTF-8 runs the same day on an English desktop, where
# the same keys must give the same bytes and the report the same Brazilian numbers.
desktop_lang=${E2E_LANG:-pt_BR.UTF-8}
HOME=$work OFERTIX_HISTORICO=$work/historico.sqlite QT_QPA_PLATFORM=xcb LANG=$desktop_lang LC_ALL=$desktop_lang \
    XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1 \
    "$program" >"$work/program.log" 2>&1 &
program_pid=$!

selection=$(wait_window 'Norvale - Ofertix' 643)
refocus "$selection"
shot selecao-inicio "$selection"

# The focus starts on the browse button; the path box is the one before it.
key shift+Tab
typetext "$proposal"
shot selecao-caminho "$selection"
key ctrl+i

# The entry window has the same title; it is the wider one.
entry=$(wait_window 'Norvale - Ofertix' 846)
wait_focus_on "$entry"
sleep 0.5
shot entrada-aberta "$entry"

# ---- Participant: the focus is in the name box ----
typetext "$NAME"
key Tab          # document type: stays CNPJ
key Tab
typetext "$CNPJ"
key Tab
typetext 'E'     # company size: "Empresa de pequeno porte (EPP)"
key Tab
typetext "$STREET"
key Tab
typetext "$NUMBER"
key Tab
typetext "$DISTRICT"
key Tab
typetext "$CITY"
key Tab
typetext "$UF"
key Tab
typetext "$CEP"
shot participante "$entry"

# ---- Items ----
# price_lot BRAND VALUE ...: the first item's brand cell is current; Enter commits a cell and
# moves to the next stop (brand, unit value, then the next row's entry number).
price_lot() {
    while (($#)); do
        typetext "$1"
        key Return
        typetext "$2"
        key Return
        shift 2
        if (($#)); then key Return; fi
    done
}

# A click on the first item's brand cell.
xdotool mousemove --window "$entry" 440 277 click 1
sleep 0.3
price_lot "${LOT1[@]}"
shot lote1 "$entry"

key F7
sleep 0.3
xdotool mousemove --window "$entry" 440 277 click 1
sleep 0.3
price_lot "${LOT2[@]}"
shot lote2 "$entry"

# ---- Save ----
key ctrl+s
wait_focus 'Ofertix'
shot salvo
key Return
refocus "$entry"
[[ -s $saved ]] || fail "the saved proposal $saved is missing"
[[ ! -e $proposal ]] || fail "the file under the placeholder name is still there"

# ---- Report ----
key ctrl+i
wait_focus 'Visualização da proposta'
preview=$(xdotool getwindowfocus)
sleep 0.5
shot relatorio "$preview"
key ctrl+e
wait_focus 'Exportar para PDF'
dialog=$(xdotool getwindowfocus)
sleep 0.3
shot exportar "$dialog"
key ctrl+a
typetext "$pdf"
key Return
wait_file "$pdf"
refocus "$preview"
key Escape
refocus "$entry"

# ---- Closing ----
key ctrl+F4
t=0
while visible_window 'Norvale - Ofertix' 846 >/dev/null; do
    ((t++ < 600)) || fail "the entry window did not close on Ctrl+F4"
    sleep 0.1
done
refocus "$selection"
shot selecao-fim "$selection"
key ctrl+F4
for ((t = 0; t < 600; t++)); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not end on Ctrl+F4"
fi
wait "$program_pid" || fail "the program ended with status $?"
program_pid=

# ---- Checks ----
cmp "$saved" "$fixtures/e2e_proposta_salva.txt" \
    || fail "the saved proposal differs from tests/fixtures/e2e_proposta_salva.txt"
text=$(pdftotext -layout "$pdf" -) || fail "pdftotext could not read $pdf"
for expected in 'PROPOSTA DE PREÇOS' "$NAME" 'Prendetudo' "Total geral: R[$] +$GRAND_TOTAL"; do
    grep -Eq -- "$expected" <<<"$text" || fail "the PDF lacks \"$expected\""
done
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "$shots/$(printf %02d $((step + 1)))-pdf-pagina1" \
    || fail "pdftoppm could not draw $pdf"
echo "e2e: the proposal was typed, saved, printed to PDF and checked (shots in $shots)"
