#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<tool>/.

Each seed is the harness's control byte (read sizes, EAGAIN, file or pipe,
short writes, the target's own bit), for stackrun a byte of arguments, and
then the input: the shipped examples and the edge cases of the tests.

Usage: make_seeds.py PROGRAM   (a built program, for the programs it writes)
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
program = sys.argv[1]


def example(name):
    with open(os.path.join(root, "examples", name), "rb") as f:
        return f.read()


def programs_for(cases):
    return subprocess.run([program], input=cases, capture_output=True, check=True).stdout


def write(tool, seeds):
    folder = os.path.join(here, "corpus", tool)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for i, seed in enumerate(seeds):
        with open(os.path.join(folder, f"seed{i:02d}"), "wb") as f:
            f.write(seed)


# Control bytes: reads of 1, 8 and 4096 bytes; EAGAIN; a file; short writes.
CONTROLS = [0x00, 0x03, 0x0C, 0x13, 0x23, 0x43, 0x3F]

cases_inputs = [
    example("cases.txt"),
    b"2 1 3 2 5 0",
    b"+0002 0001 +3 00002 0000000000000000000005 -0",
    b"1 " + b"0" * 50 + b"12 -" + b"0" * 30 + b"34 +" + b"0" * 20,
    b"1 7 9\r\n-1\r\n2 1 3 2 5\r\n1 0 -7\r\n0\r\nrest",
    b"1 0 2147483647 1 0 -2147483648 2 2147483647 -2147483648 -2147483648 2147483647 0",
    b"1 7 9\n2 1 3 2",
    b"1 7 9 6 1 1 2 2 3 3 4 4 5 5 6 6 0",
    b"1 7 9 -2147483649 0",
    b"1 7 9 1 4 - 0",
    b"1 7 " + b"9" * 45 + b" 0",
    b"-3 0x 1 1",
    b"\v2\f1\t3 \n2\r5\n\n0",
]
# With the target's bit, program --shortest: cases with short programs, one
# whose input has two outputs, and full-range ones that need the construction.
shortest_inputs = [
    b"3  1 3  2 6  3 11  0",
    b"1 4 4  1 5 7  3 1 8 2 7 4 5  3 2 1 4 2 7 3  0",
    b"2 1 5 1 6  -1  2 3 4 5 6 0",
    b"5 -2000000000 1234567 5 -77 99999 123456789 2147483647 -2147483648 -9 42 0",
    b"4 0 0 1 1 2 8 3 27 0",
]
# The same bytes as the solver's check reads them: a length and a count of
# points; each instruction a byte, 7 and up a NUM, followed by a byte and a
# flag byte: with the flag's low bit, that byte and the 7 after the flag
# are the constant, highest first, and without it the byte is, signed;
# then the inputs, 16 bits each, the low byte first.
CODES = {"POP": 0, "DUP": 1, "SWP": 2, "ADD": 3, "SUB": 4, "MUL": 5, "DIV": 6}


def solver_seed(program, inputs):
    """The bytes above for a program's text and its inputs."""
    words, body, length = program.split(), [], 0
    while words:
        word = words.pop(0)
        length += 1
        if word != "NUM":
            body.append(CODES[word])
            continue
        k = int(words.pop(0))
        if -128 <= k <= 127:
            body += [7, k & 0xFF, 0]
        else:
            bits = (k & (1 << 64) - 1).to_bytes(8, "big")
            body += [7, bits[0], 1] + list(bits[1:])
    tail = b"".join((x & 0xFFFF).to_bytes(2, "little") for x in inputs)
    return bytes([length - 1, len(inputs) - 2] + body) + tail


