#!/usr/bin/env bash
# Installs what is missing, builds, and runs the bundled example project with the console
# runner. The example counts its runs in a persistent variable, shown after the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
BUILD_DIR=${BUILD_DIR:-build}
rc=0
"$BUILD_DIR/bin/OrvaneFlowCmd" examples/counter.ovproj || rc=$?
echo "Exit code: $rc"
if [ -f examples/counter.ovvars ]; then
    cat examples/counter.ovvars
fi
