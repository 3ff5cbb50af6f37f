#!/usr/bin/env python3
"""Runs the documents' examples through the page's WebAssembly tools and the native ones, and
compares every byte.

Usage: web_examples.py NATIVE_DIR WEB_DIR EXAMPLES_DIR DOCUMENT...

Each block of examples (as doc_examples.py finds them) runs twice in fresh
folders of the same name, once with the native tools first on PATH and
once with commands of the same names that run WEB_DIR's tools under Node
(tests/web_run.js); each command's standard output and error, its exit
status and the files it leaves in its TMPDIR must be the same bytes.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

# No __pycache__ left in the source tree by the import below.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_examples import manual_examples, markdown_examples  # noqa: E402

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_run.js")


def web_commands(web_dir, folder):
    """A folder of commands that run the page's tools as the native ones are run."""
    for name in os.listdir(web_dir):
        if not name.endswith(".wasm"):
            continue
        tool = name[:-5]
        path = os.path.join(folder, tool)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n"
                         "NODE_PATH=/usr/share/nodejs exec node --no-experimental-fetch "
                         f"'{RUNNER}' '{os.path.abspath(web_dir)}' {tool} \"$@\"\n")
        os.chmod(path, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)


def run_block(block, tools, examples_dir, folder):
    """What each command of the block wrote: (stdout, stderr, status), then TMPDIR's files."""
    os.makedirs(folder)
    os.symlink(os.path.abspath(examples_dir), os.path.join(folder, "examples"))
    os.mkdir(os.path.join(folder, "tmp"))
    env = dict(os.environ, TMPDIR=os.path.join(folder, "tmp"),
               PATH=os.path.abspath(tools) + ":" + os.environ["PATH"])
    script = "".join(f"{{\n{command}\n}} >'{folder}/out{i}' 2>'{folder}/err{i}'; "
                     f"echo $? >'{folder}/status{i}'\n"
                     for i, (command, _) in enumerate(block))
    subprocess.run(["sh", "-c", script], cwd=folder, env=env, timeout=600)
    got = []
    for i in range(len(block)):
        got.append(tuple(open(f"{folder}/{what}{i}", "rb").read()
                         for what in ("out", "err", "status")))
    # By content alone: a folder that mktemp names differs from run to run.
    made = []
    for at, _, names in os.walk(os.path.join(folder, "tmp")):
        made += [open(os.path.join(at, name), "rb").read() for name in names]
    return got + sorted(made)


def main():
    native, web, examples_dir = sys.argv[1:4]
    failures, count = 0, 0
    with tempfile.TemporaryDirectory() as scratch:
        commands = os.path.join(scratch, "web-tools")
        os.mkdir(commands)
        web_commands(web, commands)
        for document in sys.argv[4:]:
            text = open(document, encoding="utf-8").read()
            manual = re.search(r"\.[1-9]$", document) is not None
            for block in (manual_examples if manual else markdown_examples)(text):
                # The same path both times, so that a message that names a file reads alike.
                folder = os.path.join(scratch, "block")
                expected = run_block(block, native, examples_dir, folder)
                shutil.rmtree(folder)
                got = run_block(block, commands, examples_dir, folder)
                shutil.rmtree(folder)
                count += len(block)
                if got != expected:
                    failures += 1
                    print(f"DIFFERS in {document}: " + " / ".join(c for c, _ in block))
                    for one, other in zip(expected, got):
                        if one != other:
                            print(f"--- native: {one[:3]!r:.300}\n--- web:    {other[:3]!r:.300}")
    print(f"{count} examples, {failures} blocks differ")
    sys.exit(1 if failures or count == 0 else 0)


if __name__ == "__main__":
    main()
