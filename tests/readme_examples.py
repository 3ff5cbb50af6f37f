#!/usr/bin/env python3
"""Runs the README's examples and compares what they write byte for byte.

Usage: readme_examples.py README TOOLS_DIR EXAMPLES_DIR

An example is a line of an indented block that begins with "$ "; the lines
after it, up to the next "$ " or the block's end, are what it writes.  Each
block runs in a fresh folder where build/ is the tools' folder and
examples/ the repository's, so that the README's commands stand as written.
"""
import os
import subprocess
import sys
import tempfile


def examples(readme):
    """The blocks of examples: lists of [command, expected output].

    A blank line is output where more output follows it, and only a gap
    where the next command or the end of the block does.
    """
    lines = open(readme, encoding="utf-8").read().split("\n")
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


def main():
    readme, tools, examples_dir = sys.argv[1:4]
    failures, count = 0, 0
    for block in examples(readme):
        with tempfile.TemporaryDirectory() as folder:
            os.symlink(os.path.abspath(tools), os.path.join(folder, "build"))
            os.symlink(os.path.abspath(examples_dir), os.path.join(folder, "examples"))
            for command, expected in block:
                count += 1
                done = subprocess.run(["sh", "-c", command], cwd=folder, capture_output=True,
                                      timeout=60)
                got = done.stdout.decode()
                if got != expected or done.stderr:
                    failures += 1
                    print(f"FAILED: $ {command}\n--- README says:\n{expected}--- it writes:\n"
                          f"{got}{done.stderr.decode()}")
    print(f"{count} examples, {failures} failed")
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
