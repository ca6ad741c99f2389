#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Asks dpkg first: when everything is present it does nothing and costs nothing.
set -euo pipefail

packages=(
    cmake g++ make ccache
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
    fonts-liberation poppler-utils
    libxlsxwriter-dev libzip-dev pkg-config
    dpkg-dev file lintian desktop-file-utils appstream
    libnss3-dev p11-kit-modules
    libnss3-tools openssl softhsm2
    libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql qtkeychain-qt6-dev sqlite3
    locales
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

# The tests run under the Brazilian locale our users have, the C library's included (its
# number format and messages): generated once when the machine lacks it.
if ! locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
fi
