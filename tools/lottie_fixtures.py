#!/usr/bin/env python3
"""Writes the fixture Lottie documents and resource package of the Lottie
tests (lottie/tests/data/): fixture.json, a 60-frame composition at 30
frames a second with a solid, an image, a precomposition and a hidden
layer, a matte pair, markers and a time-remapped precomposition; and
fixture.zip, a package holding that document, a 2 x 2 PNG and a .config of
custom layer sizes; and shapes.json, a 60-frame 200 x 200 composition of
shape layers: a rounded rectangle with a solid fill and stroke, a linear
gradient over two ellipses, a star with a radial gradient, a stroked
polygon, paths trimmed together ("m" 1) and one by one ("m" 2), two paths of
opposite direction filled as one, a repeater and a mask.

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


def static(value):
    return {"a": 0, "k": value}


def animated(start, end, t0=0, t1=59):
    # Keyframe values are arrays, one number for a scalar (as exporters write
    # them).
    start = start if isinstance(start, list) else [start]
    end = end if isinstance(end, list) else [end]
    return {"a": 1, "k": [{"t": t0, "s": start, "e": end, "i": {"x": [0.67], "y": [1]}, "o": {"x": [0.33], "y": [0]}},
                          {"t": t1, "s": end}]}


def transform(position=None, opacity=100, rotation=0):
    return {"ty": "tr", "nm": "transform", "a": static([0, 0]), "p": position or static([0, 0]),
            "s": static([100, 100]), "r": static(rotation), "o": static(opacity)}


def square_path(cx, cy, half, clockwise):
    corners = [[cx - half, cy - half], [cx + half, cy - half], [cx + half, cy + half], [cx - half, cy + half]]
    if not clockwise:
        corners.reverse()
    zero = [[0, 0]] * 4
    return {"ty": "sh", "nm": "square", "ks": static({"c": True, "v": corners, "i": zero, "o": zero})}


def shape_layer(index, name, shapes, extra=None):
    layer = {"ind": index, "ty": 4, "nm": name, "ip": 0, "op": 60, "st": 0, "sr": 1,
             "ks": {"a": static([0, 0]), "p": static([0, 0]), "s": static([100, 100]), "r": static(0),
                    "o": static(100)},
             "shapes": shapes}
    layer.update(extra or {})
    return layer


RED = [0.9, 0.15, 0.1, 1]
DARK = [0.1, 0.1, 0.2, 1]
GREEN = [0.1, 0.7, 0.3, 1]
TWO_STOPS = {"p": 2, "k": static([0, 1, 0.85, 0, 1, 0.1, 0.3, 1])}
THREE_STOPS = {"p": 3, "k": static([0, 1, 1, 1, 0.5, 1, 0.4, 0, 1, 0.5, 0, 0.6])}

SHAPES = {
    "v": "5.7.0", "ip": 0, "op": 60, "fr": 30, "w": 200, "h": 200, "nm": "shapes",
    "layers": [
        shape_layer(1, "rounded rectangle", [
            {"ty": "gr", "nm": "box", "it": [
                {"ty": "rc", "nm": "rect", "p": static([55, 50]), "s": static([70, 50]), "r": animated(0, 30)},
                {"ty": "fl", "nm": "fill", "c": static(RED), "o": static(100), "r": 1},
                {"ty": "st", "nm": "stroke", "c": static(DARK), "o": static(100), "w": static(4), "lc": 2, "lj": 2},
                transform(animated([0, 0], [20, 0])),
            ]},
        ]),
        shape_layer(2, "ellipses", [
            {"ty": "gr", "nm": "two ellipses", "it": [
                {"ty": "el", "nm": "left", "p": static([130, 40]), "s": static([40, 40])},
                {"ty": "el", "nm": "right", "p": static([170, 60]), "s": static([36, 56]), "d": 3},
                {"ty": "gf", "nm": "linear", "t": 1, "s": static([110, 0]), "e": static([190, 0]),
                 "g": TWO_STOPS, "o": static(100), "r": 1},
                transform(),
            ]},
        ]),
        shape_layer(3, "star and polygon", [
            {"ty": "gr", "nm": "star", "it": [
                {"ty": "sr", "nm": "star", "sy": 1, "pt": static(5), "p": static([55, 140]), "r": animated(0, 72),
                 "ir": static(16), "or": static(38), "is": static(0), "os": static(0)},
                {"ty": "gf", "nm": "radial", "t": 2, "s": static([55, 140]), "e": static([93, 140]),
                 "g": THREE_STOPS, "o": static(100), "r": 1},
                transform(),
            ]},
            {"ty": "gr", "nm": "polygon", "it": [
                {"ty": "sr", "nm": "hexagon", "sy": 2, "pt": static(6), "p": static([150, 140]), "r": static(0),
                 "or": static(30), "os": static(0)},
                {"ty": "st", "nm": "outline", "c": static(GREEN), "o": static(100), "w": static(5), "lc": 2, "lj": 1},
                {"ty": "rp", "nm": "repeater", "c": static(3), "o": static(0),
                 "tr": {"p": static([10, 0]), "so": static(100), "eo": static(100)}},
                transform(),
            ]},
        ]),
        shape_layer(4, "trims", [
            {"ty": "gr", "nm": "together", "it": [
                {"ty": "sh", "nm": "zigzag", "ks": static({"c": False, "v": [[10, 185], [40, 165], [70, 185],
                                                                             [100, 165]],
                                                           "i": [[0, 0]] * 4, "o": [[0, 0]] * 4})},
                {"ty": "tm", "nm": "trim together", "m": 1, "s": static(0), "e": animated(10, 100),
                 "o": static(0)},
                {"ty": "st", "nm": "line", "c": static(DARK), "o": static(100), "w": static(3), "lc": 2, "lj": 2},
                transform(),
            ]},
            {"ty": "gr", "nm": "each", "it": [
                {"ty": "sh", "nm": "bar", "ks": static({"c": False, "v": [[110, 190], [190, 190]],
                                                        "i": [[0, 0]] * 2, "o": [[0, 0]] * 2})},
                {"ty": "sh", "nm": "bar", "ks": static({"c": False, "v": [[110, 175], [190, 175]],
                                                        "i": [[0, 0]] * 2, "o": [[0, 0]] * 2})},
                {"ty": "tm", "nm": "trim each", "m": 2, "s": static(25), "e": static(75), "o": animated(0, 180)},
                {"ty": "st", "nm": "bars", "c": static(RED), "o": static(100), "w": static(4), "lc": 1, "lj": 2},
                transform(),
            ]},
        ]),
        shape_layer(5, "frame with a hole", [
            {"ty": "gr", "nm": "frame", "it": [
                {"ty": "gr", "nm": "outlines", "it": [
                    square_path(100, 95, 26, True),
                    square_path(100, 95, 14, False),
                    transform(),
                ]},
                {"ty": "fl", "nm": "frame fill", "c": static(GREEN), "o": static(80), "r": 1},
                {"ty": "mm", "nm": "merge", "mm": 1},
                transform(),
            ]},
        ], {"masksProperties": [{"mode": "a", "inv": False, "o": static(100),
                                 "pt": static({"c": True, "v": [[60, 60], [140, 60], [140, 130], [60, 130]],
                                               "i": [[0, 0]] * 4, "o": [[0, 0]] * 4})}]}),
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
    with open(os.path.join(out, "shapes.json"), "w") as f:
        # In the order written: readers that stream a shape item want its
        # "ty" first.
        f.write(json.dumps(SHAPES, separators=(",", ":")) + "\n")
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
