#!/usr/bin/env python3
"""Times program --shortest on fixed sets of cases, against plain enumeration.

Usage: measure_shortest.py BUILD_DIR WORK_DIR

(l) 200 lines a x + b through two to five points, |a| <= 60, |b| <= 200,
inputs -10 ... 10; (a) 200 random cases of one to five points, inputs
0 ... 10 and outputs 0 ... 20; (b) 200 cases on polynomials of degree up to 3 with coefficients
-3 ... 3; (c) 50 cases of five points across the 32-bit range.  Each case
is run alone, on both cores (the default --jobs), for its time and peak
memory, what its report proves over every constant ("shortest", or none
of M or fewer) and over the list; each set whole on one thread and on
two, for the speed-up.  Then
one hard case of small values, with no program of 10 or fewer instructions,
is proven to lengths 6 to 10 with no limit on states (the least of three
interleaved runs), and searched to lengths 5 to 8 by plain enumeration of every instruction sequence
(bench/baseline_shortest.cpp, about five minutes at 8) for the ratio.
Last, the search over the list alone (bench/list_search.cpp) on the hard
case to 9 and 10, on 1, 2, 8 and every CPU of the machine, each the least of
three interleaved rounds.  Wall time; the sets are the same bytes every run.
"""
import os
import random
import re
import statistics
import subprocess
import sys
import time


def cases_lines(rng):
    out = []
    for _ in range(200):
        n = rng.randint(2, 5)
        xs = rng.sample(range(-10, 11), n)
        a, b = rng.randint(-60, 60), rng.randint(-200, 200)
        out.append([(x, a * x + b) for x in xs])
    return out


def cases_a(rng):
    out = []
    for _ in range(200):
        n = rng.randint(1, 5)
        xs = rng.sample(range(11), n)
        out.append([(x, rng.randint(0, 20)) for x in xs])
    return out


def cases_b(rng):
    out = []
    for _ in range(200):
        n = rng.randint(1, 5)
        xs = rng.sample(range(11), n)
        a = [rng.randint(-3, 3) for _ in range(4)]
        degree = rng.randint(0, 3)
        out.append([(x, sum(a[k] * x ** k for k in range(degree + 1))) for x in xs])
    return out


def cases_c(rng):
    out = []
    for _ in range(50):
        xs = rng.sample(range(-2**31, 2**31), 5)
        out.append([(x, rng.randint(-2**31, 2**31 - 1)) for x in xs])
    return out


def text(cases):
    return "".join(f"{len(c)}  " + "  ".join(f"{x} {y}" for x, y in c) + "\n"
                   for c in cases) + "0\n"


def run(argv, stdin_text):
    """Wall time, output, report and peak memory in KiB of one run."""
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, input=stdin_text, text=True,
                          capture_output=True)
    wall = time.monotonic() - start
    err, _, peak = done.stderr.rstrip("\n").rpartition("\n")
    return wall, done.stdout, err, int(peak)


REPORT = re.compile(r"case \d+: (\d+) instructions?(, shortest|, made|;)")
EVERY = re.compile(r"; none of (\d+) or fewer \(")
LISTED = re.compile(r"none of (\d+) or fewer over the constants")
STATES = re.compile(r"\((\d+) states")


