#!/usr/bin/env python3
"""Draws the program's icons and window banners into widgets/icons/, and the program's icon
in the desktop icon theme's sizes into packaging/icons/hicolor/ and as the Windows icon
packaging/windows/ofertix.ico.

Only the standard library is used: shapes are point-inside tests, each pixel is
supersampled for smooth edges, and the PNG files are written with zlib and struct.
The output is deterministic, so running the script again leaves git clean.

    python3 tools/make-artwork.py [output-folder [icon-theme-folder]]
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # per axis, for anti-aliasing


# --- PNG --------------------------------------------------------------------------------------

def write_png(path, width, height, rgba_rows):
    """rgba_rows: one bytes object of width * 4 bytes per row."""
    raw = b"".join(b"\x00" + row for row in rgba_rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


# --- colours ----------------------------------------------------------------------------------

def rgb(hex_text, alpha=1.0):
    value = int(hex_text.lstrip("#"), 16)
    return ((value >> 16) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha)


BLUE = rgb("#1F6FD1")
BLUE_DARK = rgb("#174F96")
GREEN = rgb("#2E9E5B")
RED = rgb("#D64035")
ORANGE = rgb("#E8890C")
YELLOW = rgb("#F4B400")
FOLDER = rgb("#F2B233")
FOLDER_BACK = rgb("#D9961E")
SLATE = rgb("#455A64")
SLATE_LIGHT = rgb("#78909C")
GREY = rgb("#90A4AE")
GREY_LIGHT = rgb("#CFD8DC")
WHITE = rgb("#FFFFFF")
PAPER = rgb("#FAFAFA")
PINK = rgb("#EF8FA0")
WOOD = rgb("#F6D7A7")
GRAPHITE = rgb("#37474F")


# --- shapes: each is a function (x, y) -> bool -----------------------------------------------

def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    inside.bbox = (x0, y0, x1, y1)
    return inside


def circle(cx, cy, r):
    def inside(x, y):
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    inside.bbox = (cx - r, cy - r, cx + r, cy + r)
    return inside


def ring(cx, cy, r_outer, r_inner):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r_inner * r_inner <= d <= r_outer * r_outer
    inside.bbox = (cx - r_outer, cy - r_outer, cx + r_outer, cy + r_outer)
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    inside.bbox = (min(xs), min(ys), max(xs), max(ys))
    return inside


def line(x0, y0, x1, y1, width):
    """A stroke with round caps."""
    half = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half * half
    inside.bbox = (min(x0, x1) - half, min(y0, y1) - half, max(x0, x1) + half, max(y0, y1) + half)
    return inside


def polyline(points, width):
    return union(*[line(*points[i], *points[i + 1], width) for i in range(len(points) - 1)])


def union(*shapes):
    def inside(x, y):
        return any(s(x, y) for s in shapes)
    inside.bbox = (min(s.bbox[0] for s in shapes), min(s.bbox[1] for s in shapes),
                   max(s.bbox[2] for s in shapes), max(s.bbox[3] for s in shapes))
    return inside


def difference(shape, *holes):
    def inside(x, y):
        return shape(x, y) and not any(h(x, y) for h in holes)
    inside.bbox = shape.bbox
    return inside


def rotated(points, cx, cy, degrees):
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca)
            for x, y in points]


# --- canvas -----------------------------------------------------------------------------------

class Canvas:
    """scale: pixels per drawing unit, so one drawing serves every icon size."""

    def __init__(self, width, height, scale=1.0):
        self.width = width
        self.height = height
        self.scale = scale
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, colour, coverage):
        r, g, b, a = colour
        a *= coverage
        if a <= 0:
            return
        p = self.pixels[y * self.width + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def fill(self, shape, colour):
        s = self.scale
        x0, y0, x1, y1 = (v * s for v in shape.bbox)
        step = 1.0 / SAMPLES
        offsets = [(i + 0.5) * step for i in range(SAMPLES)]
        for y in range(max(0, int(y0) - 1), min(self.height, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0) - 1), min(self.width, int(math.ceil(x1)) + 1)):
                hits = sum(1 for oy in offsets for ox in offsets
                           if shape((x + ox) / s, (y + oy) / s))
                if hits:
                    self.blend(x, y, colour, hits / (SAMPLES * SAMPLES))

    def rows(self):
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))
            yield bytes(row)

    def save(self, path):
        write_png(path, self.width, self.height, list(self.rows()))


# --- the toolbar icons, 32 x 32 ---------------------------------------------------------------

def triangle_left(x_tip, x_base, half_height=9.0, cy=16.0):
    return polygon([(x_tip, cy), (x_base, cy - half_height), (x_base, cy + half_height)])


def triangle_right(x_base, x_tip, half_height=9.0, cy=16.0):
    return polygon([(x_base, cy - half_height), (x_tip, cy), (x_base, cy + half_height)])


def icon_first(c):
    c.fill(rect(6, 7, 10, 25, 1), BLUE)
    c.fill(triangle_left(11, 25), BLUE)


def icon_previous(c):
    c.fill(triangle_left(8, 23), BLUE)


def icon_next(c):
    c.fill(triangle_right(9, 24), BLUE)


def icon_last(c):
    c.fill(triangle_right(7, 21), BLUE)
    c.fill(rect(22, 7, 26, 25, 1), BLUE)


def icon_new(c):
    c.fill(circle(16, 16, 13), GREEN)
    c.fill(rect(14, 8.5, 18, 23.5, 1.5), WHITE)
    c.fill(rect(8.5, 14, 23.5, 18, 1.5), WHITE)


def icon_delete(c):
    c.fill(circle(16, 16, 13), RED)
    c.fill(line(11, 11, 21, 21, 4), WHITE)
    c.fill(line(21, 11, 11, 21, 4), WHITE)


def icon_edit(c):
    # A pencil lying from bottom left to top right.
    cx, cy, angle = 16, 16, -45
    body = rotated([(9, 12.5), (23, 12.5), (23, 19.5), (9, 19.5)], cx, cy, angle)
    band = rotated([(9, 12.5), (11, 12.5), (11, 19.5), (9, 19.5)], cx, cy, angle)
    eraser = rotated([(23, 12.5), (28, 12.5), (28, 19.5), (23, 19.5)], cx, cy, angle)
    wood = rotated([(9, 12.5), (9, 19.5), (3, 16)], cx, cy, angle)
    lead = rotated([(5.4, 14.6), (5.4, 17.4), (3, 16)], cx, cy, angle)
    c.fill(polygon(eraser), PINK)
    c.fill(polygon(body), YELLOW)
    c.fill(polygon(rotated([(9, 16), (23, 16), (23, 19.5), (9, 19.5)], cx, cy, angle)),
           ORANGE)
    c.fill(polygon(band), GREY)
    c.fill(polygon(wood), WOOD)
    c.fill(polygon(lead), GRAPHITE)


def icon_save(c):
    c.fill(polygon([(5, 7), (7, 5), (23, 5), (27, 9), (27, 25), (25, 27), (7, 27), (5, 25)]),
           BLUE_DARK)
    c.fill(rect(10, 5, 21, 12, 0.5), GREY_LIGHT)
    c.fill(rect(17, 6.5, 19.5, 10.5), BLUE_DARK)
    c.fill(rect(8.5, 16, 23.5, 27, 1), PAPER)
    c.fill(rect(11, 19, 21, 20), GREY)
    c.fill(rect(11, 22.5, 21, 23.5), GREY)


def icon_cancel(c):
    c.fill(ring(16, 16, 12.5, 9), ORANGE)
    c.fill(line(9.5, 9.5, 22.5, 22.5, 3.5), ORANGE)


def icon_query(c):
    c.fill(circle(13, 13, 7.5), rgb("#DCEBFB"))
    c.fill(ring(13, 13, 9.5, 6.5), BLUE)
    c.fill(line(20, 20, 26, 26, 5), SLATE)


def icon_neutral_square(c):
    c.fill(rect(8, 8, 24, 24, 3), GREY)


def icon_neutral_circle(c):
    c.fill(circle(16, 16, 8.5), GREY)


def icon_exit(c):
    # Power symbol: an open ring with a bar through the gap.
    gap = difference(ring(16, 17, 11.5, 8),
                     polygon([(16, 17), (8, 1), (24, 1)]))
    c.fill(gap, RED)
    c.fill(line(16, 4.5, 16, 15, 3.5), RED)


def icon_print(c):
    c.fill(rect(9, 4, 23, 12), PAPER)
    c.fill(difference(rect(9, 4, 23, 12), rect(10, 5, 22, 12)), GREY)
    c.fill(rect(4, 11, 28, 23, 3), SLATE)
    c.fill(rect(4, 11, 28, 14, 2), SLATE_LIGHT)
    c.fill(circle(24, 16.5, 1.2), rgb("#8BC34A"))
    c.fill(rect(9, 19, 23, 28), PAPER)
    c.fill(difference(rect(9, 19, 23, 28), rect(10, 19, 22, 27)), GREY)
    c.fill(rect(11.5, 22, 20.5, 23), GREY)
    c.fill(rect(11.5, 24.5, 18, 25.5), GREY)


def icon_neutral_diamond(c):
    c.fill(polygon([(16, 7), (25, 16), (16, 25), (7, 16)]), GREY)


def icon_neutral_hexagon(c):
    points = [(16 + 9 * math.cos(math.radians(60 * k + 30)),
               16 + 9 * math.sin(math.radians(60 * k + 30))) for k in range(6)]
    c.fill(polygon(points), GREY)


def icon_import(c):
    c.fill(polyline([(6.5, 16.5), (13, 23), (25.5, 9)], 5), GREEN)


def icon_browse(c):
    c.fill(polygon([(3, 9), (5, 7), (12, 7), (14, 9.5), (27, 9.5), (29, 11.5),
                    (29, 25), (27, 27), (5, 27), (3, 25)]), FOLDER_BACK)
    c.fill(rect(6, 11.5, 26, 20, 0.5), PAPER)
    c.fill(polygon([(3, 15), (29, 15), (29, 25), (27, 27), (5, 27), (3, 25)]), FOLDER)


def icon_go_to_lot(c):
    # A list of lots, an arrow pointing at one of them.
    for k, y in enumerate((7, 14.5, 22)):
        c.fill(rect(14, y, 29, y + 3.5, 1.5), BLUE if k == 1 else SLATE_LIGHT)
    c.fill(polygon([(3, 13.5), (7.5, 13.5), (7.5, 10), (13, 16.25), (7.5, 22.5), (7.5, 19),
                    (3, 19)]), ORANGE)


def spreadsheet(c):
    """A green sheet with a header row and a grid, in the left part of the icon."""
    c.fill(rect(3, 5, 21, 27, 1.5), GREEN)
    c.fill(rect(5, 10, 19, 25), PAPER)
    for x in (9.5, 14.5):
        c.fill(rect(x, 10, x + 0.8, 25), GREY_LIGHT)
    for y in (14, 18, 22):
        c.fill(rect(5, y, 19, y + 0.8), GREY_LIGHT)


def icon_sheet_export(c):
    spreadsheet(c)
    c.fill(line(16, 16, 25, 16, 3.2), BLUE)
    c.fill(polygon([(23.5, 10.5), (30, 16), (23.5, 21.5)]), BLUE)


def icon_sheet_import(c):
    spreadsheet(c)
    c.fill(line(29, 16, 20, 16, 3.2), BLUE)
    c.fill(polygon([(21.5, 10.5), (15, 16), (21.5, 21.5)]), BLUE)


def icon_earlier_prices(c):
    # A clock, and before it a price tag: what was offered before.
    c.fill(ring(13, 13, 10.5, 8.3), BLUE)
    c.fill(circle(13, 13, 8.3), PAPER)
    c.fill(line(13, 13, 13, 7, 2.0), SLATE_LIGHT)
    c.fill(line(13, 13, 17.5, 15.5, 2.0), SLATE_LIGHT)
    c.fill(polygon([(17, 19), (25, 19), (30, 24), (25, 29), (17, 29)]), ORANGE)
    c.fill(circle(20.5, 24, 1.5), PAPER)


# Icons of the entry window's own commands beyond the toolbar list, by file name.
NAMED_ICONS = [
    ("ir_para_lote.png", icon_go_to_lot),
    ("planilha_exportar.png", icon_sheet_export),
    ("planilha_importar.png", icon_sheet_import),
    ("precos_anteriores.png", icon_earlier_prices),
]


TOOLBAR_ICONS = [
    icon_first, icon_previous, icon_next, icon_last,
    icon_new, icon_delete, icon_edit, icon_save,
    icon_cancel, icon_query, icon_neutral_square, icon_neutral_circle,
    icon_exit, icon_print, icon_neutral_diamond, icon_neutral_hexagon,
    icon_import, icon_browse,
]


# --- the program icon, drawn on 64 x 64 units, at any size ------------------------------------

# The sizes the desktop's icon theme (hicolor) looks for.
PROGRAM_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def program_icon(size=64):
    c = Canvas(size, size, size / 64.0)
    page = polygon([(10, 4), (38, 4), (50, 16), (50, 58), (48, 60), (12, 60), (10, 58)])
    c.fill(page, BLUE_DARK)
    c.fill(polygon([(12.5, 6.5), (37, 6.5), (47.5, 17), (47.5, 57.5), (12.5, 57.5)]), PAPER)
    c.fill(polygon([(37, 6.5), (47.5, 17), (37, 17)]), GREY_LIGHT)
    for y, right in ((23, 40), (29, 42), (35, 34), (41, 30)):
        c.fill(rect(17, y, right, y + 2.2, 1.1), GREY)

    # A price tag hanging over the page's lower right corner.
    cx, cy, angle = 44, 45, -35
    tag = rotated([(30, 38), (52, 38), (59, 45), (52, 52), (30, 52)], cx, cy, angle)
    c.fill(polygon(rotated([(29, 36.5), (53, 36.5), (61, 45), (53, 53.5), (29, 53.5)],
                           cx, cy, angle)), PAPER)
    c.fill(polygon(tag), GREEN)
    hole_x, hole_y = rotated([(51.5, 45)], cx, cy, angle)[0]
    c.fill(circle(hole_x, hole_y, 2.2), PAPER)
    for offset in (-3.5, 0, 3.5):
        bar = rotated([(34, 45 + offset - 0.9), (46, 45 + offset - 0.9),
                       (46, 45 + offset + 0.9), (34, 45 + offset + 0.9)], cx, cy, angle)
        c.fill(polygon(bar), rgb("#FFFFFF", 0.85))
    return c


# --- banners ----------------------------------------------------------------------------------

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def banner(width, height):
    c = Canvas(width, height)
    left, right = rgb("#0E3A73"), rgb("#3F8EDB")
    for y in range(height):
        shade = 0.06 * (y / (height - 1))
        for x in range(width):
            col = mix(left, right, x / (width - 1))
            c.pixels[y * width + x] = [max(0.0, col[0] - shade), max(0.0, col[1] - shade),
                                       max(0.0, col[2] - shade), 1.0]

    # Soft circles towards the right, a thin rule along the bottom and a page glyph at the left.
    h = float(height)
    for fx, fy, fr, alpha in ((0.86, 0.15, 0.95, 0.07), (0.95, 1.05, 0.75, 0.08),
                              (0.74, 1.2, 0.55, 0.06), (0.62, -0.1, 0.35, 0.05)):
        c.fill(circle(width * fx, h * fy, h * fr), rgb("#FFFFFF", alpha))
    c.fill(ring(width * 0.80, h * 0.5, h * 0.42, h * 0.40), rgb("#FFFFFF", 0.18))
    c.fill(rect(0, h - 3, width, h), rgb("#F2B233", 0.9))

    s = h / 108.0 * 1.05
    ox, oy = h * 0.3, h * 0.14
    page = polygon([(ox, oy), (ox + 44 * s, oy), (ox + 60 * s, oy + 16 * s),
                    (ox + 60 * s, oy + 74 * s), (ox, oy + 74 * s)])
    c.fill(page, rgb("#FFFFFF", 0.92))
    c.fill(polygon([(ox + 44 * s, oy), (ox + 60 * s, oy + 16 * s), (ox + 44 * s, oy + 16 * s)]),
           rgb("#BBD4F0"))
    for k, length in enumerate((36, 40, 28, 22)):
        y = oy + (28 + 10 * k) * s
        c.fill(rect(ox + 9 * s, y, ox + (9 + length) * s, y + 3.5 * s, 1.7 * s), rgb("#3F8EDB"))
    tag_x, tag_y = ox + 48 * s, oy + 60 * s
    tag = rotated([(tag_x - 12 * s, tag_y - 8 * s), (tag_x + 10 * s, tag_y - 8 * s),
                   (tag_x + 18 * s, tag_y), (tag_x + 10 * s, tag_y + 8 * s),
                   (tag_x - 12 * s, tag_y + 8 * s)], tag_x, tag_y, -35)
    c.fill(polygon(tag), rgb("#F2B233"))
    hole = rotated([(tag_x + 10 * s, tag_y)], tag_x, tag_y, -35)[0]
    c.fill(circle(hole[0], hole[1], 2.4 * s), rgb("#FFFFFF"))
    return c


# --- Windows icon ------------------------------------------------------------------------------

def write_ico(path, sizes):
    """An icon file holding one PNG image per size, as Windows reads them since Vista."""
    images = []
    for size in sizes:
        canvas = program_icon(size)
        temporary = path + ".%d.png" % size
        canvas.save(temporary)
        with open(temporary, "rb") as png:
            images.append((size, png.read()))
        os.remove(temporary)
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = size if size < 256 else 0  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(path, "wb") as out:
        out.write(header + entries + data)


# --- resource file ----------------------------------------------------------------------------

def write_qrc(path, names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/icons">']
    lines += ['        <file alias="%s">%s</file>' % (name, name) for name in names]
    lines += ['    </qresource>', '</RCC>', '']
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "widgets", "icons")
    themes = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "packaging", "icons")
    os.makedirs(folder, exist_ok=True)
    names = []
    for index, draw in enumerate(TOOLBAR_ICONS):
        canvas = Canvas(32, 32)
        draw(canvas)
        name = "cadastro_%02d.png" % index
        canvas.save(os.path.join(folder, name))
        names.append(name)
    program_icon().save(os.path.join(folder, "ofertix.png"))
    names.append("ofertix.png")
    for name, size in (("banner_selecao.png", (639, 71)), ("banner_proposta.png", (846, 108))):
        banner(*size).save(os.path.join(folder, name))
        names.append(name)
    for name, draw in NAMED_ICONS:
        canvas = Canvas(32, 32)
        draw(canvas)
        canvas.save(os.path.join(folder, name))
        names.append(name)
    write_qrc(os.path.join(folder, "icons.qrc"), names)
    # The installed program's icon, in the icon theme's folders.
    for size in PROGRAM_ICON_SIZES:
        sized = os.path.join(themes, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(sized, exist_ok=True)
        program_icon(size).save(os.path.join(sized, "ofertix.png"))
    # The Windows program's icon (Explorer, shortcuts, the installer).
    os.makedirs(os.path.join(themes, "..", "windows"), exist_ok=True)
    write_ico(os.path.join(themes, "..", "windows", "ofertix.ico"), (16, 24, 32, 48, 64, 256))


if __name__ == "__main__":
    main()
