#!/usr/bin/env python3
"""Renders the programs' icons (src/resources/progicon.xpm for the window,
stationicon.xpm for the station window) as hicolor PNGs, and as the multi-size .ico
files that the Windows build puts into its resources.

Every size is drawn from the 32x32 design by snapping each design cell to whole
pixels: the integer multiples are plain pixel blocks, and 48 gets cells of 1 or 2
pixels with the edges rounded symmetrically, so the frame stays even on all four
sides. No pixel is ever blended, which keeps the outline and the letter sharp.

  render-icons.py           write the PNGs under hicolor/
  render-icons.py --check   exit 1 if a committed PNG differs from what would be written
  render-icons.py --ico OUT [station]
                            write the Windows icon (16, 24, 32, 48, 64 and 256) to OUT
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "src", "resources")
# Each icon's design and its name in hicolor.
ICONS = {
    "programmer": (os.path.join(RESOURCES, "progicon.xpm"), "example.tarvex.Programmer"),
    "station": (os.path.join(RESOURCES, "stationicon.xpm"), "example.tarvex.Station"),
}
SIZES = (32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 64, 256)


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    palette, index = [], {}
    for line in strings[1:1 + ncolors]:
        key, rest = line[:cpp], line[cpp:].split()
        colour = rest[rest.index("c") + 1]
        if not re.fullmatch(r"#[0-9A-Fa-f]{6}", colour):
            sys.exit(f"{path}: colour {colour!r} is not #RRGGBB")
        index[key] = len(palette)
        palette.append(bytes.fromhex(colour[1:]))
    rows = strings[1 + ncolors:1 + ncolors + height]
    if len(rows) != height or any(len(r) != width * cpp for r in rows):
        sys.exit(f"{path}: pixel rows do not match {width}x{height}")
    pixels = [[index[r[x * cpp:(x + 1) * cpp]] for x in range(width)] for r in rows]
    return width, height, palette, pixels


def edges(cells, size):
    """Pixel position of each cell edge: rounded half up from the nearer border."""
    def near(e):
        return (2 * e * size + cells) // (2 * cells)
    return [near(e) if 2 * e <= cells else size - near(cells - e) for e in range(cells + 1)]


def render(design, size):
    width, height, _, pixels = design
    xs, ys = edges(width, size), edges(height, size)
    out = [bytearray(size) for _ in range(size)]
    for y in range(height):
        for x in range(width):
            for row in out[ys[y]:ys[y + 1]]:
                row[xs[x]:xs[x + 1]] = bytes([pixels[y][x]]) * (xs[x + 1] - xs[x])
    return out


def png(palette, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    size = len(rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0)  # 8-bit indexed colour
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", b"".join(palette))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(design, sizes):
    """An .ico whose images are PNGs, which every Windows since Vista reads."""
    images = [png(design[2], render(design, size)) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
    return header + directory + b"".join(images)


def main():
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--ico":
        xpm = ICONS[sys.argv[3] if len(sys.argv) == 4 else "programmer"][0]
        with open(sys.argv[2], "wb") as f:
            f.write(ico(read_xpm(xpm), ICO_SIZES))
        return 0
    check = sys.argv[1:] == ["--check"]
    stale = []
    for size, (xpm, name) in ((s, icon) for icon in ICONS.values() for s in SIZES):
        design = read_xpm(xpm)
        path = os.path.join(HERE, "hicolor", f"{size}x{size}", "apps", name + ".png")
        data = png(design[2], render(design, size))
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        continue
            except FileNotFoundError:
                pass
            stale.append(os.path.relpath(path, HERE))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("out of date with their designs (run render-icons.py):", *stale, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
