#!/usr/bin/env bash
# Installs what is missing, builds, and runs the bundled example project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
BUILD_DIR=${BUILD_DIR:-build}
"$BUILD_DIR/bin/OrvaneFlowDemo" examples/hello
