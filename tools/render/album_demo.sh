#!/usr/bin/env bash
# Masters a generated three-track album to -14 LUFS under -1 dBTP in one line
# and draws its report: the example the README shows. Prints the summary.
#   tools/render/album_demo.sh RENDERER WORKDIR REPORT
set -euo pipefail
render=$(realpath "$1")
work=$2
report=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/album"
# Three tracks at different levels and keys: the quiet one should stay quiet.
python3 "$here/demo_signal.py" "$work/album/01 Opening.wav" 20 -6 0
python3 "$here/demo_signal.py" "$work/album/02 Ballad.wav" 16 -14 -5
python3 "$here/demo_signal.py" "$work/album/03 Finale.wav" 24 -2 2
cd "$work"
"$render" album/ -o mastered/ --album --target-lufs -14 --true-peak-ceiling -1 --program "Mastering 2" \
  --report album.png --force --quiet
cp album.png "$report"
