#!/usr/bin/env python3
"""Draw Quillon's artwork and write it into resources/.

Everything here is drawn from plain geometry: each image is a stack of
filled shapes, sampled on a regular sub-pixel grid (SS x SS samples per
pixel) so that edge coverage becomes alpha (or a blend against white for
opaque images).  The PNG and ICO encoders are written out by hand so the
script needs nothing beyond a stock Python 3 (zlib, struct, math).

Outputs (paths relative to the repository root):
  resources/Res*.cpp, resources/LogoVarnock.cpp   PNG bytes as C arrays
  resources/Resources.h                           declarations of the arrays
  resources/Quillon.ico                           application icon (Windows)
  resources/icons/hicolor/NxN/apps/quillon.png    application icon (freedesktop)

The output is deterministic: running the script twice gives identical files.
"""

import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel along each axis

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
RES = os.path.join(ROOT, "resources")

GLYPH = (30, 30, 30)  # toolbar/button icon colour

CUBE_TOP = (104, 168, 238)
CUBE_LEFT = (36, 110, 206)
CUBE_RIGHT = (18, 66, 148)
WORDMARK = (28, 88, 182)


# ---------------------------------------------------------------------------
# Shapes.  Coordinates are in pixels, x to the right, y downwards; pixel
# (i, j) covers the square [i, i+1] x [j, j+1].  Every shape knows its
# bounding box so the renderer can skip it quickly.
# ---------------------------------------------------------------------------

class Shape:
    bbox = (0.0, 0.0, 0.0, 0.0)

    def contains(self, x, y):
        raise NotImplementedError

    def __or__(self, other):
        return Union(self, other)

    def __sub__(self, other):
        return Difference(self, other)

    def __and__(self, other):
        return Intersection(self, other)


def _bbox_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def _in_bbox(b, x, y):
    return b[0] <= x <= b[2] and b[1] <= y <= b[3]


class Polygon(Shape):
    """Simple polygon, even-odd fill."""

    def __init__(self, points):
        self.points = [(float(x), float(y)) for x, y in points]
        self.bbox = _bbox_of(self.points)
        n = len(self.points)
        self.edges = [(self.points[i], self.points[(i + 1) % n]) for i in range(n)]

    def contains(self, x, y):
        if not _in_bbox(self.bbox, x, y):
            return False
        inside = False
        for (x0, y0), (x1, y1) in self.edges:
            if (y0 > y) != (y1 > y):
                xc = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if xc > x:
                    inside = not inside
        return inside


