#!/usr/bin/env bash
# CTest cleanup fixture: stops the run's wineserver and Xvfb by what they are
# (the prefix, the recorded pid) and removes the prefix.
set -uo pipefail
session=$(realpath -m "$1")  # Wine wants an absolute prefix path
source "$(dirname "$0")/wine-env.sh"
orvalis_kill_prefix "$session/prefix"
if [[ -s "$session/xvfb.pid" ]]; then
  pid=$(cat "$session/xvfb.pid")
  # Only if the pid still names our Xvfb, not a process that reused it.
  if [[ "$(cat /proc/"$pid"/comm 2>/dev/null)" == Xvfb ]]; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$session/xvfb.pid" "$session/display"
fi
exit 0
