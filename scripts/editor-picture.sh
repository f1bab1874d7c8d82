#!/usr/bin/env bash
# Renders the editor of a built x64 DLL, while factory program 1 plays the
# host's music-like signal in real time (meters lit, traces drawn), to
# docs/editor.png through the project's host under a private Wine and Xvfb.
#   scripts/editor-picture.sh [BUILD_DIR]   (default build/windows-x64)
# Needs: wine, xvfb (Xvfb), imagemagick (convert).
set -euo pipefail
source "$(dirname "$0")/../tests/wine/picture-session.sh" "${1:-}"
mkdir -p "$root/docs"
# The host output goes to a file: Wine's helper processes keep pipes open.
"$root/tests/wine/run-in-wine.sh" "$session" "$build/orvalis-host.exe" editor --dll "$build/Orvalis.dll" \
  --seconds 4 --play 1 --capture "$session/editor.bmp" >"$session/host.log" 2>&1 </dev/null || {
  cat "$session/host.log" >&2
  exit 1
}
convert "$session/editor.bmp" "$root/docs/editor.png"
echo "wrote docs/editor.png"
