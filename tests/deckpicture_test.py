#!/usr/bin/env python3
"""Tests of deckpicture, run as a real process on pileshuffle's output.

The images are decoded here with a PNG reader of our own (zlib for the
inflating, the five row filters by hand), apart from the library that
writes them, and their pixels checked against the input lines.

Usage: deckpicture_test.py DECKPICTURE PILESHUFFLE

Tools built for another architecture run under the command in
TOOLS_EMULATOR, such as 'qemu-s390x-static -L /usr/s390x-linux-gnu'.
"""
import os
import struct
import subprocess
import sys
import time
import unittest
import zlib

DECKPICTURE = PILESHUFFLE = None


def run(argv, data=b"", stdout=subprocess.PIPE):
    done = subprocess.run(argv, input=data, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr.decode()


def deck_lines(piles, rounds):
    """pileshuffle's lines for `rounds` rounds, as text and as lists of cards."""
    status, out, err = run(PILESHUFFLE, (f"{piles}\n" + "1\n" * rounds).encode())
    assert status == 0 and err == "", err
    return out, [[int(card) for card in line.split()] for line in out.decode().splitlines()]


def add_bytes(line, prior):
    """Byte-wise sum modulo 256 of two equal rows, all bytes at once."""
    size = len(line)
    low = int.from_bytes(b"\x7f" * size, "little")
    high = int.from_bytes(b"\x80" * size, "little")
    x, y = int.from_bytes(line, "little"), int.from_bytes(prior, "little")
    return bytearray((((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(size, "little"))


def decode_png(data):
    """Width, height and rows of bytes of a 16-bit RGB PNG image."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    chunks, at = [], 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        chunks.append((kind, body))
        at += 12 + length
    assert chunks[0][0] == b"IHDR" and chunks[-1][0] == b"IEND"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (16, 2, 0), "not 16-bit RGB, not interlaced"
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    pixel, stride = 6, width * 6
    assert len(raw) == height * (stride + 1)
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(pixel, stride):
                line[i] = (line[i] + line[i - pixel]) & 255
        elif kind == 2:
            line = add_bytes(line, prior)
        elif kind == 3:
            for i in range(stride):
                left = line[i - pixel] if i >= pixel else 0
                line[i] = (line[i] + (left + prior[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - pixel] if i >= pixel else 0
                b, c = prior[i], prior[i - pixel] if i >= pixel else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                guess = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + guess) & 255
        else:
            assert kind == 0, f"unknown filter {kind}"
        rows.append(bytes(line))
        prior = line
    return width, height, rows


def colour_of(raw):
    return struct.unpack(">HHH", raw)


def luma(colour):
    r, g, b = colour
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def pile_shuffled(cards, piles, rounds):
    """A deck of any size, dealt one card at a time into piles, face down."""
    deck = list(range(cards))
    lines = [deck]
    for _ in range(rounds):
        pile = [[] for _ in range(piles)]
        rest = list(deck)
        for i in range(cards):
            pile[i % piles].append(rest.pop())
        top_down = [card for p in pile for card in reversed(p)]
        deck = top_down[::-1]
        lines.append(deck)
    text = "".join("".join(f"{card:2d} " for card in line) + "\n" for line in lines)
    return text.encode(), lines


class Pictures(unittest.TestCase):
    def draw(self, piles, rounds, made=None):
        text, lines = made or deck_lines(piles, rounds)
        status, png, err = run(DECKPICTURE, text)
        self.assertEqual((status, err), (0, ""))
        width, height, rows = decode_png(png)
        cards = len(lines[0])
        # A side of a cell is 1000 pixels over the cells on that side, 1 to
        # 64, and a cell at most four times as high as it is wide.
        cell_width = max(1, min(64, 1000 // cards))
        cell_height = min(max(1, min(64, 1000 // len(lines))), 4 * cell_width)
        self.assertEqual((width, height), (cards * cell_width, len(lines) * cell_height))
        # Each cell is one colour: its band of rows alike, its pixels alike.
        grid = []
        for r in range(len(lines)):
            band = rows[r * cell_height:(r + 1) * cell_height]
            self.assertTrue(all(row == band[0] for row in band), f"row {r} is not one band")
            cells = []
            for p in range(cards):
                part = band[0][p * cell_width * 6:(p + 1) * cell_width * 6]
                self.assertEqual(part, part[:6] * cell_width, f"cell {r}, {p} is not one colour")
                cells.append(part[:6])
            grid.append(cells)
        return lines, grid, (width, height)

    def check_cells_follow_the_cards(self, lines, grid):
        # The first row is the ramp: position p holds card p, which gives the map.
        self.assertEqual(lines[0], list(range(len(lines[0]))))
        palette = grid[0]
        self.assertEqual(len(set(palette)), len(palette), "two cards share a colour")
        for r, line in enumerate(lines):
            for p, card in enumerate(line):
                self.assertEqual(grid[r][p], palette[card], f"round {r}, position {p}")
        return [colour_of(raw) for raw in palette]

    def test_small_decks_are_readable_and_follow_their_cards(self):
        # Cells of 64 by 64 (the cap), 50 by 34, and 4 by 16 pixels (at
        # most four times as high as wide, not the 64 that 12 rows would get).
        for piles, rounds, size in ((2, 8, (640, 512)), (4, 29, (1000, 986)),
                                    (50, 12, (1000, 192))):
            with self.subTest(piles=piles):
                lines, grid, drawn = self.draw(piles, rounds)
                self.assertEqual(drawn, size)
                self.check_cells_follow_the_cards(lines, grid)
                if piles <= 4:
                    # Two and four piles come back to order after 7 and 28 rounds.
                    self.assertEqual(grid[-1], grid[0])
                    self.assertNotIn(grid[0], grid[1:-1])

    def test_decks_of_any_size_are_drawn(self):
        for cards, piles, rounds in ((1, 1, 3), (4, 3, 5), (7, 2, 9), (60, 7, 40), (5051, 6, 2)):
            with self.subTest(cards=cards):
                lines, grid, _ = self.draw(0, 0, pile_shuffled(cards, piles, rounds))
                self.assertEqual(len(lines), rounds + 1)
                if cards > 1:
                    self.check_cells_follow_the_cards(lines, grid)
        # More cards than 16-bit colours: a pixel a card, in a thin strip.
        line = (" ".join(map(str, range(70000))) + "\n").encode()
        status, png, err = run(DECKPICTURE, line * 2)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(decode_png(png)[:2], (70000, 8))

    def test_the_largest_deck_gets_a_pixel_a_card_and_all_its_colours(self):
        lines, grid, drawn = self.draw(1010, 3)
        self.assertEqual(drawn, (5050, 3 * 4))
        self.check_cells_follow_the_cards(lines, grid)

    def test_the_colours_are_viridis(self):
        # Viridis at 0, 1/4, 1/2, 3/4 and 1, as published in 8 bits (R's
        # viridis(5)): the five cards of one pile, each channel within 5 of them.
        published = ((0x44, 0x01, 0x54), (0x3B, 0x52, 0x8B), (0x21, 0x90, 0x8C),
                     (0x5D, 0xC8, 0x63), (0xFD, 0xE7, 0x25))
        lines, grid, _ = self.draw(1, 1)
        ramp = self.check_cells_follow_the_cards(lines, grid)
        for card, (colour, want) in enumerate(zip(ramp, published)):
            for got, byte in zip(colour, want):
                self.assertLess(abs(got / 257 - byte), 5, f"card {card}: {colour} for {want}")

    def test_the_largest_picture_is_drawn_and_one_line_more_refused(self):
        line = (" ".join(map(str, range(5050))) + "\n").encode()
        status, png, err = run(DECKPICTURE, line * 3322)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(struct.unpack(">II", png[16:24]), (5050, 3322))
        status, png, err = run(DECKPICTURE, line * 3323)
        self.assertEqual((status, png), (1, b""))
        self.assertEqual(err, "deckpicture: line 3323: the picture would have more than "
                              "16777216 cells (lines times cards)\n")

    def test_the_colour_map_runs_from_dark_violet_to_yellow_smoothly(self):
        for piles in (2, 50, 1010):
            lines, grid, _ = self.draw(piles, 1)
            ramp = self.check_cells_follow_the_cards(lines, grid)
            lightness = [luma(c) for c in ramp]
            self.assertTrue(all(a < b for a, b in zip(lightness, lightness[1:])),
                            "lightness does not grow with the card")
            r, g, b = (x / 65535 for x in ramp[0])
            self.assertTrue(r < 0.35 and g < 0.1 and b > 0.25, ramp[0])
            r, g, b = (x / 65535 for x in ramp[-1])
            self.assertTrue(r > 0.9 and g > 0.85 and b < 0.25, ramp[-1])
            # No jumps: neighbouring cards differ by a small share of the range.
            for a, b in zip(ramp, ramp[1:]):
                self.assertLess(max(abs(x - y) for x, y in zip(a, b)), 3 * 65535 / (len(ramp) - 1))


OK5 = " 0  1  2  3  4 \n"
# What a message about a token that is no card says the input must be.
DECK_HINT = "; the input must be deck lines, as pileshuffle and deckperiod print them"
BAD_INPUTS = [
    ("empty", "", "no deck to draw"),
    ("blanks", "  \t ", "no deck to draw"),
    ("blank lines", "   \n\n \r\n", "no deck to draw"),
    ("empty first line", "\n" + OK5, "line 1: no cards: an empty deck cannot be drawn"),
    ("blank first lines", " \n\n" + OK5, "line 1: no cards: an empty deck cannot be drawn"),
    ("one card short", " 0  1 \n 1 \n", "line 2: 1 card, but line 1 has 2"),
    ("card out of the deck", " 0  1  2  3  5 \n", "line 1: card 5 is not one of 0 to 4" + DECK_HINT),
    ("card twice", "0 1 2 3 3\n", "line 1: card 3 appears twice" + DECK_HINT),
    ("beyond the deck", "6000\n", "line 1: card 6000 is not one of 0 to 0" + DECK_HINT),
    ("beyond the largest deck", "0 16777216\n", "line 1: card 16777216 is not one of 0 to 1" + DECK_HINT),
    ("beyond the largest deck, then more cards", "0 16777216 1 99999999 2\n",
     "line 1: card 16777216 is not one of 0 to 4" + DECK_HINT),
    ("beyond the deck after one beyond every deck", "0 16777216 7 1\n",
     "line 1: card 16777216 is not one of 0 to 3" + DECK_HINT),
    # A deck counted from 1, and what deckperiod says of a deck, are no decks.
    ("cards from 1", " 2  1  3 \n", "line 1: card 3 is not one of 0 to 2; cards count from 0"),
    ("a period and its rounds", "7 60\n", "line 1: card 7 is not one of 0 to 1" + DECK_HINT),
    ("leading zeros", "0 1 2 00000000000000000000000000000000000000000000000000003 4\n" + OK5[:-1] + "5\n",
     "line 2: card 5 is not one of 0 to 4"),
    ("short line", OK5 + " 0  1  2  3 \n", "line 2: 4 cards, but line 1 has 5"),
    ("empty line", OK5 + OK5 + "\n" + OK5, "line 3: 0 cards, but line 1 has 5"),
    ("card of a larger deck", OK5 + " 0  1  2  3  4  5\n", "line 2: card 5 is not one of 0 to 4"),
    ("word", OK5 + " 0  1  x  3  4 \n", "line 2: 'x' is not a card number" + DECK_HINT),
    ("sign", OK5 + " 0  1 -2  3  4 \n", "line 2: '-2' is not a card number" + DECK_HINT),
    ("digits then letters", OK5 + " 0  1  2  3  4x\n", "line 2: '4x' is not a card number" + DECK_HINT),
    ("huge number", OK5 + "0 1 2 3 " + "9" * 60 + "\n",
     "line 2: card " + "9" * 37 + "... is not one of 0 to 4"),
    # A token longer than a message shows is judged at the first byte past
    # those shown at which it cannot be a card, whatever follows.
    ("long number, then a letter", OK5 + "0 1 2 3 " + "9" * 50 + "x\n",
     "line 2: card " + "9" * 37 + "... is not one of 0 to 4"),
    ("long token, a letter among the shown", OK5 + "0 1 2 3 " + "9" * 10 + "x" + "9" * 40 + "\n",
     "line 2: '" + "9" * 10 + "x" + "9" * 26 + "...' is not a card number" + DECK_HINT),
    ("zeros, then a card too large, then a letter", OK5 + "0 1 2 3 " + "0" * 45 + "9x\n",
     "line 2: card " + "0" * 37 + "... is not one of 0 to 4"),
    ("zeros, then a letter", OK5 + "0 1 2 3 " + "0" * 45 + "x4\n",
     "line 2: '" + "0" * 37 + "...' is not a card number" + DECK_HINT),
    # Bytes of the input never reach the terminal raw.
    ("escape byte", "0 1 2 3 \x1b[2J4\n", "line 1: '\\x1b[2J4' is not a card number" + DECK_HINT),
    ("nul inside a token", OK5 + "0 1 \x00x 3 4\n", "line 2: '\\0x' is not a card number" + DECK_HINT),
    ("nul before a digit", OK5 + "0 1 \x002 3 4\n", "line 2: '\\x002' is not a card number" + DECK_HINT),
    ("long word", "0 1 2 3 " + "x" * 41 + "\n", "line 1: '" + "x" * 37 + "...' is not a card number" + DECK_HINT),
    ("word of forty bytes", "0 1 2 3 " + "y" * 40 + "\n", "line 1: '" + "y" * 40 + "' is not a card number" + DECK_HINT),
]


class BadInput(unittest.TestCase):
    def test_bad_input_gives_one_line_and_no_image(self):
        for name, text, message in BAD_INPUTS:
            with self.subTest(name):
                status, out, err = run(DECKPICTURE, text.encode())
                self.assertEqual((status, out, err), (1, b"", f"deckpicture: {message}\n"))

    def test_a_picture_beyond_the_limit_is_refused(self):
        # 2^24 cells: 3355443 lines of five cards and one more card.
        text = OK5 * (2**24 // 5 + 1)
        status, out, err = run(DECKPICTURE, text.encode())
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, "deckpicture: line 3355444: the picture would have more than "
                              "16777216 cells (lines times cards)\n")

    def test_crlf_lines_and_a_missing_last_line_feed_are_read(self):
        text, _ = deck_lines(2, 3)
        expected = run(DECKPICTURE, text)[1]
        loose = text.decode().replace("\n", "\r\n").rstrip("\n").replace("  ", "\t ")
        loose = loose.replace(" 1 ", "\v1\f", 1).replace(" 2 ", " 2\r", 1)
        status, out, err = run(DECKPICTURE, loose.encode())
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, expected)


def run_endless(chunk, first=b""):
    """Runs deckpicture on `first`, then `chunk` over and over until it stops reading;
    None where it reads on for a minute."""
    child = subprocess.Popen(DECKPICTURE, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    stopped = False
    try:
        child.stdin.write(first)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            child.stdin.write(chunk)
            child.stdin.flush()
    except BrokenPipeError:
        stopped = True
    try:
        child.stdin.close()
    except BrokenPipeError:
        pass
    child.stdin = None
    out, err = child.communicate(timeout=60)
    return (child.returncode, out, err.decode()) if stopped else None


class EndlessInput(unittest.TestCase):
    """A token is judged once it cannot be a card: no input is read for ever."""

    def test_a_token_that_never_ends_is_judged(self):
        zeros = b"\0" * 65536
        nines = b"9" * 65536
        shown = "9" * 37 + "..."
        for name, first, chunk, message in (
                ("bytes no number has", b"", zeros,
                 "line 1: '" + "\\0" * 37 + "...' is not a card number" + DECK_HINT),
                ("digits on the first line", b"0 1 ", nines,
                 f"line 1: card {shown} is not one of 0 to 16777215" + DECK_HINT),
                ("digits on a later line", OK5.encode(), nines,
                 f"line 2: card {shown} is not one of 0 to 4")):
            with self.subTest(name):
                self.assertEqual(run_endless(chunk, first),
                                 (1, b"", f"deckpicture: {message}\n"))

    def test_a_run_of_zeros_is_read_to_its_end(self):
        text = b"1 " + b"0" * 200000 + b" 2 3 4\n"
        status, png, err = run(DECKPICTURE, text)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(png, run(DECKPICTURE, b"1 0 2 3 4\n")[1])

    def test_a_first_line_past_the_largest_picture_is_refused_as_such(self):
        # Cards beyond every deck are held against the line once it ends;
        # before that, the line outgrows the picture.
        text = b"99999999 " * (2**24 + 1) + b"\n"
        status, out, err = run(DECKPICTURE, text)
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, "deckpicture: line 1: the picture would have more than "
                              "16777216 cells (lines times cards)\n")


class Streams(unittest.TestCase):
    def test_a_terminal_gets_no_picture(self):
        try:
            leader, follower = os.openpty()
        except OSError:
            self.skipTest("no pseudo-terminal can be opened here")
        try:
            done = subprocess.run(DECKPICTURE, input=OK5.encode(), stdout=follower,
                                  stderr=subprocess.PIPE, timeout=60)
            os.set_blocking(leader, False)
            try:
                written = os.read(leader, 4096)
            except BlockingIOError:
                written = b""
        finally:
            os.close(leader)
            os.close(follower)
        self.assertEqual((done.returncode, written), (1, b""))
        self.assertEqual(done.stderr.decode(),
                         "deckpicture: standard output is a terminal; send the picture to a "
                         "file, as in 'deckpicture < rounds.txt > rounds.png'\n")

    def test_a_picture_that_cannot_be_made_leaves_nothing(self):
        if os.environ.get("TOOLS_EMULATOR") or os.environ.get("TOOLS_SANITIZED") == "ON":
            self.skipTest("the limit would bind the emulator or the sanitizer, not the tool")
        text = (" ".join(map(str, range(1000000))) + "\n").encode()
        limits = range(4000, 40000, 2000)
        failed = drawn = 0
        for limit in limits:
            done = subprocess.run(["sh", "-c", f'ulimit -v {limit} && exec "$0"', *DECKPICTURE],
                                  input=text, capture_output=True, timeout=300)
            with self.subTest(limit=limit):
                if done.returncode == 0:
                    drawn += 1
                    self.assertEqual(done.stderr, b"")
                else:
                    failed += 1
                    self.assertEqual(done.stdout, b"")
                    self.assertRegex(done.stderr.decode(), r"^(deckpicture: |.*error while "
                                     r"loading shared libraries)")
        # Both sides were seen, so the limits pass through making the picture.
        self.assertGreater(failed, 0)
        self.assertGreater(drawn, 0)

    def test_one_line_of_a_million_cards_takes_a_few_bytes_a_cell(self):
        if os.environ.get("TOOLS_EMULATOR") or os.environ.get("TOOLS_SANITIZED") == "ON":
            self.skipTest("the limit would bind the emulator or the sanitizer, not the tool")
        text = (" ".join(map(str, range(1000000))) + "\n").encode()
        done = subprocess.run(["sh", "-c", 'ulimit -v 32000 && exec "$0"', *DECKPICTURE],
                              input=text, capture_output=True, timeout=300)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        width, height = struct.unpack(">II", done.stdout[16:24])
        self.assertEqual((width, height), (1000000, 4))

    def test_write_error(self):
        text, _ = deck_lines(2, 8)
        with open("/dev/full", "wb") as full:
            status, _, err = run(DECKPICTURE, text, stdout=full)
        self.assertEqual((status, err),
                         (1, "deckpicture: write error: No space left on device\n"))

    def test_write_into_a_closed_pipe(self):
        text, _ = deck_lines(2, 8)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            # SIGPIPE ignored, as Python has it, so that the write fails with EPIPE.
            done = subprocess.run(DECKPICTURE, input=text, stdout=writer, stderr=subprocess.PIPE,
                                  restore_signals=False, timeout=300)
        finally:
            os.close(writer)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "deckpicture: write error: Broken pipe\n"))

    def test_non_blocking_output_to_a_slow_reader(self):
        text, _ = deck_lines(1010, 40)
        expected = run(DECKPICTURE, text)[1]
        self.assertGreater(len(expected), 1 << 20)
        reader, writer = os.pipe()
        os.set_blocking(writer, False)
        child = subprocess.Popen(DECKPICTURE, stdin=subprocess.PIPE, stdout=writer,
                                 stderr=subprocess.PIPE)
        os.close(writer)
        child.stdin.write(text)
        child.stdin.close()
        out = bytearray()
        while chunk := os.read(reader, 16384):
            out += chunk
            time.sleep(0.0005)
        os.close(reader)
        child.wait(timeout=300)
        self.assertEqual((child.returncode, child.stderr.read()), (0, b""))
        self.assertEqual(bytes(out), expected)

    def test_non_blocking_input_from_a_slow_writer(self):
        text, _ = deck_lines(4, 29)
        expected = run(DECKPICTURE, text)[1]
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        child = subprocess.Popen(DECKPICTURE, stdin=reader, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        os.close(reader)
        try:
            for at in range(0, len(text), 500):
                os.write(writer, text[at:at + 500])
                time.sleep(0.002)
        except BrokenPipeError:
            pass  # the tool gave up; its message tells why
        os.close(writer)
        out, err = child.communicate(timeout=60)
        self.assertEqual((child.returncode, err), (0, b""))
        self.assertEqual(out, expected)

    def test_read_error(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            done = subprocess.run(DECKPICTURE, stdin=directory, capture_output=True, timeout=60)
        finally:
            os.close(directory)
        self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                         (1, b"", "deckpicture: read error: Is a directory\n"))

    def test_arguments(self):
        status, out, err = run(DECKPICTURE + ["--help"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(b"usage: pileshuffle < numbers.txt | deckpicture"))
        status, out, err = run(DECKPICTURE + ["--version"])
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out.decode(), r"^deckpicture \d+\.\d+\.\d+\n$")
        # Wherever they stand before a "--", the first of them answers.
        status, out, err = run(DECKPICTURE + ["deck.txt", "--help", "--version"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(b"usage: pileshuffle < numbers.txt | deckpicture"))
        status, out, err = run(DECKPICTURE + ["x", "--version"])
        self.assertRegex(out.decode(), r"^deckpicture \d+\.\d+\.\d+\n$")
        status, out, err = run(DECKPICTURE + ["--", "--help"])
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith("deckpicture: unexpected argument '--help'"))
        # "--" alone ends the options, of which there are none.
        status, out, err = run(DECKPICTURE + ["--"], OK5.encode())
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, run(DECKPICTURE, OK5.encode())[1])
        for arg, shown in (("deck.txt", "deck.txt"), ("\x1b]0;x\x07", "\\x1b]0;x\\x07")):
            status, out, err = run(DECKPICTURE + [arg])
            self.assertEqual((status, out), (2, b""))
            self.assertEqual(err, f"deckpicture: unexpected argument '{shown}': the deck's "
                                  "lines are read from standard input, as in 'pileshuffle < "
                                  "numbers.txt | deckpicture > deck.png'\n")


if __name__ == "__main__":
    emulator = os.environ.get("TOOLS_EMULATOR", "").split()
    DECKPICTURE, PILESHUFFLE = emulator + [sys.argv[1]], emulator + [sys.argv[2]]
    unittest.main(argv=sys.argv[:1], verbosity=2)
