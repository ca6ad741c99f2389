#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it as a user meets it: the package's name,
# fields and exact file list; the program unpacked into a temporary root answering --version
# and --help without a display; the desktop entry's own command opening a proposal file up to
# the entry window (offscreen platform), and the selection window's message for a missing
# file; the desktop entry and the AppStream data valid; lintian without errors.
#
#   check_package.sh BUILD_DIR VERSION FIXTURES_DIR OUTPUT_DIR
set -euo pipefail

build=${1:?build folder}
version=${2:?version}
fixtures=${3:?fixtures folder}
out=${4:?output folder}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

"$root/tools/install-deps.sh" >&2

work=$out/package-check
rm -rf "$work"
mkdir -p "$work"
mkdir -m 700 "$work/runtime"

fail() {
    echo "PACKAGE CHECK FAILED: $*" >&2
    exit 1
}

# --- the package -------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack did not build the package"
fi
deb=$work/ofertix_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(ls "$work")"

[[ $(dpkg-deb -f "$deb" Package) == ofertix ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 fonts-liberation; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] \
        || fail "Depends lacks $needed: $depends"
done

# Exactly these files, so nothing of the build, the tests or the benches slips in.
expected=(
    /usr/bin/ofertix
    /usr/share/applications/br.com.norvale.ofertix.desktop
    /usr/share/metainfo/br.com.norvale.ofertix.metainfo.xml
    /usr/share/doc/ofertix/README.md
    /usr/share/doc/ofertix/changelog.gz
    /usr/share/doc/ofertix/copyright
    /usr/share/man/man1/ofertix.1.gz
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/ofertix.png")
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's file list differs (above)"

# --- unpacked ----------------------------------------------------------------------------
unpacked=$work/root
dpkg -x "$deb" "$unpacked"
program=$unpacked/usr/bin/ofertix

for size in "${sizes[@]}"; do
    file "$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/ofertix.png" \
        | grep -q "PNG image data, $size x $size," || fail "icon ${size}x$size has another size"
done

shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)
[[ $shown == "Ofertix $version" ]] || fail "--version printed '$shown'"
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
[[ $(head -n 1 <<<"$usage") == 'Uso: ofertix [opções] [arquivo]' ]] || fail "--help: $usage"

desktop=$unpacked/usr/share/applications/br.com.norvale.ofertix.desktop
desktop-file-validate "$desktop" || fail "desktop entry"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/br.com.norvale.ofertix.metainfo.xml" \
    >&2 || fail "AppStream metadata"
zcat "$unpacked/usr/share/man/man1/ofertix.1.gz" | grep -q "Ofertix $version" \
    || fail "manual page version"

# Runs the desktop entry's command with FILE in place of %f, as a file manager does, until
# the program reports the entry window shown (status 0) or the message that stopped it.
open_as_file_manager() {
    local exec_line words=() argv=()
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    read -ra words <<<"$exec_line"
    for w in "${words[@]}"; do
        if [[ $w == %f ]]; then argv+=("$1"); else argv+=("$w"); fi
    done
    (cd "$work" && PATH=$unpacked/usr/bin:$PATH QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR=$work/runtime OFERTIX_EXIT_WHEN_SHOWN=1 \
        timeout 60 "${argv[@]}" 2>>"$work/program.log")
}

proposal=$work/proposta.txt
cp "$fixtures/e2e_proposta.txt" "$proposal"
status=0
shown=$(open_as_file_manager "$proposal") || status=$?
[[ $status == 0 && $shown == FLancamentoProposta ]] \
    || fail "opening $proposal: status $status, '$shown'; $(cat "$work/program.log")"
cmp -s "$proposal" "$fixtures/e2e_proposta.txt" || fail "opening the file changed it"

status=0
shown=$(open_as_file_manager "$work/nao_existe.txt") || status=$?
[[ $status == 1 && $shown == 'TMessageForm: O arquivo informado não foi encontrado.' ]] \
    || fail "missing file: status $status, '$shown'"

status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime "$program" --nada 2>"$work/refused" \
    || status=$?
[[ $status == 2 ]] && grep -q 'opção desconhecida: --nada' "$work/refused" \
    || fail "unknown option: status $status, $(cat "$work/refused")"

# --- lintian -----------------------------------------------------------------------------
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log" >&2
if ((status)) || grep -q '^E:' "$work/lintian.log"; then
    fail "lintian reports errors"
fi
echo "package ok: $deb"
