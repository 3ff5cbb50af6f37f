#!/usr/bin/python3
"""The page in a real browser: Debian's chromium, headless, through the DevTools protocol.

Usage: web_page.py NATIVE_DIR WEB_DIR [--screenshots FOLDER]

Serves WEB_DIR on 127.0.0.1 and opens each panel from an address.  The
page must show what the native tools in NATIVE_DIR write, byte for byte;
its picture must be deckpicture's PNG and decode to its pixels; every field,
set and reloaded from the address, must come back; Stop must end a search
of length 10 within a second and the next question be answered; a bad
number must show the tool's own message beside its field; and the console
must log no error.  With --screenshots, each panel's picture is saved there.
"""
import base64
import json
import struct
import subprocess
import sys
import time
import zlib

# No __pycache__ left in the source tree by the import below.
sys.dont_write_bytecode = True
from devtools import browser  # noqa: E402

failures = []
# The questions the screenshots show.
PROGRAM_SHOWN = "panel=program&x1=1&y1=50&x2=2&y2=60&x3=3&y3=70&shortest=1&at=4"
DECK_SHOWN = "panel=deck&piles=4&after=14&when=19+18+17+16+15+14+13+12+11+10+9+8+7+6+5+4+3+2+1+0"
HARD = [(0, 7), (1, 3), (2, 19), (3, 4), (4, 11)]
HARD_FIELDS = "&".join(f"x{i + 1}={x}&y{i + 1}={y}" for i, (x, y) in enumerate(HARD))
DESKTOP = {"width": 900, "height": 1300, "deviceScaleFactor": 1, "mobile": False}


def check(what, got, expected):
    if got != expected:
        failures.append(what)
        print(f"FAILED: {what}\n--- expected: {expected!r:.600}\n--- got:      {got!r:.600}")
    else:
        print(f"ok: {what}")


def native(tool, args, input_text=""):
    done = subprocess.run([f"{NATIVE}/{tool}", *args], input=input_text.encode(),
                          capture_output=True, timeout=600)
    return done.stdout, done.stderr


def shown(page, element_id):
    return page.evaluate(f"document.getElementById({element_id!r}).textContent")


def answered(page, form, count=1):
    """Waits until the form has answered `count` questions since the page was loaded."""
    page.wait_for(f"Number(document.getElementById('{form}').dataset.answered || 0) >= {count}",
                  600)


def load(page, base, fragment):
    """The page loaded afresh from an address, as a link opens it."""
    page.open("about:blank")
    page.open(base + "#" + fragment)


def ask(page, base, fragment, form):
    """The page loaded from an address, and its answer."""
    load(page, base, fragment)
    answered(page, form)


def searching(page, seconds=120):
    """Waits for the points panel's progress line; the line, or "" where none showed."""
    return page.wait_for(
        "(() => { const t = document.querySelector('#program-form .progress').textContent;"
        " return t.startsWith('program: case 1: searching') ? t : ''; })()", seconds)


def scratch_file(name, text):
    """A file of the native tools' run, in the scratch folder; its path."""
    path = f"{SCRATCH}/{name}"
    with open(path, "w") as file:
        file.write(text)
    return path


def png_pixels(data):
    """The 16-bit RGB PNG's pixels as 8-bit RGBA, row by row: what a canvas of it holds."""
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (16, 2), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, stride, step = zlib.decompress(idat), width * 6, 6
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    pixels = []
    for line in rows:
        for x in range(width):
            pixels += [line[x * 6 + k * 2] for k in range(3)] + [255]
    return width, height, pixels


