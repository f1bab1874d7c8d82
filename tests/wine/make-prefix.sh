#!/usr/bin/env bash
# CTest fixture: the run's Wine prefix, in the session directory $1.
set -euo pipefail
session="$1"
source "$(dirname "$0")/wine-env.sh"
mkdir -p "$session"
orvalis_kill_prefix "$session/prefix"
start=$SECONDS
orvalis_make_prefix "$session/prefix"
[[ -f "$session/prefix/system.reg" ]] || { echo "wineboot made no prefix at $session/prefix" >&2; exit 1; }
echo "Wine prefix $session/prefix ready in $((SECONDS - start)) s"
