#!/usr/bin/env bash
# The README's first command shows `orvalis-host.exe info`: run it on the real
# DLL under Wine and check what a user reads there.
#   check_host_info.sh SESSION_DIR HOST_EXE DLL
set -euo pipefail
session="$1" host="$2" dll="$3"
hostStatus=0
out=$("$(dirname "$0")/../wine/run-in-wine.sh" "$session" "$host" info "$dll") || hostStatus=$?
echo "$out"
status=0
((hostStatus == 0)) || { echo "FAIL: orvalis-host exited with status $hostStatus"; status=1; }
expect() {
  grep -qxF -- "$1" <<<"$out" || { echo "FAIL: no line '$1'"; status=1; }
}
expect "magic        VstP"
expect "uniqueID     OrKm"
expect "version      1"
expect "inputs       2"
expect "outputs      2"
expect "parameters   31"
expect "programs     15"
expect "flags        0x00000015 HasEditor HasVu CanReplacing"
expect "initialDelay 0"
expect "  3  ThrH        -10.0       dB"
expect "  9  ZoomMaster   2"
expect " 17  Output      0.00        dB"
expect " 18  ---         ---         ---"
expect " 30   ---         ---         ---"
expect "  1  Mastering 1"
expect " 14  User 8"
rows=$(grep -cE '^ [ 0-9][0-9]  ' <<<"$out")
((rows == 31 + 15)) || { echo "FAIL: $rows parameter and program rows, expected 46"; status=1; }
exit $status
