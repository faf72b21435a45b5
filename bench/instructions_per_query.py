#!/usr/bin/env python3
"""Instructions per query of tlxscan_bench's cached-query benchmarks under callgrind.

Usage: instructions_per_query.py BENCH_BINARY FILTER...

Each FILTER (a --benchmark_filter regex naming one benchmark) runs under
valgrind --tool=callgrind, collecting inside the timed loop only; the figure is
the loop's instructions divided by the number of export calls it made.
"""
import re
import subprocess
import sys
import tempfile


def per_query(binary, bench_filter):
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out:
        subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=*TimedQueries*",
                        "--callgrind-out-file=" + out.name, binary,
                        "--benchmark_filter=" + bench_filter, "--benchmark_min_time=0.1"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        text = subprocess.run(["callgrind_annotate", "--tree=calling", "--inclusive=yes",
                               out.name], capture_output=True, text=True, check=True).stdout
    total = calls = None
    for line in text.replace(",", "").splitlines():
        if total is None:
            m = re.match(r"\s*(\d+) .*\*  .*TimedQueries", line)
            if m:
                total = int(m.group(1))
            continue
        m = re.match(r"\s*\d+ .*>   \?\?\?:(GetScsi\w+Ex) \((\d+)x\)", line)
        if m:
            calls = int(m.group(2))
            break
    return total / calls


def main():
    binary = sys.argv[1]
    for bench_filter in sys.argv[2:]:
        print(f"{bench_filter:64} {per_query(binary, bench_filter):7.0f}")


if __name__ == "__main__":
    main()
