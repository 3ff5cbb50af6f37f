#!/usr/bin/env python3
"""Compares the tools' output byte for byte with an earlier build of them.

Usage: compare.py BUILD_DIR BEFORE_DIR

pileshuffle runs for N = -2 to 60, 87, 98 to 101, 200, 333, 1009 and 1010,
each at many run lengths (around the periods that the table can hold, and
past them); program runs on streams with signs, leading zeros, -0, the
32-bit edges and cases of every count, read whole and in pieces of many
sizes, and with --shortest and its report on small cases, on one thread
and on several.  stackrun runs, traces and checks the programs of such
cases and hand-made ones that fail; deckperiod runs every mode over pile
shuffles of several deals, faros and given rounds, and on bad arguments;
deckpicture draws pileshuffle's lines and refuses bad ones.  Standard
output, standard error and the exit status are compared; any difference
is reported and makes the exit status 1.
"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import threading


def run(tool, given, pieces=None, args=()):
    """The output and exit status of tool on the given bytes, fed whole or in pieces."""
    proc = subprocess.Popen([tool, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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


def compare(name, build, before, given, pieces=None, args=()):
    now = run(os.path.join(build, name), given, pieces, args)
    then = run(os.path.join(before, name), given, pieces, args)
    if now != then:
        print(f"compare: {name} {' '.join(args)} differs on {given[:60]!r}... "
              f"({len(given)} bytes, pieces {pieces}): {now[1:]} against {then[1:]}")
        return 1
    return 0


def small_case(rng):
    count = rng.choice((1, 2, 3, 4, 5))
    xs = rng.sample(range(-9, 10), count)
    return f"{count} " + " ".join(f"{x} {rng.randint(-20, 20)}" for x in xs)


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


def searches(build, before):
    """program --shortest, with its report, on small cases and tight budgets."""
    rng = random.Random(16)
    failures = runs = 0
    for trial in range(40):
        given = ("\n".join(small_case(rng) for _ in range(rng.randint(1, 4))) +
                 rng.choice(("\n0\n", "\n-1\n0\n", "\n2 1 2 1 3\n0\n"))).encode()
        args = ["--shortest", "--report", "--max-states", str(rng.choice((50, 2000, 20000))),
                "--max-length", str(rng.randint(1, 8)), "--jobs", str(rng.choice((1, 2, 5)))]
        if trial % 4 == 0:
            args += ["--constants", rng.choice(("-3..3", "0..1,100", "7"))]
        failures += compare("program", build, before, given, args=args)
        runs += 1
    for args in (["--shortest", "--max-length", "0"], ["--jobs", "2"], ["--shortest", "x"]):
        failures += compare("program", build, before, b"1 1 1 0\n", args=args)
        runs += 1
    return failures, runs


def machines(build, before):
    """stackrun's run, trace and check, on program's programs and on failing ones."""
    rng = random.Random(17)
    failures = runs = 0
    program = os.path.join(build, "program")
    folder = tempfile.mkdtemp()
    for trial in range(30):
        cases = "\n".join(small_case(rng) for _ in range(rng.randint(1, 5))) + "\n0\n"
        path = os.path.join(folder, f"cases{trial}")
        with open(path, "w") as f:
            f.write(cases)
        args = ["--shortest", "--max-states", "3000"] if trial % 2 else []
        programs = subprocess.run([program, *args], input=cases.encode(),
                                  capture_output=True).stdout
        xs = [str(rng.randint(-10**rng.randint(1, 25), 10**rng.randint(1, 25)))
              for _ in range(rng.randint(1, 4))]
        for mode in (xs, ["--trace", xs[0]], ["--check", path], ["--check", path, "--quiet"],
                     ["--check", path, "--bits", str(rng.randint(1, 70))],
                     ["--bits", str(rng.randint(1, 70)), *xs]):
            failures += compare("stackrun", build, before, programs, args=mode)
            runs += 1
    broken = [b"ADD\nEND\n", b"NUM 0\nDIV\nEND\n", b"NUMX 1\nEND\n", b"NUM 1\n", b"\nEND\n",
              b"DUP\nMUL\nEND\n\n\nEND\n", b"POP\nEND\n", b"NUM 99999999999999999999999\nEND\n"]
    for text in broken:
        for mode in (["3"], ["--trace", "-4"], ["--check", path]):
            failures += compare("stackrun", build, before, text, args=mode)
            runs += 1
    return failures, runs


def periods(build, before):
    """deckperiod's modes over pile shuffles, faros and given rounds."""
    rng = random.Random(18)
    failures = runs = 0
    folder = tempfile.mkdtemp()
    for trial in range(60):
        deal = rng.choice(([], ["--deal", "1"], ["--deal", "2,1", "--face-down"],
                           ["--deal", "3,1,2", "--last-on-top"], ["--deal", "1", "--cards", "60"]))
        piles = [str(rng.randint(1, 300)) for _ in range(rng.randint(1, 3))]
        rounds = str(rng.randint(0, 10**rng.randint(1, 30)))
        for mode in ([], ["--cycles"], ["--round", rounds], ["--rounds", str(rng.randint(0, 6))]):
            args = deal + mode + (piles if not mode else piles[:1])
            failures += compare("deckperiod", build, before, b"", args=args)
            runs += 1
        failures += compare("deckperiod", build, before, " ".join(piles).encode(), args=deal)
        runs += 1
        cards = 2 * rng.randint(1, 500)
        faro = ["--faro", rng.choice(("out", "in")), "--cards", str(cards)]
        for mode in ([], ["--cycles"], ["--round", rounds], ["--rounds", "3"]):
            failures += compare("deckperiod", build, before, b"", args=faro + mode)
            runs += 1
        deck = list(range(rng.randint(1, 400)))
        rng.shuffle(deck)
        path = os.path.join(folder, f"deck{trial}")
        with open(path, "w") as f:
            f.write(" ".join(map(str, deck)) + "\n")
        for mode in ([], ["--cycles"], ["--round", rounds], ["--rounds", "2"]):
            failures += compare("deckperiod", build, before, b"", args=["--shuffle", path] + mode)
            runs += 1
        failures += compare("deckperiod", build, before, b"",
                            args=["--shuffle", path, "--when", path])
        runs += 1
        when = os.path.join(folder, f"when{trial}")
        order = subprocess.run([os.path.join(build, "deckperiod"), "--round", "3",
                                *deal, piles[0]], capture_output=True).stdout
        with open(when, "wb") as f:
            f.write(order)
        failures += compare("deckperiod", build, before, b"", args=deal + ["--when", when,
                                                                          piles[0]])
        runs += 1
    for args in (["0"], ["x"], ["--round", "-1", "2"], ["--faro", "up", "--cards", "4"],
                 ["--deal", "1,,2", "3"], ["--shuffle", "/nonexistent"], ["--cycles"]):
        failures += compare("deckperiod", build, before, b"", args=args)
        runs += 1
    return failures, runs


