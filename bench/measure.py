#!/usr/bin/env python3
"""Times the tools against their scanf/printf baselines and against cat.

Usage: measure.py BUILD_DIR WORK_DIR [REPETITIONS]

For each workload, the tool, its baseline and `cat` of the tool's own output
run in turn, round after round, so that a slow moment of the machine hits
all of them alike. Every command reads a file on its standard input and
writes to /dev/null, pinned to one CPU (BENCH_CPU, default 0): the virtual
machine's CPUs differ in speed. Interference only ever adds time, so the
minimum over the runs is the steadier figure; the median is shown beside it.
`cat` copies the tool's own output, so tool / cat is the ratio per output
byte.

With BENCH_BEFORE set to a folder holding an earlier build of the tools,
that build runs in the same rounds too, and the table shows the ratio.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

TARGETS = {  # workload: (least speed-up over the baseline, most time over cat)
    "G1": (10, 2.5),
    "G2": (None, None),
    "D1": (40, 1.5),
    "D2": (30, None),
    "D3": (None, None),
}


def timed(argv, stdin_path):
    """Wall time in seconds of one run."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, null.fileno(), 1)])
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"measure: {argv[0]} failed on {stdin_path}")
    return elapsed


def peak_kib(argv, stdin_path):
    """Maximum resident size, as GNU time reports it."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.decode().strip().splitlines()[-1])


def ms(seconds):
    return f"{seconds * 1e3:.1f}"


def main():
    build, work = sys.argv[1], sys.argv[2]
    cpu = int(os.environ.get("BENCH_CPU", "0"))
    os.sched_setaffinity(0, {cpu})
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    before = os.environ.get("BENCH_BEFORE")
    cat = shutil.which("cat")
    tools = {"G": ("program", "bench/baseline_program"),
             "D": ("pileshuffle", "bench/baseline_pileshuffle")}
    rows = []
    failed = []
    for workload in TARGETS:
        tool_name = tools[workload[0]][0]
        tool, baseline = (os.path.join(build, name) for name in tools[workload[0]])
        given = os.path.join(work, workload + ".in")
        produced = os.path.join(work, workload + ".out")
        with open(given, "rb") as stdin, open(produced, "wb") as out:
            subprocess.run([tool], stdin=stdin, stdout=out, check=True)
        expected = open(produced, "rb").read()
        commands = {"tool": ([tool], given), "baseline": ([baseline], given),
                    "cat": ([cat, produced], os.devnull)}
        if before:
            commands["before"] = ([os.path.join(before, tool_name)], given)
        for other in ("baseline", "before"):
            if other in commands:
                with open(given, "rb") as stdin:
                    same = subprocess.run(commands[other][0], stdin=stdin,
                                          capture_output=True).stdout
                if same != expected:
                    sys.exit(f"measure: {workload}: the {other}'s output differs from the tool's")
        times = {name: [] for name in commands}
        for _ in range(repetitions):
            for name, (argv, stdin_path) in commands.items():
                times[name].append(timed(argv, stdin_path))
        least = {name: min(values) for name, values in times.items()}
        median = {name: statistics.median(values) for name, values in times.items()}
        speedup = least["baseline"] / least["tool"]
        over_cat = least["tool"] / least["cat"]
        least_speedup, most_over_cat = TARGETS[workload]
        verdict = []
        if least_speedup is not None:
            verdict.append(f"≥{least_speedup}× {'met' if speedup >= least_speedup else 'MISSED'}")
            failed += [] if speedup >= least_speedup else [workload]
        if most_over_cat is not None:
            verdict.append(f"≤{most_over_cat}× cat {'met' if over_cat <= most_over_cat else 'MISSED'}")
            failed += [] if over_cat <= most_over_cat else [workload]
        rows.append((workload, len(expected), least, median, speedup, over_cat,
                     "; ".join(verdict) or "-"))
        os.remove(produced)

    print(f"minimum (median) of {repetitions} interleaved runs on CPU {cpu}, output to /dev/null")
    print()
    head = "| workload | output | tool | scanf/printf | cat |"
    rule = "|---|---:|---:|---:|---:|"
    if before:
        head += " before | tool / before |"
        rule += "---:|---:|"
    print(head + " tool vs baseline | tool / cat | targets |")
    print(rule + "---:|---:|---|")
    for workload, size, least, median, speedup, over_cat, verdict in rows:
        cells = [workload, f"{size / 1e6:.1f} MB"]
        for name in ("tool", "baseline", "cat") + (("before",) if before else ()):
            cells.append(f"{ms(least[name])} ({ms(median[name])}) ms")
        if before:
            cells.append(f"{least['tool'] / least['before']:.2f}×")
        cells += [f"{speedup:.1f}× faster", f"{over_cat:.2f}×", verdict]
        print("| " + " | ".join(cells) + " |")
    print()
    print("| peak memory (max RSS) | 1× input | 10× input |")
    print("|---|---:|---:|")
    for workload, tool in (("G1", "program"), ("D1", "pileshuffle"), ("D2", "pileshuffle")):
        argv = [os.path.join(build, tool)]
        one = peak_kib(argv, os.path.join(work, workload + ".in"))
        ten = peak_kib(argv, os.path.join(work, workload + "x10.in"))
        flat = abs(ten - one) <= 512
        failed += [] if flat else [workload + " memory"]
        print(f"| {tool} {workload} | {one} KiB | {ten} KiB{'' if flat else ' (GREW)'} |")
    if failed:
        print()
        print("targets missed: " + ", ".join(failed))


if __name__ == "__main__":
    main()