solver_inputs = [
    # 1000 / x + (x + 3), which the solver once refuted, and (x / -9) 15 - -18,
    # which a fault of its bounds on a refuted.
    solver_seed("DUP NUM 1000 SWP DIV SWP NUM 3 ADD ADD", [1, 10, 3, 7, 5]),
    solver_seed("NUM -9 DIV NUM 15 MUL NUM -18 SUB", [1887, -1198, 400]),
    # Quotients by a NUM past the few runs of divisors walked, each refuted
    # once by a fault in how their ranges are narrowed: the slack of a
    # dividend, the bounds of a divisor, a difference, and a ratio b / c.
    solver_seed("NUM -65 DIV DUP NUM -17 SWP DIV MUL", [-431, 105, 1655]),
    solver_seed("DUP NUM 34 DIV DIV NUM -75 ADD", [391, 1918]),
    solver_seed("NUM -65 DIV DUP NUM -2 DIV MUL", [13332, 31063, 25958, 31018, -323]),
    solver_seed("DUP NUM -76 DIV SWP NUM 35 ADD SUB", [31594, -27159]),
    solver_seed("NUM 76 DIV NUM 1039951016 MUL NUM 227 DIV", [-6401, -421, 27459]),
    # x plus a constant taken as ranges, once refuted by a fault in its hull.
    solver_seed("DUP NUM -16 ADD SWP NUM -11 SWP DIV ADD", [1378, 1472, 1927, 95, 184]),
    # K / x + (x + 3) with K past 2^49, whose bend emptied a set and then read its ends.
    solver_seed("DUP NUM 1126999418668008 SWP DIV SWP NUM 3 ADD ADD",
                [12845, 13361, 13367, 13112, 13366]),
]
write("program", [bytes([c]) + text for c in CONTROLS for text in cases_inputs[:4]]
      + [bytes([0x23]) + text for text in cases_inputs[4:]]
      + [bytes([0x80 | 0x23]) + text for text in cases_inputs[:6] + shortest_inputs]
      + [bytes([0x80 | 0x23]) + seed for seed in solver_inputs])

deck_inputs = [
    example("deck.txt"),
    example("deck4.txt"),
    b"2 5 5 5 5",
    b"1 0 0",
    b"+002\r\n+1\r\n-01\r\n0\r\n000\r\n",
    b"2 1 3x 1",
    b"0 1 1",
    b"-7 1 1 1",
    b"1011 1 1",
    b"-2147483649 1",
    b"7 " + b"1 " * 40 + b"x",
    b"15\n" + b"1\n" * 30,
    b"3 " + b"0" * 40 + b"7 12345678901234567890123 1",
    # Past the 128 KiB that a short period's lines are copied up to, where
    # they start over from the table's beginning.
    b"2\n" + b"1\n" * 4300,
    b"4 " + b"7 " * 2300,
]
write("pileshuffle", [bytes([c]) + text for c in CONTROLS for text in deck_inputs[:3]]
      + [bytes([0x23]) + text for text in deck_inputs[3:]])

lines2 = subprocess.run([os.path.join(os.path.dirname(program), "pileshuffle")],
                        input=b"2 1 1 1 1 1 1 1 1", capture_output=True, check=True).stdout
picture_inputs = [
    lines2,
    b" 0  1  2  3  4 \n",
    lines2.replace(b"\n", b"\r\n").replace(b"  ", b"\t "),
    lines2.rstrip(b"\n"),
    b" 0  1  2  3  4 \n 0  1  x  3  4 \n",
    b"0 1 2 3 3\n",
    b" 0  1  2  3 \n",
    b"0 1 2 3 4\n\n0 1 2 3 4\n",
    b"0 1 2 3 \x1b4\n",
    b"0 1 2 3 4\n0 1 \x002 3 4\n",
    b"6000\n",
]
write("deckpicture", [bytes([c]) + text for c in CONTROLS[:3] for text in picture_inputs[:2]]
      + [bytes([0x03]) + text for text in picture_inputs[2:]])

written = programs_for(example("cases.txt"))
worked = programs_for(b"2 1 3 2 5 0")
extremes = programs_for(b"2 2147483647 -2147483648 -2147483648 2147483647 "
                        b"5 -2147483648 2147483647 -1 0 0 1 2147483647 -2147483648 3 -7 0")
run_texts = [
    written,
    worked,
    extremes,
    b"ADD\nEND\n\nPOP\nPOP\nEND\n\nSWP\nEND\n\nPOP\nEND\n\nNUM 7\nSWP\nDIV\nEND\n",
    b"NUM 2\nDIV\nEND\n\nNUM -2\nDIV\nEND\n\nNUM -1\nMUL\nNUM 1\nSUB\nEND\n",
    b"NUM 100000000000000000000\nMUL\nNUM 100000000000000000000\nDIV\nNUM 1\nADD\nEND\n",
    b"NUM +5\nNUM -0\nNUM 007\nNUM -00000000000000000000000000000100\nADD\nADD\nADD\nEND\n",
    b"DUP\nMUL\n" * 14 + b"END\n",
    b"DUP\r\nADD\r\nEND\r\n\r\nNUM 5\r\nEND",
    b"DUP\nJMP\nEND\n",
    b"DUP\nNUM 5 6\nEND\n",
    b"DUP\nNUM \nEND\n\nNUM9\nEND\nNUM 8\nEND\n\n\n",
    b"DUP\nNUM 1" + b"7" * 1021 + b"\nEND\n",
    b"DUP\n\x1b[2J\x00x\n",
]
seeds = [bytes([0x03, choice]) + text
         for text in run_texts for choice in (0x08, 0x30, 0x33, 0x20 | 0x05, 0x80 | 0x30, 0x40 | 0x28)]
