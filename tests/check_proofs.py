#!/usr/bin/env python3
"""The solver's refutations and finds put to z3, an outside prover.

Usage: check_proofs.py PROOF_QUERIES STACKRUN [PER_LENGTH PER_STEP FOUND]

PROOF_QUERIES (tests/proof_queries.cpp) writes a fixed-seed sample of the
shapes the solver refuted and found, each as an SMT-LIB question in 64-bit
bit-vectors.  Every refuted one must be unsat: a sat is a wrong proof, and
its constants are printed.  Every found one must be sat, and its program,
constants and all, must give the case's outputs on stackrun.  A question
z3 cannot answer within its count of resources, the same on every
machine, is unknown; more than 5% of the sample unknown fails the check
too.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import time

# z3's count of its own work, the same on every machine, where a time
# limit would leave more questions unknown on a slower one: some 20 to 40
# seconds here.  The time limit only guards against a machine far slower.
RESOURCES_PER_QUESTION = 40000000
SECONDS_AT_MOST = 300


def ask(question):
    done = subprocess.run(["z3", f"rlimit={RESOURCES_PER_QUESTION}", f"-T:{SECONDS_AT_MOST}",
                           "-in", "-model"],
                          input=question + "(get-model)\n", capture_output=True, text=True)
    first = done.stdout.split("\n", 1)[0].strip()
    return first if first in ("sat", "unsat") else "unknown", done.stdout


def stackrun_confirms(stackrun, program, case):
    """The program run by stackrun at each input of the case gives its output."""
    numbers = case.split()
    xs, ys = numbers[1::2], numbers[2::2]
    text = "\n".join(program.strip("|").split("|")) + "\nEND\n\n"
    done = subprocess.run([stackrun, "--bits", "64", "--"] + xs, input=text,
                          capture_output=True, text=True)
    return done.returncode == 0 and done.stdout.split() == ys


def main():
    generator, stackrun = sys.argv[1], sys.argv[2]
    sizes = sys.argv[3:6]
    start = time.monotonic()
    made = subprocess.run([generator] + sizes, capture_output=True, text=True, check=True)
    print(made.stderr.strip())
    blocks = made.stdout.split("; ==== ")[1:]
    questions = []
    for block in blocks:
        label, program_line, case_line, question = block.split("\n", 3)
        questions.append((label, program_line[len("; program "):],
                          case_line[len("; case "):], question))
    failures, unknown = [], 0
    tally = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        answers = list(pool.map(lambda q: ask(q[3]), questions))
    for (label, program, case, question), (answer, output) in zip(questions, answers):
        kind = label.split()[0]
        tally[(kind, answer)] = tally.get((kind, answer), 0) + 1
        if answer == "unknown":
            unknown += 1
        elif kind == "refuted" and answer == "sat":
            model = dict(re.findall(r"define-fun (k\d+) .*?\n\s*#x([0-9a-f]+)", output))
            constants = " ".join(f"{name} = {int(bits, 16) - (int(bits, 16) >> 63 << 64)}"
                                 for name, bits in sorted(model.items()))
            failures.append(f"refuted, but z3 finds constants: {program} at {case}: {constants}")
        elif kind == "found" and answer == "unsat":
            failures.append(f"found, but z3 says none exist: {program} at {case}")
        elif kind == "found" and not stackrun_confirms(stackrun, program, case):
            failures.append(f"found, but stackrun does not confirm it: {program} at {case}")
    for (kind, answer), count in sorted(tally.items()):
        print(f"{kind}: {count} {answer}")
    print(f"{len(questions)} questions, {unknown} unknown, {time.monotonic() - start:.0f} s")
    for line in failures[:20]:
        print(line)
    if failures:
        sys.exit(f"check_proofs: {len(failures)} answers z3 or stackrun contradicts")
    if unknown > 0.05 * len(questions):
        sys.exit(f"check_proofs: {unknown} of {len(questions)} questions unknown, past 5%")


if __name__ == "__main__":
    main()
