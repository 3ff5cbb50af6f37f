#!/usr/bin/python3
"""The page's search against the native tool's: the hard case to 7, in headless chromium.

Usage: measure_web.py BUILD WEB_DIR [RUNS]

Runs program --shortest --report --max-length 7 on the hard case, (0, 7),
(1, 3), (2, 19), (3, 4), (4, 11), natively with --jobs 1 and in the page
(WEB_DIR, served on 127.0.0.1, through the page's own worker, the tool's
module compiled once as the page keeps it), interleaved, RUNS times each
(5 by default), and prints the medians, their ratio and the page's size
as served, gzip'd.  Wall time; a page's run counts from the question
posted to the worker to the answer back.
"""
import gzip
import os
import statistics
import subprocess
import sys
import time

# No __pycache__ left in the source tree by the import below.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from devtools import browser  # noqa: E402

CASE = "5  0 7  1 3  2 19  3 4  4 11  0\n"
ARGS = ["--shortest", "--report", "--max-length", "7"]


def main():
    build, web = sys.argv[1:3]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    native, page_times = [], []
    with browser(web) as (page, base):
        page.open(base)
        ask = (f"(async () => {{ const began = performance.now();"
               f" const r = await run(null, 'program', {ARGS!r}, {CASE!r});"
               f" return [performance.now() - began, new TextDecoder().decode(r.stderr)]; }})()")
        page.evaluate(ask)  # the module fetched and compiled, as a page's first question does
        for _ in range(runs):
            began = time.monotonic()
            done = subprocess.run([f"{build}/program", *ARGS, "--jobs", "1"], input=CASE.encode(),
                                  capture_output=True, check=True)
            native.append(time.monotonic() - began)
            took, said = page.evaluate(ask)
            page_times.append(took / 1000)
            if said != done.stderr.decode():
                sys.exit(f"measure_web: the page's report differs: {said!r}, {done.stderr!r}")
    size = sum(len(gzip.compress(open(os.path.join(web, name), "rb").read(), 9))
               for name in os.listdir(web) if not name.endswith(".txt"))
    print(f"the hard case to 7, median of {runs}: native --jobs 1 "
          f"{statistics.median(native) * 1000:.0f} ms, the page "
          f"{statistics.median(page_times) * 1000:.0f} ms: "
          f"{statistics.median(page_times) / statistics.median(native):.2f} times")
    print(f"the page as served, each file gzip -9'd: {size / 1e6:.2f} MB")


if __name__ == "__main__":
    main()
