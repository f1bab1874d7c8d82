#!/usr/bin/env bash
# Checks the built Linux VST 2 library from its dynamic symbol table:
#   check_so_binary.sh Orvalis.so
# - it defines exactly VSTPluginMain and main, both functions, at one address;
# - it needs no maths function from libm or anywhere else: the project brings
#   its own maths so that every build computes alike.
# Needs: binutils (nm).
set -euo pipefail
so="$1"
status=0
fail() { echo "FAIL: $*"; status=1; }

defined=$(nm -D --defined-only "$so" | awk '{print $2, $3}' | sort)
echo "defined: ${defined//$'\n'/, }"
[[ "$defined" == $'T VSTPluginMain\nT main' ]] || fail "defined dynamic symbols are not exactly the functions VSTPluginMain and main"

undefined=$(nm -D --undefined-only "$so" | awk '{print $NF}' | sed 's/@.*//')
# The maths check passes on nothing: the non-throwing operator new that main
# calls must have been read first.
grep -qx '_ZnwmRKSt9nothrow_t' <<<"$undefined" || fail "operator new (nothrow) is not among the undefined symbols: the symbol table was not read"
maths='^(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|pow|exp|exp2|expm1|log|log10|log2|log1p|sqrt|cbrt|hypot|floor|ceil|round|lround|llround|trunc|rint|lrint|fmod|remainder|modf|frexp|ldexp|fabs)[fl]?$'
bad=$(grep -E "$maths" <<<"$undefined" || true)
[[ -z "$bad" ]] || fail "needs maths functions: ${bad//$'\n'/ }"
needed=$(objdump -p "$so" | awk '/NEEDED/ {print $2}')
echo "needs: ${needed//$'\n'/ }"

((status == 0)) && echo "PASS: $so"
exit $status
