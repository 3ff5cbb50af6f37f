#!/usr/bin/env python3
"""Runs the examples of every document and compares what they write byte for byte.

Usage: doc_examples.py [--in FOLDER] TOOLS_DIR EXAMPLES_DIR DOCUMENT...

In Markdown, an example is a line of an indented block that begins with
"$ "; the lines after it, up to the next "$ " or the block's end, are what
it writes.  In a manual page, the examples are the lines of an .EX block:
"$ " begins a command, "> " continues it, and the other lines are what it
writes.  Each block runs in a fresh folder, with the tools first on PATH and
examples/ the repository's, so that the commands stand as a user types
them, and TMPDIR a folder of its own; the commands of a block run in one
shell, one after another.  With --in, the blocks run in FOLDER instead,
as an installed package's README says to run them.
"""
import os
import re
import subprocess
import sys
import tempfile


def markdown_examples(text):
    """The blocks of examples: lists of [command, expected output].

    A blank line is output where more output follows it, and only a gap
    where the next command or the end of the block does.
    """
    lines = text.split("\n")
    blocks, block = [], None
    for at, line in enumerate(lines):
        if line.startswith("    $ "):
            if block is None:
                block = []
                blocks.append(block)
            block.append([line[6:], ""])
        elif block is not None and line.startswith("    "):
            block[-1][1] += line[4:] + "\n"
        elif block is not None and line == "":
            following = next((later for later in lines[at:] if later != ""), "")
            if following.startswith("    $ "):
                continue
            if following.startswith("    "):
                block[-1][1] += "\n"
            else:
                block = None
        else:
            block = None
    return blocks


TROFF = {r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\e": "\\", r"\~": " ", r"\&": ""}


def unescaped(line):
    return re.sub(r"\\-|\\\(aq|\\\(dq|\\e|\\~|\\&", lambda m: TROFF[m.group(0)], line)


def manual_examples(text):
    blocks, block = [], None
    for line in text.split("\n"):
        if line.startswith(".EX"):
            block = []
            blocks.append(block)
        elif line.startswith(".EE"):
            block = None
        elif block is not None:
            line = unescaped(line)
            if line.startswith("$ "):
                block.append([line[2:], ""])
            elif line.startswith("> ") and block:
                block[-1][0] += "\n" + line[2:]
            elif block:
                block[-1][1] += line + "\n"
    return [b for b in blocks if b]


def main():
    args = sys.argv[1:]
    run_in = None
    if args[0] == "--in":
        run_in, args = args[1], args[2:]
    tools, examples_dir = args[:2]
    failures, count = 0, 0
    for document in args[2:]:
        text = open(document, encoding="utf-8").read()
        manual = re.search(r"\.[1-9]$", document) is not None
        for block in (manual_examples if manual else markdown_examples)(text):
            with tempfile.TemporaryDirectory() as folder:
                if not run_in:
                    os.symlink(os.path.abspath(examples_dir), os.path.join(folder, "examples"))
                os.mkdir(os.path.join(folder, "tmp"))
                env = dict(os.environ, TMPDIR=os.path.join(folder, "tmp"),
                           PATH=os.path.abspath(tools) + ":" + os.environ["PATH"])
                # One shell for the block, so that a cd or a variable carries
                # on to the commands after it; each command's output apart.
                script = "".join(f"{{\n{command}\n}} >'{folder}/out{i}' 2>'{folder}/err{i}'\n"
                                 for i, (command, _) in enumerate(block))
                subprocess.run(["sh", "-c", script], cwd=run_in or folder, env=env, timeout=120)
                for i, (command, expected) in enumerate(block):
                    count += 1
                    got = open(f"{folder}/out{i}", "rb").read().decode()
                    err = open(f"{folder}/err{i}", "rb").read().decode()
                    if got != expected or err:
                        failures += 1
                        print(f"FAILED in {document}: $ {command}\n--- it says:\n{expected}"
                              f"--- it writes:\n{got}{err}")
    print(f"{count} examples, {failures} failed")
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
