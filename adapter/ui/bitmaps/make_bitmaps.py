#!/usr/bin/env python3
"""Draws the adapter's bitmap resources and writes them as 24-bit BMP files beside this script.

157 row background, 158 row background while dragged, 159 value bar, 171 strip background.
Run it again after changing a colour or a shape; the BMP files are committed.
"""
import os
import struct

SLATE = (62, 67, 88)
MINT = (220, 241, 234)
MINT_GROOVE = (204, 228, 220)
CREAM = (249, 244, 211)
CREAM_GROOVE = (236, 229, 186)
GREEN = (51, 98, 52)
WHITE = (255, 255, 255)


class Image:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        """Fills the inclusive rectangle."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.put(x, y, colour)

    def outline(self, left, top, right, bottom, colour):
        for x in range(left, right + 1):
            self.put(x, top, colour)
            self.put(x, bottom, colour)
        for y in range(top, bottom + 1):
            self.put(left, y, colour)
            self.put(right, y, colour)

    def write(self, path):
        row_bytes = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):  # bottom-up
            row = bytearray()
            for r, g, b in self.pixels[y]:
                row += bytes((b, g, r))
            row += b"\0" * (row_bytes - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as out:
            out.write(header + info + data)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def row(field, groove, ink):
    """A parameter row: field, 1-pixel border, and the value bar's track from (20, 12) to (219, 17)."""
    image = Image(240, 20, field)
    image.fill(1, 1, 238, 1, mix(field, WHITE, 0.5))  # a soft top highlight
    image.fill(21, 13, 218, 16, groove)
    image.outline(0, 0, 239, 19, ink)
    image.outline(20, 12, 219, 17, ink)
    return image


def bar():
    return Image(200, 6, SLATE)


def button(image, left, right, top, bottom):
    image.fill(left, top, right, bottom, mix(SLATE, WHITE, 0.25))
    image.fill(left, top, right, top, mix(SLATE, WHITE, 0.45))
    image.fill(left, bottom, right, bottom, mix(SLATE, (0, 0, 0), 0.35))
    image.outline(left, top, right, bottom, mix(SLATE, (0, 0, 0), 0.45))


def strip():
    """The strip: a slate band with a file-menu button (x 31 to 51), the program-name field
    (65 to 214, the name is written at (73, 8)) and a rename button (from 219)."""
    width, height = 450, 26
    image = Image(width, height, SLATE)
    for y in range(height):  # a gentle vertical gradient
        image.fill(0, y, width - 1, y, mix(mix(SLATE, WHITE, 0.12), SLATE, y / (height - 1)))
    image.fill(0, 0, width - 1, 0, mix(SLATE, WHITE, 0.35))

    # File menu: a button with three lines, as menus are drawn.
    button(image, 31, 51, 4, 21)
    for y in (9, 12, 15):
        image.fill(36, y, 46, y, CREAM)
    # The program-name field, light so that the black name reads well; a small arrow on its right
    # tells that it opens a list.
    image.fill(65, 4, 214, 21, MINT)
    image.fill(66, 5, 213, 5, mix(MINT, SLATE, 0.25))
    image.outline(65, 4, 214, 21, mix(SLATE, (0, 0, 0), 0.3))
    for i in range(4):
        image.fill(202 + i, 11 + i, 208 - i, 11 + i, SLATE)
    # Rename: a button with a small pen, 20 pixels wide so that it shows whole on the narrowest
    # page (240 pixels); its click zone reaches on to x 249.
    button(image, 219, 238, 4, 21)
    for i in range(8):
        image.put(224 + i, 16 - i, CREAM)
        image.put(225 + i, 16 - i, CREAM)
    image.fill(223, 17, 224, 17, CREAM)
    image.fill(222, 18, 234, 18, mix(CREAM, SLATE, 0.4))
    # A quiet green mark at the right end, the colour of the selected row's ink.
    image.fill(width - 14, 9, width - 9, 16, GREEN)
    image.outline(width - 14, 9, width - 9, 16, CREAM_GROOVE)
    return image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = {
        "row.bmp": row(MINT, MINT_GROOVE, SLATE),
        "row_selected.bmp": row(CREAM, CREAM_GROOVE, GREEN),
        "value_bar.bmp": bar(),
        "strip.bmp": strip(),
    }
    for name, image in images.items():
        image.write(os.path.join(here, name))


if __name__ == "__main__":
    main()
