# Sourced by the scripts that photograph the editor: checks that BUILD_DIR
# ($1, default build/windows-x64) holds the DLL and the project's host, and
# starts a private Xvfb and Wine prefix in $session, ended and removed on
# exit. Sets root, build and session.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "${1:-$root/build/windows-x64}")
[[ -f "$build/Orvalis.dll" && -f "$build/orvalis-host.exe" ]] || {
  echo "no Orvalis.dll and orvalis-host.exe in $build (cmake --build --preset windows-x64)" >&2
  exit 1
}
session=$(mktemp -d)
trap '"$root/tests/wine/stop-session.sh" "$session" >/dev/null 2>&1; rm -rf "$session"' EXIT
"$root/tests/wine/start-xvfb.sh" "$session" >/dev/null
"$root/tests/wine/make-prefix.sh" "$session" >/dev/null
