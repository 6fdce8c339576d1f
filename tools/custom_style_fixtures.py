#!/usr/bin/python3
"""Writes the seed style files of the custom_style_file fuzz target
(fuzz/corpus/custom_style_file/): a card container with two POI categories
(icon, background icon and text style properties, overlapping zoom
ranges, a zoom range beyond 0..20), a file whose card contents do not
parse beside one that does, a file with a line container and a state map
only, and a file whose container type 4 fails the checked parse.

The schema classes are made with protoc (protobuf-compiler) and Python's
protobuf (python3-protobuf) into a temporary folder.

Usage: tools/custom_style_fixtures.py [OUT_DIR] (Debian's /usr/bin/python3, which has the protobuf module)
"""
import importlib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEMA_DIR = os.path.join(ROOT, 'OrvoCommon', 'proto', 'CustomMapStyle')

ICON = ('{"src":"local://localpath/123.0?iconName=shop_a&x=0&y=64&w=32&h=32",'
        '"style":"height:96;width:40;"}')
BACKGROUND = '{"style":"background-image:url(local://localpath/9?iconName=bg&x=5&h=8);height:10;width:20;"}'
TEXT = '{"style":"font-size:30;color:#FF8800;text-stroke:2 #FFFFFF;font-weight:bold"}'


def schema():
    with tempfile.TemporaryDirectory() as out:
        subprocess.check_call(['protoc', '-I', SCHEMA_DIR, '--python_out=' + out, '1610/map_style_file.proto'])
        sys.path.insert(0, os.path.join(out, '1610'))
        return importlib.import_module('map_style_file_pb2')


def card_container(pb):
    c = pb.StyleContainer()
    for index, name, value in ((1, 'icon', ICON), (2, 'name', TEXT), (3, 'icon_ibg', BACKGROUND),
                               (4, 'desc', '{"style":"font-size:18"}')):
        p = c.styleProperties.add()
        p.index, p.name, p.value = index, name, value
    for style_id, lo, hi, props in ((10, 3, 9, (1, 2, 3)), (11, 8, 12, (4,)), (12, -5, 40, (1,))):
        wrap = c.styles.add()
        wrap.id = style_id
        s = wrap.style.add()
        s.type = pb.StyleTypeCard
        s.baseStyle.layout.minZoom, s.baseStyle.layout.maxZoom = lo, hi
        s.cardPaint.ruleId = 1
        card = s.cardPaint.cardProperty.add()
        card.key = 'poi'
        card.stylePropertyIndexes.extend(props)
    for record_id, ids in ((100, (10, 11)), (101, (12,))):
        r = c.styleRecords.add()
        r.recordId = record_id
        r.styleIds.extend(ids)
    for main, sub, record_id in ((19999, 1, 100), (20000, 1, 100), (5, 6, 101)):
        m = c.styleMap.add()
        m.mainKey, m.subKey = main, sub
        pair = m.stylePair.add()
        pair.state, pair.dim, pair.recordId = 0, pb.StyleDim2D, record_id
    return c.SerializeToString()


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'fuzz', 'corpus', 'custom_style_file')
    os.makedirs(out_dir, exist_ok=True)
    pb = schema()
    files = {}

    f = pb.StyleFile()
    f.version = '16.10.0.321'
    w = f.styleDatas.add()
    w.type, w.contents = pb.StyleTypeCard, card_container(pb)
    files['two_categories'] = f.SerializeToString()

    f = pb.StyleFile()
    for contents in (b'\x0a\x7f', card_container(pb)):
        w = f.styleDatas.add()
        w.type, w.contents = pb.StyleTypeCard, contents
    files['bad_contents_beside_good'] = f.SerializeToString()

    f = pb.StyleFile()
    w = f.styleDatas.add()
    w.type = pb.StyleTypeLine
    w.styles.styleProperties.add(name='n', value='v', index=1)
    s = f.stateMap.add()
    s.featureCode = pb.FeatureCodeGreenLane
    s.stateRecords.add(state=1).styleKeys.add(mainKey=1, subKey=2)
    files['line_and_state_map'] = f.SerializeToString()

    files['container_type_4'] = b'\x0a\x02\x08\x04'

    for name, data in files.items():
        with open(os.path.join(out_dir, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
