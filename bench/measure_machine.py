#!/usr/bin/env python3
"""Times stackrun checking program's output against dc and against program.

Usage: measure_machine.py BUILD_DIR WORK_DIR [REPETITIONS]

For the workloads G1 (five points across the 32-bit range, products of some
160 bits) and S1 (small values), program writes the programs once; then
`stackrun --check` checks them against their cases, and program writes them
again, in turn, round after round, pinned to one CPU as measure.py does.

dc runs the same programs word for word, one run per input of each case
from a cleared stack. It takes some 8 µs an instruction, so it runs only the
first DC_CASES cases, and its time is scaled to the whole workload.
"""
import os
import statistics
import subprocess
import sys
import time

from measure import ms, peak_kib, timed

DC_CASES = {"G1": 300, "S1": 3000}
# Least speed-up over dc; most time over program writing the same programs.
TARGETS = {"G1": (300, None), "S1": (1000, None)}


def cases_of(text):
    """The cases of a workload as (count, points)."""
    tokens = list(map(int, text.split()))
    at, cases = 0, []
    while tokens[at] != 0:
        n = tokens[at]
        points = [(tokens[at + 1 + 2 * i], tokens[at + 2 + 2 * i]) for i in range(max(n, 0))]
        cases.append((n, points))
        at += 1 + 2 * max(n, 0)
    return cases


def dc_words(program):
    words = {"POP": "sz", "DUP": "d", "SWP": "r", "ADD": "+", "SUB": "-", "MUL": "*",
             "DIV": "/"}
    out = []
    for line in program.splitlines():
        if line.startswith("NUM "):
            out.append(line[4:].replace("-", "_"))
        elif line in words:
            out.append(words[line])
    return " ".join(out)


def dc_script(cases, programs):
    runs = []
    for (n, points), program in zip(cases, programs):
        words = dc_words(program)
        for x in [p[0] for p in points] or [0]:
            runs.append(f"c {str(x).replace('-', '_')} {words} p")
    return "\n".join(runs) + "\n"


def main():
    build, work = sys.argv[1], sys.argv[2]
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    os.sched_setaffinity(0, {int(os.environ.get("BENCH_CPU", "0"))})
    program, stackrun = (os.path.join(build, tool) for tool in ("program", "stackrun"))
    rows, failed = [], []
    for workload, (least_vs_dc, _) in TARGETS.items():
        given = os.path.join(work, workload + ".in")
        programs_path = os.path.join(work, workload + ".programs")
        with open(given, "rb") as stdin, open(programs_path, "wb") as out:
            subprocess.run([program], stdin=stdin, stdout=out, check=True)
        check = [stackrun, "--check", given, "--quiet"]
        with open(programs_path, "rb") as stdin:
            done = subprocess.run(check, stdin=stdin, capture_output=True)
        if done.returncode != 0 or done.stdout:
            sys.exit(f"measure_machine: {workload}: the check failed: {done.stdout[:200]}")
        times = {"check": [], "program": []}
        for _ in range(repetitions):
            times["check"].append(timed(check, programs_path))
            times["program"].append(timed([program], given))

        cases = cases_of(open(given).read())
        first = cases[:DC_CASES[workload]]
        programs = open(programs_path).read().split("END\n\n")[:len(first)]
        script = dc_script(first, programs)
        instructions = len(script.split()) - 2 * len(script.splitlines())
        dc_seconds = []
        for _ in range(3):
            start = time.perf_counter()
            subprocess.run(["dc"], input=script.encode(), capture_output=True,
                           env={"DC_LINE_LENGTH": "0"}, check=True)
            dc_seconds.append(time.perf_counter() - start)
        dc_whole = min(dc_seconds) * len(cases) / len(first)

        least = {name: min(values) for name, values in times.items()}
        median = {name: statistics.median(values) for name, values in times.items()}
        vs_dc = dc_whole / least["check"]
        met = vs_dc >= least_vs_dc
        failed += [] if met else [workload]
        rows.append((workload, len(cases), least, median, dc_whole,
                     min(dc_seconds) / instructions, vs_dc,
                     least["check"] / least["program"],
                     f"≥{least_vs_dc}× dc {'met' if met else 'MISSED'}"))
        os.remove(programs_path)

    print(f"stackrun --check, minimum (median) of {repetitions} interleaved runs")
    print()
    print("| workload | cases | check | program | dc (scaled) | dc per instruction "
          "| check vs dc | check / program | targets |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    for workload, count, least, median, dc_whole, per, vs_dc, over, verdict in rows:
        print(f"| {workload} | {count:,} | {ms(least['check'])} ({ms(median['check'])}) ms "
              f"| {ms(least['program'])} ({ms(median['program'])}) ms "
              f"| {dc_whole:.0f} s | {per * 1e6:.1f} µs | {vs_dc:.0f}× faster "
              f"| {over:.1f}× | {verdict} |")
    print()
    print("| peak memory (max RSS) | 1× input | 10× input |")
    print("|---|---:|---:|")
    for workload in ("G1", "S1"):
        sizes = []
        for scale in ("", "x10"):
            given = os.path.join(work, workload + scale + ".in")
            with open(given, "rb") as stdin:
                writer = subprocess.Popen([program], stdin=stdin, stdout=subprocess.PIPE)
                done = subprocess.run(["/usr/bin/time", "-f", "%M", stackrun, "--check", given,
                                       "--quiet"], stdin=writer.stdout, capture_output=True)
                writer.wait()
            sizes.append(int(done.stderr.decode().strip().splitlines()[-1]))
        flat = abs(sizes[1] - sizes[0]) <= 512
        failed += [] if flat else [workload + " memory"]
        print(f"| stackrun --check {workload} | {sizes[0]} KiB | {sizes[1]} KiB"
              f"{'' if flat else ' (GREW)'} |")
    if failed:
        print()
        print("targets missed: " + ", ".join(failed))


if __name__ == "__main__":
    main()
