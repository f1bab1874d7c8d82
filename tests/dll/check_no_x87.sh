#!/usr/bin/env bash
# Fails if the project's own object code computes with x87 floating point:
# every build must compute in SSE2 so that the 32-bit DLL gives the same bits
# as the x64 one (runs natively):
#   check_no_x87.sh OBJDUMP LIBRARY.a "OBJ;OBJ;..."
# Needs: binutils-mingw-w64 (objdump).
set -euo pipefail
source "$(dirname "$0")/disassembly.sh"
objdump="$1" library="$2"
IFS=';' read -r -a objects <<<"${3:-}"
# x87 arithmetic, comparisons and the constants of its transcendental code.
# Plain loads and stores (fld, fstp, fild, fistp, fisttp, fnstcw, fldcw) stay
# allowed: the 32-bit calling convention returns float and double in st(0),
# and 64-bit integer conversions pass through it, both without rounding.
x87_arith='^f(i?(add|sub|subr|mul|div|divr)p?[slt]?|sqrt|sin|cos|sincos|ptan|patan|2xm1|yl2x|yl2xp1|scale|rndint|prem1?|xtract|abs|chs|u?comi?(p|pp)?|icomp?[sl]?|tst|xam|ldpi|ldl2e|ldl2t|ldlg2|ldln2)$'
total=0
report=""
checked=0
for file in "$library" "${objects[@]}"; do
  # Compiled resources (.res) hold no code.
  [[ "$file" == *.a || "$file" == *.obj || "$file" == *.o ]] || continue
  checked=$((checked + 1))
  instructions=$(instructions_by_function "$objdump" "$file")
  if [[ "$file" == "$library" && -z "$instructions" ]]; then
    echo "FAIL: no code found in $file"
    exit 1
  fi
  hits=$(awk -F '\t' -v arith="$x87_arith" '
    {
      split($2, w, /[ \t]+/)
      if (w[1] ~ arith) print $1 " " $2
    }' <<<"$instructions")
  if [[ -n "$hits" ]]; then
    report+="$file:"$'\n'"$hits"$'\n'
    total=$((total + $(wc -l <<<"$hits")))
  fi
done
if ((total > 0)); then
  echo "FAIL: $total x87 arithmetic instructions in the project's own code:"
  echo "$report" | head -60
  exit 1
fi
echo "PASS: no x87 arithmetic in $library and $((checked - 1)) DLL objects"
