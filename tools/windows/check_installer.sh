#!/usr/bin/env bash
# The installer's check under Wine, run by test.sh in its Wine prefix and X server:
#   check_installer.sh INSTALLER WORK_FOLDER WINE
# Writes "name status" lines to WORK_FOLDER/installer-results.txt.
set -uo pipefail

installer=$1
work=$2
wine=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
fixtures="$root/tests/fixtures"
# shellcheck source=wine.sh
source "$here/wine.sh"
begin_checks "$work" installer

# A silent install, for every user, into Program Files.
"$wine" "$(windows_path "$installer")" /S >"$work/install.log" 2>&1
"$wineserver" -w
installed="$WINEPREFIX/drive_c/Program Files/Ofertix"
[[ -f $installed/ofertix.exe && -f $installed/desinstalar.exe && -f $installed/platforms/qwindows.dll ]]
record installer_installs $?
# The Start menu entry.
find "$WINEPREFIX/drive_c" -iname 'Ofertix.lnk' | grep -q .
record installer_start_menu $?

# The installed program opens a body's file, in a folder with accents and spaces, up to the
# entry window, without Qt or the build on its PATH.
folder="$WINEPREFIX/drive_c/users/Public/Documents/Licitações 2026"
mkdir -p "$folder"
cp "$fixtures/e2e_proposta.txt" "$folder/proposta_00000000000000.txt"
body="C:\\users\\Public\\Documents\\Licitações 2026\\proposta_00000000000000.txt"
history="C:\\users\\Public\\historico.sqlite"
# Under Wine the program may stay after it has said so: what it printed tells.
env -u WINEPATH -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM OFERTIX_EXIT_WHEN_SHOWN=1 \
    OFERTIX_HISTORICO="$history" timeout 120 \
    "$wine" "C:\\Program Files\\Ofertix\\ofertix.exe" "$body" >"$work/program.out" 2>"$work/program.err" &
stop_when_reported $! "$work/program.out" . 120
wait
out=$(tr -d '\r' <"$work/program.out")
[[ $out == FLancamentoProposta ]] && cmp -s "$folder/proposta_00000000000000.txt" "$fixtures/e2e_proposta.txt"
status=$?
record installed_program_opens_a_body_file $status
[[ $status -eq 0 ]] || echo "ofertix.exe: $out" >&2

# A supplier's day with the installed program, driven by keys.
bash "$here/check_supplier_day.sh" "$work" "$wine"
while read -r name status; do
    record "$name" "$status"
done <"$work/dia-results.txt"

# The Windows bench saves the same bytes as the Linux bench, for a generated proposal of
# 10,000 priced items and for the fixtures with accents, a discount and a spreadsheet import.
linux_bench() { QT_QPA_PLATFORM=offscreen "$root/build/bench/ofertix_bench" "$@"; }
linux_bench_path="$root/build/bench/ofertix_bench"
linux_gen="$root/build/bench/ofertix_genproposal"
windows_bench="$root/build-windows/bench/ofertix_bench.exe"
bytes="$work/bytes"
mkdir -p "$bytes"
if [[ -x $linux_bench_path && -x $linux_gen && -f $windows_bench ]]; then
    "$linux_gen" 10000 "$bytes/gerada.txt" >/dev/null 2>&1
    cp "$fixtures/proposta_valor.txt" "$fixtures/proposta_desconto.txt" "$bytes/"
    same=0
    for name in gerada proposta_valor proposta_desconto; do
        linux_bench save "$bytes/$name.txt" "$bytes/$name.linux.txt" >/dev/null 2>&1
        "$wine" "$windows_bench" save "$(windows_path "$bytes/$name.txt")" \
            "$(windows_path "$bytes/$name.windows.txt")" >/dev/null 2>&1
        if ! cmp -s "$bytes/$name.linux.txt" "$bytes/$name.windows.txt"; then
            echo "the saves of $name differ" >&2
            same=1
        fi
    done
    cp "$fixtures/planilha_proposta.txt" "$fixtures/planilha_terceiros.xlsx" \
        "$fixtures/planilha_virgula.csv" "$bytes/"
    for sheet in planilha_terceiros.xlsx planilha_virgula.csv; do
        linux_bench xlsx-import "$bytes/planilha_proposta.txt" "$bytes/$sheet" \
            "$bytes/$sheet.linux.txt" >/dev/null 2>&1
        "$wine" "$windows_bench" xlsx-import "$(windows_path "$bytes/planilha_proposta.txt")" \
            "$(windows_path "$bytes/$sheet")" "$(windows_path "$bytes/$sheet.windows.txt")" \
            >/dev/null 2>&1
        if ! cmp -s "$bytes/$sheet.linux.txt" "$bytes/$sheet.windows.txt"; then
            echo "the imports of $sheet differ" >&2
            same=1
        fi
    done
    record windows_saves_the_same_bytes $same
    # The report as a PDF, in the font the program carries: the same pages with the same text
    # as the Linux bench's, for a fixture and for 5,000 generated items.
    "$linux_gen" 5000 "$bytes/cinco_mil.txt" >/dev/null 2>&1
    same_report=0
    for name in proposta_valor cinco_mil; do
        linux_bench pdf "$bytes/$name.txt" "$bytes/$name.linux.pdf" >/dev/null 2>&1
        "$wine" "$windows_bench" pdf "$(windows_path "$bytes/$name.txt")" \
            "$(windows_path "$bytes/$name.windows.pdf")" >/dev/null 2>&1
        linux_pages=$(pdfinfo "$bytes/$name.linux.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        windows_pages=$(pdfinfo "$bytes/$name.windows.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        pdftotext -layout "$bytes/$name.linux.pdf" "$bytes/$name.linux.pdf.txt" 2>/dev/null
        pdftotext -layout "$bytes/$name.windows.pdf" "$bytes/$name.windows.pdf.txt" 2>/dev/null
        if [[ -z $windows_pages || $windows_pages != "$linux_pages" ]] ||
            ! grep -q "PROPOSTA DE PREÇOS" "$bytes/$name.windows.pdf.txt" ||
            ! cmp -s "$bytes/$name.linux.pdf.txt" "$bytes/$name.windows.pdf.txt"; then
            echo "the reports of $name differ: $linux_pages pages on Linux, ${windows_pages:-no} pages under Wine" >&2
            same_report=1
        fi
    done
    record windows_report_pdf $same_report
else
    echo "the Linux bench (build/) is missing: the byte comparison needs tools/build.sh first" >&2
    record windows_saves_the_same_bytes 1
fi

# A newer version installed over this one keeps what the user has (settings, the price
# history, the recovery journals) and the Start menu entry, and leaves one entry in Add/Remove
# programs, with the new version.
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)
userdata="$appdata/ofertix"
mkdir -p "$userdata/recuperacao"
[[ -f $userdata/historico.sqlite ]] || echo "historico de teste" >"$userdata/historico.sqlite"
echo "diário de teste" >"$userdata/recuperacao/marcador.recuperacao"
"$wine" reg add 'HKCU\Software\ofertix\ofertix\historico' /v local /d 'C:\dados\historico.sqlite' /f \
    >/dev/null 2>&1
