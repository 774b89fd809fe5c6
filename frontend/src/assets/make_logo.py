#!/usr/bin/env python3
"""Draws the Tavix logo (a record over the word TAVIX) into tavix-logo-interno.png.

455 x 661 pixels, RGBA, anti-aliased by coverage; standard library only. Run it again after
changing a shape: python3 make_logo.py
"""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 455, 661
DISC_CENTRE = (227.5, 238.0)
DISC_RADIUS = 205.0
LABEL_RADIUS = 68.0
HOLE_RADIUS = 9.0
ACCENT_DARK = (0x2c, 0x55, 0xb0)
ACCENT = (0x39, 0x6c, 0xd8)
ACCENT_LIGHT = (0x5b, 0x8d, 0xef)
LABEL = (0xf6, 0xf6, 0xf7)
STROKE_RADIUS = 11.0
LETTER_TOP, LETTER_BOTTOM = 500.0, 615.0


def coverage(distance):
    """Signed distance (negative inside) to the share of the pixel covered."""
    return min(1.0, max(0.0, 0.5 - distance))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def letter_strokes():
    """The strokes of T, A, V, I and X as segments, laid out across the width."""
    top, bottom = LETTER_TOP, LETTER_BOTTOM
    widths = [66, 72, 72, 0, 68]
    gap = 36
    total = sum(widths) + gap * (len(widths) - 1)
    x = (WIDTH - total) / 2
    strokes = []
    for letter, width in zip("TAVIX", widths):
        left, right, middle = x, x + width, x + width / 2
        if letter == "T":
            strokes += [(left, top, right, top), (middle, top, middle, bottom)]
        elif letter == "A":
            bar = top + (bottom - top) * 0.64
            strokes += [(left, bottom, middle, top), (middle, top, right, bottom),
                        (left + width * 0.2, bar, right - width * 0.2, bar)]
        elif letter == "V":
            strokes += [(left, top, middle, bottom), (middle, bottom, right, top)]
        elif letter == "I":
            strokes += [(middle, top, middle, bottom)]
        elif letter == "X":
            strokes += [(left, top, right, bottom), (left, bottom, right, top)]
        x = right + gap
    return strokes


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(top_rgb, top_alpha, base):
    """Paints top over base (straight RGB and alpha in 0..1)."""
    base_rgb, base_alpha = base
    alpha = top_alpha + base_alpha * (1 - top_alpha)
    if alpha == 0:
        return ((0, 0, 0), 0.0)
    rgb = tuple((top_rgb[i] * top_alpha + base_rgb[i] * base_alpha * (1 - top_alpha)) / alpha
                for i in range(3))
    return (rgb, alpha)


def disc_pixel(px, py):
    cx, cy = DISC_CENTRE
    r = math.hypot(px - cx, py - cy)
    if r > DISC_RADIUS + 1:
        return ((0, 0, 0), 0.0)
    # A diagonal sheen across the record, fine grooves, then the label and its hole.
    sheen = 0.5 + 0.5 * ((px - cx) - (py - cy)) / (2 * DISC_RADIUS)
    colour = mix(ACCENT_DARK, ACCENT_LIGHT, max(0.0, min(1.0, sheen)))
    if LABEL_RADIUS + 8 < r < DISC_RADIUS - 10:
        groove = 0.5 + 0.5 * math.cos(r * 2 * math.pi / 9.0)
        colour = mix(colour, ACCENT_DARK, 0.35 * groove)
    pixel = (colour, coverage(r - DISC_RADIUS))
    pixel = over(LABEL, coverage(r - LABEL_RADIUS), pixel)
    rgb, alpha = pixel
    return (rgb, alpha * coverage(HOLE_RADIUS - r))


def word_pixel(px, py, strokes):
    if not (LETTER_TOP - STROKE_RADIUS - 2 <= py <= LETTER_BOTTOM + STROKE_RADIUS + 2):
        return 0.0
    distance = min(segment_distance(px, py, *stroke) for stroke in strokes)
    return coverage(distance - STROKE_RADIUS)


def render():
    strokes = letter_strokes()
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # filter type: none
        for x in range(WIDTH):
            px, py = x + 0.5, y + 0.5
            rgb, alpha = disc_pixel(px, py)
            rgb, alpha = over(ACCENT, word_pixel(px, py, strokes), (rgb, alpha))
            row += bytes((round(rgb[0]), round(rgb[1]), round(rgb[2]), round(alpha * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tavix-logo-interno.png")
    with open(target, "wb") as out:
        out.write(png(render()))


if __name__ == "__main__":
    main()
