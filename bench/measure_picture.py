#!/usr/bin/env python3
"""Times deckpicture on decks of as many cells in different shapes.

Usage: measure_picture.py BUILD_DIR WORK_DIR [REPETITIONS]

W1 is one line of 1,000,000 cards, W2 a thousand lines of a thousand, the
same cells as a square; W3 one line of 5,000,000 cards, and W4 pileshuffle's
largest deck, 5050 cards, over 3000 rounds.  A cell is at most four times as
high as it is wide, so a long line is a thin strip, and time and memory
stay a few nanoseconds and bytes a cell whatever the shape.  With
BENCH_BEFORE set to an earlier build, its deckpicture is timed beside.
Pinned to one CPU and interleaved as measure.py does; CPU time into
/dev/null.
"""
import os
import sys

from measure import cpu_time, ms, peak_kib, timed_rounds


def deck_text(cards, lines):
    line = ("".join(f"{card:2d} " for card in range(cards)) + "\n").encode()
    return line * lines


def main():
    build, work = sys.argv[1], sys.argv[2]
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    os.sched_setaffinity(0, {int(os.environ.get("BENCH_CPU", "0"))})
    shapes = {
        "W1": (1000000, 1, "one line of 1,000,000 cards"),
        "W2": (1000, 1000, "1000 lines of 1000 cards"),
        "W3": (5000000, 1, "one line of 5,000,000 cards"),
        "W4": (5050, 3000, "3000 lines of 5050 cards"),
    }
    tools = {"tool": os.path.join(build, "deckpicture")}
    before = os.environ.get("BENCH_BEFORE")
    if before:
        tools["before"] = os.path.join(before, "deckpicture")
    commands = {}
    for name, (cards, lines, _) in shapes.items():
        path = os.path.join(work, f"picture_{name}.txt")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(deck_text(cards, lines))
        for who, tool in tools.items():
            commands[(name, who)] = ([tool], path)
    least, median = timed_rounds(commands, repetitions, cpu_time)
    print(f"deckpicture, CPU time, minimum (median) of {repetitions} interleaved runs, "
          "output to /dev/null")
    print()
    print("| job | what | cells | " + " | ".join(f"{who} | {who} peak memory" for who in tools)
          + " | tool per cell |")
    print("|---|---|---:|" + "---:|---:|" * len(tools) + "---:|")
    for name, (cards, lines, what) in shapes.items():
        cells = [f"{ms(least[(name, who)])} ({ms(median[(name, who)])}) ms | "
                 f"{peak_kib(*commands[(name, who)])} KiB" for who in tools]
        per_cell = least[(name, "tool")] / (cards * lines) * 1e9
        print(f"| {name} | {what} | {cards * lines:,} | " + " | ".join(cells) +
              f" | {per_cell:.0f} ns |")


if __name__ == "__main__":
    main()
