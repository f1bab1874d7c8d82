#!/usr/bin/env bash
# Runs a Windows program under the run's Wine prefix and Xvfb display (session
# directory $1, made by make-prefix.sh and start-xvfb.sh), with CR stripped
# from its output. Exit status is the program's.
set -euo pipefail
session=$(realpath -m "$1")  # Wine wants an absolute prefix path
shift
source "$(dirname "$0")/wine-env.sh"
[[ -f "$session/prefix/system.reg" ]] || { echo "no Wine prefix in $session (run make-prefix.sh)" >&2; exit 1; }
[[ -s "$session/display" ]] || { echo "no Xvfb display in $session (run start-xvfb.sh)" >&2; exit 1; }
orvalis_wine_env "$session/prefix"
export DISPLAY=":$(cat "$session/display")"
# Wine's helper processes (services.exe and the rest), started by the first
# program of a run, inherit its descriptors and outlive it: a pipe would stay
# open and CTest would wait for it. So the output goes through a file.
output=$(mktemp "$session/output.XXXXXX")
status=0
wine "$@" >"$output" 2>&1 </dev/null || status=$?
tr -d '\r' <"$output"
rm -f "$output"
exit "$status"
