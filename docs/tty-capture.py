#!/usr/bin/env python3
"""Takes the captures of docs/tty-frontend.md: cardioid in a tmux pane, read
back with capture-pane, and a PNG drawn from each capture with ImageMagick.

    docs/tty-capture.py [path/to/cardioid]    (default: build/cardioid)
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import time

DOCS = os.path.dirname(os.path.abspath(__file__))
BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/cardioid")
SOCKET = "cardioid-docs-%d" % os.getpid()
ENV = dict(os.environ, LANG="C.UTF-8")
ENV.pop("TMUX", None)


def tmux(*args):
    return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-L", SOCKET, *args], env=ENV,
                          check=True, capture_output=True, text=True).stdout


def wait_until(condition, what, timeout=60):
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            sys.exit("tty-capture: timed out waiting for " + what)
        time.sleep(0.05)


def line(row):
    return tmux("capture-pane", "-p", "-t", ":0").split("\n")[row - 1].rstrip()


# The PNG shows the cells in the PC's own 8 x 16 font, the one the window uses.
FONT = "/usr/share/consolefonts/default8x16.psf.gz"
CELL_W, CELL_H = 8, 16
# Block elements U+2580 to U+259F, which the font lacks, as rectangles (x, y,
# w, h in eighths of a cell).
QUADRANTS = {"UL": (0, 0, 4, 4), "UR": (4, 0, 4, 4), "LL": (0, 4, 4, 4), "LR": (4, 4, 4, 4)}
BLOCKS = {0x2580: [(0, 0, 8, 4)], 0x2588: [(0, 0, 8, 8)], 0x2590: [(4, 0, 4, 8)],
          0x2594: [(0, 0, 8, 1)], 0x2595: [(7, 0, 1, 8)]}
BLOCKS.update({0x2580 + k: [(0, 8 - k, 8, k)] for k in range(1, 8)})
BLOCKS.update({0x2588 + k: [(0, 0, 8 - k, 8)] for k in range(1, 8)})
for code, names in {0x2596: "LL", 0x2597: "LR", 0x2598: "UL", 0x2599: "UL LL LR",
                    0x259A: "UL LR", 0x259B: "UL UR LL", 0x259C: "UL UR LR", 0x259D: "UR",
                    0x259E: "UR LL", 0x259F: "UR LL LR"}.items():
    BLOCKS[code] = [QUADRANTS[n] for n in names.split()]


def cells(ansi_text):
    """capture-pane -e output as rows of (character, foreground, background)."""
    rows = []
    fg, bg = "aaaaaa", "000000"
    for text_line in ansi_text.rstrip("\n").split("\n"):
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", text_line):
            if not part.startswith("\x1b["):
                row.extend((ch, fg, bg) for ch in part)
                continue
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg = "aaaaaa", "000000"
                elif c in (38, 48) and codes[i + 1] == 2:
                    rgb = "%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                    fg, bg = (rgb, bg) if c == 38 else (fg, rgb)
                    i += 4
                i += 1
        rows.append(row)
    return rows


def glyph_mask(font, ch):
    """Which of the cell's 8 x 16 pixels are foreground."""
    if ord(ch) in BLOCKS:
        mask = [[False] * CELL_W for _ in range(CELL_H)]
        for bx, by, bw, bh in BLOCKS[ord(ch)]:
            for y in range(by * 2, (by + bh) * 2):
                for x in range(bx, bx + bw):
                    mask[y][x] = True
        return mask
    try:
        code = ch.encode("cp437")[0]
    except UnicodeEncodeError:
        code = ord("?")
    rows = font[4 + code * CELL_H:4 + (code + 1) * CELL_H]
    return [[bool(bits & (0x80 >> x)) for x in range(CELL_W)] for bits in rows]


def write_png(rows, cursor, path):
    with gzip.open(FONT) as f:
        font = f.read()
    cols = max(len(r) for r in rows)
    width, height = cols * CELL_W, len(rows) * CELL_H
    rgb = bytearray(width * height * 3)
    masks = {}
    for cy, row in enumerate(rows):
        for cx, (ch, fg, bg) in enumerate(row):
            mask = masks.setdefault(ch, glyph_mask(font, ch))
            on, off = bytes.fromhex(fg), bytes.fromhex(bg)
            for y in range(CELL_H):
                start = ((cy * CELL_H + y) * width + cx * CELL_W) * 3
                rgb[start:start + CELL_W * 3] = b"".join(on if m else off for m in mask[y])
    if cursor:  # the PC's cursor: an underline in the colour of its cell
        cx, cy = cursor
        on = bytes.fromhex(rows[cy][cx][1])
        for y in (14, 15):
            start = ((cy * CELL_H + y) * width + cx * CELL_W) * 3
            rgb[start:start + CELL_W * 3] = on * CELL_W
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgb:-", path],
                   input=bytes(rgb), check=True)


def capture(name, ansi_name=None):
    text = tmux("capture-pane", "-p", "-t", ":0")
    ansi = tmux("capture-pane", "-p", "-e", "-N", "-t", ":0")  # 24-bit colours
    with open(os.path.join(DOCS, name + ".txt"), "w") as f:
        f.write(text)
    if ansi_name:
        with open(os.path.join(DOCS, ansi_name), "w") as f:
            f.write(ansi)
    x, y, shown = tmux("display", "-p", "-t", ":0", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
    cursor = (int(x), int(y)) if shown == "1" else None
    write_png(cells(ansi), cursor, os.path.join(DOCS, name + ".png"))


def main():
    work = tempfile.mkdtemp(prefix="cardioid-docs-")
    with open(os.path.join(work, "full.par"), "w", newline="") as f:
        f.write("-.5 \r\n 0 \r\n 2.5 \r\n")
    command = "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor %s --frontend tty" % BINARY
    tmux("start-server", ";", "set", "-g", "default-terminal", "tmux-256color", ";",
         "new-session", "-d", "-x", "80", "-y", "25", "-c", work, command, ";",
         "new-window", "sleep 1000")
    try:
        wait_until(lambda: line(11) == ">", "the menu")
        capture("tty-menu")
        tmux("send-keys", "-t", ":0", "w")
        wait_until(lambda: "File Name:" in line(18), "the name box")
        tmux("send-keys", "-t", ":0", "-l", "full")
        wait_until(lambda: "File Name: full" in line(18), "the name typed")
        capture("tty-work-file")
        tmux("send-keys", "-t", ":0", "Enter")
        wait_until(lambda: line(1).startswith("Work file : full"), "the work file")
        tmux("resize-window", "-t", ":0", "-x", "120", "-y", "40")
        tmux("send-keys", "-t", ":0", "g")
        bell = lambda: tmux("display", "-p", "-t", ":0", "#{window_bell_flag}").strip() == "1"
        wait_until(bell, "the finished picture", timeout=300)
        time.sleep(0.5)
        capture("tty-picture", "tty-picture.ans")
        tmux("send-keys", "-t", ":0", "x", "q")
    finally:
        tmux("kill-server")


main()
