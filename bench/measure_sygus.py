#!/usr/bin/env python3
"""Debian's cvc5 as a yardstick for program --shortest: the first 40 cases of
bench's set (b) as programming-by-example problems in SyGuS.

Usage: measure_sygus.py BUILD_DIR [JOBS]

Each case becomes one synth-fun over x with +, -, * and a division that
truncates toward 0, as the machine's does, and the constants program's
list search tries (0 to 9 and the case's values), solved by cvc5's
enumerative SyGuS (--sygus-enum=fast) with a limit of 60 s of wall time.
SyGuS integers have no 64-bit bound and a division by 0 gives 0 there, so
cvc5 may take programs the machine would not run; its answer is an
expression, laid out as a program with a DUP where both sides of an
operation use x and a SWP where a constant comes first in a subtraction
or a division.  program
--shortest --report runs on the same case alone.  JOBS cvc5 runs go at
once (4 by default), each on one core.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_shortest  # noqa: E402

LIMIT_MS = 60000


def problem(case):
    constants = sorted(set(range(10)) | {y for _, y in case} | {x for x, _ in case})
    lines = [
        "(set-logic NIA)",
        "(define-fun tdiv ((a Int) (b Int)) Int (ite (= b 0) 0 (ite (>= (* a b) 0)"
        " (div (abs a) (abs b)) (- (div (abs a) (abs b))))))",
        "(synth-fun f ((x Int)) Int ((E Int) (C Int))",
        "  ((E Int (x C (+ E E) (- E E) (* E E) (tdiv E E)))",
        "   (C Int (" + " ".join(str(c) if c >= 0 else f"(- {-c})" for c in constants) + "))))",
    ]
    lines += [f"(constraint (= (f {x if x >= 0 else f'(- {-x})'}) "
              f"{y if y >= 0 else f'(- {-y})'}))" for x, y in case]
    lines.append("(check-synth)")
    return "\n".join(lines) + "\n"


def parse(tokens):
    token = tokens.pop(0)
    if token != "(":
        return token
    node = []
    while tokens[0] != ")":
        node.append(parse(tokens))
    tokens.pop(0)
    return node


def uses_x(e):
    return e == "x" or (isinstance(e, list) and any(uses_x(part) for part in e[1:]))


def pushed(e):
    """The instructions that push e, which does not use x."""
    if not isinstance(e, list):
        return 1
    if e[0] == "-" and len(e) == 2:
        return 1
    return pushed(e[1]) + pushed(e[2]) + 1


def consumed(e):
    """The instructions that turn x on top into e: DUP where both sides use x, SWP where
    a constant comes first in a subtraction or a division."""
    if e == "x":
        return 0
    op, left, right = e
    if not uses_x(left):
        return consumed(right) + pushed(left) + (1 if op in ("+", "*") else 2)
    if not uses_x(right):
        return consumed(left) + pushed(right) + 1
    if left == "x" or (right == "x" and op in ("+", "*")):
        return 1 + consumed(right if left == "x" else left) + 1
    return 1 + consumed(left) + 1 + consumed(right) + 1


def program_length(expression):
    """cvc5's expression as a program: its instructions, as the rules above lay them out."""
    body = expression.split("Int)) Int", 1)[1].strip()[:-2]
    tokens = body.replace("(", " ( ").replace(")", " ) ").split()
    e = parse(tokens)
    return consumed(e) if uses_x(e) else pushed(e)


def run_cvc5(path):
    start = time.monotonic()
    done = subprocess.run(["cvc5", "--sygus-enum=fast", f"--tlimit={LIMIT_MS}", path],
                          capture_output=True, text=True)
    wall = time.monotonic() - start
    found = "define-fun f" in done.stdout
    return wall, program_length(done.stdout) if found else None


def main():
    if not shutil.which("cvc5"):
        sys.exit("measure_sygus.py: cvc5 is not installed (apt-get install cvc5)")
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    program = os.path.join(build, "program")
    rng = __import__("random").Random(20261215)
    measure_shortest.cases_a(rng)
    cases = measure_shortest.cases_b(rng)[:40]
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for k, case in enumerate(cases):
            path = os.path.join(work, f"case{k}.sy")
            with open(path, "w") as out:
                out.write(problem(case))
            paths.append(path)
        with ThreadPoolExecutor(jobs) as pool:
            answers = list(pool.map(run_cvc5, paths))
    rows, ratios, gave_up, shorter = [], [], 0, 0
    for case, (wall, length) in zip(cases, answers):
        ours = measure_shortest.run([program, "--shortest", "--report"],
                                    measure_shortest.text([case]))
        report = measure_shortest.REPORT.search(ours[2])
        our_length = int(report.group(1))
        if length is None:
            gave_up += 1
        else:
            ratios.append(wall / ours[0])
            shorter += length < our_length
        rows.append((case, our_length, ours[0], length, wall))
    print(f"cvc5 {subprocess.run(['cvc5', '--version'], capture_output=True, text=True).stdout.split()[4]}"
          f", --sygus-enum=fast, limit {LIMIT_MS // 1000} s, {jobs} at once; wall time")
    print()
    print("| case | program --shortest | time | cvc5, as a program | time |")
    print("|---|---:|---:|---:|---:|")
    for case, our_length, our_time, length, wall in rows:
        points = " ".join(f"({x}, {y})" for x, y in case)
        print(f"| {points} | {our_length} | {our_time * 1e3:.0f} ms | "
              f"{'gave up' if length is None else length} | {wall:.2f} s |")
    print()
    print(f"cvc5 answered {len(cases) - gave_up} of {len(cases)} within the limit, "
          f"shorter than program on {shorter}; where it answered, its time over "
          f"program's: median {statistics.median(ratios):.0f}×, "
          f"largest {max(ratios):.0f}×")


if __name__ == "__main__":
    main()
