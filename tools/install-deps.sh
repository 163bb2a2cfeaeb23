#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Safe to run again: packages already present are left alone, and apt is not touched
# at all when nothing is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev sqlite3
    libmuparser-dev
    binutils-mingw-w64-x86-64 subversion
    dbus-daemon
    zlib1g-dev
    xvfb xauth xdotool xclip
    libx11-dev libxtst-dev libxss-dev
    lua5.4 liblua5.4-dev
    tango-icon-theme imagemagick
    python3 python3-cryptography
    libqt6sql6-mysql libqt6sql6-psql libqt6sql6-ibase libqt6sql6-odbc unixodbc tdsodbc odbc-mdbtools libsqliteodbc
    mariadb-server postgresql firebird3.0-server firebird3.0-utils libarchive-dev
    libburn-dev libisofs-dev xorriso libarchive-tools p7zip-full
    python3-pyftpdlib python3-aiosmtpd curl python3-openpyxl python3-pymysql python3-psycopg2
    qt6-image-formats-plugins libsane-dev sane-utils
    glabels poppler-utils cups-client
    libqpdf-dev qpdf fonts-liberation
    # barcode symbologies of the report's barcode printable
    libzint-dev
    # the barcode tests decode renderings with zbarimg; the benchmark compares with zint
    zbar-tools zint
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
