#!/usr/bin/env python3
"""Writes the fixture Lottie documents and resource package of the Lottie
tests (lottie/tests/data/): fixture.json, a 60-frame composition at 30
frames a second with a solid, an image, a precomposition and a hidden
layer, a matte pair, markers and a time-remapped precomposition; and
fixture.zip, a package holding that document, a 2 x 2 PNG and a .config of
custom layer sizes.

Usage: tools/lottie_fixtures.py [OUT_DIR]
"""
import json
import os
import struct
import sys
import zipfile
import zlib

DOCUMENT = {
    "v": "5.7.0", "ip": 0, "op": 60, "fr": 30, "w": 120, "h": 80,
    "assets": [
        {"id": "img_0", "p": "img_0.png", "u": "images/", "w": 2, "h": 2},
        {"id": "pre_0", "layers": [
            {"ind": 1, "ty": 4, "nm": "inner shape", "ip": 0, "op": 60,
             "ks": {"o": {"k": 100}, "p": {"k": [10, 10]}}},
        ]},
    ],
    "layers": [
        {"ind": 1, "ty": 1, "nm": "background", "sc": "#ff8000", "sw": 120, "sh": 80, "ip": 0, "op": 60,
         "ks": {"a": {"k": [0, 0]}, "p": {"k": [0, 0]}, "s": {"k": [100, 100]}, "r": {"k": 0}, "o": {"k": 100}}},
        {"ind": 2, "ty": 2, "nm": "foreground", "refId": "img_0", "ip": 10, "op": 50,
         "ks": {"p": {"k": [{"t": 0, "s": [0, 0], "e": [100, 0], "to": [0, 50], "ti": [0, 50]}, {"t": 30}]}}},
        {"ind": 3, "ty": 0, "nm": "precomp", "refId": "pre_0", "w": 120, "h": 80, "ip": 0, "op": 60,
         "tm": {"k": [{"t": 0, "s": 0, "e": 2}, {"t": 60}]}},
        {"ind": 4, "ty": 4, "nm": "hidden", "hd": True, "ip": 0, "op": 60},
        {"ind": 5, "ty": 4, "nm": "matte", "td": 1, "ip": 0, "op": 60,
         "masksProperties": [{"mode": "s", "o": {"k": 50}}]},
        {"ind": 6, "ty": 1, "nm": "matted", "tt": 1, "sc": "#0000ff", "sw": 40, "sh": 40, "ip": 0, "op": 60,
         "parent": 1},
    ],
    "markers": [
        {"cm": "intro", "tm": 0, "dr": 20},
        {"cm": "loop", "tm": 20, "dr": 30},
        {"cm": "outro", "tm": 50, "dr": 9},
    ],
}

CONFIG = {"customSizes": [{"layerId": 2, "width": 64, "height": 32}]}


def png_rgba(width, height, pixels):
    """A PNG of 8-bit RGBA rows (no filter)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


PIXELS = [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "lottie", "tests", "data")
    os.makedirs(out, exist_ok=True)
    text = json.dumps(DOCUMENT, separators=(",", ":"), sort_keys=True)
    with open(os.path.join(out, "fixture.json"), "w") as f:
        f.write(text + "\n")
    # Fixed times, so that the package's bytes do not change between runs.
    stamp = (2020, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(os.path.join(out, "fixture.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("anim/data.json", text.encode()),
                           ("images/img_0.png", png_rgba(2, 2, PIXELS)),
                           ("anim/sizes.config", json.dumps(CONFIG, separators=(",", ":")).encode())):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


if __name__ == "__main__":
    main()