def program_panel(page, base):
    case = "3  1 50  2 60  3 70  0\n"
    ask(page, base, "panel=program&x1=1&y1=50&x2=2&y2=60&x3=3&y3=70&shortest=1&max-length=7&at=4",
        "program-form")
    out, err = native("program", ["--shortest", "--report", "--max-length", "7"], case)
    check("the shortest program", shown(page, "program-out"), out.decode())
    check("its report line", shown(page, "program-report"), err.decode())
    bits, _ = native("stackrun", ["--check", scratch_file("cases.txt", case)], out.decode())
    check("the bits it needs", shown(page, "program-bits"), bits.decode())
    trace, _ = native("stackrun", ["--trace", "--", "4"], out.decode())
    check("its trace at x = 4", shown(page, "program-trace"), trace.decode())
    last = trace.decode().split("\n")[-2]
    page.evaluate("(() => { const s = document.getElementById('step'); s.value = s.max;"
                  " s.dispatchEvent(new Event('input')); })()")
    check("the trace's last step, shown alone", shown(page, "step-shown"), last)

    # Long enough for the progress line, which the report line must not keep.
    load(page, base, f"panel=program&{HARD_FIELDS}&shortest=1&max-length=8&max-states=2000000")
    check("a search of over a second shows its progress line", bool(searching(page)), True)
    answered(page, "program-form")
    hard_case = f"5  {'  '.join(f'{x} {y}' for x, y in HARD)}  0\n"
    out, err = native("program", ["--shortest", "--report", "--max-length", "8",
                                  "--max-states", "2000000"], hard_case)
    check("the hard case to 8: its program", shown(page, "program-out"), out.decode())
    check("the hard case to 8: its report line, the progress gone", shown(page, "program-report"),
          err.decode())
    ask(page, base, "panel=program&x1=3&y1=4&shortest=1&max-states=999999999", "program-form")
    _, err = native("program", ["--shortest", "--report", "--max-states", "10000000"],
                    "1  3 4  0\n")
    check("--max-states past what the page holds: held to it, and said",
          (shown(page, "program-report"), shown(page, "search-note")),
          (err.decode(), "This page searches at most 10000000 states a length: "
                         "--max-states 10000000."))

    ask(page, base, "panel=program&x1=1&y1=2", "program-form")
    out, _ = native("program", [], "1  1 2  0\n")
    check("the interpolation program", shown(page, "program-out"), out.decode())

    ask(page, base, "panel=program&x1=1x&y1=5&x2=2&y2=6", "program-form")
    _, err = native("program", [], "2  1x 5  2 6  0\n")
    check("a bad number's message, beside the points", shown(page, "points-message"), err.decode())
    ask(page, base, "panel=program&x1=1&y1=5&shortest=1&max-length=99", "program-form")
    _, err = native("program", ["--shortest", "--report", "--max-length", "99"], "1  1 5  0\n")
    check("a bad length's message, beside it", shown(page, "search-message"), err.decode())


def deck_panel(page, base):
    deal = ["--deal", "1", "--cards", "60", "--face-down"]
    ask(page, base, "panel=deck&piles=7&deal=1&cards=60&facedown=1&after=3&when="
        + "59+58+57", "deck-form")
    period, _ = native("deckperiod", [*deal, "--", "7"])
    check("the period", shown(page, "deck-period"), period.decode())
    cycles, _ = native("deckperiod", [*deal, "--cycles", "--", "7"])
    check("the cycles", shown(page, "deck-cycles"), cycles.decode())
    after, _ = native("deckperiod", [*deal, "--round", "3", "--", "7"])
    check("the deck after 3 rounds", shown(page, "deck-after"), after.decode())
    when = scratch_file("when.txt", "59 58 57\n")
    _, err = native("deckperiod", [*deal, "--when", when, "--", "7"])
    check("an order that is no deck: its message, beside the field",
          shown(page, "when-message"), err.decode().replace(when, "/when.txt"))
    rounds = period.decode().split()[-1]
    decks, _ = native("deckperiod", [*deal, "--rounds", rounds, "--", "7"])
    png, _ = native("deckpicture", [], decks.decode())
    page.wait_for("document.getElementById('deck-picture').complete")
    shown_png = base64.b64decode(page.evaluate(
        "(async () => { const b = await (await fetch(document.getElementById('deck-picture').src))"
        ".arrayBuffer(); let s = ''; for (const c of new Uint8Array(b)) s += String.fromCharCode(c);"
        " return btoa(s); })()"))
    check("the picture is deckpicture's PNG", shown_png == png, True)
    width, height, pixels = png_pixels(png)
    canvas = page.evaluate(
        "(() => { const i = document.getElementById('deck-picture');"
        " const c = document.createElement('canvas'); c.width = i.naturalWidth;"
        " c.height = i.naturalHeight; const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
        " return [c.width, c.height, Array.from(g.getImageData(0, 0, c.width, c.height).data)];"
        " })()")
    worst = max((abs(a - b) for a, b in zip(canvas[2], pixels)), default=999)
    check("the picture decodes to deckpicture's pixels (to the 8 bits a canvas holds)",
          (canvas[0], canvas[1], len(canvas[2]) == len(pixels) and worst <= 1),
          (width, height, True))
    shown_width = page.evaluate("document.getElementById('deck-picture').getBoundingClientRect().width")
    check("the picture shown at least as wide as it is drawn", shown_width >= width, True)

    ask(page, base, "panel=deck&kind=faro&faro=in&faro-cards=52&after=26", "deck-form")
    period, _ = native("deckperiod", ["--faro", "in", "--cards", "52"])
    check("a faro's period", shown(page, "deck-period"), period.decode())
    after, _ = native("deckperiod", ["--faro", "in", "--cards", "52", "--round", "26"])
    check("a faro's deck after 26 rounds", shown(page, "deck-after"), after.decode())

    ask(page, base, "panel=deck&kind=shuffle&round=" + "+".join("2 0 1 4 3".split()), "deck-form")
    cycles, _ = native("deckperiod", ["--shuffle", scratch_file("round.txt", "2 0 1 4 3\n"),
                                      "--cycles"])
    check("a typed round's cycles", shown(page, "deck-cycles"), cycles.decode())

    # Five million cards: each box shows its first 256 KiB and says so, and the picture, too
    # wide to draw, says that instead.
    load(page, base, "panel=deck&piles=1000000&after=3")
    page.evaluate("window.longest = 0; new PerformanceObserver((l) => { for (const e of"
                  " l.getEntries()) longest = Math.max(longest, e.duration); })"
                  ".observe({type: 'longtask'})")
    answered(page, "deck-form")
    cycles, _ = native("deckperiod", ["--cycles", "--", "1000000"])
    shown_cycles = shown(page, "deck-cycles")
    head, _, note = shown_cycles.rpartition("… ")
    check("five million cards: the cycles' first 256 KiB, whole numbers, and a note",
          (cycles.decode().startswith(head), head[-1:] in (" ", "\n"), 1 << 17 < len(head) <= 1 << 18,
           note == f"(the first {len(head)} of {len(cycles)} bytes shown)\n"),
          (True, True, True, True))
    page.wait_for("document.getElementById('picture-message').textContent", 30)
    check("five million cards: the picture too large, said", shown(page, "picture-message"),
          "The picture of 5000000 cards is larger than this browser draws.")
    print(f"   the longest task on the page's thread meanwhile: {page.evaluate('longest'):.0f} ms")

    ask(page, base, "panel=deck&piles=-3", "deck-form")
    _, err = native("deckperiod", ["--", "-3"])
    check("a bad pile count's message, beside the round", shown(page, "round-message"),
          err.decode())


