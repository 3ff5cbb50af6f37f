#!/usr/bin/env python3
"""Times deckperiod on its heaviest jobs and takes its peak memory.

Usage: measure_period.py BUILD_DIR WORK_DIR [REPETITIONS]

P1 is the whole table of periods, N = 1 ... 1010 on standard input; P2 the
period of the largest deck, N = 1,000,000; P3 its cycles and P4 and P5 the
deck after R rounds, for R = 1 and for an R of 100,000 digits, which shows
that memory and time do not grow with R beyond reading its digits.  Pinned
to one CPU and interleaved as measure.py does; wall time into /dev/null.
"""
import os
import sys

from measure import ms, peak_kib, timed, timed_rounds

# Time goals: well under a second for the table, under half a second for N = 1,000,000.
TARGETS = {"P1": 1.0, "P2": 0.5}


def main():
    build, work = sys.argv[1], sys.argv[2]
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    os.sched_setaffinity(0, {int(os.environ.get("BENCH_CPU", "0"))})
    tool = os.path.join(build, "deckperiod")
    table_input = os.path.join(work, "period_table.txt")
    with open(table_input, "w") as f:
        f.write("".join(f"{n}\n" for n in range(1, 1011)))
    empty = os.devnull
    long_r = "7" * 100000
    jobs = {
        "P1": ([tool], table_input, "N = 1 ... 1010, from standard input"),
        "P2": ([tool, "1000000"], empty, "the period of N = 1,000,000"),
        "P3": ([tool, "--cycles", "1000000"], empty, "its cycles"),
        "P4": ([tool, "--round", "1", "1000000"], empty, "its deck after 1 round"),
        "P5": ([tool, "--round", long_r, "1000000"], empty, "after a 100,000-digit R"),
    }
    least, median = timed_rounds({name: job[:2] for name, job in jobs.items()}, repetitions,
                                 timed)
    print(f"deckperiod, wall time, minimum (median) of {repetitions} interleaved runs, "
          "output to /dev/null")
    print()
    print("| job | what | time | peak memory | target |")
    print("|---|---|---:|---:|---|")
    for name, (argv, stdin_path, what) in jobs.items():
        goal = TARGETS.get(name)
        met = "-" if goal is None else (
            f"< {goal * 1e3:.0f} ms " + ("met" if least[name] < goal else "MISSED"))
        print(f"| {name} | {what} | {ms(least[name])} ({ms(median[name])}) ms "
              f"| {peak_kib(argv, stdin_path)} KiB | {met} |")


if __name__ == "__main__":
    main()
