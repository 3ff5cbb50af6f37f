#!/usr/bin/env python3
"""Times deckperiod on its heaviest jobs and takes its peak memory.

Usage: measure_period.py BUILD_DIR WORK_DIR [REPETITIONS]

P1 is the whole table of periods, N = 1 ... 1010 on standard input; P2 the
period of the largest deck, N = 1,000,000; P3 its cycles and P4 and P5 the
deck after R rounds, for R = 1 and for an R of 100,000 digits, which shows
that memory and time do not grow with R beyond reading its digits.  Q1 to
Q6 are 5,000,000-card decks of other deals: one card at a time into 7
piles, each gathering, and a deal whose last pass runs short.  F1 to F4
are faros of 5,000,000 cards, and S1 to S3 a random round of as many given
by --shuffle: the period, the deck after a long R, and --when for that
deck.  Pinned to one
CPU and interleaved as measure.py does; CPU time (user and system) into
/dev/null.  Where GAP is installed, the same table as P1 is worked inside
GAP (bench/gap_orders.g), and its CPU time, without GAP's start, set beside
P1's.
"""
import os
import subprocess
import sys

from measure import cpu_time, ms, peak_kib, timed_rounds

# Time goals: well under a second for the table, under half a second for
# 5,000,000 cards of any deal; the table in at most a twentieth of GAP's time.
TARGETS = {"P1": 1.0, "P2": 0.5, "Q1": 0.5, "Q2": 0.5, "Q3": 0.5, "Q4": 0.5, "Q5": 0.5,
           "F1": 0.5, "F2": 0.5, "F3": 0.5, "F4": 0.5, "S1": 0.5, "S2": 0.5, "S3": 0.5}
GAP_RATIO = 20


def gap_ms(repetitions):
    """GAP's least CPU time for the table, in ms, or None without GAP."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gap_orders.g")
    times = []
    for _ in range(repetitions):
        try:
            done = subprocess.run(["gap", "-q", "-b", script], capture_output=True, text=True,
                                  stdin=subprocess.DEVNULL, timeout=600)
        except FileNotFoundError:
            return None
        times.append(int(done.stdout.split()[-1]))
    return min(times)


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
    one_at_a_time = [tool, "--deal", "1", "--cards", "5000000"]
    jobs.update({
        "Q1": (one_at_a_time + ["7"], empty, "5,000,000 cards one at a time into 7 piles"),
        "Q2": (one_at_a_time + ["--face-down", "7"], empty, "the same, face down"),
        "Q3": (one_at_a_time + ["--last-on-top", "7"], empty, "the same, last pile on top"),
        "Q4": (one_at_a_time + ["--face-down", "--last-on-top", "1000"], empty,
               "both, into 1000 piles"),
        "Q5": ([tool, "--deal", "4,1,1", "--cards", "4999999", "333"], empty,
               "4,1,1 into 333 piles, the last pass short"),
        "Q6": (one_at_a_time + ["--round", long_r, "7"], empty,
               "Q1's deck after a 100,000-digit R"),
    })
    # A random round of 5,000,000 cards, the same every run, and the decks
    # that --when is asked about, made by the tool itself.
    shuffle_file = os.path.join(work, "shuffle_5m.txt")
    if not os.path.exists(shuffle_file):
        deck = list(range(5000000))
        state = 1
        for i in range(len(deck) - 1, 0, -1):
            state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
            j = (state >> 33) % (i + 1)
            deck[i], deck[j] = deck[j], deck[i]
        with open(shuffle_file, "w") as f:
            f.write(" ".join(map(str, deck)) + "\n")
    faro = [tool, "--faro", "out", "--cards", "5000000"]
    given = [tool, "--shuffle", shuffle_file]
    faro_deck = os.path.join(work, "faro_deck.txt")
    given_deck = os.path.join(work, "given_deck.txt")
    for argv, path in ((faro, faro_deck), (given, given_deck)):
        with open(path, "w") as f:
            subprocess.run(argv + ["--round", "12345678901234567890"], stdout=f, check=True)
    jobs.update({
        "F1": (faro, empty, "an out-faro of 5,000,000 cards: the period"),
        "F2": ([tool, "--faro", "in", "--cards", "5000000"], empty, "an in-faro: the period"),
        "F3": (faro + ["--round", long_r], empty, "the out-faro's deck after a 100,000-digit R"),
        "F4": (faro + ["--when", faro_deck], empty, "--when for its deck after 20-digit R"),
        "S1": (given, empty, "a random round of 5,000,000 cards by --shuffle: the period"),
        "S2": (given + ["--round", "12345678901234567890"], empty, "its deck after a 20-digit R"),
        "S3": (given + ["--when", given_deck], empty, "--when for that deck"),
    })
    least, median = timed_rounds({name: job[:2] for name, job in jobs.items()}, repetitions,
                                 cpu_time)
    print(f"deckperiod, CPU time, minimum (median) of {repetitions} interleaved runs, "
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
    gap = gap_ms(min(repetitions, 5))
    if gap is not None:
        ratio = gap / (least["P1"] * 1e3)
        print()
        print(f"GAP works out the table of P1 in {gap} ms of CPU time (least of "
              f"{min(repetitions, 5)}): {ratio:.1f} times deckperiod's, the goal at least "
              f"{GAP_RATIO} ({'met' if ratio >= GAP_RATIO else 'MISSED'}).")


if __name__ == "__main__":
    main()
