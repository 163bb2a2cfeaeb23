#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own (build-fuzz/) and runs them. The normal build never needs
# clang; the inputs that once failed are replayed there by test_fuzz_replay.
#
#   tools/fuzz.sh <target> [seconds]   run one target (default 300 seconds)
#   tools/fuzz.sh all <seconds>        run every target in turn
#   tools/fuzz.sh build                only build
#
# Targets: project ovvars ini expr script filter remote textfile btrieve keytext toolout texttable translate xlsx xml client archive ftplist soap glabels pcx xmldoc template page pagetext inputform rtf http. Each run keeps its growing corpus in
# build-fuzz/corpus/<target>/ and writes what it finds to build-fuzz/findings/<target>/;
# a finding worth keeping is minimised (-minimize_crash=1) and saved into
# tests/fixtures/fuzz/<target>/. FUZZ_WORKERS (default 2, the machine is shared) sets how
# many fuzzing processes run at once, FUZZ_JOBS (default 2) how many compilers build them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TARGETS=(project ovvars ini expr script filter remote textfile btrieve keytext toolout texttable translate xlsx xml client archive ftplist soap glabels pcx xmldoc template page pagetext inputform rtf http)
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
WORKERS=${FUZZ_WORKERS:-2}

usage() {
    echo "usage: tools/fuzz.sh <target> [seconds] | all <seconds> | build" >&2
    echo "targets: ${TARGETS[*]}" >&2
    exit 2
}

[ $# -ge 1 ] || usage
what=$1
seconds=${2:-300}
case "$what" in
    all) [ $# -eq 2 ] || usage ;;
    build) ;;
    *) [[ " ${TARGETS[*]} " == *" $what "* ]] || usage ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

# clang with libFuzzer and the sanitizer runtimes, besides what the normal build needs.
bash tools/install-deps.sh
missing=()
for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link"
flags+=" -fno-sanitize-recover=all"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DOF_FUZZ=ON -DCMAKE_BUILD_TYPE=None \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build "$BUILD_DIR" --target of_fuzz -j "${FUZZ_JOBS:-2}"
[ "$what" = build ] && exit 0

# Seeds: the repository's own projects, INI and variables files, the expressions of the
# expression tests and the scripts of the script tests, and every input that once failed.
seed() {
    local target=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    case "$target" in
        # Fixtures of different folders share names (badinput.ovproj): each seed is named
        # after its whole path.
        project)
            find examples tests/fixtures -name '*.ovproj' -print0 |
                while IFS= read -r -d '' f; do cp "$f" "$dir/${f//\//_}"; done
            ;;
        ovvars | ini | filter | remote | textfile | btrieve | keytext | toolout | texttable | translate | xlsx | xml | client | archive | ftplist | soap | glabels | pcx | template | page | pagetext | inputform | rtf | http) cp tests/fuzz/seeds/"$target"/* "$dir"/ ;;
        expr) python3 tests/fuzz/seeds/extract.py expr tests/expr/ExprTest.cpp "$dir" ;;
        script) python3 tests/fuzz/seeds/extract.py script tests/platform/script "$dir" ;;
        xmldoc) ;; # its seeds are the replayed inputs below
    esac
    if [ -d tests/fixtures/fuzz/"$target" ]; then
        find tests/fixtures/fuzz/"$target" -type f -print0 |
            while IFS= read -r -d '' f; do cp "$f" "$dir/replay_${f//\//_}"; done
    fi
}

run() {
    local target=$1 secs=$2
    local corpus="$ROOT/$BUILD_DIR/corpus/$target"
    local findings="$ROOT/$BUILD_DIR/findings/$target"
    local work="$ROOT/$BUILD_DIR/work/$target"
    seed "$target" "$ROOT/$BUILD_DIR/seeds/$target"
    mkdir -p "$corpus" "$findings" "$work"
    local maxLen=16384
    case "$target" in expr | filter | keytext) maxLen=512 ;; script) maxLen=4096 ;; esac
    local program="$ROOT/$BUILD_DIR/bin/fuzz_$target" log="$ROOT/$BUILD_DIR/logs/$target.log"
    # A target the build does not make would otherwise pass unnoticed, fuzzed by nobody.
    [ -x "$program" ] || { echo "fuzz.sh: $program was not built" >&2; exit 1; }
    mkdir -p "$(dirname "$log")"
    echo "== $target: $secs seconds, $WORKERS workers"
    # Scripts may write files: every target runs in a folder of its own.
    # Fork mode goes on after a finding and keeps each in the findings folder.
    (cd "$work" && "$program" "$corpus" "$ROOT/$BUILD_DIR/seeds/$target" \
        -fork="$WORKERS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -max_len="$maxLen" \
        -artifact_prefix="$findings/" -print_final_stats=1 -print_funcs=0 2>&1 || true) |
        tee "$log"
    local found executions
    found=$(find "$findings" -type f | wc -l)
    # Fork mode counts the executions of all its workers on each status line ("#123: cov:").
    executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    echo "== $target findings: $found in $findings"
    SUMMARY+=("$(printf '%-10s %14s %9s' "$target" "${executions:-0}" "$found")")
}

# Leaks of the Qt and system libraries (fontconfig's, once text is drawn) are not findings.
export LSAN_OPTIONS="suppressions=$ROOT/tools/sanitizers/lsan.supp:print_suppressions=0"

SUMMARY=()
if [ "$what" = all ]; then
    for t in "${TARGETS[@]}"; do run "$t" "$seconds"; done
else
    run "$what" "$seconds"
fi
printf '%-10s %14s %9s\n' target executions findings
printf '%s\n' "${SUMMARY[@]}"
