#!/usr/bin/env python3
"""Writes the seed corpus of the vector-tile fuzz target.

    tools/mvt_fixtures.py [DIR]    (default: fuzz/corpus/mvt_tile/)

Small tiles of our own encoding (the published vector-tile layout): points,
a multi-line, a polygon with a hole, every value kind, layer defaults and
an extent of 0, 3D shapes and labels, and broken variants (cut, a length past the end, a command
that claims more points than follow).
"""
import os
import struct
import sys


def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def key(field, wire):
    return varint((field << 3) | wire)


def vfield(field, v):
    return key(field, 0) + varint(v)


def bfield(field, data):
    return key(field, 2) + varint(len(data)) + data


def zz(v):
    return ((v << 1) ^ (v >> 31)) & 0xFFFFFFFF


def cmd(c, n):
    return (n << 3) | c


def packed(values):
    return b"".join(varint(v) for v in values)


def feature(fid, gtype, tags, geometry):
    out = b""
    if fid is not None:
        out += vfield(1, fid)
    if tags:
        out += bfield(2, packed(tags))
    return out + vfield(3, gtype) + bfield(4, packed(geometry))


def layer(name, features, keys=(), values=(), extent=None, version=None):
    out = bfield(1, name.encode())
    for f in features:
        out += bfield(2, f)
    for k in keys:
        out += bfield(3, k.encode())
    for v in values:
        out += bfield(4, v)
    if extent is not None:
        out += vfield(5, extent)
    if version is not None:
        out += vfield(15, version)
    return out


def tile(layers):
    return b"".join(bfield(3, l) for l in layers)


def value_string(s):
    return bfield(1, s.encode())


def value_float(f):
    return key(2, 5) + struct.pack("<f", f)


def value_double(d):
    return key(3, 1) + struct.pack("<d", d)


def value_varint(field, v):
    return vfield(field, v)


def square(x, y, side):
    return [cmd(1, 1), zz(x), zz(y), cmd(2, 3), zz(side), 0, 0, zz(side), zz(-side), 0, cmd(7, 1)]


def fixtures():
    values = [value_string("river"), value_float(1.5), value_double(2.25), value_varint(4, 12),
              value_varint(5, 7), value_varint(6, zz(-9)), value_varint(7, 1)]
    keys = ["class", "width", "ratio", "kind", "count", "depth", "bridge"]
    tags = [i for k in range(7) for i in (k, k)]
    points = feature(1, 1, tags, [cmd(1, 3), zz(10), zz(10), zz(100), 0, 0, zz(100)])
    lines = feature(2, 2, [0, 0], [cmd(1, 1), 0, 0, cmd(2, 2), zz(50), 0, 0, zz(50),
                                   cmd(1, 1), zz(10), zz(10), cmd(2, 1), zz(30), zz(30)])
    hole = [cmd(1, 1), zz(2), zz(-8), cmd(2, 3), 0, zz(4), zz(4), 0, 0, zz(-4), cmd(7, 1)]
    polygon = feature(3, 3, [3, 3], square(0, 0, 10) + hole)
    full = tile([layer("roads", [points, lines, polygon], keys, values),
                 layer("water", [polygon], keys, values, 512, 2)])
    yield "full.mvt", full
    yield "defaults.mvt", tile([layer("label", [points])])
    yield "zero_extent.mvt", tile([layer("zero", [points], extent=0), layer("ok", [lines])])
    yield "cut.mvt", full[:-5]
    yield "bad_length.mvt", tile([layer("ok", [points])]) + b"\x1a\x7f"
    yield "lying_count.mvt", tile([layer("lying", [points, feature(9, 1, [], [cmd(1, 100000), 0, 0])])])
    yield "two_bytes.mvt", b"\x1a\x05"
    yield "json_error.mvt", b'{"code":403,"message":"denied"}'
    # 3D shapes (a height by name, a huge and a negative one) and labels
    # whose geometry type names the rule.
    cube_keys = ["_AS_CUBE", "_HEIGHT_PROP", "levels", "_geometry_type", "name"]
    cube_values = [value_string("Y"), value_string("levels"), value_string("40"), value_string("1e30"),
                   value_string("-5"), value_string("ST_LineString"), value_string("Pier")]
    cubes = [feature(10 + i, 3, [0, 0, 1, 1, 2, h], square(0, 0, 20)) for i, h in enumerate((2, 3, 4))]
    labels = [feature(20, 1, [3, 5, 4, 6], [cmd(1, 1), zz(5), zz(5)]), feature(21, 1, [4, 6], [cmd(1, 1), 0, 0])]
    yield "cubes_labels.mvt", tile([layer("blocks", cubes, cube_keys, cube_values),
                                    layer("label", labels, cube_keys, cube_values)])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "fuzz", "corpus", "mvt_tile")
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("%d files in %s" % (len(list(fixtures())), out))


if __name__ == "__main__":
    main()
