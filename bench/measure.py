#!/usr/bin/env python3
"""Times the tools against their scanf/printf baselines and against cat.

Usage: measure.py BUILD_DIR WORK_DIR [REPETITIONS]

For each workload, the tool, its baseline and `cat` of the tool's own output
run in turn, round after round, so that a slow moment of the machine hits
all of them alike. Every command reads a file on its standard input and
writes to /dev/null, pinned to one CPU (BENCH_CPU, default 0): the virtual
machine's CPUs differ in speed. The time is the CPU time of the process,
user and system. Interference only ever adds time, so the minimum over the
runs is the steadier figure; the median is shown beside it. `cat` copies the
tool's own output, so tool / cat is the ratio per output byte.

A second table times the tools on ten times the input, where start-up no
longer counts, without the slow baselines. A third sends the output through
a pipe into `cat > /dev/null`, against `cat` of the same bytes into the same
pipe; there the wall time of the pair counts, both on the one CPU.

With BENCH_BEFORE set to a folder holding an earlier build of the tools,
that build runs in the same rounds too, and the tables show the ratio.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

WORKLOADS = {  # workload: (tool, least speed-up over the baseline, most time over cat)
    "G1": ("program", 10, 2.5),
    "G2": ("program", None, None),
    "D1": ("pileshuffle", 40, 1.5),
    "D2": ("pileshuffle", 30, None),
    "D3": ("pileshuffle", None, None),
    "D4": ("pileshuffle", None, None),
    "D5": ("pileshuffle", None, None),
}
PIPED = ("G1", "D1")
BASELINES = {"program": "bench/baseline_program", "pileshuffle": "bench/baseline_pileshuffle"}


def spawn(argv, stdin_fd, stdout_fd):
    return os.posix_spawn(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, stdin_fd, 0),
                                        (os.POSIX_SPAWN_DUP2, stdout_fd, 1)])


def reaped(pid, argv):
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"measure: {argv[0]} failed")
    return usage.ru_utime + usage.ru_stime


def timed(argv, stdin_path):
    """Wall time in seconds of one run, into /dev/null."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        start = time.perf_counter()
        reaped(spawn(argv, stdin.fileno(), null.fileno()), argv)
        return time.perf_counter() - start


def cpu_time(argv, stdin_path):
    """CPU time in seconds of one run, into /dev/null."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        return reaped(spawn(argv, stdin.fileno(), null.fileno()), argv)


def piped_time(argv, stdin_path):
    """Wall time in seconds of one run into `cat > /dev/null`."""
    cat = [shutil.which("cat")]
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        read_end, write_end = os.pipe()  # not inherited but where spawn puts them
        start = time.perf_counter()
        writer = spawn(argv, stdin.fileno(), write_end)
        reader = spawn(cat, read_end, null.fileno())
        os.close(read_end)
        os.close(write_end)
        reaped(writer, argv)
        reaped(reader, cat)
        return time.perf_counter() - start


def peak_kib(argv, stdin_path):
    """Maximum resident size, as GNU time reports it."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.decode().strip().splitlines()[-1])


def ms(seconds):
    return f"{seconds * 1e3:.1f}"


def produce(tool, given, produced):
    with open(given, "rb") as stdin, open(produced, "wb") as out:
        subprocess.run([tool], stdin=stdin, stdout=out, check=True)


def same_output(argv, given, produced):
    """Whether argv writes, for the given input, the bytes in produced."""
    with open(given, "rb") as stdin:
        out = subprocess.run(argv, stdin=stdin, capture_output=True).stdout
    with open(produced, "rb") as f:
        return out == f.read()


def timed_rounds(commands, repetitions, timer):
    times = {name: [] for name in commands}
    for _ in range(repetitions):
        for name, (argv, stdin_path) in commands.items():
            times[name].append(timer(argv, stdin_path))
    least = {name: min(values) for name, values in times.items()}
    median = {name: statistics.median(values) for name, values in times.items()}
    return least, median


