#!/usr/bin/env bash
# Takes the README's picture of the trigger server's window: a settings folder with a few
# triggers (a time trigger that fires at the first tick of a one-second timer, a manual and a
# disabled one) and the example project; the server starts in the notification area on a
# virtual X display, its first run ends, a second start brings the window forward, and the
# window is captured.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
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
export OUT="$out"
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
    import -window "$window" "$OUT"
    kill $pid
'
echo "Wrote $out"
