#!/usr/bin/env python3
"""Compares the tools' output byte for byte with an earlier build of them.

Usage: compare.py BUILD_DIR BEFORE_DIR

pileshuffle runs for N = -2 to 60, 87, 98 to 101, 200, 333, 1009 and 1010,
each at many run lengths (around the periods that the table can hold, and
past them); program runs on streams with signs, leading zeros, -0, the
32-bit edges and cases of every count, read whole and in pieces of many
sizes. Any difference is reported and makes the exit status 1.
"""
import hashlib
import os
import random
import subprocess
import sys
import threading


def run(tool, given, pieces=None):
    """The output and exit status of tool on the given bytes, fed whole or in pieces."""
    proc = subprocess.Popen([tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if pieces is None:
        out, err = proc.communicate(given)
    else:
        # A thread feeds the pieces while this one drains the output.
        def feed():
            try:
                for at in range(0, len(given), pieces):
                    proc.stdin.write(given[at:at + pieces])
                    proc.stdin.flush()
                proc.stdin.close()
            except BrokenPipeError:
                pass  # the tool stopped reading: a run that ends at an error

        writer = threading.Thread(target=feed)
        writer.start()
        out = proc.stdout.read()
        err = proc.stderr.read()
        writer.join()
        proc.wait()
    return hashlib.sha256(out).hexdigest(), len(out), err, proc.returncode


def compare(name, build, before, given, pieces=None):
    now = run(os.path.join(build, name), given, pieces)
    then = run(os.path.join(before, name), given, pieces)
    if now != then:
        print(f"compare: {name} differs on {given[:60]!r}... ({len(given)} bytes, "
              f"pieces {pieces}): {now[1:]} against {then[1:]}")
        return 1
    return 0


def decks(build, before):
    rng = random.Random(14)
    failures = runs = 0
    piles = list(range(-2, 61)) + [87] + list(range(98, 102)) + [200, 333, 1009, 1010]
    for n in piles:
        line = max(1, 5 * n) * 5
        lengths = {0, 1, 2, 3, 7, 8, 29, 30, 31, 100, 1000}
        lengths |= {8467, 8468, 8469, 14923, 14924, 14925, 16936, 29848, 30000}
        for length in sorted(lengths):
            if length * line > 30_000_000:
                continue
            paces = "".join(rng.choice((" ", "\n", "\t")) + str(rng.randint(-99, 999))
                            for _ in range(length))
            tail = rng.choice(("", "\n", " x", "+", "-"))
            given = f"{n}{paces}{tail}".encode()
            failures += compare("pileshuffle", build, before, given)
            runs += 1
            if length in (3, 31, 1000):
                failures += compare("pileshuffle", build, before, given, rng.choice((1, 7, 4096)))
                runs += 1
    return failures, runs


def value(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return rng.choice(("-0", "+0", "0", "00", "-00", "+2147483647", "-2147483648",
                           "2147483647", "0002147483647", "-0002147483648", "+007", "-09"))
    if kind == 1:
        return str(rng.randint(-2**31, 2**31 - 1))
    if kind == 2:
        return rng.choice(("+", "-", "0" * rng.randint(1, 12))) + str(rng.randint(0, 99))
    return str(rng.randint(-99, 99))


def streams(build, before):
    rng = random.Random(15)
    failures = runs = 0
    for trial in range(300):
        cases = []
        for _ in range(rng.choice((1, 5, 50, 3000))):
            count = rng.choice((-1, -7, 1, 2, 3, 4, 5, 5, 5))
            # The count itself may be written with a sign or leading zeros.
            parts = [rng.choice(("+", "", "0", "00")) + str(count) if count > 0 else str(count)]
            for _ in range(2 * max(count, 0)):
                parts.append(value(rng))
            cases.append(rng.choice((" ", "  ", "\t")).join(parts))
        end = rng.choice(("0\n", "", "0 junk", "x", "5 1 2", "9999999999", "6", "1 -0 +0",
                          "2 1 2 3 2147483648", "1 -2147483649 0", "-2147483649", "3 1 x"))
        given = ("\n".join(cases) + "\n" + end).encode()
        failures += compare("program", build, before, given)
        runs += 1
        if trial % 10 == 0:
            failures += compare("program", build, before, given, rng.choice((1, 3, 17, 4099)))
            runs += 1
    return failures, runs


def main():
    build, before = sys.argv[1], sys.argv[2]
    failed = 0
    for name, check in (("pileshuffle", decks), ("program", streams)):
        failures, runs = check(build, before)
        print(f"{name}: {runs - failures} of {runs} runs the same as before")
        failed += failures
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
