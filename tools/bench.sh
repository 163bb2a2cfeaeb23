#!/usr/bin/env bash
# Builds the benchmarks and prints one Markdown table: a row per case of ours, with its time,
# the peer's time from the same run and the ratio (ours ÷ peer; "n/a" where the peer is
# missing on this machine or the case has none). Benchmarks that run wholly in their own
# process are judged by CPU time, the others (programs, servers) by wall-clock time.
#
#   tools/bench.sh                      every benchmark
#   tools/bench.sh ExprBench DataSet    only the benchmarks whose names contain these words
#
# BUILD_DIR (default build), BENCH_MIN_TIME (seconds a case runs when it does not fix its own
# iterations; default 0.2) and BENCH_JOBS (build jobs; default 3) change the defaults;
# BENCH_NO_BUILD=1 runs the programs as they are; BENCH_TABLE_ONLY=1 prints the table of the
# last results without running anything. The raw results stay in
# $BUILD_DIR/bench-results/<benchmark>.json.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
MIN_TIME=${BENCH_MIN_TIME:-0.2}
JOBS=${BENCH_JOBS:-3}
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

mapfile -t all < <(cmake --build "$BUILD_DIR" --target help |
    sed -n 's/^\(bench_[A-Za-z0-9]*\):.*/\1/p' | sort -u)
