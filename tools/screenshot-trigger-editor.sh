#!/usr/bin/env bash
# Takes the picture of the trigger server's trigger editor: the server starts with a time
# trigger on a virtual X display, a second start brings its window forward, a double click on
# the trigger's row opens its editor, and its recurrence page is captured.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
out=${1:-docs/images/trigger-editor.png}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d /tmp/orvaneflow-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user/OrvaneFlow" "$work/common" "$work/runtime"
chmod 700 "$work/runtime"
cp examples/counter.ovproj "$work/"
project="$work/counter.ovproj"
cat > "$work/user/OrvaneFlow/OVServer.triggers" <<TRIGGERS
object TFlowServerFile
  TimerInterval = 1000
  TimerEnabled = False
  object TTimeTrigger
    DisplayName = 'Nightly'
    Description = 'counts the runs'
    Enabled = True
    ProjectName = '$project'
    Recurrence = ttPeriod
    Options.PeriodType = ptMinutes
    Options.Period = 5
  end
end
TRIGGERS
export ORVANEFLOW_USER_APPDATA="$work/user" ORVANEFLOW_COMMON_APPDATA="$work/common"
export XDG_CONFIG_HOME="$work/user" XDG_RUNTIME_DIR="$work/runtime" SERVER="$BUILD_DIR/bin/OrvaneFlowServer"
export OUT="$out"
xvfb-run -a -s "-screen 0 1000x760x24" bash -c '
    set -e
    "$SERVER" &
    pid=$!
    sleep 4
    "$SERVER"
    sleep 2
    window=$(xdotool search --onlyvisible --name "^OrvaneFlow Server$" | tail -1)
    # A double click on the first row (below the timer warning) opens its trigger editor.
    xdotool mousemove --window "$window" 120 75 click --repeat 2 --delay 80 1
    sleep 2
    editor=$(xdotool search --onlyvisible --name "Nightly|trigger|Trigger" | grep -v "^$window$" | tail -1)
    [ -n "$editor" ] || { echo "no trigger editor appeared" >&2; kill $pid; exit 1; }
    # The page of the time trigger itself: when it recurs.
    xdotool mousemove --window "$editor" 208 24 click 1
    sleep 1
    import -window "$editor" "$OUT"
    kill $pid
'
echo "Wrote $out"
