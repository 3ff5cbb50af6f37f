#!/usr/bin/env python3
"""Writes the benchmark's workloads into a folder, the same bytes every run."""
import random
import sys


def g1(rng, cases):
    # Cases of 5 points with values across the whole 32-bit range.
    lines = []
    for _ in range(cases):
        values = [rng.randint(-2**31, 2**31 - 1) for _ in range(10)]
        lines.append("5 " + " ".join(map(str, values)))
    lines.append("0")
    return "\n".join(lines) + "\n"


def g2(rng, cases):
    # Counts from -1 to 5 (0 only at the end, where it stops the run), small values.
    lines = []
    for _ in range(cases):
        n = rng.choice((-1, 1, 2, 3, 4, 5))
        values = [rng.randint(-99, 99) for _ in range(2 * max(n, 0))]
        lines.append(" ".join(map(str, [n] + values)))
    lines.append("0")
    return "\n".join(lines) + "\n"


def s1(rng, cases):
    # Like G2, with the inputs of each case distinct, so that every program checks OK.
    lines = []
    for _ in range(cases):
        n = rng.choice((-1, 1, 2, 3, 4, 5))
        inputs = rng.sample(range(-99, 100), max(n, 0))
        values = [v for x in inputs for v in (x, rng.randint(-99, 99))]
        lines.append(" ".join(map(str, [n] + values)))
    lines.append("0")
    return "\n".join(lines) + "\n"


def deck(rng, piles, rounds):
    return f"{piles}\n" + "".join(f"{rng.randint(0, 99)}\n" for _ in range(rounds))


def main():
    folder = sys.argv[1]
    workloads = {
        "G1": lambda rng, scale: g1(rng, 100_000 * scale),
        "G2": lambda rng, scale: g2(rng, 200_000 * scale),
        "S1": lambda rng, scale: s1(rng, 200_000 * scale),
        "D1": lambda rng, scale: deck(rng, 1010, 5_000 * scale),
        "D2": lambda rng, scale: deck(rng, 2, 2_000_000 * scale),
        "D3": lambda rng, scale: deck(rng, 10, 400_000 * scale),
        "D4": lambda rng, scale: deck(rng, 50, 100_000 * scale),
        "D5": lambda rng, scale: deck(rng, 15, 400_000 * scale),
    }
    for name, make in workloads.items():
        with open(f"{folder}/{name}.in", "w") as f:
            f.write(make(random.Random(name), 1))
    for name in workloads:
        with open(f"{folder}/{name}x10.in", "w") as f:
            f.write(workloads[name](random.Random(name), 10))


if __name__ == "__main__":
    main()
