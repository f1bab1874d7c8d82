#!/usr/bin/env bash
# Fails if the project's own object code uses AVX anywhere but in the ramp's
# eight-lane copy (the ramp's walk) and the frame loop's AVX-512 copy, which
# the effect calls only after the processor has reported AVX2 and AVX-512:
# everything else must run on a processor with SSE2 alone. No fused
# multiply-add anywhere
# (runs natively):
#   check_baseline_isa.sh OBJDUMP LIBRARY.a "OBJ;OBJ;..."
# Needs: binutils-mingw-w64 (objdump).
set -euo pipefail
source "$(dirname "$0")/disassembly.sh"
objdump="$1" library="$2"
IFS=';' read -r -a objects <<<"${3:-}"
allowed='lowerToLineEightLanes|walkRampEightLanes|runFramesWide'
total=0
seen=0
report=""
for file in "$library" "${objects[@]}"; do
  [[ "$file" == *.a || "$file" == *.obj || "$file" == *.o ]] || continue
  # VEX and EVEX encodings: the v-prefixed mnemonics and the wide registers.
  hits=$(instructions_by_function "$objdump" "$file" | awk -F '\t' -v allowed="$allowed" '
    {
      split($2, w, /[ \t]+/)
      if (w[1] ~ /^vf(n)?m(add|sub)/) print "fused " $1 " " $2
      else if (w[1] ~ /^v[a-z0-9]+$/ || $2 ~ /%[yz]mm/) print ($1 ~ allowed ? "allowed " : "") $1 " " $2
    }')
  [[ -z "$hits" ]] && continue
  # A fused multiply-add rounds once where the other builds round twice:
  # nowhere, not even in the wide copies.
  fused=$(grep '^fused ' <<<"$hits" || true)
  if [[ -n "$fused" ]]; then
    report+="$file (fused multiply-add):"$'\n'"$fused"$'\n'
    total=$((total + $(wc -l <<<"$fused")))
    hits=$(grep -v '^fused ' <<<"$hits" || true)
  fi
  seen=$((seen + $(grep -c '^allowed ' <<<"$hits" || true)))
  outside=$(grep -v '^allowed ' <<<"$hits" || true)
  if [[ -n "$outside" ]]; then
    report+="$file:"$'\n'"$outside"$'\n'
    total=$((total + $(wc -l <<<"$outside")))
  fi
done
if ((total > 0)); then
  echo "FAIL: $total AVX instructions outside the eight-lane ramp and the wide frame loop, or fused multiply-adds:"
  echo "$report" | head -40
  exit 1
fi
# The walk itself must be there: a check that found no AVX at all would pass
# just as well on a build that lost the file.
if ((seen == 0)); then
  echo "FAIL: no AVX instructions found in $allowed"
  exit 1
fi
echo "PASS: AVX only in $allowed ($seen instructions)"
