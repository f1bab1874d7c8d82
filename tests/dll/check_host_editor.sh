#!/usr/bin/env bash
# Opens the editor in the project's host as a DAW does, captures its client
# area after a second and closes in the given order:
#   check_host_editor.sh SESSION_DIR HOST_EXE DLL editor-first|window-first
set -euo pipefail
session="$1" host="$2" dll="$3" order="$4"
capture="$session/editor-$order.bmp"
rm -f "$capture"
hostStatus=0
out=$("$(dirname "$0")/../wine/run-in-wine.sh" "$session" "$host" editor --dll "$dll" \
  --seconds 1 --capture "$capture" --close-order "$order") || hostStatus=$?
echo "$out"
status=0
((hostStatus == 0)) || { echo "FAIL: orvalis-host exited with status $hostStatus"; status=1; }
grep -q '^effEditGetRect: 654 x 431' <<<"$out" || { echo "FAIL: editor rectangle is not 654 x 431"; status=1; }
grep -q '^effEditOpen answered' <<<"$out" || { echo "FAIL: effEditOpen was not reported"; status=1; }
grep -q '^closed: ' <<<"$out" || { echo "FAIL: the host did not close the editor"; status=1; }
# A 24-bit BMP of the client area: "BM", width and height at bytes 18 and 22.
if [[ -s "$capture" ]]; then
  field() { od -An -t "$1" -j "$2" -N "$3" "$capture" | tr -d ' '; }
  width=$(field d4 18 4) height=$(field d4 22 4) bits=$(field u2 28 2)
  [[ "$(head -c 2 "$capture")" == BM && "$width" == 654 && "$height" == 431 && "$bits" == 24 ]] ||
    { echo "FAIL: capture is not a 24-bit 654 x 431 BMP ($width x $height, $bits bits)"; status=1; }
else
  echo "FAIL: no capture written to $capture"; status=1
fi
exit $status
