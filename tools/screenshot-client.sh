#!/usr/bin/env bash
# Takes the README's picture of the client program: a trigger server with a few triggers runs
# on loopback (the one the remote-control tests use), two of its triggers are run once, and
# the client logs on to it on a virtual X display; the main window is captured with its
# trigger frames.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
out=${1:-docs/images/client.png}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the program, so that its settings file is written beside the copy.
cp "$BUILD_DIR/bin/OrvaneFlowClient" "$work/"

OF_SERVER_PROGRAM="$BUILD_DIR/bin/OrvaneFlowServer" CLIENT="$work/OrvaneFlowClient" OUT="$out" \
python3 - <<'PY'
import os, subprocess, sys
sys.path[:0] = ["tests/server", "tests/support"]
import ovclient as oc
from remote_client_test import PASSWORD, ServerInstance

server = ServerInstance()
try:
    for name, variables in (("Nightly", {"Who": "picture"}), ("Failing", None)):
        oc.xml_exchange(server.port, 5, oc.request_document(name, variables=variables), PASSWORD)
    script = r'''
        set -e
        "$CLIENT" &
        pid=$!
        sleep 3
        xdotool type --delay 20 "127.0.0.1"
        xdotool key Tab
        xdotool type --delay 20 "$PORT"
        xdotool key Tab
        xdotool type --delay 20 "$PASSWORD"
        xdotool key Return
        sleep 3
        window=$(xdotool search --onlyvisible --name "^OrvaneFlow Client$" | tail -1)
        import -window "$window" "$OUT"
        kill $pid
    '''
    env = dict(os.environ, PORT=str(server.port), PASSWORD=PASSWORD)
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 900x700x24", "bash", "-c", script],
                   env=env, check=True)
finally:
    server.stop()
PY
echo "Wrote $out"
