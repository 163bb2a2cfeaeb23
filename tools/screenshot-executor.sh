#!/usr/bin/env bash
# Takes the README's picture of the windowed runner: the example project appended to a copy
# of OrvaneFlowExecutor (a standalone program, as the designer makes one) runs as soon as its
# window is shown on a virtual X display; the screen is captured after the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
project=${1:-examples/counter.ovproj}
out=${2:-docs/images/executor.png}

# Little-endian fields of the trailer: magic, type 10, language 0, project length.
le() { # value bytes
    local v=$1 n=$2 i
    for ((i = 0; i < n; i++)); do
        printf "\\x$(printf %02x $((v & 255)))"
        v=$((v >> 8))
    done
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program="$work/Counter"
length=$(stat -c %s "$project")
{
    cat "$BUILD_DIR/bin/OrvaneFlowExecutor" "$project"
    printf 'OVPROJ\r\n'
    le 10 4
    le 0 4
    le "$length" 8
} >"$program"
chmod +x "$program"

mkdir -p "$(dirname "$out")"
export ORVANEFLOW_USER_APPDATA="$work/user" ORVANEFLOW_COMMON_APPDATA="$work/common"
xvfb-run -a -s "-screen 0 900x600x24" bash -c '
    "$0" &
    pid=$!
    sleep 4
    import -window root "$1"
    kill $pid
' "$program" "$out"
echo "Wrote $out"
