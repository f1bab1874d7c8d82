#!/usr/bin/env bash
# Drags the ThrH fader with the real X pointer (xdotool) while the DLL test
# program holds the editor open, and lets that program check what the host
# received:  check_pointer_drag.sh SESSION_DIR TEST_EXE DLL
set -euo pipefail
session=$(realpath -m "$1") exe="$2" dll="$3"
done="$session/pointer-done"
log="$session/pointer.log"
rm -f "$done" "$log"
export ORVALIS_POINTER_DONE="$done"
"$(dirname "$0")/../wine/run-in-wine.sh" "$session" "$exe" --dll "$dll" \
  --gtest_filter='EditorPointer.*' >"$log" 2>&1 &
test_pid=$!
export DISPLAY=":$(cat "$session/display")"
finish() { touch "$done"; wait "$test_pid" || true; cat "$log"; }
if ! timeout 60 xdotool search --sync --name '^OrvalisPointerFrame$' >/dev/null; then
  echo "FAIL: the editor frame never appeared"; finish; exit 1
fi
sleep 1  # the editor opens and shows ThrH at 40
# The frame's client area starts at screen (100, 100); ThrH's track at (66, 60).
xdotool mousemove 170 195 mousedown 1   # 35 pixels down the track, on the handle
for y in 200 230 300 450 560 700; do xdotool mousemove 175 "$y"; sleep 0.1; done  # below the window
xdotool mousemove 900 170               # beside the window, 10 pixels down the track
sleep 0.2
xdotool mouseup 1                       # released outside the window
sleep 0.3
xdotool mousemove 170 200               # no button: nothing is sent
sleep 0.3
touch "$done"
status=0
wait "$test_pid" || status=$?
cat "$log"
grep -q '^\[       OK \] EditorPointer\.' "$log" || { echo "FAIL: the pointer test did not pass"; status=1; }
grep -q 'SKIPPED' "$log" && { echo "FAIL: the pointer test was skipped"; status=1; }
exit $status
