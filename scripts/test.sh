#!/usr/bin/env bash
# Installs what is missing, builds every configuration once and runs all of
# its tests from the same tree: native, sanitizers, the hostile-host fuzzer,
# the 32-bit core under qemu, and both Windows DLLs (the x64 one under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

run() {
  local preset=$1
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --test-dir "build/$preset" --output-on-failure ${CTEST_ARGS:-}
}

run native
# The maths sweeps run a twentieth of their arguments where each call is slow.
export ORVALIS_QUICK_MATHS=1
run asan
run tsan
# The hostile-host fuzzer, for the two minutes its test asks.
run fuzz
run linux-i686
unset ORVALIS_QUICK_MATHS
run windows-x64
run windows-x86
