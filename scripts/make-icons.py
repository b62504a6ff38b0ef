#!/usr/bin/env python3
"""Draws the Palvix icon (two stacked pages joined by a seam on a blue tile) and writes
icons/32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico. Standard library only."""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def page(x, y, x0, y0, x1, y1, fold):
    """A page with its top-right corner folded."""
    if not rounded_rect(x, y, x0, y0, x1, y1, 0.03):
        return None
    if x - x1 + fold > y - y0:  # cut-off corner
        return None
    if x > x1 - fold and y < y0 + fold:
        return "fold"
    return "page"


def shade(x, y):
    """Colour (r, g, b, a) in 0..1 at the unit-square point (x, y)."""
    if not rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.2):
        return (0, 0, 0, 0)
    t = (x + y) / 2
    bg = (0.15 + 0.08 * t, 0.33 - 0.10 * t, 0.92 - 0.20 * t)
    col = bg
    back = page(x, y, 0.34, 0.18, 0.78, 0.70, 0.13)
    if back:
        col = (0.78, 0.85, 1.0) if back == "page" else (0.60, 0.70, 0.95)
    front = page(x, y, 0.22, 0.30, 0.66, 0.84, 0.13)
    if front:
        col = (1.0, 1.0, 1.0) if front == "page" else (0.80, 0.86, 1.0)
        # text lines
        for ly in (0.50, 0.58, 0.66):
            if abs(y - ly) < 0.018 and 0.29 < x < 0.58:
                col = (0.55, 0.62, 0.80)
        # the seam: a dashed cut across the page
        if abs(y - 0.74) < 0.014 and 0.24 < x < 0.64 and int((x - 0.24) / 0.05) % 2 == 0:
            col = (0.15, 0.39, 0.92)
    return (*col, 1.0)


def render(size):
    ss = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                rgb = [min(255, round(c / acc[3] * 255)) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(a * 255)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main():
    os.makedirs(OUT, exist_ok=True)
    images = {s: png(render(s), s) for s in (16, 32, 48, 128, 256, 512)}
    for name, s in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(images[s])
    # ICNS: PNG-encoded members (ic07 128, ic08 256, ic09 512, icp5 32, icp4 16).
    members = b""
    for kind, s in ((b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
        members += kind + struct.pack(">I", 8 + len(images[s])) + images[s]
    with open(os.path.join(OUT, "icon.icns"), "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(members)) + members)
    # ICO: PNG-encoded entries.
    sizes = (16, 32, 48, 256)
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries, blobs = b"", b""
    for s in sizes:
        data = images[s]
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    with open(os.path.join(OUT, "icon.ico"), "wb") as f:
        f.write(header + entries + blobs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