check_pairs = [
    (example("cases.txt"), written),
    (b"1 7 9\n2 1 3 2 5\n1 4 0\n",
     b"POP\nNUM 9\nEND\n\n" + worked.replace(b"NUM 5", b"NUM 6") + b"POP\nNUM 1\nEND\n"),
    (b"1 7 9\n1 1 1\n-3\n1 2 2\n0\n", b"POP\nNUM 9\nEND\n"),
    (b"1 7 9\n0\n1 1 1\n", b"POP\nNUM 9\nEND\n\nEND\n\nEND\n"),
    (b"2 4 1 4 2\n-1\n", programs_for(b"2 4 1 4 2 -1 0")),
    (b"1 7 9\n2 1 3 2", written),
    (b"2 2147483647 -2147483648 -2147483648 2147483647", extremes),
]
seeds += [bytes([0x83, choice]) + cases + b"\x00" + texts
          for cases, texts in check_pairs for choice in (0x00, 0x03, 0x44, 0x80 | 0x02)]
write("stackrun", seeds)

# deckperiod: pile counts on standard input; with the target's bit, its
# arguments, separated by zero bytes.
count_inputs = [
    b"1 2 3 4 5 10 15 50",
    b"+002\r\n0003\t-0\n",
    b"2 3 three",
    b"1000001",
    b"7 " + b"0" * 60 + b"12",
]
argument_inputs = [
    b"2\x0010\x00757",
    b"--cycles\x004",
    b"--round\x0012345678901234567890\x007",
    b"--round\x00+0\x003",
    b"--round\x00-1\x002",
    b"--cycles\x00--round\x001\x002",
    b"--\x00--cycles",
    b"--period\x002",
    b"--help",
    b"2\x00--version",
    b"\x1b[2J",
    b"--deal\x001\x00--cards\x0052\x00--face-down\x004",
    b"--deal\x001\x00--cards\x0060\x00--last-on-top\x00--rounds\x009\x007",
    b"--deal\x004,1,1\x00--cards\x0050\x00--cycles\x006",
    b"--deal\x001,2\x00--round\x00123456789012\x00--face-down\x00--last-on-top\x005",
    b"--deal\x002,,1\x003",
    b"--cards\x0010\x0011",
    b"--rounds\x003\x00--rounds\x004\x002",
    b"--faro\x00out\x00--cards\x0052",
    b"--faro=in\x00--cards=52\x00--rounds\x003",
    b"--faro\x00in\x00--cards\x0051",
    b"--shuffle\x00-\x00--cycles\x01 3  0  4  1  2 \n",
    b"--shuffle=-\x00--round\x00123456789\x01 1 2 0 4 3\n",
    b"--shuffle\x00-\x01 0 1 1\n",
    b"--shuffle\x00-\x01 0 x 2\n",
    b"--when\x00-\x002\x01 0  2  4  6  8  1  3  5  7  9 \n",
    b"--when\x00-\x002\x01 0  2  3  6  7  1  4  5  8  9 \n",
    b"--when\x00-\x00--faro\x00out\x00--cards\x008\x01 0 4 1 5 2 6 3 7\n",
    b"--when=-\x00--deal\x001\x00--cards\x0012\x005\x01 2  9  3  8  4  7  0  1 10  5  6 11\n",
    b"--when\x00-\x00--faro\x00in\x00--cards\x008\x01 7 6 5 4 3 2 1 0",
    b"--when\x00-\x00--faro\x00out\x00--cards\x004\x01 1 0 2 3",
    b"--deal\x001\x00--cards\x0012\x01 3 4 5",
    b"-h\x002",
]
write("deckperiod", [bytes([c]) + text for c in CONTROLS[:4] for text in count_inputs]
      + [bytes([0x83]) + text for text in argument_inputs])