def round_trip(page, base):
    """Every field set by hand, the address reloaded: each comes back."""
    values = {
        "program": {"x1": "1", "y1": "-2", "x2": "3", "y2": "4", "x3": "5", "y3": "6",
                    "x4": "7", "y4": "8", "x5": "9", "y5": "10", "shortest": True,
                    "max-length": "4", "max-states": "1000", "at": "-7"},
        "deck": {"kind": "faro", "piles": "7", "deal": "3,1", "cards": "60", "facedown": True,
                 "lastontop": True, "faro": "in", "faro-cards": "52", "round": "1 0",
                 "after": "5", "when": "0 1 2", "picture": "12"},
    }
    read = ("(() => { const f = document.getElementById('%s-form'); const o = {};"
            " for (const e of f.elements) { if (!e.name) continue;"
            " if (e.type === 'checkbox') o[e.name] = e.checked;"
            " else if (e.type === 'radio') { if (e.checked) o[e.name] = e.value; }"
            " else o[e.name] = e.value; } return o; })()")
    for panel, fields in values.items():
        page.open(base)
        page.evaluate(f"document.getElementById('show-{panel}').click()")
        for name, value in fields.items():
            page.evaluate(
                f"(() => {{ const f = document.getElementById('{panel}-form');"
                f" const v = {json.dumps(value)};"
                f" for (const e of f.querySelectorAll('[name=\"{name}\"]')) {{"
                " if (e.type === 'checkbox') e.checked = v; else if (e.type === 'radio')"
                " e.checked = e.value === v; else e.value = v; }"
                " f.dispatchEvent(new Event('change')); })()")
        # The fields wrote the address; the page reloaded from it.
        page.call("Page.reload")
        page.wait_for("document.readyState === 'complete'")
        time.sleep(0.1)
        back = page.evaluate(read % panel)
        check(f"every field of the {panel} panel back from the address",
              {k: back.get(k) for k in fields}, fields)


def phone_width(page, base):
    """At a phone's width, nothing of either panel runs past the screen but inside its own box."""
    page.call("Emulation.setDeviceMetricsOverride",
              {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
    for panel, fragment in [("program", PROGRAM_SHOWN), ("deck", DECK_SHOWN)]:
        ask(page, base, fragment, panel + "-form")
        check(f"the {panel} panel fits a phone's width",
              page.evaluate("document.documentElement.scrollWidth"), 360)
    page.call("Emulation.setDeviceMetricsOverride", DESKTOP)


def keyboard(page, base):
    """Tab reaches every field of the panel, and Enter in a field answers."""
    ask(page, base, "panel=program&x1=2&y1=9", "program-form")
    reached = set()
    for _ in range(60):
        page.call("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Tab", "code": "Tab",
                                              "windowsVirtualKeyCode": 9})
        page.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Tab", "code": "Tab",
                                              "windowsVirtualKeyCode": 9})
        reached.add(page.evaluate("document.activeElement.name || document.activeElement.id"))
    fields = set(page.evaluate("[...document.getElementById('program-form').elements]"
                               ".filter(e => e.name).map(e => e.name)"))
    check("Tab reaches every field of the points panel", fields - reached, set())
    page.evaluate("document.querySelector('[name=y1]').focus()")
    page.evaluate("document.querySelector('[name=y1]').value = '11'")
    page.call("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Enter", "code": "Enter",
                                          "windowsVirtualKeyCode": 13, "text": "\r"})
    page.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Enter", "code": "Enter",
                                          "windowsVirtualKeyCode": 13})
    answered(page, "program-form", 2)
    out, _ = native("program", [], "1  2 11  0\n")
    check("Enter in a field answers", shown(page, "program-out"), out.decode())


