#!/usr/bin/env bash
# Takes the README's picture of the trigger server's window: a settings folder with a few
# triggers (a time trigger that fires at the first tick of a one-second timer, a manual and a
# disabled one) and the example project; the server starts in the notification area on a
# virtual X display, its first run ends, a second start brings the window forward, and the
# window is captured. With --trigger-editor first, a double click on the time trigger's row
# opens its editor instead, and the editor's recurrence page is captured.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
editor=no
if [ "${1:-}" = "--trigger-editor" ]; then
    editor=yes
    shift
fi
out=${1:-docs/images/server.png}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user/OrvaneFlow" "$work/common" "$work/runtime"
chmod 700 "$work/runtime"
cp examples/counter.ovproj "$work/"
project="$work/counter.ovproj"
cat > "$work/user/OrvaneFlow/OVServer.triggers" <<TRIGGERS
object TFlowServerFile
  TimerInterval = 1000
  TimerEnabled = True
  object TTimeTrigger
    DisplayName = 'Nightly'
    Description = 'counts the runs'
    Enabled = True
    ProjectName = '$project'
    Recurrence = ttPeriod
    Options.PeriodType = ptMinutes
    Options.Period = 5
  end
  object TManualTrigger
    DisplayName = 'ByHand'
    Enabled = True
    ProjectName = '$project'
  end
  object TIdleTrigger
    DisplayName = 'WhenIdle'
    Description = 'switched off'
    Enabled = False
    ProjectName = '$project'
  end
end
TRIGGERS
# A window wide enough for a run's whole line.
cat > "$work/user/OrvaneFlow/OrvaneFlowServer.ini" <<INI
[Columns]
Column1=640
Column2=80
INI
export ORVANEFLOW_USER_APPDATA="$work/user" ORVANEFLOW_COMMON_APPDATA="$work/common"
export XDG_CONFIG_HOME="$work/user" XDG_RUNTIME_DIR="$work/runtime" SERVER="$BUILD_DIR/bin/OrvaneFlowServer"
export OUT="$out" EDITOR_SHOT="$editor"
xvfb-run -a -s "-screen 0 900x700x24" bash -c '
    set -e
    "$SERVER" &
    pid=$!
    sleep 4
    "$SERVER"
    sleep 2
    window=$(xdotool search --onlyvisible --name "^OrvaneFlow Server$" | tail -1)
    xdotool windowsize "$window" 760 300
    sleep 1
    if [ "$EDITOR_SHOT" = yes ]; then
        xdotool mousemove --window "$window" 120 48 click --repeat 2 --delay 80 1
        sleep 2
        shot=$(xdotool search --onlyvisible --name "trigger" | grep -v "^$window$" | tail -1)
        [ -n "$shot" ] || { echo "no trigger editor appeared" >&2; kill $pid; exit 1; }
        # The page of the time trigger itself: when it recurs.
        xdotool mousemove --window "$shot" 208 24 click 1
        sleep 1
        window=$shot
    fi
    import -window "$window" "$OUT"
    kill $pid
'
echo "Wrote $out"
