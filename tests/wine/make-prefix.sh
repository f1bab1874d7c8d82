#!/usr/bin/env bash
# CTest fixture: the run's Wine prefix, in the session directory $1.
set -euo pipefail
session=$(realpath -m "$1")  # Wine wants an absolute prefix path
source "$(dirname "$0")/wine-env.sh"
mkdir -p "$session"
orvalis_kill_prefix "$session/prefix"
# Wine's desktop process starts with the prefix and keeps the display it found:
# give it the run's Xvfb, or the first window of a test cannot be created.
if [[ -s "$session/display" ]]; then
  export DISPLAY=":$(cat "$session/display")"
else
  echo "no Xvfb display in $session: windows will not open in this prefix" >&2
fi
start=$SECONDS
orvalis_make_prefix "$session/prefix"
[[ -f "$session/prefix/system.reg" ]] || { echo "wineboot made no prefix at $session/prefix" >&2; exit 1; }
echo "Wine prefix $session/prefix ready in $((SECONDS - start)) s"