def stop_and_go_on(page, base):
    load(page, base, f"panel=program&{HARD_FIELDS}&shortest=1&max-length=10&max-states=100000000")
    check("a search of length 10 shows its progress line", bool(searching(page)), True)
    # A deck's question meanwhile waits for the one worker, and is answered once Stop frees it.
    page.evaluate("(() => { const f = document.getElementById('deck-form');"
                  " f.elements.piles.value = '4'; f.requestSubmit(); })()")
    time.sleep(0.3)
    check("a deck's question waits while the search runs",
          page.evaluate("document.getElementById('deck-form').dataset.answered || '0'"), "0")
    began = time.monotonic()
    page.evaluate("document.querySelector('#program-form .stop').click()")
    page.wait_for("document.querySelector('#program-form .progress').textContent === 'stopped'", 5)
    took = time.monotonic() - began
    print(f"   Stop took {took * 1000:.0f} ms")
    check("Stop ends the search within a second", took < 1.0, True)
    answered(page, "deck-form")
    period, _ = native("deckperiod", ["--", "4"])
    check("the deck's question, answered after Stop", shown(page, "deck-period"), period.decode())
    page.evaluate("(() => { const f = document.getElementById('program-form');"
                  " for (const [n, v] of [['x1', '2'], ['y1', '9'], ['x2', ''], ['y2', ''],"
                  " ['x3', ''], ['y3', ''], ['x4', ''], ['y4', ''], ['x5', ''], ['y5', ''],"
                  " ['max-states', ''], ['max-length', '']]) f.elements[n].value = v;"
                  " f.requestSubmit(); })()")
    answered(page, "program-form", 2)
    out, _ = native("program", ["--shortest", "--report"], "1  2 9  0\n")
    check("the next question after Stop, answered", shown(page, "program-out"), out.decode())
    # A new address while a search runs: the search stops, and the new question is answered.
    page.evaluate(f"location.hash = 'panel=program&{HARD_FIELDS}&shortest=1&max-length=10'")
    searching(page)
    page.evaluate("location.hash = 'panel=program&x1=5&y1=1'")
    answered(page, "program-form", 3)
    out, _ = native("program", [], "1  5 1  0\n")
    check("a new address while a search runs: answered in its place",
          (shown(page, "program-out"), page.evaluate(
              "document.querySelector('#program-form .progress').textContent")), (out.decode(), ""))
    # Chromium halts a terminated worker's running code only when its grace of 2 s has passed;
    # the page answers meanwhile from a fresh worker, and then the old one must be gone.
    time.sleep(2.5)
    before = page.cpu_seconds()
    time.sleep(1)
    idle = page.cpu_seconds() - before
    print(f"   CPU time from 2.5 to 3.5 s after Stop: {idle:.2f} s")
    check("after Stop, nothing searches on", idle < 0.5, True)


def main():
    global NATIVE, SCRATCH
    import tempfile
    NATIVE, web = sys.argv[1:3]
    screenshots = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--screenshots" else None
    with tempfile.TemporaryDirectory() as SCRATCH, browser(web) as (page, base):
        page.call("Emulation.setDeviceMetricsOverride", DESKTOP)
        program_panel(page, base)
        deck_panel(page, base)
        round_trip(page, base)
        phone_width(page, base)
        keyboard(page, base)
        stop_and_go_on(page, base)
        if screenshots:
            for panel, fragment in [("program", PROGRAM_SHOWN), ("deck", DECK_SHOWN)]:
                ask(page, base, fragment, panel + "-form")
                size = page.call("Page.getLayoutMetrics")["cssContentSize"]
                shot = page.call("Page.captureScreenshot", {
                    "format": "png", "captureBeyondViewport": True,
                    "clip": {"x": 0, "y": 0, "width": size["width"],
                             "height": min(size["height"], 2400), "scale": 1}})
                with open(f"{screenshots}/web-{panel}.png", "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
        check("the console logged no error", page.problems, [])
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