def _seg_dist2(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
    ex, ey = x0 + t * dx - px, y0 + t * dy - py
    return ex * ex + ey * ey


class Grown(Shape):
    """A polygon dilated by distance d (used for knock-out gaps)."""

    def __init__(self, poly, d):
        self.poly = poly
        self.d2 = d * d
        b = poly.bbox
        self.bbox = (b[0] - d, b[1] - d, b[2] + d, b[3] + d)

    def contains(self, x, y):
        if not _in_bbox(self.bbox, x, y):
            return False
        if self.poly.contains(x, y):
            return True
        for (x0, y0), (x1, y1) in self.poly.edges:
            if _seg_dist2(x, y, x0, y0, x1, y1) <= self.d2:
                return True
        return False


class Rect(Polygon):
    def __init__(self, x0, y0, x1, y1):
        Polygon.__init__(self, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


class RoundRect(Shape):
    def __init__(self, x0, y0, x1, y1, r):
        self.bbox = (x0, y0, x1, y1)
        self.r = r

    def contains(self, x, y):
        x0, y0, x1, y1 = self.bbox
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        r = self.r
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


class Ellipse(Shape):
    def __init__(self, cx, cy, rx, ry=None):
        ry = rx if ry is None else ry
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.bbox = (cx - rx, cy - ry, cx + rx, cy + ry)

    def contains(self, x, y):
        u = (x - self.cx) / self.rx
        v = (y - self.cy) / self.ry
        return u * u + v * v <= 1.0


class Ring(Shape):
    """Elliptical band of the given thickness, optionally only between two
    angles (degrees, counter-clockwise on screen, 0 = pointing right)."""

    def __init__(self, cx, cy, rx, ry, width, a0=None, a1=None):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.irx, self.iry = rx - width, ry - width
        self.a0, self.a1 = a0, a1
        self.bbox = (cx - rx, cy - ry, cx + rx, cy + ry)

    def contains(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        if (dx / self.rx) ** 2 + (dy / self.ry) ** 2 > 1.0:
            return False
        if (dx / self.irx) ** 2 + (dy / self.iry) ** 2 < 1.0:
            return False
        if self.a0 is None:
            return True
        a = math.degrees(math.atan2(-dy, dx)) % 360.0
        a0, a1 = self.a0 % 360.0, self.a1 % 360.0
        if a0 <= a1:
            return a0 <= a <= a1
        return a >= a0 or a <= a1


class Stroke(Shape):
    """Straight stroke of the given width; butt ends or round ends."""

    def __init__(self, p0, p1, width, round_caps=False):
        self.x0, self.y0 = p0
        self.x1, self.y1 = p1
        self.hw = width / 2.0
        self.round = round_caps
        dx, dy = self.x1 - self.x0, self.y1 - self.y0
        self.len = math.hypot(dx, dy)
        self.ux, self.uy = dx / self.len, dy / self.len
        h = self.hw
        self.bbox = (min(self.x0, self.x1) - h, min(self.y0, self.y1) - h,
                     max(self.x0, self.x1) + h, max(self.y0, self.y1) + h)

    def contains(self, x, y):
        if not _in_bbox(self.bbox, x, y):
            return False
        if self.round:
            return _seg_dist2(x, y, self.x0, self.y0, self.x1, self.y1) <= self.hw * self.hw
        px, py = x - self.x0, y - self.y0
        t = px * self.ux + py * self.uy
        if t < 0 or t > self.len:
            return False
        return abs(px * self.uy - py * self.ux) <= self.hw


class Union(Shape):
    def __init__(self, *shapes):
        self.shapes = shapes
        bs = [s.bbox for s in shapes]
        self.bbox = (min(b[0] for b in bs), min(b[1] for b in bs),
                     max(b[2] for b in bs), max(b[3] for b in bs))

    def contains(self, x, y):
        if not _in_bbox(self.bbox, x, y):
            return False
        return any(s.contains(x, y) for s in self.shapes)


class Difference(Shape):
    def __init__(self, base, *holes):
        self.base, self.holes = base, holes
        self.bbox = base.bbox

    def contains(self, x, y):
        return self.base.contains(x, y) and not any(h.contains(x, y) for h in self.holes)


class Intersection(Shape):
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.bbox = (max(a.bbox[0], b.bbox[0]), max(a.bbox[1], b.bbox[1]),
                     min(a.bbox[2], b.bbox[2]), min(a.bbox[3], b.bbox[3]))

    def contains(self, x, y):
        return _in_bbox(self.bbox, x, y) and self.a.contains(x, y) and self.b.contains(x, y)


# ---------------------------------------------------------------------------
# Rendering
# ---------------------------------------------------------------------------

def render(width, height, layers, background=None):
    """Rasterise layers [(shape, (r, g, b)), ...], later layers on top.

    Each sample takes the colour of the topmost layer covering it, so faces
    that share an edge blend with each other rather than with the
    background.  With background=None the result is RGBA (uncovered samples
    are transparent); otherwise it is opaque RGB blended against that colour.
    Returns a list of rows, each a list of pixel tuples.
    """
    n = SS * SS
    offs = [(k + 0.5) / SS for k in range(SS)]
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            live = [(s, c) for s, c in layers
                    if s.bbox[0] <= i + 1 and s.bbox[2] >= i and s.bbox[1] <= j + 1 and s.bbox[3] >= j]
            live.reverse()
            covered = 0
            acc = [0, 0, 0]
            if live:
                for oy in offs:
                    y = j + oy
                    for ox in offs:
                        x = i + ox
                        for s, c in live:
                            if s.contains(x, y):
                                covered += 1
                                acc[0] += c[0]
                                acc[1] += c[1]
                                acc[2] += c[2]
                                break
            if background is None:
                if covered == 0:
                    row.append((0, 0, 0, 0))
                else:
                    row.append(tuple(int(v / covered + 0.5) for v in acc)
                               + (int(255.0 * covered / n + 0.5),))
            else:
                bare = n - covered
                row.append(tuple(int((acc[k] + background[k] * bare) / n + 0.5) for k in range(3)))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------
# Encoders
# ---------------------------------------------------------------------------

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def _filter_rows(raw_rows, bpp):
    """Pick a filter per row by the usual minimum-sum-of-differences rule."""
    out = bytearray()
    prev = bytes(len(raw_rows[0]))
    for cur in raw_rows:
        candidates = []
        for ftype in range(5):
            f = bytearray(len(cur))
            for k in range(len(cur)):
                a = cur[k - bpp] if k >= bpp else 0
                b = prev[k]
                c = prev[k - bpp] if k >= bpp else 0
                if ftype == 0:
                    p = 0
                elif ftype == 1:
                    p = a
                elif ftype == 2:
                    p = b
                elif ftype == 3:
                    p = (a + b) >> 1
                else:
                    p = _paeth(a, b, c)
                f[k] = (cur[k] - p) & 0xFF
            score = sum(v if v < 128 else 256 - v for v in f)
            candidates.append((score, ftype, f))
        score, ftype, f = min(candidates, key=lambda t: (t[0], t[1]))
        out.append(ftype)
        out += f
        prev = cur
    return bytes(out)


def encode_png(pixels, alpha):
    height = len(pixels)
    width = len(pixels[0])
    channels = 4 if alpha else 3
    raw = []
    for row in pixels:
        line = bytearray()
        for px in row:
            line += bytes(px[:channels])
        raw.append(bytes(line))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    idat = zlib.compress(_filter_rows(raw, channels), 9)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", idat)
            + _chunk(b"IEND", b""))


def encode_ico(images):
    """images: list of RGBA pixel grids, stored as 32-bit DIB entries."""
    blobs = []
    for px in images:
        size = len(px)
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        xor = bytearray()
        for row in reversed(px):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(px):
            line = bytearray(mask_stride)
            for x, p in enumerate(row):
                if p[3] == 0:
                    line[x >> 3] |= 0x80 >> (x & 7)
            mask += line
        header = header[:20] + struct.pack("<I", len(xor) + len(mask)) + header[24:]
        blobs.append((size, header + bytes(xor) + bytes(mask)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(blobs)))
    offset = 6 + 16 * len(blobs)
    for size, blob in blobs:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in blobs:
        out += blob
    return bytes(out)


# ---------------------------------------------------------------------------
# 16x16 icons
# ---------------------------------------------------------------------------

def icon_load():
    """Arrow pointing right into a box, with a gap around the arrow."""
    box = RoundRect(7.0, 1.0, 15.0, 15.0, 1.5)
    arrow = Polygon([(1.0, 6.0), (6.0, 6.0), (6.0, 3.0), (11.2, 8.0),
                     (6.0, 13.0), (6.0, 10.0), (1.0, 10.0)])
    return (box - Grown(arrow, 1.0)) | arrow


def icon_upload():
    """Thick arrow pointing up under an arc."""
    arrow = Polygon([(8.0, 5.6), (12.9, 10.4), (10.0, 10.4), (10.0, 15.0),
                     (6.0, 15.0), (6.0, 10.4), (3.1, 10.4)])
    arc = Ring(8.0, 12.5, 10.8, 10.8, 2.1, 42.0, 138.0)
    return arrow | arc


def icon_clear():
    """Page with a folded corner and an X cut out of it."""
    page = Polygon([(2.0, 1.0), (9.0, 1.0), (13.0, 5.0), (13.0, 15.0), (2.0, 15.0)])
    fold_gap = Union(Rect(8.0, 0.0, 9.0, 6.0), Rect(8.0, 5.0, 14.0, 6.0))
    cross = Union(Stroke((4.5, 7.5), (10.5, 13.5), 1.55, round_caps=True),
                  Stroke((10.5, 7.5), (4.5, 13.5), 1.55, round_caps=True))
    return page - fold_gap - cross


def icon_save():
    """Floppy disk drawn in outline."""
    outer = Polygon([(1.0, 1.0), (13.0, 1.0), (15.0, 3.0), (15.0, 15.0), (1.0, 15.0)])
    inner = Polygon([(2.0, 2.0), (12.6, 2.0), (14.0, 3.4), (14.0, 14.0), (2.0, 14.0)])
    shutter = Rect(4.0, 1.0, 11.0, 6.0) - Rect(5.0, 0.0, 10.0, 5.0)
    slot = Rect(8.0, 2.0, 9.0, 4.0)
    label = Rect(3.0, 8.0, 13.0, 15.0) - Rect(4.0, 9.0, 12.0, 16.0)
    return Union(outer - inner, shutter, slot, label)


def icon_close():
    """Bold X."""
    return Union(Stroke((3.6, 3.6), (12.4, 12.4), 3.0, round_caps=True),
                 Stroke((12.4, 3.6), (3.6, 12.4), 3.0, round_caps=True))


def icon_info():
    """Disc with a lowercase i cut out."""
    disc = Ellipse(8.0, 8.0, 7.4)
    dot = Ellipse(8.0, 4.0, 1.25)
    letter = Union(Rect(7.0, 6.0, 9.0, 12.0), Rect(6.0, 6.0, 7.5, 7.0), Rect(6.0, 11.0, 10.0, 12.0))
    return disc - dot - letter


def icon_lock():
    """Padlock: a shackle over a body with a keyhole cut out."""
    shackle = Union(Ring(8.0, 6.0, 4.4, 4.4, 1.7, 0.0, 180.0),
                    Rect(3.6, 6.0, 5.3, 8.0), Rect(10.7, 6.0, 12.4, 8.0))
    body = RoundRect(2.0, 7.5, 14.0, 15.0, 1.2)
    keyhole = Union(Ellipse(8.0, 10.4, 1.4), Rect(7.3, 10.4, 8.7, 13.2))
    return Union(shackle, body - keyhole)


# ---------------------------------------------------------------------------
# Cube emblem and logo
# ---------------------------------------------------------------------------

def cube_layers(cx, cy, height):
    r = height / 2.0
    w = r * math.cos(math.radians(30))
    top = (cx, cy - r)
    ur = (cx + w, cy - r / 2)
    lr = (cx + w, cy + r / 2)
    bot = (cx, cy + r)
    ll = (cx - w, cy + r / 2)
    ul = (cx - w, cy - r / 2)
    c = (cx, cy)
    return [
        (Polygon([top, ur, c, ul]), CUBE_TOP),
        (Polygon([ul, c, bot, ll]), CUBE_LEFT),
        (Polygon([c, ur, lr, bot]), CUBE_RIGHT),
    ]


def cube_icon(size):
    margin = 0.0 if size <= 24 else size * 0.03
    return render(size, size, cube_layers(size / 2.0, size / 2.0, size - 2 * margin))


# Letter metrics for the word mark (pixels).
CAP = 30.0
XH = 21.0
STEM = 5.2
OVER = 0.5  # overshoot of round letters


def glyph_V(x0, base):
    top = base - CAP
    w = 27.0
    foot = 6.4
    xc = x0 + w / 2
    dx = xc - foot / 2 - x0
    slope = dx / CAP
    cos_t = CAP / math.hypot(dx, CAP)
    h = STEM / cos_t
    apex_y = top + (xc - x0 - h) / slope
    shape = Polygon([(x0, top), (x0 + h, top), (xc, apex_y), (x0 + w - h, top), (x0 + w, top),
                     (xc + foot / 2, base), (xc - foot / 2, base)])
    return shape, w


def glyph_a(x0, base):
    rx, ry = 10.2, XH / 2 + OVER
    cy = base - XH / 2
    bowl = Ring(x0 + rx, cy, rx, ry, STEM)
    stem = Rect(x0 + 2 * rx - STEM, base - XH, x0 + 2 * rx, base)
    return bowl | stem, 2 * rx


def glyph_r(x0, base):
    rx, ry = 9.4, 9.8
    stem = Rect(x0, base - XH, x0 + STEM, base)
    shoulder = Ring(x0 + rx, base - XH - OVER + ry, rx, ry, STEM * 0.92, 42.0, 180.0)
    w = rx + rx * math.cos(math.radians(42.0)) + 0.5
    return stem | shoulder, w


def glyph_n(x0, base):
    rx, ry = 9.8, 10.0
    cy = base - XH - OVER + ry
    left = Rect(x0, base - XH, x0 + STEM, base)
    arch = Ring(x0 + rx, cy, rx, ry, STEM * 0.92, 0.0, 180.0)
    right = Rect(x0 + 2 * rx - STEM, cy - 0.05, x0 + 2 * rx, base)
    return Union(left, arch, right), 2 * rx


def glyph_o(x0, base):
    rx, ry = 10.8, XH / 2 + OVER
    return Ring(x0 + rx, base - XH / 2, rx, ry, STEM), 2 * rx


def glyph_c(x0, base):
    rx, ry = 10.3, XH / 2 + OVER
    open_deg = 44.0
    shape = Ring(x0 + rx, base - XH / 2, rx, ry, STEM, open_deg, 360.0 - open_deg)
    return shape, rx + rx * math.cos(math.radians(open_deg))


def glyph_k(x0, base):
    w = 18.0
    stem = Rect(x0, base - CAP, x0 + STEM, base)
    band = Rect(x0 + STEM * 0.5, base - XH, x0 + w, base)
    arm = Stroke((x0 + STEM * 0.2, base - 6.0), (x0 + w - 2.2, base - XH - 1.5), STEM * 0.98)
    leg = Stroke((x0 + 6.6, base - 11.6), (x0 + w + 0.3, base + 1.5), STEM * 1.02)
    return Union(stem, band & Union(arm, leg)), w


def wordmark(x0, base):
    """Return (shape, right edge) of the word "Varnock" starting at x0."""
    plan = [(glyph_V, -3.4), (glyph_a, 3.2), (glyph_r, 2.2), (glyph_n, 3.4),
            (glyph_o, 3.2), (glyph_c, 3.0), (glyph_k, 0.0)]
    parts = []
    x = x0
    for make, gap in plan:
        shape, w = make(x, base)
        parts.append(shape)
        x += w + gap
    return Union(*parts), x


LOGO_W, LOGO_H = 230, 56


def logo():
    cube_h = 48.0
    cube_w = cube_h * math.cos(math.radians(30))
    gap = 11.0
    _, text_end = wordmark(0.0, 0.0)
    total = cube_w + gap + text_end
    left = round((LOGO_W - total) / 2.0 * 2) / 2.0
    base = LOGO_H / 2.0 + CAP / 2.0
    text, _ = wordmark(left + cube_w + gap, base)
    layers = cube_layers(left + cube_w / 2.0, LOGO_H / 2.0, cube_h) + [(text, WORDMARK)]
    return render(LOGO_W, LOGO_H, layers, background=(255, 255, 255))


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

ASSETS = [
    # array name, unit file, description
    ("generalLoad16_png", "ResGeneralLoad16.cpp", "arrow into a box (load), 16x16", icon_load),
    ("upload16_png", "ResUpload16.cpp", "up arrow under an arc (send), 16x16", icon_upload),
    ("generalClear16_png", "ResGeneralClear16.cpp", "page with an X (clear), 16x16", icon_clear),
    ("generalSave16_png", "ResGeneralSave16.cpp", "floppy disk outline (save), 16x16", icon_save),
    ("generalClose16_png", "ResGeneralClose16.cpp", "bold X (close), 16x16", icon_close),
    ("generalInfo16_png", "ResGeneralInfo16.cpp", "disc with an i (about), 16x16", icon_info),
    ("lock16_png", "ResLock16.cpp", "padlock (TLS settings), 16x16", icon_lock),
    ("LogoVarnock_png", "LogoVarnock.cpp", "cube emblem and the name Varnock, 230x56", None),
]

HEADER = "// Generated by scripts/make_artwork.py; do not edit by hand.\n"


def c_unit(name, data):
    lines = [HEADER, '#include "Resources.h"\n', "\n", "unsigned char %s[] = {\n" % name]
    for k in range(0, len(data), 12):
        chunk = data[k:k + 12]
        text = ", ".join("0x%02x" % b for b in chunk)
        last = k + 12 >= len(data)
        lines.append("    " + text + ("\n" if last else ",\n"))
    lines.append("};\n")
    lines.append("const int %s_len = sizeof(%s);\n" % (name, name))
    return "".join(lines)


def c_header():
    out = [HEADER, "#ifndef QUILLON_RESOURCES_H\n", "#define QUILLON_RESOURCES_H\n", "\n",
           "// PNG images compiled into the program.\n"]
    for name, _, desc, _ in ASSETS:
        out.append("\n")
        out.append("// %s\n" % (desc[0].upper() + desc[1:]))
        out.append("extern unsigned char %s[];\n" % name)
        out.append("extern const int %s_len;\n" % name)
    out.append("\n#endif // QUILLON_RESOURCES_H\n")
    return "".join(out)


def write(path, data, summary):
    if isinstance(data, str):
        data = data.encode("ascii")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    summary.append((os.path.relpath(path, ROOT), len(data)))


def main():
    summary = []
    png_sizes = []
    for name, unit, _, draw in ASSETS:
        if draw is None:
            png = encode_png(logo(), alpha=False)
        else:
            png = encode_png(render(16, 16, [(draw(), GLYPH)]), alpha=True)
        png_sizes.append((name, len(png)))
        write(os.path.join(RES, unit), c_unit(name, png), summary)
    write(os.path.join(RES, "Resources.h"), c_header(), summary)

    ico_sizes = [64, 48, 32, 24, 16]
    write(os.path.join(RES, "Quillon.ico"), encode_ico([cube_icon(n) for n in ico_sizes]), summary)

    for n in (16, 32, 48, 64, 128, 256):
        path = os.path.join(RES, "icons", "hicolor", "%dx%d" % (n, n), "apps", "quillon.png")
        write(path, encode_png(cube_icon(n), alpha=True), summary)

    width = max(len(p) for p, _ in summary)
    print("Embedded PNG images:")
    for name, size in png_sizes:
        print("  %-*s %7d bytes" % (width, name, size))
    print("Files written:")
    for path, size in summary:
        print("  %-*s %7d bytes" % (width, path, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