"$wineserver" -w
kept_before=$(cat "$userdata/historico.sqlite" "$userdata/recuperacao/marcador.recuperacao" | md5sum)
old_version=$(sed -n 's/^project(Ofertix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
newer_version="${old_version%.*}.$((${old_version##*.} + 1))"
newer="$work/Ofertix-$newer_version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$newer_version" "-DDIST=$root/build-windows/deploy" \
    "-DICON=$root/packaging/windows/ofertix.ico" "-DOUTFILE=$newer" \
    "$root/packaging/windows/ofertix.nsi" >"$work/makensis-newer.log" 2>&1
"$wine" "$(windows_path "$newer")" /S >"$work/install-newer.log" 2>&1
"$wineserver" -w
entries=$(grep -c '^"DisplayName"="Ofertix"' "$WINEPREFIX/system.reg")
shown_version=$(grep -A20 -F '\\Uninstall\\Ofertix]' "$WINEPREFIX/system.reg" |
    sed -n 's/^"DisplayVersion"="\(.*\)"/\1/p' | head -n 1)
kept_after=$(cat "$userdata/historico.sqlite" "$userdata/recuperacao/marcador.recuperacao" | md5sum)
[[ -f $installed/ofertix.exe && $entries -eq 1 && $shown_version == "$newer_version" &&
    $kept_after == "$kept_before" ]] &&
    find "$WINEPREFIX/drive_c" -iname 'Ofertix.lnk' | grep -q . &&
    grep -q 'C:\\\\dados\\\\historico.sqlite' "$WINEPREFIX/user.reg"
status=$?
((status)) && echo "upgrade to $newer_version: $entries entries, version '$shown_version'" >&2
record upgrade_keeps_user_data $status

# The uninstaller leaves no file behind and takes its registry entries.
"$wine" "C:\\Program Files\\Ofertix\\desinstalar.exe" /S >"$work/uninstall.log" 2>&1
"$wineserver" -w
# NSIS's uninstaller runs from a copy in the temporary folder: give it time to finish.
for _ in $(seq 1 30); do
    [[ -e $installed ]] || break
    sleep 1
done
[[ ! -e $installed ]] && ! find "$WINEPREFIX/drive_c" -iname 'Ofertix.lnk' | grep -q . \
    && ! grep -qi 'Applications\\\\ofertix.exe' "$WINEPREFIX/system.reg"
record uninstaller_leaves_nothing $?
# and never the user's own: settings, history, journals.
[[ $(cat "$userdata/historico.sqlite" "$userdata/recuperacao/marcador.recuperacao" | md5sum) == "$kept_before" ]] &&
    grep -q 'C:\\\\dados\\\\historico.sqlite' "$WINEPREFIX/user.reg"
record uninstaller_keeps_user_data $?
