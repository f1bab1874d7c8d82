#!/usr/bin/env bash
# Shows the plug-in working: installs what is missing, builds both DLLs and
# the offline renderer, loads the x64 DLL in the project's own host under a
# throw-away Wine prefix and prints its identity, its 31 parameters and its
# 15 programs, then masters a demo signal with a factory program and a
# generated album to a loudness target (redrawing docs/render-album.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows-x64"
cd "$root"
bash scripts/setup.sh
for preset in windows-x64 windows-x86 native; do
  echo "Building $preset..."
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

source "$root/tests/wine/wine-env.sh"
workdir=$(mktemp -d "${TMPDIR:-/tmp}/orvalis-demo.XXXXXX")
cleanup() {
  orvalis_kill_prefix "$workdir/prefix"
  rm -rf "$workdir"
}
trap cleanup EXIT

# Runs a Windows program in the demo's prefix. Wine's helper processes keep
# the descriptors of the first program open after it ends, so its output goes
# through a file rather than a pipe.
run_windows() {
  local status=0
  wine "$@" >"$workdir/output" 2>&1 </dev/null || status=$?
  tr -d '\r' <"$workdir/output"
  return "$status"
}

echo "Creating a Wine prefix in $workdir (about 10 s)..."
unset DISPLAY  # the demo opens no window
orvalis_make_prefix "$workdir/prefix"

echo
echo "== orvalis-host.exe info: the x64 DLL loaded as a host loads it =="
run_windows "$build/orvalis-host.exe" info "$build/Orvalis.dll"


echo
echo "== orvalis-render: a demo mix through \"Mastering 2\" =="
demo="$root/build/demo"
mkdir -p "$demo"
python3 tools/render/demo_signal.py "$demo/demo-mix.wav" 8
build/native/orvalis-render "$demo/demo-mix.wav" "$demo/demo-mastered.wav" --program "Mastering 2" \
  --report "$demo/demo-report.png" --force --quiet
echo
echo "== orvalis-render: a three-track album mastered to -14 LUFS under -1 dBTP in one line =="
tools/render/album_demo.sh build/native/orvalis-render "$demo/album" "$root/docs/render-album.png"
echo
echo "The DLLs: $build/Orvalis.dll (64-bit hosts), $root/build/windows-x86/Orvalis.dll (32-bit hosts)"
echo "The demo: $demo/demo-mix.wav rendered to $demo/demo-mastered.wav, pictured in $demo/demo-report.png"
echo "The album: $demo/album/album to $demo/album/mastered, pictured in docs/render-album.png"
