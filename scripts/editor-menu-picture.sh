#!/usr/bin/env bash
# Photographs the editor with its context menu open, while factory program 1
# plays, to docs/editor-menu.png: the host's editor under a private Wine and
# Xvfb, a real right click (xdotool) and a capture of the X screen.
#   scripts/editor-menu-picture.sh [BUILD_DIR]   (default build/windows-x64)
# Needs: wine, xvfb (Xvfb), xdotool, imagemagick (import, convert).
set -euo pipefail
source "$(dirname "$0")/../tests/wine/picture-session.sh" "${1:-}"
"$root/tests/wine/run-in-wine.sh" "$session" "$build/orvalis-host.exe" editor --dll "$build/Orvalis.dll" \
  --seconds 9 --play 1 >"$session/host.log" 2>&1 </dev/null &
host=$!
export DISPLAY=":$(cat "$session/display")"
window=$(timeout 60 xdotool search --sync --name '^Orvalis$' | head -n 1)
sleep 4  # let the meters and traces fill
eval "$(xdotool getwindowgeometry --shell "$window")"
# A right click over the master display opens the menu beside it.
xdotool mousemove $((X + 420)) $((Y + 150)) click 3
sleep 1
# Hover the first item so that its submenu shows the check mark too.
xdotool mousemove $((X + 470)) $((Y + 161))
sleep 1
import -window root "$session/screen.png"
convert "$session/screen.png" -crop "$((WIDTH + 120))x${HEIGHT}+${X}+${Y}" +repage "$root/docs/editor-menu.png"
xdotool key Escape key Escape
# The host closes its editor after its seconds; the session's cleanup ends
# whatever Wine still runs.
for _ in $(seq 40); do kill -0 "$host" 2>/dev/null || break; sleep 0.5; done
echo "wrote docs/editor-menu.png"
