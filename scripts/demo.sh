#!/usr/bin/env bash
# Shows the plug-in working: builds the x64 DLL if needed, loads it in the
# project's own host under a throw-away Wine prefix and prints its identity,
# its 31 parameters and its 15 programs.
# Needs (scripts/setup.sh installs them): cmake, mingw-w64, wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows-x64"
cd "$root"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake --preset windows-x64 >/dev/null
fi
cmake --build --preset windows-x64 >/dev/null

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

# Demos that process audio run here, in the same prefix, before cleanup.
