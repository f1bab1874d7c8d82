#!/usr/bin/env bash
# The cost of a frame of each factory program at blocks of 1024, in multiples
# of a single-band look-ahead peak limiter's (x42-dpl stereo as an LV2
# plug-in), both timed on the speed table's material. The two take turns on
# one core at one sitting, so that whatever else the machine is doing weighs
# on both alike; the table holds the best of each over the rounds.
#
#   bench/yardstick.sh [ROUNDS] [BUILD_DIR]     (defaults: 5, build/native)
set -euo pipefail
rounds=${1:-5}
build=${2:-build/native}
dpl=/usr/lib/lv2/dpl.lv2/dpl.so
[[ -f $dpl ]] || { echo "x42-dpl is not installed ($dpl): apt-get install x42-plugins" >&2; exit 1; }
for tool in orvalis_lv2_yardstick orvalis_bench; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the native preset" >&2; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# dpl.ttl's stereo ports: atom control in 0 and notify out 1, the controls
# enable, gain, threshold, release and truepeak at their defaults, the
# level and latency outputs, and the audio inL 9, outL 10, inR 11, outR 12.
limiter=("$dpl" 'http://gareus.org/oss/lv2/dpl#stereo' --in '9,11' --out '10,12' --atom-in 0 --atom-out 1
  --control '2=1' --control '3=0' --control '4=-1' --control '5=0.01' --control '6=0' --control '7=0' --control '8=0')
for ((r = 1; r <= rounds; ++r)); do
  taskset -c 0 "$build/orvalis_lv2_yardstick" "${limiter[@]}" >"$out/limiter.$r"
  taskset -c 0 "$build/orvalis_bench" --benchmark_filter='BM_Program/Program:[0-6]/Block:1024/' \
    --benchmark_format=json >"$out/programs.$r.json" 2>"$out/bench.err" || { cat "$out/bench.err" >&2; exit 1; }
done

python3 - "$out" "$rounds" <<'EOF'
import json, re, sys
out, rounds = sys.argv[1], int(sys.argv[2])
names = ["Init", "Mastering 1", "Mastering 2", "Mastering 3", "Mastering 4", "Heavy", "Constant Hi"]
limiter = min(float(re.search(r"ns per frame ([0-9.]+)", open(f"{out}/limiter.{r}").read()).group(1))
              for r in range(1, rounds + 1))
best = {}
for r in range(1, rounds + 1):
    for b in json.load(open(f"{out}/programs.{r}.json"))["benchmarks"]:
        p = int(re.search(r"Program:(\d+)", b["name"]).group(1))
        best[p] = min(best.get(p, float("inf")), b["ns_per_frame"])
print(f"Best of {rounds} rounds, 44.1 kHz, blocks of 1024, one core.\n")
print("| program | ns per frame | real-time factor | cost (x limiter) |")
print("|---|---:|---:|---:|")
for name, ns in [("limiter (x42-dpl stereo)", limiter)] + [(names[p], best[p]) for p in sorted(best)]:
    print(f"| {name} | {ns:.2f} | {1e9 / (ns * 44100):.0f}x | {ns / limiter:.2f} |")
EOF