def main():
    build, work = sys.argv[1], sys.argv[2]
    program = os.path.join(build, "program")
    baseline = os.path.join(build, "bench", "baseline_shortest")
    rng = random.Random(20261215)
    lines = cases_lines(random.Random(20270103))
    sets = {"l": ("200 lines through 2 to 5 points", lines),
            "a": ("200 random cases, inputs 0-10, outputs 0-20", cases_a(rng)),
            "b": ("200 cases on polynomials of degree up to 3", cases_b(rng)),
            "c": ("50 cases of five full-range points", cases_c(rng))}
    print("program --shortest (default bounds: --max-length 10, --max-states 300000), "
          "wall time")
    print()
    print("| set | what | shortest | none of, over every constant (mean) | over the list "
          "(mean) | mean length | time a case, median (max) | peak memory | one thread | "
          "two threads | speed-up |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, (what, cases) in sets.items():
        times, lengths, proven, peak, every, listed = [], [], 0, 0, [], []
        for case in cases:
            one = text([case])
            wall, out, err, kib = run([program, "--shortest", "--report"], one)
            times.append(wall)
            peak = max(peak, kib)
            m = REPORT.search(err)
            lengths.append(int(m.group(1)))
            shortest = m.group(2) == ", shortest"
            proven += shortest
            every.append(int(m.group(1)) - 1 if shortest else int(EVERY.search(err).group(1)))
            over = LISTED.search(err)
            listed.append(int(over.group(1)) if over else every[-1])
        whole = text(cases)
        one_thread = run([program, "--shortest", "--jobs", "1"], whole)
        two_threads = run([program, "--shortest", "--jobs", "2"], whole)
        assert one_thread[1] == two_threads[1], "threads changed the programs"
        print(f"| {name} | {what} | {proven} of {len(cases)} | "
              f"{statistics.mean(every):.1f} | {statistics.mean(listed):.1f} | "
              f"{statistics.mean(lengths):.1f} | {statistics.median(times) * 1e3:.0f} "
              f"({max(times) * 1e3:.0f}) ms | "
              f"{peak} KiB | {one_thread[0]:.1f} s | {two_threads[0]:.1f} s | "
              f"{one_thread[0] / two_threads[0]:.2f}× |")
    hard = [(0, 7), (1, 3), (2, 19), (3, 4), (4, 11)]
    hard_text = text([hard])
    print()
    print(f"one case of five small points, {hard}: no program of 10 or fewer")
    print()
    print("| searched to | over the list, none of | over every constant, none of | states | "
          "time, two threads | time, one thread | speed-up | peak memory |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for length in (6, 7, 8, 9, 10):
        argv = [program, "--shortest", "--report", "--max-states", "100000000",
                "--max-length", str(length)]
        # The least of three interleaved runs: this machine's noise only adds.
        runs = [(run(argv, hard_text), run(argv + ["--jobs", "1"], hard_text))
                for _ in range(3)]
        two = min((r[0] for r in runs), key=lambda r: r[0])
        one = min((r[1] for r in runs), key=lambda r: r[0])
        every = EVERY.search(two[2]).group(1)
        listed = LISTED.search(two[2])
        print(f"| {length} | {listed.group(1) if listed else every} | {every} | "
              f"{int(STATES.search(two[2]).group(1)):,} | {two[0]:.2f} s | "
              f"{one[0]:.2f} s | {one[0] / two[0]:.2f}× | {two[3]} KiB |")
    print()
    print("| searched to | plain enumeration | program --shortest | ratio |")
    print("|---:|---:|---:|---:|")
    for length in (5, 6, 7, 8):
        plain = run([baseline, str(length)], hard_text.split("0\n")[0] + "\n")
        search = run([program, "--shortest", "--max-states", "100000000", "--max-length",
                      str(length)], hard_text)
        print(f"| {length} | {plain[0]:.2f} s | {search[0]:.3f} s | "
              f"{plain[0] / search[0]:.0f}× |")
    list_search = os.path.join(build, "bench", "list_search")
    cpus = len(os.sched_getaffinity(0))
    counts = ["1", "2", "8", str(cpus)] if cpus > 8 else ["1", "2", str(cpus)]
    print()
    print(f"the search over the list alone, on the hard case, {cpus} CPUs")
    print()
    print("| searched to | states | " + " | ".join(f"{c} threads" for c in counts) + " |")
    print("|---:|---:|" + "---:|" * len(counts))
    for length in (9, 10):
        got = subprocess.run([list_search, str(length)] + counts,
                             input=hard_text.split("0\n")[0], capture_output=True,
                             text=True, check=True).stdout.split("\n")
        rows = [line.split() for line in got if line]
        print(f"| {length} | {int(rows[0][2]):,} | " +
              " | ".join(f"{float(r[1]):.2f} s ({float(r[3]):.2f}×)" for r in rows) + " |")


if __name__ == "__main__":
    main()
