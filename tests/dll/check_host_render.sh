#!/usr/bin/env bash
# `orvalis-host.exe render` on the real DLL under Wine: raw stereo float32 in
# and out, the same bytes whatever the block size, and program and parameter
# options that reach the plug-in.
#   check_host_render.sh SESSION_DIR HOST_EXE DLL
# Needs: python3 (to write the input).
set -euo pipefail
session=$(realpath -m "$1") host="$2" dll="$3"
run() { "$(dirname "$0")/../wine/run-in-wine.sh" "$session" "$host" "$@" --dll "$dll"; }
dir="$session/render"
rm -rf "$dir" && mkdir -p "$dir"
# Two seconds of a loud two-tone signal at 44100 Hz.
python3 - "$dir/in.f32" <<'PY'
import math, struct, sys
with open(sys.argv[1], "wb") as f:
    for i in range(88200):
        t = i / 44100.0
        x = 0.9 * math.sin(2 * math.pi * 110 * t) + 0.4 * math.sin(2 * math.pi * 3000 * t)
        f.write(struct.pack("<ff", x, 0.8 * x))
PY
status=0
fail() { echo "FAIL: $*"; status=1; }
run render "$dir/in.f32" "$dir/a.f32" --block 1024 || fail "render exited with $?"
run render "$dir/in.f32" "$dir/b.f32" --block 333 || fail "render exited with $?"
run render "$dir/in.f32" "$dir/bypass.f32" --program 5 --set 22=1 || fail "render exited with $?"
run render "$dir/in.f32" "$dir/heavy.f32" --program 5 --rate 48000 || fail "render exited with $?"
[[ $(stat -c %s "$dir/a.f32") == $(stat -c %s "$dir/in.f32") ]] || fail "output length differs from input"
cmp -s "$dir/a.f32" "$dir/b.f32" || fail "blocks of 333 and 1024 frames give different output"
cmp -s "$dir/bypass.f32" "$dir/in.f32" || fail "--set 22=1 (Bypass) did not pass the input through"
cmp -s "$dir/heavy.f32" "$dir/a.f32" && fail "--program 5 gives the same output as program 0"
cmp -s "$dir/a.f32" "$dir/in.f32" && fail "program 0 passed the input unchanged"
((status == 0)) && echo "PASS: render"
exit $status
