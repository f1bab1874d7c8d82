#!/usr/bin/env python3
"""Two builds of the native benchmark timed at the same time, one on each core.

On a shared or virtual machine the speed drifts from one minute to the next,
so builds timed by turns can differ by more than a change does. Here A and B
run at once, pinned to cores 0 and 1, and swap cores every round: both see
the same machine. Each case keeps the best ns_per_frame of its rounds.

  bench/side_by_side.py A/orvalis_bench B/orvalis_bench [--rounds 4]
      [--filter 'BM_Program/Program:[0-6]/Block:1024|BM_LookAheadWorstCase']

Cases whose ratios disagree with each other point to a noisy round: repeat.
"""
import argparse
import json
import subprocess


def run(binary, core, pattern):
    return subprocess.Popen(
        ['taskset', '-c', str(core), binary, '--benchmark_filter=' + pattern, '--benchmark_min_time=0.3',
         '--benchmark_format=json'],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('a')
    parser.add_argument('b')
    parser.add_argument('--rounds', type=int, default=4)
    parser.add_argument('--filter', default='BM_Program/Program:[0-6]/Block:1024/|BM_LookAheadWorstCase')
    args = parser.parse_args()

    best = {}
    names = []
    for r in range(args.rounds):
        cores = (0, 1) if r % 2 == 0 else (1, 0)
        procs = {'A': run(args.a, cores[0], args.filter), 'B': run(args.b, cores[1], args.filter)}
        for tag, proc in procs.items():
            for case in json.loads(proc.communicate()[0])['benchmarks']:
                name = case['name'].replace('/manual_time', '')
                if name not in names:
                    names.append(name)
                best[name, tag] = min(best.get((name, tag), float('inf')), case['ns_per_frame'])

    print('%-40s %8s %8s %7s' % ('case (ns per frame)', 'A', 'B', 'B/A'))
    for name in names:
        a, b = best[name, 'A'], best[name, 'B']
        print('%-40s %8.2f %8.2f %7.3f' % (name, a, b, b / a))


if __name__ == '__main__':
    main()
