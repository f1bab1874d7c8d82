#!/usr/bin/env bash
# CTest fixture: a private X server for the run. Xvfb picks a free display and
# writes its number to a file; its pid is kept so that cleanup stops only it.
set -euo pipefail
session=$(realpath -m "$1")  # Wine wants an absolute prefix path
mkdir -p "$session"
rm -f "$session/display" "$session/xvfb.pid"
# All of Xvfb's output goes to files: CTest waits for the test's pipes to close.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session/display" \
  >"$session/xvfb.log" 2>&1 </dev/null &
echo $! >"$session/xvfb.pid"
for _ in $(seq 100); do
  if [[ -s "$session/display" ]]; then
    echo "Xvfb pid $(cat "$session/xvfb.pid") on display :$(cat "$session/display")"
    exit 0
  fi
  kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || break
  sleep 0.1
done
echo "Xvfb did not start:" >&2
cat "$session/xvfb.log" >&2
exit 1
