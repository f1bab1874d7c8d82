#!/bin/bash
# Instructions per stereo frame of processReplacing, counted by callgrind, for
# every factory program at every host block size on the speed table's
# material, and for the look-ahead worst case. Instruction counts do not
# depend on what else the machine is doing, so they compare changes where
# wall time cannot.
#
#   bench/callgrind.sh [BUILD_DIR] [SECONDS]     (defaults: build/native, 12)
set -euo pipefail
build=${1:-build/native}
seconds=${2:-12}
driver=$build/orvalis_frame_cost
[[ -x $driver ]] || { echo "no $driver: build the native preset's orvalis_frame_cost target" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Prints the instructions per frame of one run of the driver.
count() {
  local file=$out/callgrind.out
  local frames
  frames=$(valgrind --tool=callgrind --callgrind-out-file="$file" --collect-atstart=no \
    --toggle-collect='MultibandEffect::processReplacing*' "$driver" "$@" 2>/dev/null | awk '/^frames/ {print $2}')
  awk -v frames="$frames" '/^(summary|totals):/ {ir = $2} END {printf "%.1f", ir / frames}' "$file"
}

printf '%-12s' program
blocks=(1 32 64 1024)
for b in "${blocks[@]}"; do printf '%12s' "block $b"; done
printf '\n'
names=(Init "Mastering 1" "Mastering 2" "Mastering 3" "Mastering 4" Heavy "Constant Hi")
for p in "${!names[@]}"; do
  printf '%-12s' "${names[$p]}"
  for b in "${blocks[@]}"; do printf '%12s' "$(count --program "$p" --block "$b" --seconds "$seconds")"; done
  printf '\n'
done
printf '%-12s%12s%12s%12s%12s\n' "worst case" "" "" "" "$(count --program 0 --block 1024 --seconds "$seconds" --worst-case)"
