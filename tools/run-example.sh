#!/usr/bin/env bash
# Installs what is missing, builds the console runner alone, and runs the bundled example
# project with it. The example counts its runs in a persistent variable, shown after the run,
# and keeps history: the last run's status and messages are read back from the history
# database as the README shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh OrvaneFlowCmd
BUILD_DIR=${BUILD_DIR:-build}
rc=0
"$BUILD_DIR/bin/OrvaneFlowCmd" examples/counter.ovproj || rc=$?
echo "Exit code: $rc"
if [ -f examples/counter.ovvars ]; then
    cat examples/counter.ovvars
fi
# Where the history database is: the common application-data folder of the programs.
if [ -n "${ORVANEFLOW_COMMON_APPDATA:-}" ]; then
    history="$ORVANEFLOW_COMMON_APPDATA/OrvaneFlow/OVLog.sqlite"
elif [ -w /var/lib ]; then
    history=/var/lib/OrvaneFlow/OVLog.sqlite
else
    history="${XDG_DATA_HOME:-$HOME/.local/share}/OrvaneFlow/OVLog.sqlite"
fi
if [ -f "$history" ]; then
    echo "The last run in $history (start, status, messages):"
    sqlite3 "$history" "SELECT h.StartTime, h.Status, h.Log FROM History h
      JOIN Projects p ON p.Id = h.Project WHERE p.ProjectName LIKE '%counter.ovproj'
      ORDER BY h.Id DESC LIMIT 1"
fi
exit "$rc"
