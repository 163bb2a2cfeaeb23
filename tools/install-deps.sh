#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#
#   tools/install-deps.sh           what building and running the programs needs
#   tools/install-deps.sh --tests   that, and what the tests and benchmarks add: the database
#                                   servers, protocol peers, virtual display, PDF tools, and
#                                   the outside programs some actions start (gLabels, the CUPS
#                                   client, Subversion, 7-Zip...)
#
# Safe to run again: packages already present are left alone, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

# Building (the test and benchmark frameworks too: the build tree configures every target)
# and running the programs: Qt with its SQL drivers and image formats, the libraries the
# programs link, and the icon theme of their tool bars.
packages=(
    build-essential cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev sqlite3
    zlib1g-dev
    libx11-dev libxtst-dev libxss-dev
    libarchive-dev libburn-dev libisofs-dev libsane-dev libqpdf-dev
    libqt6sql6-mysql libqt6sql6-psql libqt6sql6-ibase libqt6sql6-odbc unixodbc
    qt6-image-formats-plugins
    tango-icon-theme
    # Qt's SVG plug-ins: the pictures of the action kinds that are our own drawings.
    libqt6svg6
    # The barcode symbologies of the report's barcode printable.
    libzint-dev
    # One-way queries read MySQL/MariaDB and PostgreSQL rows through the client libraries.
    libmariadb-dev libpq-dev
)

# What the tests and benchmarks add.
test_packages=(
    libmuparser-dev lua5.4 liblua5.4-dev
    binutils-mingw-w64-x86-64 subversion
    dbus-daemon
    xvfb xauth xdotool xclip imagemagick
    python3 python3-cryptography
    tdsodbc odbc-mdbtools libsqliteodbc
    mariadb-server postgresql firebird3.0-server firebird3.0-utils
    xorriso libarchive-tools p7zip-full
    python3-pyftpdlib python3-aiosmtpd curl python3-openpyxl python3-pymysql python3-psycopg2
    # The FTP benchmark moves many small files with lftp beside the FTP actions.
    lftp
    sane-utils
    glabels poppler-utils cups-client
    qpdf fonts-liberation
    # The report library prints to a throw-away CUPS scheduler of its own; the report
    # benchmark compares with python3-reportlab.
    cups-daemon python3-reportlab
    # A printer's settings queue (its PPD) filters jobs with pdftopdf; ipptool reads the
    # scheduler's jobs back.
    cups-filters-core-drivers cups-ipp-utils
    # The HTTP client's https test makes its server's certificate with openssl.
    openssl
    # The barcode tests decode renderings with zbarimg; the benchmark compares with zint.
    zbar-tools zint
)

case "${1:-}" in
    "") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *)
        echo "usage: tools/install-deps.sh [--tests]" >&2
        exit 2
        ;;
esac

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
