#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole test suite there; a sanitizer report fails the test that caused it.
#
#   tools/sanitize.sh                 configure (once), build, run every test
#   tools/sanitize.sh build           only configure and build
#   tools/sanitize.sh <ctest args>    build, then run the tests ctest selects (-R regex, ...)
#
# SANITIZE_JOBS (default 3) sets how many compilers build, SANITIZE_TEST_JOBS (default 4) how
# many tests run at once: the machine is shared.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan}
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    # RelWithDebInfo compiles with -g: every report carries file and line.
    cmake -S . -B "$BUILD_DIR" -G Ninja -DOF_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "${SANITIZE_JOBS:-3}"
[ "${1:-}" = build ] && exit 0

SUPP="$ROOT/tools/sanitizers"
# A report ends the program with an error whichever sanitizer finds it; the undefined-behaviour
# checks would otherwise print and go on, and the test would pass.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$SUPP/ubsan.supp"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"

# Tests that measure how much memory a run takes: freed memory waits in the sanitizer's
# quarantine (256 MB) before it is used again, which they would count as grown.
MEMORY_TESTS='ScriptSafetyChains.LongConstantConcatenation_FoldsInLinearMemory'
MEMORY_TESTS+='|TxtDataset.HugeBadFile_OneWayStreams|RemoteClient.ResourceTest|\.SharedServersMemory'

# The scanner tests restart the SANE library, whose dll back end unloads the back ends it
# loaded; what a back end keeps for the life of the process is then held by nothing that has a
# name, and LeakSanitizer reports it from "<unknown module>", where no suppression can reach.
# These tests run with unloading turned into a no-op, so that memory stays reachable and a leak
# of our own still shows with its stack.
SCANNER_TESTS='AquireImage\.'
NO_UNLOAD="$ROOT/$BUILD_DIR/no-dlclose.so"
if [ ! -f "$NO_UNLOAD" ] || [ "$SUPP/no-dlclose.c" -nt "$NO_UNLOAD" ]; then
    cc -shared -fPIC -o "$NO_UNLOAD" "$SUPP/no-dlclose.c"
fi
# The sanitizer runtime must come first in a preload list.
NO_UNLOAD_PRELOAD="$(cc -print-file-name=libasan.so) $NO_UNLOAD"

cd "$BUILD_DIR"
run() { ctest -j "${SANITIZE_TEST_JOBS:-4}" --timeout 900 --output-on-failure "$@"; }
if [ $# -gt 0 ]; then
    run "$@"
    exit
fi
status=0
run -E "$MEMORY_TESTS|$SCANNER_TESTS" || status=$?
ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
    run -R "$MEMORY_TESTS" || status=$?
LD_PRELOAD="$NO_UNLOAD_PRELOAD" run -R "$SCANNER_TESTS" || status=$?
exit $status
