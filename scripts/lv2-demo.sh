#!/usr/bin/env bash
# Shows the LV2 plug-in in a host nobody on the project wrote: installs what
# is missing, builds the bundle, lists it with lilv's lv2info, renders the
# demo mix through it with lv2apply and compares the result with
# orvalis-render's for the same settings, sample for sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
echo "Building the native preset's LV2 bundle and renderer..."
cmake --preset native >/dev/null
cmake --build --preset native --target orvalis-lv2 orvalis-render >/dev/null

export LV2_PATH="$root/build/native/lv2"
uri=urn:orvalis:lv2:orvalis
echo
echo "== lv2info $uri (first lines) =="
lv2info "$uri" | sed -n '1,25p'

demo="$root/build/demo-lv2"
mkdir -p "$demo"
python3 tools/render/demo_signal.py "$demo/demo-mix-24bit.wav" 8
sox "$demo/demo-mix-24bit.wav" -e floating-point -b 32 "$demo/demo-mix.wav"

echo
echo "== lv2apply: the demo mix through the LV2 plug-in, Low band at -20 dB and 4:1, Normalize on =="
lv2apply -i "$demo/demo-mix.wav" -o "$demo/demo-lv2.wav" \
  -c thr_low -20 -c ratio_low 4 -c normalize 1 -c thr_limiter -6 "$uri"
echo "== orvalis-render: the same settings, one frame a call and the look-ahead kept, as lv2apply runs it =="
build/native/orvalis-render "$demo/demo-mix.wav" "$demo/demo-render.wav" --no-compensate --block 1 --float \
  --set ThrL=-20dB --set RatioL=4:1 --set Normalize=on --set ThrLimiter=-6dB --force --quiet | tail -n 4

echo
python3 tools/render/wav_data.py "$demo/demo-lv2.wav" "$demo/demo-render.wav"
echo "The bundle: $LV2_PATH/orvalis.lv2 (cmake --build --preset native --target install-lv2 copies it to ~/.lv2)"
echo "The demo: $demo/demo-mix.wav rendered by lv2apply to $demo/demo-lv2.wav"