if [ ${#all[@]} -eq 0 ]; then
    echo "no benchmarks in $BUILD_DIR (is Google Benchmark installed?)" >&2
    exit 1
fi
targets=()
for t in "${all[@]}"; do
    if [ $# -eq 0 ]; then
        targets+=("$t")
        continue
    fi
    for word in "$@"; do
        if [[ "$t" == *"$word"* ]]; then
            targets+=("$t")
            break
        fi
    done
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no benchmark matches: $*" >&2
    exit 1
fi

if [ "${BENCH_NO_BUILD:-0}" != 1 ] && [ "${BENCH_TABLE_ONLY:-0}" != 1 ]; then
    cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}" >&2
fi

results="$BUILD_DIR/bench-results"
mkdir -p "$results"
[ "${BENCH_TABLE_ONLY:-0}" = 1 ] && targets_to_run=() || targets_to_run=("${targets[@]}")
for t in "${targets_to_run[@]}"; do
    exe="$BUILD_DIR/bin/$t"
    [ -x "$exe" ] || exe="$BUILD_DIR/bench/$t"
    echo "running $t" >&2
    rm -f "$results/$t.json"
    # A benchmark that fails or hangs leaves its rows as "n/a"; the others still run.
    timeout 900 "$exe" --benchmark_min_time="$MIN_TIME" --benchmark_format=console \
        --benchmark_out_format=json --benchmark_out="$results/$t.json" >/dev/null 2>"$results/$t.log" ||
        echo "  $t ended with status $? (see $results/$t.log)" >&2
done

python3 - "$results" "${targets[@]}" <<'EOF'
import json, os, re, sys

# Which cases are ours and which peer each one is set beside. A case that matches no
# pattern of its benchmark is a peer (or a baseline) and gets no row of its own; a benchmark
# without patterns has only cases of ours. Alternatives are tried in order.
RULES = {
    "ArchiveBench": [(r"BM_(.+)_Action", [r"BM_\1_ZipR", r"BM_\1_Unzip"])],
    "BtrieveBench": [(r"BM_(.+)_Btrieve", [r"BM_\1_SQLite"])],
    "ClientLibBench": [(r"BM_LibraryGetList/(\d+)", [r"BM_PythonClientList/\1"])],
    "ConnectionKindsBench": [(r"BM_Kind/(\d+)", [r"BM_QSqlQuery/\1"])],
    "DataSetBench": [(r"BM_QueryDataSet\w+", [r"BM_QSqlQuery"])],
    "DbIteratorBench": [(r"BM_IteratorAction", [r"BM_DatasetAlone"])],
    "DbIteratorPeersBench": [(r"Iterator/(.+)", [r"Python/\1"])],
    "ExprBench": [(r"Ours_(\w+)/(.+)", [r"MuParser_\1/\2"])],
    "FileCopyBench": [(r"BM_(.+)_CopyAction", [r"BM_\1_CpR", r"BM_\1_Cp"])],
    "FtpBench": [(r"BM_(.+)_Action", [r"BM_\1_Curl", r"BM_\1_Lftp"])],
    "GetHttpBench": [(r"BM_(.+)_Action", [r"BM_\1_Curl"])],
    "OutsideToolBench": [(r"BM_CmdAction", [r"BM_ShellLoop"])],
    "PictureBench": [(r"BM_Resize_Action\w*", [r"BM_Resize_ImageMagickConvert"])],
    "ReportPdfBench": [(r"BM_PdfExport_Ours(.*)", [r"BM_PdfExport_ReportLab\1"])],
    "ScriptBench": [(r"Pascal_(\w+)", [r"Lua_\1"])],
    "ServerBench": [(r"BM_Server\w+Requests/(\d+)", [r"BM_MinimalAcceptReplyClose/\1"])],
    "TxtTableBench": [(r"BM_Txt\w+", [r"BM_Sqlite3Cli_ImportCountAndFilter"])],
    "WriteToFileBench": [(r"BM_Append10000_WriteToFile", [r"BM_Append10000_ShellPrintf"])],
    "XmlTableBench": [(r"BM_XmlConnection_\w+", [r"BM_PythonEtree_ParseAndFilter"])],
}

# Benchmarks whose cases, ours and the peer's, do all their work in the benchmark's own
# process: judged by CPU time, which a busy machine disturbs far less than wall-clock time.
# The others start programs or servers, whose work only wall-clock time shows.
IN_PROCESS = {"BtrieveBench", "DataSetBench", "DbIteratorBench", "ExprBench",
              "ProjectFileBench", "RunWrapperBench", "ScriptBench"}

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SUFFIX = re.compile(r"/(iterations:\d+|real_time|manual_time|min_time:[\d.]+s?)")


def case_name(run):
    return SUFFIX.sub("", run.get("run_name") or run["name"])


def load(results, target, cpu_time):
    path = os.path.join(results, target + ".json")
    cases = {}
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    for run in data.get("benchmarks", []):
        if run.get("run_type", "iteration") != "iteration":
            continue
        name = case_name(run)
        if run.get("error_occurred"):
            cases.setdefault(name, None)
            continue
        key = "cpu_time" if cpu_time else "real_time"
        cases[name] = run[key] * TO_NS[run.get("time_unit", "ns")]
    return cases


def show(ns):
    if ns is None:
        return "n/a"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


results, targets = sys.argv[1], sys.argv[2:]
print("| benchmark | case | ours | peer | peer's time | ours ÷ peer |")
print("|---|---|---|---|---|---|")
for target in targets:
    bench = target[len("bench_"):]
    cases = load(results, target, bench in IN_PROCESS)
    if cases is None:
        print("| %s | (did not run) | n/a | | n/a | n/a |" % bench)
        continue
    rules = RULES.get(bench)
    for name, ours in cases.items():
        peer_names = []
        if rules:
            match = None
            for pattern, peers in rules:
                match = re.fullmatch(pattern, name)
                if match:
                    peer_names = [match.expand(p) for p in peers]
                    break
            if not match:
                continue
        peer = next((p for p in peer_names if p in cases), peer_names[0] if peer_names else "")
        peer_ns = cases.get(peer)
        ratio = "%.2f" % (ours / peer_ns) if ours is not None and peer_ns else "n/a"
        print("| %s | %s | %s | %s | %s | %s |" % (bench, name, show(ours), peer or "—",
                                                   show(peer_ns), ratio))
EOF
