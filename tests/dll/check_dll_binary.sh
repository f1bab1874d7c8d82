#!/usr/bin/env bash
# Checks a built plug-in DLL from its PE headers (runs natively):
#   check_dll_binary.sh OBJDUMP MACHINE DLL      MACHINE is x86-64 or i386
# - exactly one export, by the name `main`;
# - the expected machine type;
# - imports only from Windows system DLLs, and no maths function from any of
#   them: the project brings its own maths so that every build computes alike.
# msvcrt.dll is allowed: mingw-w64 links its C runtime (memory, strings,
# stdio start-up) against it and there is no static replacement for it.
# Needs: binutils-mingw-w64 (objdump), gawk or mawk.
set -euo pipefail
objdump="$1" machine="$2" dll="$3"
headers=$("$objdump" -p "$dll")
status=0
fail() { echo "FAIL: $*"; status=1; }

format=$(sed -n 's/.*file format \(pei-[a-z0-9-]*\).*/\1/p' <<<"$headers" | head -1)
[[ "$format" == "pei-$machine" ]] || fail "file format is '$format', expected pei-$machine"
echo "format: $format"

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $NF; next} on {exit}' <<<"$headers")
count=$(awk '/Export Address Table[ \t]+[0-9a-f]+$/ {print strtonum("0x" $NF); exit}' <<<"$headers" 2>/dev/null || true)
if [[ -z "$count" ]]; then  # mawk has no strtonum
  count=$(awk '/Export Address Table[ \t]+[0-9a-f]+$/ {print $NF; exit}' <<<"$headers" | sed 's/^0*//')
fi
echo "exports: ${exports//$'\n'/ } (address table entries: ${count:-0})"
[[ "$exports" == "main" ]] || fail "named exports are '${exports//$'\n'/ }', expected exactly 'main'"
[[ "${count:-0}" == 1 ]] || fail "export address table has ${count:-0} entries, expected 1"

# DLL Name lines, then the imported names under each.
allowed='^(kernel32|user32|gdi32|comdlg32|advapi32|msvcrt)\.dll$'
dlls=$(awk '/^\tDLL Name:/ {print $3}' <<<"$headers")
echo "imports from: ${dlls//$'\n'/ }"
while read -r name; do
  [[ -z "$name" ]] && continue
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
  [[ "$lower" =~ $allowed ]] || fail "imports from $name, which is not a Windows system DLL this plug-in may use"
done <<<"$dlls"

# "DLL function" pairs, one a line.
pairs=$(awk '/^\tDLL Name:/ {dll=tolower($3); next} dll != "" && /^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+/ {print dll, $3} /^$/ {dll=""}' <<<"$headers")
imported=$(awk '{print $2}' <<<"$pairs")
# The checks above and below pass on nothing: the DLLs the plug-in cannot do
# without, with a function each it is known to call, must have been read
# first, or objdump's layout has changed under this script.
for required in kernel32.dll:CloseHandle user32.dll:BeginPaint gdi32.dll:BitBlt advapi32.dll:RegCreateKeyExA msvcrt.dll:malloc; do
  grep -qx "${required%%:*} ${required#*:}" <<<"$pairs" ||
    fail "did not find ${required#*:} imported from ${required%%:*}: the import table was not read"
done
maths='^_?(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|pow|exp|exp2|expm1|log|log10|log2|log1p|sqrt|cbrt|hypot|floor|ceil|round|lround|llround|trunc|rint|lrint|fmod|remainder|modf|frexp|ldexp|fabs)[fl]?$'
bad=$(grep -E "$maths" <<<"$imported" || true)
[[ -z "$bad" ]] || fail "imports maths functions: ${bad//$'\n'/ }"
echo "imported functions: $(wc -l <<<"$imported")"

((status == 0)) && echo "PASS: $dll"
exit $status
