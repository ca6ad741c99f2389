#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package with CPack in build/package/;
# prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh" >&2
"$root/tools/build.sh" >&2
out=$root/build/package
rm -f "$out"/ofertix_*.deb
cpack --config "$root/build/CPackConfig.cmake" -B "$out" >&2
ls "$out"/ofertix_*.deb