def table(title, names, rows, before):
    """Prints rows of (workload, output bytes, least, median, extra cells)."""
    print(title)
    print()
    head = "| workload | output |" + "".join(f" {name} |" for name in names)
    rule = "|---|---:|" + "---:|" * len(names)
    if before:
        head += " tool / before |"
        rule += "---:|"
    extra_heads = rows[0][4][0] if rows else []
    print(head + "".join(f" {h} |" for h in extra_heads))
    print(rule + "---:|" * len(extra_heads))
    for workload, size, least, median, (_, extra) in rows:
        cells = [workload, f"{size / 1e6:.1f} MB"]
        cells += [f"{ms(least[name])} ({ms(median[name])}) ms" for name in names]
        if before:
            cells.append(f"{least['tool'] / least['before']:.2f}×")
        print("| " + " | ".join(cells + extra) + " |")
    print()


def main():
    build, work = sys.argv[1], sys.argv[2]
    cpu = int(os.environ.get("BENCH_CPU", "0"))
    os.sched_setaffinity(0, {cpu})
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    before = os.environ.get("BENCH_BEFORE")
    cat = shutil.which("cat")
    failed = []
    small, large, piped = [], [], []
    for workload, (tool_name, least_speedup, most_over_cat) in WORKLOADS.items():
        tool = os.path.join(build, tool_name)
        for scale in ("", "x10"):
            given = os.path.join(work, workload + scale + ".in")
            produced = os.path.join(work, workload + scale + ".out")
            produce(tool, given, produced)
            size = os.path.getsize(produced)
            commands = {"tool": ([tool], given)}
            if not scale:
                commands["baseline"] = ([os.path.join(build, BASELINES[tool_name])], given)
            commands["cat"] = ([cat, produced], os.devnull)
            if before:
                commands["before"] = ([os.path.join(before, tool_name)], given)
            for other in ("baseline", "before"):
                if other in commands and not same_output(commands[other][0], given, produced):
                    sys.exit(f"measure: {workload}{scale}: the {other}'s output differs "
                             "from the tool's")
            least, median = timed_rounds(commands, repetitions, cpu_time)
            over_cat = least["tool"] / least["cat"]
            if scale:
                large.append((workload, size, least, median,
                              (["tool / cat"], [f"{over_cat:.2f}×"])))
            else:
                speedup = least["baseline"] / least["tool"]
                verdict = []
                if least_speedup is not None:
                    met = speedup >= least_speedup
                    verdict.append(f"≥{least_speedup}× {'met' if met else 'MISSED'}")
                    failed += [] if met else [workload]
                if most_over_cat is not None:
                    met = over_cat <= most_over_cat
                    verdict.append(f"≤{most_over_cat}× cat {'met' if met else 'MISSED'}")
                    failed += [] if met else [workload]
                small.append((workload, size, least, median,
                              (["tool vs baseline", "tool / cat", "targets"],
                               [f"{speedup:.1f}× faster", f"{over_cat:.2f}×",
                                "; ".join(verdict) or "-"])))
            if workload in PIPED and not scale:
                del commands["baseline"]
                least, median = timed_rounds(commands, repetitions, piped_time)
                piped.append((workload, size, least, median,
                              (["tool / cat"], [f"{least['tool'] / least['cat']:.2f}×"])))
            os.remove(produced)

    extra = ("before",) if before else ()
    table(f"CPU time, minimum (median) of {repetitions} interleaved runs on CPU {cpu}, "
          "output to /dev/null", ("tool", "baseline", "cat") + extra, small, before)
    table("the same on ten times the input", ("tool", "cat") + extra, large, before)
    table("wall time through a pipe into `cat > /dev/null`, both on the one CPU",
          ("tool", "cat") + extra, piped, before)

    print("| peak memory (max RSS) | 1× input | 10× input |")
    print("|---|---:|---:|")
    for workload in ("G1", "D1", "D2", "D4"):
        tool = WORKLOADS[workload][0]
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