def pictures(build, before):
    """deckpicture on pileshuffle's lines, and on lines that are no decks."""
    rng = random.Random(19)
    failures = runs = 0
    pileshuffle = os.path.join(build, "pileshuffle")
    for trial in range(25):
        piles = rng.choice((1, 2, 3, 7, 50, 200, 1010))
        rounds = rng.choice((1, 2, 5, 40, 300))
        lines = subprocess.run([pileshuffle], input=f"{piles} ".encode() + b"1 " * rounds,
                               capture_output=True).stdout
        failures += compare("deckpicture", build, before, lines)
        runs += 1
    for text in (b"", b"0 1 2\n0 2\n", b"0 1 1\n", b"0 x 1\n", b"\n0\n", b"0 1\r\n1 0"):
        failures += compare("deckpicture", build, before, text)
        runs += 1
    return failures, runs


def main():
    build, before = sys.argv[1], sys.argv[2]
    failed = 0
    checks = [("pileshuffle", decks), ("program", streams), ("program --shortest", searches)]
    for name, check in (("stackrun", machines), ("deckperiod", periods),
                        ("deckpicture", pictures)):
        if os.path.exists(os.path.join(build, name)):
            checks.append((name, check))
    for name, check in checks:
        failures, runs = check(build, before)
        print(f"{name}: {runs - failures} of {runs} runs the same as before")
        failed += failures
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
