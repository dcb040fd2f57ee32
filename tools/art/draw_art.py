#!/usr/bin/env python3
"""Draws Tallyport's icon and logos: resources/tallyport.ico, new_logo.png, norrow_logo.png.

Standard library only: shapes are rasterised here with supersampled edges, text is set in a
small built-in block font, PNG files are written with zlib, and the icon holds PNG images.
Run from anywhere:  python3 tools/art/draw_art.py [RESOURCES_DIR]
"""
import math
import os
import struct
import sys
import zlib

NAVY = (0x2C, 0x3E, 0x50)
GREEN = (0x5C, 0xB8, 0x5C)
ORANGE = (0xE6, 0x7E, 0x22)
CLOUD = (0xEC, 0xF0, 0xF1)
WHITE = (0xFF, 0xFF, 0xFF)
GREY = (0x7F, 0x8C, 0x8D)
LIGHT_GREY = (0x95, 0xA5, 0xA6)

SUPERSAMPLE = 4

# 5 x 7 capitals: '#' is ink.
FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    " ": ["....."] * 7,
}


class Canvas:
    """An RGBA image with straight (not premultiplied) colour, painted with coverage."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        p = self.pixels[y * self.width + x]
        a = min(1.0, coverage)
        out_a = a + p[3] * (1.0 - a)
        for i in range(3):
            p[i] = (colour[i] * a + p[i] * p[3] * (1.0 - a)) / out_a
        p[3] = out_a

    def fill(self, inside, box, colour):
        """Paints the points for which inside(x, y) holds, within box = (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        n = SUPERSAMPLE
        offsets = [(i + 0.5) / n for i in range(n)]
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(x + ox, y + oy):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, hits / (n * n))

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # no filter
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes as tests of a point.

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r, cy - r, cx + r, cy + r)


def ellipse(cx, cy, rx, ry, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    reach = max(rx, ry)
    return inside, (cx - reach, cy - reach, cx + reach, cy + reach)


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            (xi, yi), (xj, yj) = points[i], points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def capsule(ax, ay, bx, by, r):
    """A thick line with round ends."""
    length2 = (bx - ax) ** 2 + (by - ay) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length2))
        px, py = ax + t * (bx - ax), ay + t * (by - ay)
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def both(a, b):
    return (lambda x, y: a[0](x, y) and b[0](x, y)), a[1]


def text_width(text, cell):
    return (len(text) * 6 - 1) * cell


def draw_text(canvas, text, x, y, cell, colours):
    """Sets text in the block font; colours gives one colour per character."""
    x, y = round(x), round(y)
    for index, char in enumerate(text):
        rows = FONT[char]
        left = x + index * 6 * cell

        def inside(px, py, rows=rows, left=left):
            col, row = int((px - left) // cell), int((py - y) // cell)
            return 0 <= row < 7 and 0 <= col < 5 and rows[row][col] == "#"
        canvas.fill(inside, (left, y, left + 5 * cell, y + 7 * cell), colours[index])


def draw_mark(canvas, x0, y0, size):
    """Tallyport's mark: a mixer truck over tally marks on a navy tile."""
    k = size / 300.0

    def p(x, y):
        return x0 + x * k, y0 + y * k

    tile = rounded_rect(*p(0, 0), *p(300, 300), 48 * k)
    canvas.fill(*tile, NAVY)
    # Drum, with the two stripes of a mixer.
    drum = ellipse(*p(118, 128), 88 * k, 56 * k, -14)
    canvas.fill(*drum, CLOUD)
    for offset in (60, 120):
        band = capsule(*p(offset, 70), *p(offset + 40, 190), 10 * k)
        canvas.fill(*both(drum, band), ORANGE)
    # Chassis, cab and window.
    canvas.fill(*rounded_rect(*p(30, 178), *p(270, 198), 6 * k), WHITE)
    canvas.fill(*polygon([p(200, 100), p(240, 100), p(270, 140), p(270, 190), p(200, 190)]), WHITE)
    canvas.fill(*polygon([p(212, 112), p(236, 112), p(256, 140), p(212, 140)]), NAVY)
    # Wheels.
    for wx in (75, 225):
        canvas.fill(*circle(*p(wx, 208), 22 * k), WHITE)
        canvas.fill(*circle(*p(wx, 208), 9 * k), NAVY)
    # The tally: four strokes and the fifth across them.
    for tx in (104, 128, 152, 176):
        canvas.fill(*capsule(*p(tx, 242), *p(tx, 280), 6 * k), GREEN)
    canvas.fill(*capsule(*p(90, 276), *p(190, 246), 6 * k), GREEN)


def draw_app_logo():
    canvas = Canvas(900, 600)
    draw_mark(canvas, 300, 50, 300)
    word = "TALLYPORT"
    cell = 15
    colours = [NAVY] * 5 + [GREEN] * 4
    draw_text(canvas, word, (900 - text_width(word, cell)) / 2, 410, cell, colours)
    return canvas


def draw_client_logo():
    canvas = Canvas(400, 150)
    # Three concrete blocks stacked as a pyramid.
    canvas.fill(*rounded_rect(14, 96, 124, 128, 4), LIGHT_GREY)
    canvas.fill(*rounded_rect(32, 60, 106, 92, 4), GREY)
    canvas.fill(*rounded_rect(50, 24, 88, 56, 4), NAVY)
    draw_text(canvas, "NORROW", 140, 24, 7, [NAVY] * 6)
    draw_text(canvas, "CONCRETE", 140, 92, 5, [GREY] * 8)
    return canvas


def icon_file(sizes):
    images = []
    for size in sizes:
        canvas = Canvas(size, size)
        draw_mark(canvas, 0, 0, size)
        images.append((size, canvas.png()))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources")
    os.makedirs(resources, exist_ok=True)
    outputs = {
        "new_logo.png": draw_app_logo().png(),
        "norrow_logo.png": draw_client_logo().png(),
        "tallyport.ico": icon_file([16, 24, 32, 48, 64, 256]),
    }
    for name, content in outputs.items():
        target = os.path.join(resources, name)
        temp = target + ".tmp"
        with open(temp, "wb") as f:
            f.write(content)
        os.replace(temp, target)
        print("wrote", os.path.normpath(target))


if __name__ == "__main__":
    main()
