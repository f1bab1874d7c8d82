#!/usr/bin/env bash
# The README's speed table from one sitting: every factory program at every
# host block size and the look-ahead worst case, timed natively, natively
# without the AVX-512 copy of the frame loop (ORVALIS_ISA=avx2, as on a
# processor with AVX2 and no AVX-512) and in the x64 DLL under
# Wine by turns on one core (each cell the best of its rounds), with
# callgrind's instructions per frame, counted on another core meanwhile,
# beside them. Valgrind offers no AVX-512, so the counts are those of the
# frame loop without it. Prints the table as Markdown, with the sitting's start and end.
#
#   bench/speed_table.sh [ROUNDS] [NATIVE_BUILD] [WINDOWS_BUILD] [COUNTED_SECONDS]
#       (defaults: 20, build/native, build/windows-x64, 12)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
native=${2:-build/native}
windows=${3:-build/windows-x64}
counted=${4:-12}
for file in "$native/orvalis_bench" "$native/orvalis_frame_cost" "$windows/orvalis-host.exe" "$windows/Orvalis.dll"; do
  [[ -e $file ]] || { echo "no $file: build the native and windows-x64 presets" >&2; exit 1; }
done
out=$(mktemp -d)
export WINEPREFIX=$out/wine WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  if [[ -n ${counting:-} ]]; then
    kill -- -"$counting" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1

start=$(date -u +%H:%M)
# In a session of its own, so that an interrupted run stops valgrind too.
setsid taskset -c 1 bash bench/callgrind.sh "$native" "$counted" >"$out/instructions.txt" 2>"$out/callgrind.err" &
counting=$!
for ((r = 1; r <= rounds; ++r)); do
  taskset -c 0 "$native/orvalis_bench" --benchmark_filter='BM_Program|BM_LookAheadWorstCase' \
    --benchmark_format=json >"$out/native.$r.json" 2>"$out/bench.err" || { cat "$out/bench.err" >&2; exit 1; }
  ORVALIS_ISA=avx2 taskset -c 0 "$native/orvalis_bench" --benchmark_filter='BM_Program|BM_LookAheadWorstCase' \
    --benchmark_format=json >"$out/avx2.$r.json" 2>"$out/bench.err" || { cat "$out/bench.err" >&2; exit 1; }
  taskset -c 0 wine "$windows/orvalis-host.exe" bench --dll "$windows/Orvalis.dll" --seconds 12 2>/dev/null |
    tr -d '\r' >"$out/wine.$r.txt"
done
end=$(date -u +%H:%M)
wait "$counting" || { cat "$out/callgrind.err" >&2; exit 1; }
counting=

python3 - "$out" "$rounds" "$start" "$end" <<'EOF'
import json, re, sys
out, rounds, start, end = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
names = ["Init", "Mastering 1", "Mastering 2", "Mastering 3", "Mastering 4", "Heavy", "Constant Hi"]
blocks = [1, 32, 64, 1024]
worst = ("worst", 1024)

def keep(best, key, ns):
    best[key] = min(best.get(key, float("inf")), ns)

native, avx2, wine = {}, {}, {}
for r in range(1, rounds + 1):
    for kind, best in (("native", native), ("avx2", avx2)):
        for b in json.load(open(f"{out}/{kind}.{r}.json"))["benchmarks"]:
            m = re.search(r"Program:(\d+)/Block:(\d+)", b["name"])
            keep(best, (int(m.group(1)), int(m.group(2))) if m else worst, b["ns_per_frame"])
    for line in open(f"{out}/wine.{r}.txt"):
        m = re.match(r"look-ahead worst case\s+([0-9.]+) ns/frame", line)
        if m:
            keep(wine, worst, float(m.group(1)))
        for p, name in enumerate(names):
            if line.startswith(name + " "):
                for block, ns in zip(blocks, re.findall(r"([0-9.]+) \(\s*[0-9.]+x\)", line)):
                    keep(wine, (p, block), float(ns))

instructions = {}
for line in open(f"{out}/instructions.txt"):
    fields = line.split()
    if line.startswith("worst case"):
        instructions[worst] = fields[-1]
    for p, name in enumerate(names):
        if line.startswith(name) and len(fields) >= len(blocks) + len(name.split()):
            for block, count in zip(blocks, fields[len(name.split()):]):
                instructions[(p, block)] = count

def cell(ns):
    return f"{ns:.1f} | {1e9 / (ns * 44100):.0f}x"

print(f"One sitting, {start} to {end} UTC, {rounds} rounds by turns on one core, best of each.\n")
print("| Program | Block | Native ns/frame | Native real time | No AVX-512 ns/frame | Wine x64 ns/frame | Wine real time"
      " | Instructions/frame |")
print("|---|---|---|---|---|---|---|---|")
rows = [((p, b), names[p], b) for p in range(len(names)) for b in blocks]
rows.append((worst, "look-ahead worst case (Init)", 1024))
for key, name, block in rows:
    print(f"| {name} | {block} | {cell(native[key])} | {avx2[key]:.1f} | {cell(wine[key])}"
          f" | {float(instructions[key]):.0f} |")
EOF
