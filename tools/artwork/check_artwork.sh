#!/usr/bin/env bash
# Fails when the committed bitmaps in resources/ differ from what the
# generator draws from the current layout tables (a widget moved without
# regenerating the artwork). Needs: python3-pil, fonts-liberation.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$root/tools/artwork/generate_artwork.py" "$out" >/dev/null
status=0
for f in "$out"/*.bmp; do
  if ! cmp -s "$f" "$root/resources/$(basename "$f")"; then
    echo "resources/$(basename "$f") is out of date: run tools/artwork/generate_artwork.py" >&2
    status=1
  fi
done
exit $status
