#!/usr/bin/env python3
"""Finds things in the real window from a screenshot of the X display, with no library beyond Python's own.

The window's widgets are not X windows of their own, so they are found by what a user sees: the fill of a
button in its colour role, the highlight colours of the text panes, the text of a tab bar. Every command
prints what it found, one line per thing, and exits with status 1 when nothing matched, so that a caller can
wait for a state by repeating it.

    screen.py boxes RRGGBB X0 Y0 X1 Y1 [solid|hollow|any] [MIN_W MIN_H]
        boxes of connected pixels of one colour inside the region, top to bottom then left to right:
        "x0 y0 x1 y1 pixels" (x1, y1 exclusive). solid: filled shapes (buttons); hollow: outlines.
    screen.py count RRGGBB X0 Y0 X1 Y1
        the number of pixels of that colour in the region (status 1 when none).
    screen.py tabs X0 Y0 X1 Y1
        the tabs of the notebook whose tab bar lies in the region: "x y" of each tab's text, left to right.
        The selected tab is the one with the blue line on top; the text lies in the band below that line.
    screen.py save PATH
        saves the screenshot as a PNG (for a failure report).
"""
import re
import subprocess
import sys


def grab():
    """The whole display as (width, height, RGB bytes)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not fields or fields.group(3) != b"255":
        sys.exit("unexpected screenshot format")
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


def colour_bytes(text):
    return bytes.fromhex(text.lstrip("#"))


def clamp_region(width, height, x0, y0, x1, y1):
    return max(0, x0), max(0, y0), min(width, x1), min(height, y1)


def runs(image, colour, region):
    """Horizontal runs of the colour, per row: {y: [(x_start, x_end), ...]}."""
    width, height, pixels = image
    x0, y0, x1, y1 = clamp_region(width, height, *region)
    red, green, blue = colour_bytes(colour)
    first = re.compile(re.escape(bytes([red])))
    found = {}
    for y in range(y0, y1):
        row = pixels[(y * width + x0) * 3:(y * width + x1) * 3]
        # One channel at a time keeps the search aligned to whole pixels.
        reds, greens, blues = row[0::3], row[1::3], row[2::3]
        xs = [x0 + m.start() for m in first.finditer(reds)
              if greens[m.start()] == green and blues[m.start()] == blue]
        row_runs = []
        for x in xs:
            if row_runs and row_runs[-1][1] == x:
                row_runs[-1][1] = x + 1
            else:
                row_runs.append([x, x + 1])
        if row_runs:
            found[y] = row_runs
    return found


def boxes(image, colour, region, slack=2):
    """Bounding boxes of shapes of the colour: [(x0, y0, x1, y1, pixels)]. Pixels up to slack pixels apart
    belong to one shape, so that the sides of an outline with rounded, antialiased corners stay together."""
    row_runs = runs(image, colour, region)
    parent = {}

    def root(key):
        while parent[key] != key:
            parent[key] = parent[parent[key]]
            key = parent[key]
        return key

    for y, line in row_runs.items():
        for i, _ in enumerate(line):
            parent[(y, i)] = (y, i)
        for i, (start, end) in enumerate(line):
            if i > 0 and start - line[i - 1][1] <= slack:
                parent[root((y, i))] = root((y, i - 1))
            for dy in range(1, slack + 2):
                for j, (above_start, above_end) in enumerate(row_runs.get(y - dy, [])):
                    if above_start <= end + slack and start <= above_end + slack:
                        parent[root((y, i))] = root((y - dy, j))
    shapes = {}
    for y, line in row_runs.items():
        for i, (start, end) in enumerate(line):
            key = root((y, i))
            x0, y0, x1, y1, n = shapes.get(key, (start, y, end, y + 1, 0))
            shapes[key] = (min(x0, start), min(y0, y), max(x1, end), max(y1, y + 1), n + end - start)
    return sorted(shapes.values(), key=lambda b: (b[1], b[0]))


def tabs(image, region):
    """Centres of the tab texts of the tab bar in the region, left to right."""
    line = [b for b in boxes(image, "2780e3", region) if b[2] - b[0] >= 30 and b[3] - b[1] <= 3]
    if not line:
        return []
    top = line[0][3]
    width, height, pixels = image
    x0, _, x1, _ = clamp_region(width, height, *region)
    band = range(top + 6, min(height, top + 28))
    # A column holds text when some pixel in the band is clearly darker than the white bar.
    inked = []
    for x in range(x0, x1):
        dark = False
        for y in band:
            i = (y * width + x) * 3
            if pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 200:
                dark = True
                break
        inked.append(dark)
    centres = []
    start = None
    gap = 0
    for offset, dark in enumerate(inked + [False] * 16):
        if dark:
            if start is None:
                start = offset
            gap = 0
            end = offset
        elif start is not None:
            gap += 1
            # Letters of one tab stand closer together than the padding between two tabs.
            if gap >= 14:
                centres.append((x0 + (start + end) // 2, top + 17))
                start = None
    return centres


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command = argv[1]
    if command == "save":
        subprocess.run(["import", "-window", "root", argv[2]], check=True)
        return 0
    image = grab()
    if command == "boxes":
        colour = argv[2]
        region = tuple(int(v) for v in argv[3:7])
        kind = argv[7] if len(argv) > 7 else "any"
        min_w = int(argv[8]) if len(argv) > 8 else 1
        min_h = int(argv[9]) if len(argv) > 9 else 1
        found = []
        for x0, y0, x1, y1, n in boxes(image, colour, region):
            if x1 - x0 < min_w or y1 - y0 < min_h:
                continue
            filled = n / ((x1 - x0) * (y1 - y0))
            if (kind == "solid" and filled < 0.5) or (kind == "hollow" and filled >= 0.5):
                continue
            found.append(f"{x0} {y0} {x1} {y1} {n}")
        print("\n".join(found))
        return 0 if found else 1
    if command == "count":
        region = tuple(int(v) for v in argv[3:7])
        n = sum(end - start for line in runs(image, argv[2], region).values() for start, end in line)
        print(n)
        return 0 if n else 1
    if command == "tabs":
        found = tabs(image, tuple(int(v) for v in argv[2:6]))
        print("\n".join(f"{x} {y}" for x, y in found))
        return 0 if found else 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
