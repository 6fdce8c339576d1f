#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/).

Usage: scripts/make_fuzz_corpus.py

Each target gets a handful of small valid inputs and a few invalid ones
(truncated, corrupted, hostile nesting). The PNG files are made here with
zlib; the JPEG files by a tiny libjpeg program compiled and run once
(needs g++ and libjpeg's headers, which scripts/setup.sh installs).
Existing seed files of the same names are overwritten; reproducers that
the fuzzers found (crash-*, named by hand) are left alone.
"""
import gzip
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'corpus')


def put(target, name, data):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


# ---------------------------------------------------------------------------
# PNG

def png_chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, bit_depth, color_type, rows, extra=b'', interlace=0):
    ihdr = struct.pack('>IIBBBBB', width, height, bit_depth, color_type, 0, 0, interlace)
    raw = b''.join(b'\x00' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', ihdr) + extra +
            png_chunk(b'IDAT', zlib.compress(raw)) + png_chunk(b'IEND', b''))


def png_seeds():
    out = {}
    out['rgba_2x2.png'] = png(2, 2, 8, 6, [bytes([255, 0, 0, 255, 0, 255, 0, 128]), bytes([0, 0, 255, 0, 9, 9, 9, 9])])
    out['rgb_3x1.png'] = png(3, 1, 8, 2, [bytes([1, 2, 3, 4, 5, 6, 7, 8, 9])])
    out['gray_4x2.png'] = png(4, 2, 8, 0, [bytes([0, 64, 128, 255])] * 2)
    out['gray_alpha_1x1.png'] = png(1, 1, 8, 4, [bytes([200, 100])])
    plte = png_chunk(b'PLTE', bytes([255, 0, 0, 0, 255, 0])) + png_chunk(b'tRNS', bytes([128]))
    out['palette_trns_4x1.png'] = png(4, 1, 2, 3, [bytes([0b00010001])], extra=plte)
    out['rgba16_1x1.png'] = png(1, 1, 16, 6, [bytes(range(8))])
    out['gray1_8x1.png'] = png(8, 1, 1, 0, [bytes([0b10101010])])
    out['interlaced_2x2.png'] = png(2, 2, 8, 0, [bytes([1])] + [bytes([2])] + [bytes([3, 4])], interlace=1)
    good = out['rgba_2x2.png']
    out['bad_truncated.png'] = good[:len(good) // 2]
    bad_crc = bytearray(good)
    bad_crc[29] ^= 0xFF  # IHDR's CRC
    out['bad_crc.png'] = bytes(bad_crc)
    out['bad_huge_dims.png'] = png(0x7FFFFFFF, 1, 8, 6, [b''])
    out['bad_zero_width.png'] = png(0, 1, 8, 6, [b''])
    out['bad_short_idat.png'] = png(4, 4, 8, 6, [bytes(16)])
    out['bad_signature_only.png'] = b'\x89PNG\r\n\x1a\n'
    return out


# ---------------------------------------------------------------------------
# JPEG (libjpeg, compiled once)

JPEG_TOOL = r'''
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>
/* make_jpeg <out> <width> <height> <components> <progressive> <quality> */
int main(int argc, char** argv) {
  if (argc != 7) return 2;
  FILE* f = fopen(argv[1], "wb");
  if (!f) return 1;
  int w = atoi(argv[2]), h = atoi(argv[3]), c = atoi(argv[4]);
  struct jpeg_compress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = c;
  cinfo.in_color_space = c == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, atoi(argv[6]), TRUE);
  if (atoi(argv[5])) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  unsigned char* row = malloc((size_t)w * c);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w * c; ++x) row[x] = (unsigned char)(x * 37 + y * 11);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  free(row);
  fclose(f);
  return 0;
}
'''


def jpeg_seeds():
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'make_jpeg.c')
        exe = os.path.join(tmp, 'make_jpeg')
        with open(src, 'w') as f:
            f.write(JPEG_TOOL)
        subprocess.check_call(['gcc', '-O1', '-o', exe, src, '-ljpeg'])
        specs = [('rgb_8x8.jpg', 8, 8, 3, 0, 90), ('gray_5x3.jpg', 5, 3, 1, 0, 75),
                 ('rgb_17x9_progressive.jpg', 17, 9, 3, 1, 60), ('rgb_1x1.jpg', 1, 1, 3, 0, 50),
                 ('rgb_32x16.jpg', 32, 16, 3, 0, 30)]
        for name, w, h, c, prog, q in specs:
            path = os.path.join(tmp, name)
            subprocess.check_call([exe, path, str(w), str(h), str(c), str(prog), str(q)])
            with open(path, 'rb') as f:
                out[name] = f.read()
    good = out['rgb_8x8.jpg']
    out['bad_truncated.jpg'] = good[:len(good) * 2 // 3]
    out['bad_header_only.jpg'] = good[:20]
    out['bad_soi_eoi.jpg'] = b'\xff\xd8\xff\xd9'
    broken = bytearray(out['rgb_32x16.jpg'])
    for i in range(len(broken) // 2, len(broken) - 2, 7):
        broken[i] ^= 0x5A
    out['bad_corrupt_scan.jpg'] = bytes(broken)
    # A frame header claiming 65535 x 65535 pixels.
    sof = good.find(b'\xff\xc0')
    huge = bytearray(good)
    if sof >= 0:
        huge[sof + 5:sof + 9] = b'\xff\xff\xff\xff'
    out['bad_huge_dims.jpg'] = bytes(huge)
    return out


# ---------------------------------------------------------------------------
# JSON and text

JSON_COMMON = {
    'object.json': '{"a":1,"b":-1,"c":1.5,"d":true,"e":null,"f":"x","g":[1,2,{"h":"\\u00e9\\ud83d\\ude00"}]}',
    'array.json': '[0, -0, 1e308, -1e-308, 9223372036854775807, -9223372036854775808, 18446744073709551615]',
    'scalar.json': '"just a string"',
    'empty_object.json': '{}',
    'bad_unterminated.json': '{"a": [1, 2, 3',
    'bad_trailing.json': '{"a":1} trailing',
    'bad_escape.json': '["\\ud800", "\\x41", "\\u12"]',
    'bad_deep.json': '[' * 2000 + ']' * 2000,
    'bad_number.json': '[01, 1., .5, 1e, -]',
    'bad_empty.json': '',
}

RECORD_JSON = {
    'record_full.json': ('{"flag":true,"ch":65,"i16":-300,"i32":123456,"i64":-9007199254740993,'
                         '"u16":65535,"u32":4000000000,"u64":18446744073709551615,"f32":1.5,"f64":2.25,'
                         '"cstr":"c text","wcstr":"wide \\u00fc","text":"hello","wide":"\\ud83d\\ude00",'
                         '"tags":["a","b"],"items":[{"id":1,"label":"x","values":[1,2]},{"id":2}],'
                         '"inner":{"id":7,"label":"in","values":[-1]}}'),
    'record_wrong_types.json': ('{"FLAG":1,"i32":"x","text":5,"tags":{},"items":[1,2],"inner":[],'
                                '"u64":-1,"f32":1e300,"cstr":null}'),
    'record_empty_arrays.json': '{"tags":[],"items":[],"inner":null}',
    'bad_root_array.json': '[{"i32":1}]',
}

CLOUD_CONFIG = {
    'full.json': ('{"gles2_warning_enable":1,"carplay_light":0,"screen_shot_upload_status":1,'
                  '"is_POI_fly":[{"mapmode":1,"mapstate":2,"minzoom":3,"maxzoom":18,"maxnum":5,"pitch":40}],'
                  '"poi_collide_with_building":[{"mapmode":0}],"is_POI_special":[],'
                  '"VsyncThread":{"enable":1},"starCnt":50,"maxRecordGLErrorCount":10,'
                  '"ssao":{"enable_ssao":1},"fluencyStatistics":{"is_open":1,"navi_delay_time":5},'
                  '"style_spm_enable":1,"backgroudScaleWithMap":1,"config_param":{"translate_fps":0},'
                  '"style_dynamic_cache":{"enable":1},"sketch_enable":1,"light":{"enable_light":1}}'),
    'light_only.json': '{"light":{"enable_light":true}}',
    'sections.json': ('{"smooth_display":{"build_animation":{"map_state":[{"mode":1,"state":2}]},'
                      '"roof2d_optim":{"onoff":1,"map_state":[{"mode":0}]}},'
                      '"FarFadeConfigAlpha":{"enable":1,"treeIndex":3,"configs":[{"index":3,"scenes":[{"enable":1,'
                      '"mapStates":{"mode":[0,-1],"state":[4],"time":[1,2]},"param":{"x0":2}}]},{"index":3,"scenes":[]}]},'
                      '"FarFadeConfigColor":{"enable":1,"configs":[{"index":0,"scenes":[{"enable":1,'
                      '"mapStates":{"mode":[0],"state":[22]},"default":{},"lvls":[{"lvl":16,"x0":1},{"lvl":-1}]}]}]},'
                      '"build_height_reduce":{"scenes":[{"params":[{"height":1e30,"scale":2},{"height":10}],'
                      '"mapStates":[{"mode":0,"state":1}]}]},"topography":[{"zoom":{"min":1,"max":2},'
                      '"scene":{"mode":[0],"state":[1]}}],"indoorParking":{"a":{"show_list":["x",1]}},'
                      '"viewport_clip_factor":[{"map_mode":0,"map_state":1,"poi":-2}],'
                      '"building_poi_transparent_effect":[{"building_wall_color_ratio":[{"themeid":"t","ratio":0.5}]}],'
                      '"scroll_sky_config":{"mix_duration":1e300,"map_mode_state":[{}]},'
                      '"cruise_tmc_ext":{"cfgs":[{"lv":2147483648}]},"senior_indoor":{"boutique":{"model":[1]}}}'),
    'sections_wrong_types.json': ('{"smooth_display":7,"FarFadeConfigAlpha":{"enable":1,"configs":{}},'
                                  '"dem_config":{},"roof_border_config":1,"topography":"x","build_height_reduce":'
                                  '{"scenes":[{"params":3}]},"immersive":{"map_model_state":2},"weather_config":{}}'),
    'wrong_types.json': '{"light":"on","is_POI_fly":{"a":1},"starCnt":"many","VsyncThread":[1],"ssao":7}',
    'bad_not_json.json': 'engine_render = on',
    'bad_deep.json': '{"light":' * 600 + '1' + '}' * 600,
}


def engine_config_seeds():
    doc = ('{"CONFIG_TYPE_STATE_LANDSCAPE":[{"order":3,"name":"l3","value":{"maxPitchAngle":40,"fovAngle":30}}],'
           '"CONFIG_TYPE_CONTENT":[{"order":0,"name":"c0","value":1},{"order":31,"name":"c31","value":7}],'
           '"CONFIG_TYPE_OPTION":[{"order":1,"name":"o1","value":0}],'
           '"CONFIG_TYPE_DEM":[{"order":10,"name":"d10","value":{"baseNormalScale":1.0}}],'
           '"CONFIG_TYPE_URLADDRESS":[{"order":0,"name":"u0","value":"https://example.invalid/x"}],'
           '"CONFIG_TYPE_DEBUG":[{"order":16,"name":"dbg","value":1.5}],"unknown_slot":[1,2,3]}')
    return {
        'profile.json': doc,
        'profile.json.gz': gzip.compress(doc.encode(), mtime=0),
        'empty.json': '{}',
        'wrong_types.json': ('{"CONFIG_TYPE_STATE_LANDSCAPE":{"order":"x"},'
                             '"CONFIG_TYPE_CONTENT":[null,true,"s",[],{"order":99,"name":"big","value":1},'
                             '{"order":-1,"name":"neg","value":1},{"order":2,"name":"' + 'n' * 200 + '","value":1}],'
                             '"CONFIG_TYPE_DEM":5}'),
        'bad_gzip_truncated.gz': gzip.compress(doc.encode(), mtime=0)[:30],
        'bad_gzip_header_only.gz': b'\x1f\x8b',
        'bad_not_json.txt': 'not json',
    }


MAP_CONFIG_XML = {
    'full.xml': ('<?xml version="1.0" encoding="utf-8"?>\n<!-- map core -->\n'
                 '<mapconfig enable_light_config="true">\n'
                 '  <filter type="quad_cull" id="4"/><filter type="sort_cull" id="3"/>\n'
                 '  <filter type="lonlat_cull" id="6" ref="4,5,3"/>\n'
                 '  <effect enable="false" type="4" prez="1" bloom="1"/>\n'
                 '  <environment><ambient color="180,180,180" energy="0.9"/><bg color="220,220,220,255" energy="1"/>\n'
                 '    <reflection multiplier="1.0" distance="2000" min_percent="0" height="300"/>\n'
                 '    <shadow mapsize="2048" depthbias="30" normalbias="6" distance="1.0"/>\n'
                 '    <ibl enable="1" ambient_contrib="0"/><sky enable="1" sky_type="0"/>\n'
                 '    <light fragment_light_distance="3000"/></environment>\n'
                 '  <fog><color fog="171,194,228" sun="255,185,15,0"/>\n'
                 '    <depth enable="1" begin="16000" end="30000" density="0.8" curve="0.5"/>\n'
                 '    <transmit enable="0" curve="1"/><height enable="0" min="30" max="-30" curve="1"/></fog>\n'
                 '  <light type="dir" id="0" dir="-0.4,-1.2,-2.5" color="255,255,255" energy="0.3" main="true"/>\n'
                 '  <light type="spot" id="3" dir="0,1,0" pos="116.39,39.90,20" radius="1000" angle="45"/>\n'
                 '  <view>\n'
                 '    <scene type="common" id="0" thread="main"><source type="screen"><filter id="1"/></source>\n'
                 '      <layer type="back" id="2"><layout type="back" id="100"/></layer><com type="com"/></scene>\n'
                 '    <scene type="road" id="2" thread="any"><ref id="1,2"/>\n'
                 '      <source type="road"><filter id="6"/><loader type="loader" id="1"/>\n'
                 '        <attrib type="road_source_attr"><url host="/ws/mps/rtt" param="mapdataver=9&amp;cp=1"/>'
                 '<req batch="15" groupId="1" businessId="2"/></attrib></source>\n'
                 '      <layer type="normal" id="2" prez="1"><layout type="normal" id="190"/>\n'
                 '        <style><light env="true" id="0,2,4"/><shadow produce="false" receive="true"/>'
                 '<reflection produce="false" receive="true" intensity="0.25"/><material metallic="0" roughness="1"/>'
                 '<refprobes><p id="1" produce="1"/></refprobes></style></layer>\n'
                 '      <layer type="tmc_no" id="7"><layout type="normal" id="171"/><filter id="7"/></layer>\n'
                 '      <layer type="tmc_base" id="8"><layout type="normal" id="172"/><ref id="7"/></layer>\n'
                 '      <com type="com"/></scene>\n'
                 '    <layoutTree><node id="20" type="render2d" order="10" dispatch="0">\n'
                 '      <node id="40" type="layout_node" order="20" excute_group="1" sort_type="opaque_first">\n'
                 '        <node id="100" order="30" desc="common back"/><node id="190" order="182"/></node></node>\n'
                 '      <node id="600" type="layout_earth"><node id="609" type="overlay_earth_label_begin"/></node>\n'
                 '    </layoutTree>\n'
                 '  </view>\n'
                 '</mapconfig>\n'),
    'view_root.xml': '<view><scene type="common" id="0"><com type="com"/></scene><layoutTree><node id="1"/></layoutTree></view>',
    'misplaced.xml': ('<mapconfig><com type="com"/><source type="s"><filter id="1"/></source><layer type="l" id="1"/>'
                      '<style><light env="true" id="1"/></style><scene type="road"><source type="none">'
                      '<filter id="9"/><loader id="9"/><attrib type="road_source_attr"/></source></scene>'
                      '<layoutTree><node id="5" type="x"><com type="c"/><scene type="road"/></node></layoutTree>'
                      '</mapconfig>'),
    'missing_attrs.xml': ('<mapconfig><filter/><filter id="1"/><filter type="quad_cull"/><view><scene/>'
                          '<scene type="road"><ref/><source/><source type="road"><filter/><loader/><attrib/></source>'
                          '<layer/><layer type="l"><layout/><ref/><filter/></layer></scene>'
                          '<layoutTree><node><node id="2"/></node></layoutTree></view></mapconfig>'),
    'big_numbers.xml': ('<view><scene type="road" id="99999999999999"><ref id="-99999999999,,1,"/>'
                        '<source type="road" levels="1,,99999999999"/></scene>'
                        '<layoutTree><node id="-2147483649" type="n" order="1e999" excute_group="-1"/></layoutTree></view>'),
    'deep_nodes.xml': '<layoutTree>' + '<node id="1" type="n">' * 300 + '</node>' * 300 + '</layoutTree>',
    'bad_unclosed.xml': '<mapconfig><view><scene type="road">',
    'bad_root.xml': '<?xml version="1.0"?><other/>',
    'bad_comment.xml': '<!-- never closed <mapconfig>',
}

LIGHT_CONFIG_XML = {
    'full.xml': ('<mapconfig enable_light_config="true">\n'
                 '  <effect type="4" prez="1" bloom="1"/>\n'
                 '  <environment><ambient color="180,180,180" energy="0.9"/><bg color="220,220,220,255" energy="1"/>\n'
                 '    <reflection multiplier="1.0" distance="2000" min_percent="0" height="300"/>\n'
                 '    <shadow mapsize="2048" depthbias="30" normalbias="6" distance="1.0"/>\n'
                 '    <ibl enable="1" ambient_contrib="0"/><sky enable="1" sky_type="2"/>\n'
                 '    <light fragment_light_distance="3000"/><unknown a="1"/></environment>\n'
                 '  <fog><color fog="171,194,228" sun="255,185,15,0"/>\n'
                 '    <depth enable="1" begin="16000" end="30000" density="0.8" curve="0.5"/>\n'
                 '    <transmit enable="0" curve="1"/><height enable="1" min="30" max="-30" curve="1"/></fog>\n'
                 '  <light type="dir" id="0" dir="-0.4,-1.2,-2.5" color="255,255,255" energy="0.3" main="true"'
                 ' shadow_color="70,70,70" shadow_type="1" light_layer_mask="3"/>\n'
                 '  <light type="dir" id="9" dir="0.5,1.3,-0.5" color="225,225,225" energy="0.22"/>\n'
                 '  <light type="point" id="1" pos="116.477555,39.997042,40" color="255,223,110" radius="300" att="1"/>\n'
                 '  <light type="spot" id="3" dir="0,1,0" pos="116.39,39.90,20" radius="1000" angle="45" angle_att="1"'
                 ' specular="0.5"/>\n'
                 '  <view><scene type="standard" id="1" thread="any">\n'
                 '    <layer type="background" id="1"><layout type="layout_background" id="120"/>\n'
                 '      <style><light env="true" id="0,9"/><shadow produce="false" receive="true"/>'
                 '<reflection produce="false" receive="true" intensity="0.25"/><material metallic="0" roughness="1"/>'
                 '<refprobes><p id="1" produce="1"/><p id="2"/></refprobes></style></layer>\n'
                 '  </scene></view>\n'
                 '</mapconfig>\n'),
    'short_components.xml': ('<mapconfig enable_light_config="true"><environment><ambient color="1"/>'
                             '<bg color="" energy=""/></environment><fog><color fog="1,2" sun="3,,"/></fog>'
                             '<light type="dir" id="1" dir="1" color="," shadow_color="9"/>'
                             '<light type="point" id="2" pos="116" radius="0"/>'
                             '<light type="spot" id="3" radius="-5" angle="1e999"/></mapconfig>'),
    'duplicate_ids.xml': ('<mapconfig enable_light_config="true"><light type="dir" id="4"/><light type="dir" id="4"/>'
                          '<light type="point" id="4"/><light type="spot" id="4"/><light type="area" id="5"/>'
                          '<light id="6"/><light type="point"/><light type="point"/></mapconfig>'),
    'effect_off.xml': ('<mapconfig><effect type="1" prez="9" bloom="9"/><effect enable="true" type="3" bloom="-1"/>'
                       '<environment><reflection/></environment></mapconfig>'),
    'big_numbers.xml': ('<mapconfig enable_light_config="true"><effect type="99999999999" prez="-99999999999"/>'
                        '<environment><shadow mapsize="99999999999" distance="nan"/><sky enable="-1" sky_type="-1"/>'
                        '<reflection distance="1e999" height="-1e999"/></environment>'
                        '<light type="point" id="2147483648" pos="999,-999,1e300" radius="1e-300" energy="inf"/>'
                        '</mapconfig>'),
    'bad_unclosed.xml': '<mapconfig enable_light_config="true"><environment><ambient color="1,2,3"',
}

def map_config_dump_seeds():
    """The built-in map configuration and partial documents around it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_base', 'core', 'config',
                        'default_orvo_config.xml')
    with open(path, 'rb') as f:
        default = f.read()
    return {
        'default.xml': default,
        'bad_truncated.xml': default[:len(default) // 2],
        'scene_parts.xml': ('<mapconfig><filter type="a" id="1"/><filter type="b" id="2" ref="1,1,9"/><view>'
                            '<scene type="s" id="4"><ref id="1,,x,"/><source type="t" levels="1,2" indexInfo="1">'
                            '<filter id="2" ref="1"/><loader id="3"/><loader type="l" id="3"/><attrib type="c">'
                            '<url host="h" param="p"/><req batch="1" groupId="2" businessId="3"/></attrib></source>'
                            '<layer type="l" id="1" prez="1" depth="1"><layout type="k" id="70"/><ref id="1"/>'
                            '<filter type="f" id="5" ref="5,2"/><style><light env="true" id="0"/>'
                            '<refprobes><p id="1" produce="1"/><q/></refprobes></style><source type="u"/></layer>'
                            '<com type="c"/><node id="9"/></scene>'
                            '<layoutTree><node id="70" order="1"><node id="70"><node id="71" type="n"/></node></node>'
                            '<node type="x"><node id="72"/></node></layoutTree></view></mapconfig>'),
        'settings.xml': ('<mapconfig enable_light_config="true"><effect enable="true" type="9" prez="1" bloom="1"/>'
                         '<environment><shadow mapsize="1"/><sky/></environment><fog><depth enable="1"/></fog>'
                         '<light type="spot" id="1"/><light type="area"/></mapconfig>'),
        'misplaced.xml': ('<view><com type="c"/><source type="s"/><layer type="l" id="1"/><style/>'
                          '<mapconfig><scene type="a"><view><scene type="b"/></view></scene></mapconfig></view>'),
        'bad_deep.xml': '<node id="1">' * 300 + '</node>' * 300,
        'bad_not_xml.xml': 'engine_render = on',
    }


UTF8 = {
    'ascii.txt': 'plain ascii',
    'mixed.txt': 'caf\u00e9 \u4e2d\u6587 \U0001f600 end',
    'bad_lone_continuation.txt': b'a\x80b',
    'bad_overlong.txt': b'\xc0\xaf\xe0\x80\xaf',
    'bad_truncated.txt': b'\xe4\xb8',
    'five_six_byte.txt': b'\xf8\x88\x80\x80\x80\xfc\x84\x80\x80\x80\x80',
    'bad_surrogate.txt': b'\xed\xa0\x80',
}


def utf16(text):
    return text.encode('utf-16-le')


UTF16 = {
    'ascii.bin': utf16('plain ascii'),
    'mixed.bin': utf16('caf\u00e9 \u4e2d\u6587 \U0001f600'),
    'bad_lone_high.bin': b'\x00\xd8A\x00',
    'bad_lone_low.bin': b'\x00\xdcA\x00',
    'bad_reversed_pair.bin': b'\x00\xde\x3d\xd8',
    'odd_length.bin': b'A\x00B',
}

URL = {
    'plain.txt': 'path%2Fto%2Ficon.png',
    'utf8.txt': '%E4%B8%AD%E6%96%87%20%F0%9F%98%80',
    'bad_percent.txt': '%%2%G1%',
    'bad_utf8.txt': '%C0%AF%ED%A0%80%EF%BF%BF%FF',
    'plus_and_reserved.txt': 'a+b&c=d?e#f',
}

PACK_URI = {
    'orvo.txt': 'orvo://res/pack?type=orvo&path=icon.png',
    'file.txt': 'file:///data/pack.bin?path=a/b.png&type=x&k=v&l=w&m=n&o=p',
    'no_query.txt': 'asset://host/dir',
    'bad_no_scheme.txt': 'res/pack?type=orvo',
    'bad_empty_location.txt': 'orvo://?path=x',
    'bad_query_only.txt': '://?&&&=&type',
}

ASSET_PATH = {
    'plain.txt': 'styles/day/icons.png',
    'dots.txt': './a/./b//c',
    'bad_parent.txt': 'a/../../etc/passwd',
    'bad_absolute.txt': '/etc/passwd',
    'bad_only_dots.txt': './/./',
    'dotdot_name.txt': 'a/..b/c..',
}


def path_pair(first, second):
    # The target parses the first half and appends the second: pad the
    # shorter so that the halves fall where they should.
    n = max(len(first), len(second))
    return first + '/' * (n - len(first)) + second + '/' * (n - len(second))


PATH = {
    'absolute.txt': path_pair('/data/map/./res/../styles', 'day/icons'),
    'relative.txt': path_pair('../a/b/../../..', 'x/./y'),
    'drive.txt': path_pair('C:\\maps\\..\\data', 'tiles\\1'),
    'bad_append_rooted.txt': path_pair('a', '/etc'),
    'bad_escape_root.txt': path_pair('/../../..', '../../x'),
    'empty_halves.txt': '',
}


# ---------------------------------------------------------------------------
# Tile records: the traffic message (protocol-buffers wire format: repeated
# field 1 of entries {1: int32 key, 2: bytes value}) and stored raster tiles
# (a 4-byte prefix before the image).

def pb_varint(n):
    n &= 0xFFFFFFFFFFFFFFFF
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def pb_len(field, body):
    return pb_varint(field << 3 | 2) + pb_varint(len(body)) + body


def traffic_entry(key, value=None):
    body = pb_varint(1 << 3) + pb_varint(key)
    if value is not None:
        body += pb_len(2, value)
    return pb_len(1, body)


# Traffic data blobs as the traffic data parser reads them: a level byte,
# the state, state-ex and depth-info blobs each behind a 16-bit length, and
# the layer-mapping blob (the rest). Numbers in the blobs are little-endian;
# counts and keys are base-128 varints.

def traffic_state_blob(entries, header=True):
    out = struct.pack('<I', 0) if header else b''
    out += pb_varint(len(entries))
    for key, segments in entries:
        out += pb_varint(key) + pb_varint(len(segments))
        for start, end, state in segments:
            out += bytes([start, end, state])
    return out


def traffic_mapping_blob(roads):
    out = struct.pack('<H', 0) + pb_varint(len(roads))
    for tpid, ranges in roads:
        out += pb_varint(tpid) + pb_varint(len(ranges))
        for start, end, code, level in ranges:
            out += bytes([start, end, code | (level << 2)])
    return out


def traffic_depth_blob(blocks):
    out = pb_varint(len(blocks))
    for block_id, base, items, keys in blocks:
        out += pb_varint(block_id) + struct.pack('<I', (len(items) << 24) | base)
        for kind, value, offset, second, line_break in items:
            out += struct.pack('<I', (kind << 29) | value) + bytes([offset, second, line_break, 0])
        out += pb_varint(len(keys))
        for key, start, end in keys:
            out += pb_varint(key) + bytes([start, end])
    return out


def traffic_data_input(level, state, state_ex, depth, mapping):
    out = bytes([level])
    for blob in (state, state_ex, depth):
        out += struct.pack('<H', len(blob)) + blob
    return out + mapping


def traffic_data_parser_seeds():
    mapping = traffic_mapping_blob([(7, [(0, 255, 0, 10)]), (9, [(0, 128, 2, 12), (128, 255, 1, 3)])])
    state = traffic_state_blob([(14, [(100, 150, 4), (10, 5, 3)]), (18, [(0, 60, 2)]), (19, [(30, 90, 5)])])
    state_ex = traffic_state_blob([(14, [(160, 200, 6), (0, 20, 7)])], header=False)
    depth = traffic_depth_blob([(77, 5, [(1, 1000, 0, 1, 1), (1, 1001, 1, 0, 0), (2, 12, 2, 0, 0), (3, 40, 3, 0, 1),
                                         (6, 3, 4, 0, 0)], [(14, 100, 150), (19, 30, 90)])])
    full = traffic_data_input(15, state, state_ex, depth, mapping)
    return {
        'full.bin': full,
        'mapping_only.bin': traffic_data_input(15, b'', b'', b'', mapping),
        'low_level.bin': traffic_data_input(2, state, state_ex, depth, mapping),
        'header_only_state.bin': traffic_data_input(15, struct.pack('<I', 0) + b'\x00', b'', b'', mapping),
        'empty.bin': b'',
        'bad_truncated.bin': full[:len(full) - 4],
        'bad_huge_counts.bin': traffic_data_input(15, struct.pack('<I', 0) + b'\xff\xff\xff\xff\x07\x02',
                                                   b'\xff\xff\xff\xff\x07', b'\xff\xff\xff\xff\x07\x01',
                                                   struct.pack('<H', 0) + b'\xff\xff\xff\xff\x07'),
        'bad_lengths_past_end.bin': b'\x0f\xff\xff\x01\x02',
    }


def traffic_tile_seeds():
    three = traffic_entry(5, b'flow') + traffic_entry(6, b'') + traffic_entry(7, bytes(range(16)))
    return {
        'three_payloads.bin': three,
        'repeated_key.bin': traffic_entry(5, b'old') + traffic_entry(5, b'new value'),
        'other_keys.bin': traffic_entry(1, b'a') + traffic_entry(-1, b'negative key') + traffic_entry(9),
        'unknown_fields.bin': pb_varint(2 << 3) + pb_varint(300) + pb_len(3, b'skip') + traffic_entry(7, b'x'),
        'empty.bin': b'',
        'bad_truncated.bin': three[:len(three) - 5],
        'bad_length_past_end.bin': b'\x0a\x05\x08\x05',
        'bad_entry_without_key.bin': pb_len(1, pb_len(2, b'value')),
        'bad_huge_length.bin': b'\x0a\xff\xff\xff\xff\x0f\x08\x05',
        'bad_long_varint.bin': b'\x0a\x0c\x08' + b'\x80' * 10 + b'\x01',
        'bad_group.bin': b'\x0b\x08\x05\x0c',
    }



# Weather service responses: fields 1 to 4 of the outer response, field 7
# holding the inner response {1: repeated record {1: adcode, 2: int64,
# 3: int32, 4: weather code}}.

def weather_record(adcode, code, second=0, third=0):
    return (pb_varint(1 << 3) + pb_varint(adcode) + pb_varint(2 << 3) + pb_varint(third) +
            pb_varint(3 << 3) + pb_varint(second) + pb_varint(4 << 3) + pb_varint(code))


def weather_response(inner=None, extra=b''):
    head = (pb_varint(1 << 3) + pb_varint(0) + pb_len(2, b'ok') + pb_varint(3 << 3) + pb_varint(0) +
            pb_varint(4 << 3) + pb_varint(0))
    body = head + extra
    if inner is not None:
        body += pb_len(7, inner)
    return body


# The view configuration's POI multi-name table: field 1 of entries
# {1: int32 id, 2: string name (optional)}.

def multi_name_entry(entry_id, name=None):
    body = pb_varint(1 << 3) + pb_varint(entry_id)
    if name is not None:
        body += pb_len(2, name.encode('utf-8') if isinstance(name, str) else name)
    return pb_len(1, body)


def multi_name_config_seeds():
    three = multi_name_entry(1, 'North Gate') + multi_name_entry(2, '\u5317\u95e8') + multi_name_entry(3)
    return {
        'three_entries.bin': three,
        'duplicate_id.bin': multi_name_entry(7, 'first') + multi_name_entry(7, 'second'),
        'negative_id.bin': multi_name_entry(-5, 'minus'),
        'empty.bin': b'',
        'bad_truncated.bin': three[:len(three) - 2],
        'bad_missing_id.bin': pb_len(1, pb_len(2, b'no id')),
        'bad_long_name.bin': multi_name_entry(9, 'x' * 2000),
        'bad_length_past_end.bin': b'\x0a\x7f\x08\x01',
    }


def weather_response_seeds():
    one = pb_len(1, weather_record(310000, 7, 21, 1700000000000))
    good = weather_response(one)
    return {
        'one_record.bin': good,
        'two_records.bin': weather_response(one + pb_len(1, weather_record(1, 9))),
        'with_params.bin': weather_response(one, pb_len(5, b'detail') + pb_len(6, pb_len(1, b'k') + pb_len(2, b'v'))),
        'negative_code.bin': weather_response(pb_len(1, weather_record(5, -1, -2, -3))),
        'bad_no_field7.bin': weather_response(),
        'bad_no_record.bin': weather_response(b''),
        'bad_truncated.bin': good[:len(good) - 3],
        'bad_inner_past_end.bin': weather_response()[:] + b'\x3a\x7f\x0a',
        'bad_missing_required.bin': pb_len(7, one),
        'bad_record_garbage.bin': weather_response(pb_len(1, b'\xff\xff\xff')),
        'empty.bin': b'',
    }


# Parking status answers: {1: string, 2: string, 3: ParkingStyle {1: int64
# styleKey, 2: int32, 3: string parking ids, 4: pair {1: string, 2: string}}}.
def parking_style(key, ids, value=True, pairs=0):
    body = b''.join(pb_len(3, i) for i in ids) + pb_int(1, key)
    if value:
        body += pb_int(2, 5)
    body += b''.join(pb_len(4, pb_len(1, b'a') + pb_len(2, b'b')) for _ in range(pairs))
    return body


def parking_status(styles, heads=True):
    out = pb_len(1, b'ok') + pb_len(2, b'v1') if heads else b''
    return out + b''.join(pb_len(3, s) for s in styles)


def parking_status_seeds():
    good = parking_status([parking_style(7 << 32 | 3, [b'101', b'102'])])
    return {
        'one_style.bin': good,
        'two_styles_pairs.bin': parking_status([parking_style(7 << 32 | 3, [b'1']),
                                                parking_style(2 << 32 | 9, [b' 42', b'12ab', b''], pairs=2)]),
        'no_styles.bin': parking_status([]),
        'bad_missing_head.bin': parking_status([parking_style(1, [b'1'])], heads=False),
        'bad_style_no_value.bin': parking_status([parking_style(1, [b'1'], value=False)]),
        'bad_truncated.bin': good[:len(good) - 3],
        'bad_length_past_end.bin': b'\x0a\x7fab',
        'empty.bin': b'',
    }


def image_tile_record_seeds():
    prefix = b'\x00\x00\x00\x01'
    png_sig = b'\x89PNG\r\n\x1a\n'
    return {
        'png.bin': prefix + png(1, 1, 8, 0, [bytes([7])]),
        'jpeg_start.bin': prefix + b'\xff\xd8\xff\xe0\x00\x10JFIF\x00',
        'etc2.bin': prefix + b'ETC2' + bytes(12),
        'bad_png_signature_only.bin': prefix + png_sig,
        'bad_short_etc2.bin': prefix + b'ET',
        'bad_prefix_only.bin': prefix,
        'bad_empty.bin': b'',
    }


# ---------------------------------------------------------------------------
# Zip archives with good and hostile entry names

def zip_bytes(entries):
    """entries: (name, data, unix_mode or None, compress)"""
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        for name, data, mode, deflate in entries:
            info = zipfile.ZipInfo(name, date_time=(2021, 5, 9, 13, 30, 20))
            info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
            info.create_system = 3
            if mode is not None:
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buf.getvalue()


# ---------------------------------------------------------------------------
# The codec's image decoder beyond PNG and JPEG: gzip-wrapped images and the
# 8-byte solid-colour image

def codec_image_seeds():
    out = {}
    rgb = png(3, 1, 8, 2, [bytes([1, 2, 3, 4, 5, 6, 7, 8, 9])])
    out['gzip_rgb_3x1.png.gz'] = gzip.compress(rgb, mtime=0)
    out['gzip_gzip_rgb_3x1.png.gz'] = gzip.compress(gzip.compress(rgb, mtime=0), mtime=0)
    out['solid_3x2.bin'] = struct.pack('<HH', 3, 2) + bytes([0x30, 0x20, 0x10, 0])
    out['solid_gzip_2x2.bin.gz'] = gzip.compress(struct.pack('<HH', 2, 2) + bytes([1, 2, 3, 0]), mtime=0)
    out['bad_solid_wide.bin'] = struct.pack('<HH', 0xFFFF, 0xFFFF) + bytes(4)
    out['bad_gzip_truncated.gz'] = gzip.compress(rgb, mtime=0)[:20]
    out['bad_gzip_bomb.gz'] = gzip.compress(bytes(4 * 1024 * 1024), mtime=0)
    out['bad_pvr3.pvr'] = struct.pack('<I', 0x03525650) + bytes(60)
    out['bad_ktx.ktx'] = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A]) + bytes(52)
    return out


# ---------------------------------------------------------------------------
# Zip archives held in memory (the codec's zip archive)

def zip_archive_seeds():
    out = {}
    good = zip_bytes([('config', b'abcd', None, False), ('images/icon.png', b'i' * 3000, None, True),
                      ('dir/', b'', 0o40755, False)])
    out['good.zip'] = good
    out['single_stored.zip'] = zip_bytes([('a.txt', b'hello', None, False)])
    out['bad_truncated.zip'] = good[:len(good) // 2]
    out['bad_tail_only.zip'] = good[-22:]
    damaged = bytearray(good)
    damaged[50] ^= 0x55
    out['bad_damaged.zip'] = bytes(damaged)
    many = bytearray(good)
    at = many.find(b'PK\x05\x06')
    many[at + 8:at + 12] = struct.pack('<HH', 0xFFFF, 0xFFFF)
    out['bad_declared_count.zip'] = bytes(many)
    out['bad_bomb.zip'] = zip_bytes([('zeros.bin', bytes(2 * 1024 * 1024), None, True)])
    out['bad_empty.bin'] = b''
    return out


# ---------------------------------------------------------------------------
# Particle effect packages and light descriptions

def particle_light_seeds():
    out = {}
    good = zip_bytes([('fx/effect.efk', b'EFK' * 20, None, True), ('fx/config.json', b'{"frameRate":30}', None, False),
                      ('fx/shape.efkmodel', b'MODEL', None, True), ('fx/spark.png', b'p' * 200, None, True),
                      ('readme.txt', b'not an effect member', None, False)])
    out['package.zip'] = good
    out['package_no_effect.zip'] = zip_bytes([('config.json', b'{"frameRate":"x"}', None, False)])
    out['bad_package_truncated.zip'] = good[:len(good) // 2]
    lying = bytearray(good)
    at = lying.find(b'PK\x01\x02')
    lying[at + 24:at + 28] = struct.pack('<I', 2)
    out['bad_package_declared_size.zip'] = bytes(lying)
    many = zip_bytes([('m%d.png' % i, b'x', None, False) for i in range(300)] + [('e.efk', b'E', None, False)])
    out['bad_package_many_entries.zip'] = many
    out['light.json'] = ('{"lightConfig":{"height":30,"minzoom":5,"visibleIn3DModel":false,'
                         '"lightStyle":{"type":"spot","color":"ff00ff00","shadowColor":"green","energy":2.5,'
                         '"radius":4,"att":0.5,"specular":1,"angle":30,"angleAtt":0.2,"height":3,"main":true,'
                         '"sparkling":{"delayTime":100,"fadeinTime":10,"sparklingTime":500,"fadeoutTime":10,'
                         '"frequencies":2,"keyFrames":[{"color":"ff0000ff","time":10},'
                         '{"color":"ff00ff00","energy":3,"radius":4,"time":20}]}}}}')
    out['light_empty_config.json'] = '{"lightConfig":{}}'
    out['bad_light_types.json'] = ('{"lightConfig":{"minzoom":"five","lightStyle":{"color":255,"energy":"x",'
                                   '"sparkling":{"keyFrames":{"not":"an array"}}}}}')
    out['bad_light_many_frames.json'] = ('{"lightConfig":{"lightStyle":{"sparkling":{"keyFrames":[' +
                                         ','.join('{"time":%d}' % i for i in range(1100)) + ']}}}}')
    out['bad_light_not_json.json'] = '{"lightConfig":'
    out['bad_light_sparkling_times.json'] = ('{"lightConfig":{"lightStyle":{"type":"point","energy":2,'
                                             '"sparkling":{"delayTime":0,"fadeinTime":10,"sparklingTime":100,'
                                             '"fadeoutTime":10,"frequencies":0,"keyFrames":[{"energy":1,"time":5},'
                                             '{"energy":3}]}}}}')
    out['weather_config.json'] = ('{"intensity": 0.5, "ratio": 2, "uvRatio": 300, "normalStrength": 1, '
                                  '"frameRate": 30, "minPitchAngle": 10, "maxPitchAngle": 80, "dropAmount": 3, '
                                  '"foggy": 0.2, "speed": 1e30}')
    out['bad_empty.bin'] = b''
    return out


def patch_declared_size(zip_data, index, size):
    """The zip with entry `index`'s uncompressed size in the central directory set to `size`."""
    out = bytearray(zip_data)
    at = -1
    for _ in range(index + 1):
        at = out.find(b'PK\x01\x02', at + 1)
    out[at + 24:at + 28] = struct.pack('<I', size)
    return bytes(out)


def particle_package_seeds():
    out = {}
    effect = b'EFK' * 16
    folder = zip_bytes([('fx/effect.efk', effect, None, True), ('fx/config.json', b'{"frameRate":24}', None, False),
                        ('fx/shape.efkmodel', b'MODEL', None, True), ('fx/tex/spark.png', b'p' * 120, None, True),
                        ('readme.txt', b'not an effect member', None, False)])
    out['package_folder.zip'] = folder
    out['package_resource_forks.zip'] = zip_bytes([
        ('__MACOSX/', b'', 0o40755, False), ('__MACOSX/._a.efk', b'fork', None, False),
        ('__MACOSX/fx/._a.efk', b'fork', None, False), ('.efk', b'bare', None, False),
        ('a.efk', effect, None, True), ('spark.png', b'q' * 40, None, False)])
    out['package_no_effect.zip'] = zip_bytes([('config.json', b'{"frameRate":30}', None, False)])
    # A folder whose name only ends in "__MACOSX" is no resource fork folder.
    out['package_macosx_mid_name.zip'] = zip_bytes([('fx__MACOSX/a.efk', effect, None, False),
                                                    ('x/y__MACOSX/._b.png', b'b', None, False)])
    out['bad_entry_over_cap.zip'] = patch_declared_size(folder, 0, 17 * 1024 * 1024)
    three = zip_bytes([('a.efk', b'A', None, False), ('b.png', b'B', None, False), ('c.png', b'C', None, False)])
    over = three
    for i in range(3):
        over = patch_declared_size(over, i, 12 * 1024 * 1024)
    out['bad_total_over_cap.zip'] = over
    out['bad_entry_longer_than_declared.zip'] = patch_declared_size(folder, 0, 5)
    out['bad_many_entries.zip'] = zip_bytes([('m%d.png' % i, b'x', None, False) for i in range(257)] +
                                            [('e.efk', b'E', None, False)])
    out['bad_truncated.zip'] = folder[:len(folder) // 2]
    out['bad_not_zip.bin'] = b'PK\x03\x04' + bytes(40)
    return out


def zip_extract_seeds():
    out = {}
    good = zip_bytes([('d/', b'', 0o40755, False), ('d/f.txt', b'hello', 0o100644, True),
                      ('a/b/c.bin', bytes(range(256)) * 8, None, True), ('stored.txt', b'plain', None, False)])
    out['good.zip'] = good
    hostile = {
        'abs': '/abs.txt', 'parent': '../up.txt', 'parent_deep': 'a/../../up.txt', 'backslash': '..\\up.txt',
        'drive': 'C:\\win.txt', 'drive_slash': 'C:/win.txt', 'dot': './x', 'empty_component': 'a//b',
        'control': 'a\x01b',
    }
    for key, name in hostile.items():
        out['bad_name_%s.zip' % key] = zip_bytes([('ok.txt', b'ok', None, True), (name, b'x', None, True)])
    out['bad_symlink.zip'] = zip_bytes([('link', b'../../outside', 0o120777, False), ('link/x', b'x', None, True)])
    out['bad_fifo.zip'] = zip_bytes([('pipe', b'', 0o10644, False)])
    out['bad_bomb.zip'] = zip_bytes([('zeros.bin', bytes(2 * 1024 * 1024), None, True)])
    huge = bytearray(zip_bytes([('huge.bin', b'small', None, False)]))
    at = huge.find(b'PK\x01\x02')
    huge[at + 24:at + 28] = struct.pack('<I', 0xFFFFFFF0)
    out['bad_declared_size.zip'] = bytes(huge)
    out['bad_truncated.zip'] = good[:len(good) // 2]
    out['bad_tail_only.zip'] = good[-22:]
    damaged = bytearray(good)
    damaged[70] ^= 0x55
    out['bad_damaged.zip'] = bytes(damaged)
    out['name_plain.txt'] = b'dir/sub/file.txt'
    out['name_parent.txt'] = b'a/../../x'
    out['name_backslash.txt'] = b'..\\x'
    return out


def cloud_ondemand_list_seeds():
    def resource(key, version, url):
        return pb_len(1, key) + pb_len(2, version) + pb_len(3, url)
    good = pb_len(1, b'list') + pb_len(2, resource(b'icons', b'12', b'http://127.0.0.1/icons'))
    return {
        'one.bin': good,
        'two.bin': good + pb_len(2, resource(b'model', b'3', b'http://127.0.0.1/m')),
        'repeated_key.bin': good + pb_len(2, resource(b'icons', b'13', b'http://127.0.0.1/i2')),
        'empty.bin': b'',
        'bad_missing_url.bin': pb_len(1, b'list') + pb_len(2, pb_len(1, b'k') + pb_len(2, b'1')),
        'bad_cut.bin': good[:-5],
        'bad_huge_length.bin': b'\x12\xff\xff\xff\xff\x0f',
    }


def cloud_bundle_seeds():
    """Cloud bundle packages: assets_info, resources and the md5.json list."""
    import hashlib
    import json
    import zlib

    def info(package_type, version):
        return zlib.compress(json.dumps({'packageType': package_type, 'version': version}).encode())

    def package(entries, digests=None):
        listed = digests if digests is not None else {n: hashlib.md5(d).hexdigest() for n, d in entries}
        body = [(n, d, None, True) for n, d in entries]
        body.append(('md5.json', json.dumps(listed).encode(), None, True))
        return zip_bytes(body)

    good = [('assets_info', info(1, '20240102')), ('icons_1234567890.data', b'ICONS'),
            ('dir/sub/icons_1234567890.data', b'NESTED'), ('readme.txt', b'not stored')]
    out = {}
    out['good.zip'] = package(good)
    out['bypack.zip'] = package([('assets_info', info(3, '20240101')), ('style_20240101.data', b'S' * 300)])
    out['bad_wrong_bypack.zip'] = package([('assets_info', info(3, '19990101')), ('a_12345678.data', b'A')])
    out['bad_digest.zip'] = package(good[:2], {'assets_info': '0' * 32, 'icons_1234567890.data': '1' * 32})
    out['bad_md5_list.zip'] = zip_bytes([(n, d, None, True) for n, d in good] +
                                        [('md5.json', b'{"assets_info": 5', None, True)])
    out['bad_no_md5.zip'] = zip_bytes([(n, d, None, False) for n, d in good])
    out['bad_empty_entry.zip'] = package([('assets_info', info(1, '1')), ('a_12345678.data', b'')])
    out['bad_info_not_compressed.zip'] = package([('assets_info', b'{"packageType":1,"version":"1"}')])
    out['macosx.zip'] = package(good[:2] + [('__MACOSX/._icons', b'meta')])
    whole = out['good.zip']
    lying = bytearray(whole)
    lying[22:26] = (1 << 30).to_bytes(4, 'little')
    central = bytes(lying).find(b'PK\x01\x02')
    lying[central + 24:central + 28] = (1 << 30).to_bytes(4, 'little')
    out['bad_declared_size.zip'] = bytes(lying)
    out['bad_truncated.zip'] = whole[:len(whole) // 2]
    return out


def cloud_update_message_seeds():
    """Host messages of the cloud resources (first byte: 1 a finished
    download, 0 the error form) and update texts."""
    def done(body):
        return b'\x01' + body

    def error(body):
        return b'\x00' + body
    good = b'[{"name":"orvo_bundle_cloud_map_res","version":"20240102","path":"/tmp/p.zip","size":12}]'
    return {
        'downloaded.bin': done(good),
        'downloaded_no_size.bin': done(b'[{"name":"b","version":"1","path":"/p"}]'),
        'refused.bin': error(b'{"code":101,"codeMsg":"refused","bundle":"orvo_bundle_cloud_map_res"}'),
        'failed.bin': error(b'{"code":7}'),
        'bad_first_not_object.bin': done(b'["x",{"name":"b","version":"1","path":"/p"}]'),
        'bad_version_path.bin': done(b'[{"name":"b","version":"../../x","path":"/p"}]'),
        'bad_size_huge.bin': done(b'[{"name":"b","version":"1","path":"/p","size":1e20}]'),
        'bad_code_text.bin': error(b'{"code":"101"}'),
        'bad_cut.bin': done(good[:-9]),
        'name_with_separator.bin': done(b'[{"name":"a|b","version":"20240102","path":"/p"}]'),
        'update_text.bin': error(b'orvo_bundle_cloud_map_res|20240102|12'),
        'bad_update_two_fields.bin': error(b'orvo_bundle_cloud_map_res|20240102'),
        'bad_update_long_id.bin': error(b'b|1|99999999999'),
        'empty.bin': b'\x01',
    }


def handover_record(url=b'', body=b'', headers=b'', params=b'', signs=b'', handle=1, count=2,
                    tail=b'\0\0' + struct.pack('<III', 0, 0, 0)):
    out = b''
    for part in (url, body, headers, params, signs):
        out += struct.pack('<I', len(part)) + part
    return out + struct.pack('<QI', handle, count) + tail


def handover_record_seeds():
    tile = b'http://127.0.0.1:8080/ws/render/bmd/tile/?i18nVer=1&version=1&tileType=4&tileId=123'
    return {
        'tile_get.bin': handover_record(url=tile, headers=b'If-None-Match=%22v1%22&', signs=b'tileId&'),
        'post_form.bin': handover_record(url=b'http://127.0.0.1:1/ws/render/api/data/', body=b'a=1&b=x%26y',
                                         headers=b'X-Tag=v%26w%3Dx%23y&', params=b'q=a%26b&k=&',
                                         tail=b'\0\0' + struct.pack('<III', 1, 0, 1)),
        'empty.bin': handover_record(),
        'bad_count.bin': handover_record(url=tile, count=3),
        'bad_length.bin': struct.pack('<I', 0xFFFFFFF0) + b'http://x/',
        'bad_escape.bin': handover_record(url=tile, headers=b'k=%2&'),
        'bad_pair.bin': handover_record(url=tile, params=b'novalue&'),
        'truncated.bin': handover_record(url=tile)[:-3],
    }


# ---------------------------------------------------------------------------
# Stored tile values: CRC-prefixed blobs, four-part blobs of a level-14 tile
# (flag byte, then one little-endian offset per present part) and named-blob
# lists (field 1 entries {1: name, 2: data}).

def four_part(parts):
    """parts: four byte strings or None (absent)."""
    flags = 0
    present = [p for p in parts if p is not None]
    header_len = 1 + 4 * len(present)
    offsets = b''
    body = b''
    for i, p in enumerate(parts):
        if p is None:
            continue
        flags |= 0x80 >> i
        offsets += struct.pack('<I', header_len + len(body))
        body += p
    return bytes([flags]) + offsets + body


def tile_blob_layout_seeds():
    payload = b'tile payload bytes'
    crc = struct.pack('<I', zlib.crc32(payload) & 0xFFFFFFFF) + payload
    two = bytes([0x90]) + struct.pack('<II', 9, 13) + bytes(range(9, 20))
    named = pb_len(1, pb_len(1, b'road') + pb_len(2, b'R1')) + pb_len(1, pb_len(1, b'poi') + pb_len(2, b'P1'))
    return {
        'crc_blob.bin': crc,
        'bad_crc_blob.bin': crc[:-1] + b'\x00',
        'four_parts.bin': four_part([b'part zero', b'one', b'part two bytes', b'3']),
        'two_parts_0x90.bin': two,
        'bad_decreasing_offsets.bin': bytes([0xc0]) + struct.pack('<II', 13, 9) + bytes(12),
        'bad_offset_past_end.bin': bytes([0x80]) + struct.pack('<I', 4000) + bytes(4),
        'bad_cut_header.bin': bytes([0xf0]) + struct.pack('<I', 17)[:3],
        'named_blobs.bin': bytes([4]) + b'road' + named,
        'bad_named_cut.bin': bytes([3]) + b'poi' + named[:7],
        'packed_tile.bin': bytes([0xf1, 0xde, 0xbc, 0x5a, 0x34, 0x12, 0x01, 12]),
        'bad_packed_level.bin': bytes([0, 0, 0, 0, 0, 0, 0, 21]),
        'empty.bin': b'',
    }


def blob_header(first=b'', second=b'', words=(8000, 0, 1700000000), status=0, online=1, flag=0, codec=1,
                first_size=None):
    size = len(first) if first_size is None else first_size
    return struct.pack('<IIII', words[0], words[1], words[2], size) + bytes([status, online, flag, codec]) + first + second


def blob_header_seeds():
    return {
        'both_parts.bin': blob_header(b'BM\x40\x1f\x00\x00', b'BM\x40\x1f\x01\x00'),
        'first_only.bin': blob_header(b'main'),
        'empty.bin': blob_header(),
        'bad_codec.bin': blob_header(b'main', codec=2),
        'bad_first_size.bin': blob_header(b'main', first_size=0xFFFFFFFF),
        'short.bin': blob_header(b'main')[:19],
    }
# Store files: the engine's page-1 header and the compressed container

STORE_MASKS = bytes([0x5A, 0xA7, 0x3C, 0xC3, 0x69, 0x96, 0x1E, 0xE1])


def store_header(std):
    """The standard 100-byte SQLite header rewritten as the store header."""
    m = STORE_MASKS
    out = bytearray(100)
    out[0:8] = b'VELD-JQ\0'
    out[8] = std[18] ^ m[2]
    out[9] = std[19] ^ m[3]
    out[10] = std[20] ^ m[4]
    out[11] = std[21] ^ m[5]
    out[12] = std[22] ^ m[6]
    out[13] = std[23] ^ m[7]
    out[14:26] = std[24:36]
    out[26] = std[16] ^ m[0]
    out[27] = std[17] ^ m[1]
    out[28:84] = std[36:92]
    out[84:88] = std[92:96]
    out[88:92] = struct.pack('>I', 3008005)
    out[92:100] = m
    return bytes(out)


def sqlite_file(page_size, sql):
    """A small standard SQLite database made with Python's sqlite3."""
    import sqlite3
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'seed.db')
        db = sqlite3.connect(path)
        db.execute('PRAGMA page_size=%d' % page_size)
        db.executescript(sql)
        db.commit()
        db.close()
        with open(path, 'rb') as f:
            return f.read()


def store_file(page_size, sql):
    data = sqlite_file(page_size, sql)
    return store_header(data[:100]) + data[100:]


STORE_SQL = ('CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB);'
             "INSERT INTO t VALUES (1, 'one'), (2, zeroblob(600)), (3, 'three');")


def store_header_seeds():
    out = {}
    good = store_file(512, STORE_SQL)
    out['store_512.kpz'] = good
    out['store_64k.kpz'] = store_file(65536, 'CREATE TABLE t(v); INSERT INTO t VALUES (1);')[:70000]
    out['standard_sqlite.db'] = sqlite_file(512, STORE_SQL)
    plain = bytearray(good)
    plain[11:14] = bytes([64, 32, 32])
    out['plain_fractions.kpz'] = bytes(plain)
    bad = bytearray(good)
    bad[9] = 3 ^ STORE_MASKS[3]
    out['bad_read_version.kpz'] = bytes(bad)
    bad = bytearray(good)
    bad[18:22] = struct.pack('>I', 0x7fffffff)
    out['bad_page_count.kpz'] = bytes(bad)
    out['bad_truncated.kpz'] = good[:60]
    return out


def bsr(page):
    best_start, best_len, i = 0, 0, 0
    while i < len(page):
        if page[i] != 0:
            i += 1
            continue
        j = i
        while j < len(page) and page[j] == 0:
            j += 1
        if j - i > best_len:
            best_start, best_len = i, j - i
        i = j
    return struct.pack('>H', best_start) + page[:best_start] + page[best_start + best_len:]


def container(module, pages, page_size, free_node=False):
    """A compressed container holding `pages` (page 1 first, store header in place)."""
    compress = {'zlib': zlib.compress, 'bsr': bsr}[module]
    start = 456
    page_map = bytearray(256)
    area = bytearray()
    padding = 0
    for number, page in enumerate(pages, 1):
        if not any(page):
            continue
        record = compress(page)
        slot = max(len(record), 37)
        offset = start + len(area)
        area += struct.pack('>IH', (number << 1) | (slot >> 16), slot & 0xFFFF) + record + bytes(slot - len(record))
        padding += slot - len(record)
        pad = min(slot - len(record), 127)
        entry = offset.to_bytes(5, 'big') + bytes([len(record) >> 9, (len(record) >> 1) & 0xFF,
                                                   ((len(record) & 1) << 7) | pad])
        page_map[8 * (number - 1):8 * number] = entry
    free_root = free_count = free_bytes = 0
    if free_node:
        # One free slot holding the index's only leaf, which lists itself.
        offset = start + len(area)
        key = (37 << 41) | (offset << 1) | 1
        node = struct.pack('>HHQ', 1, 1, key)
        area += struct.pack('>IH', 0, 37) + node + bytes(37 - len(node))
        free_root, free_count, free_bytes = offset, 1, 37
    name = ('JQ-' + module).encode().ljust(16, b'\0')
    header = (name + pages[0][8:84] + bytes(8) +
              struct.pack('>QQQQQQQQQII', free_root, start, start + len(area), 0, 0, len(pages) * page_size,
                          free_count, free_bytes, padding, page_size, 1) + bytes(20))
    assert len(header) == 200
    return header + bytes(page_map) + bytes(area)


def compressed_record_seeds():
    data = store_file(512, STORE_SQL)
    pages = [data[i:i + 512] for i in range(0, len(data), 512)]
    out = {}
    out['zlib.bin'] = container('zlib', pages, 512)
    out['bsr.bin'] = container('bsr', pages, 512)
    out['bsr_free_index.bin'] = container('bsr', pages + [bytes(512)], 512, free_node=True)
    out['new_empty.bin'] = b''
    bad = bytearray(out['zlib.bin'])
    bad[176:180] = struct.pack('>I', 3)
    out['bad_version.bin'] = bytes(bad)
    bad = bytearray(out['zlib.bin'])
    bad[200:205] = (1 << 39).to_bytes(5, 'big')
    out['bad_map_offset.bin'] = bytes(bad)
    bad = bytearray(out['bsr_free_index.bin'])
    bad[100:108] = struct.pack('>Q', 456)
    out['bad_free_root.bin'] = bytes(bad)
    out['bad_truncated.bin'] = out['zlib.bin'][:300]
    return out


# ---------------------------------------------------------------------------
# lmkv persisted index: 20-byte header (version u64, used i32, ring position
# i32, next row i32) and capacity x 16-byte slots (key i64, row i32, size i32).

def lmkv_index(version, used, pos, next_row, slots):
    return struct.pack('<QiiI', version, used, pos, next_row & 0xFFFFFFFF) + b''.join(
        struct.pack('<qii', k, r, n) for k, r, n in slots)


def lmkv_index_seeds():
    full = [(11, 2, 5), (12, 3, 6), (-13, 4, 7)]
    return {
        'filling.bin': lmkv_index(1, 2, 2, 4, [(1, 2, 9), (2, 3, 1), (0, 0, 0)]),
        'full_wrapped.bin': lmkv_index(0, 3, 1, 5, full),
        'deleted_slot.bin': lmkv_index(7, 3, 0, 5, [(11, 2, 0), (12, 3, 6), (13, 4, 7)]),
        'empty.bin': lmkv_index(0, 0, 0, 2, [(0, 0, 0)]),
        'bad_shape.bin': lmkv_index(0, 2, 1, 5, full),
        'bad_row.bin': lmkv_index(0, 3, 0, 5, [(11, 1, 5), (12, 3, 6), (13, 4, 7)]),
        'bad_size.bin': lmkv_index(0, 3, 0, 5, [(11, 2, -5), (12, 3, 6), (13, 4, 7)]),
        'bad_length.bin': lmkv_index(0, 3, 0, 5, full)[:-3],
        'short_header.bin': lmkv_index(0, 0, 0, 2, [])[:11],
    }


def path_document_seeds():
    """Path documents of a data provider: XML files, and the text form."""
    return {
        'dirs.xml': '<config><dirs><data>./data/</data><res>../res/</res><log>/abs/log</log></dirs></config>',
        'dirs_backslash.xml': '<c><dirs><data>.\\map\\</data><diff></diff></dirs></c>',
        'text.txt': '<data> ./map/ </data><res>./res</res>',
        'no_dirs.xml': '<config><other/></config>',
        'long_value.xml': '<c><dirs><data>./' + 'a' * 600 + '</data></dirs></c>',
        'bad_unclosed.xml': '<config><dirs><data>./x</dirs>',
        'bad_empty.xml': '',
        'nested.xml': '<c><dirs><data><data>./in/</data></data></dirs><dirs><res>./second/</res></dirs></c>',
    }


# ---------------------------------------------------------------------------
# Glyph store records: a MessagePack array followed by the tag "se_Iden".

GLYPH_TAG = b'se_Iden'


def mp_uint(n):
    if n < 128:
        return bytes([n])
    if n < 256:
        return b'\xcc' + bytes([n])
    if n < 65536:
        return b'\xcd' + struct.pack('>H', n)
    return b'\xce' + struct.pack('>I', n)


def mp_int(n):
    if n >= 0:
        return mp_uint(n)
    if n >= -32:
        return struct.pack('b', n)
    if n >= -128:
        return b'\xd0' + struct.pack('b', n)
    if n >= -32768:
        return b'\xd1' + struct.pack('>h', n)
    return b'\xd2' + struct.pack('>i', n)


def mp_array(items):
    return bytes([0x90 | len(items)]) + b''.join(items)


def glyph_header(width, height, crc, reserved, length):
    return mp_array([mp_uint(width), mp_uint(height), mp_uint(crc), mp_int(reserved), mp_uint(length)]) + GLYPH_TAG


def glyph_record_seeds():
    pixels = bytes(range(6))
    crc = zlib.crc32(pixels) & 0xFFFFFFFF
    return {
        'metrics.bin': mp_array([mp_int(v) for v in (12, -3, 96, -16, 1280, 1)]) + GLYPH_TAG,
        'metrics_floats.bin': mp_array([b'\xcb' + struct.pack('>d', 1.5), b'\xca' + struct.pack('>f', -2.0),
                                        b'\xa1x', b'\xc0', mp_int(-40000), mp_uint(70000)]) + GLYPH_TAG,
        'header.bin': glyph_header(3, 2, crc, 0, 6),
        'header_megapixel.bin': glyph_header(1024, 1024, 0xFFFFFFFF, 0, 1048576),
        'bad_header_length.bin': glyph_header(3, 3, crc, 0, 6),
        'bad_header_too_big.bin': glyph_header(1024, 1025, 0, 0, 1049600),
        'bad_header_reserved.bin': glyph_header(3, 2, crc, -1, 6),
        'bad_header_wide.bin': mp_array([mp_uint(70000), mp_uint(1), mp_uint(0), mp_uint(0), mp_uint(70000)]) +
        GLYPH_TAG,
        'tag_only.bin': GLYPH_TAG,
        'bad_no_tag.bin': glyph_header(3, 2, crc, 0, 6)[:-1],
        'bad_short.bin': b'se_Ide',
        'bad_huge_array.bin': b'\xdd\xff\xff\xff\xff' + GLYPH_TAG,
        'bad_huge_nested_map.bin': b'\x92\x01\xdf\x00\x10\x00\x00\x01' + GLYPH_TAG,
        'bad_cut_array.bin': b'\x95\x03\x02' + GLYPH_TAG,
        'bad_not_array.bin': mp_uint(5) + mp_array([mp_uint(1)]) + GLYPH_TAG,
        'bad_unused_byte.bin': b'\x91\xc1' + GLYPH_TAG,
        'nested_deep.bin': b'\x91' * 40 + b'\x00' + GLYPH_TAG,
    }


# ---------------------------------------------------------------------------
# Byte reader and streamed response receiver: the input is both the record
# and the script of reads (byte reader: one op byte per read from the end,
# op % 10 the read, a bit read's width in the byte before it, width + 2;
# receiver: odd op bytes append the next op >> 1 bytes, even ones consume
# op >> 1 bytes).

def byte_reader_seeds():
    def script(*ops):
        # Read from the end backwards: the first read is the last byte.
        return bytes(reversed([b for op in ops for b in (op if isinstance(op, tuple) else (op,))]))
    bits = lambda n: (7, n + 2)      # op 7, then the width byte (width + 2)
    signed = lambda n: (8, n + 2)
    begin, end, var, skip = 6, 9, 5, 14
    return {
        'varints.bin': bytes([0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xAC, 0x02]) + script(var, var, var, var),
        'bits.bin': bytes([0xA5, 0x3C, 0xFF, 0x12]) + script(begin, bits(3), bits(5), bits(9), end, signed(4)),
        'integers.bin': bytes(range(32)) + script(0, 1, 2, 3, skip, 0),
        'truncated_varint.bin': bytes([0x80, 0x80, 0x80]) + script(var),
        'wide_bits.bin': bytes([0xFF] * 6) + script(begin, bits(32), bits(33), signed(32), bits(0), end),
        'empty.bin': b'',
    }


def http_receiver_seeds():
    def append(body):
        return bytes([(len(body) << 1) | 1]) + body
    return {
        'pieces.bin': append(b'0123456789') + append(b'abcde') + bytes([4 << 1]) + append(b'FGHIJKLM'),
        'consume_all.bin': append(b'abc') + bytes([100 << 1]) + append(b'xyz'),
        'short_last_piece.bin': append(b'abc') + bytes([(60 << 1) | 1]) + b'tail',
        'empty_pieces.bin': bytes([1, 0, 1, 0]),
    }


# ---------------------------------------------------------------------------
# Packed lane-level blobs: header word count, header words (word 0 the time
# stamp), version length and text, item count, tile id, entries {type u16,
# 2 zero bytes, length u32}, payloads (little-endian).

def lnds_blob(version, tile_id, parts, timestamp=0, count=None, header_words=None):
    words = [timestamp] if header_words is None else header_words
    out = struct.pack('<I', len(words)) + b''.join(struct.pack('<I', w) for w in words)
    out += struct.pack('<I', len(version)) + version
    out += struct.pack('<II', len(parts) if count is None else count, tile_id & 0xFFFFFFFF)
    for kind, part in parts:
        out += struct.pack('<HHI', kind, 0, len(part))
    for _, part in parts:
        out += part
    return out


def lnds_tile_blob_seeds():
    good = lnds_blob(b'lane-version', 77, [(21, b'first'), (0, b''), (22, b'third part')])
    return {
        'three_parts.bin': good,
        'no_parts.bin': lnds_blob(b'', 1, []),
        'timestamped.bin': lnds_blob(b'k', 5, [(1, b'abc')], timestamp=1700000000),
        'two_header_words.bin': lnds_blob(b'v', 6, [(3, b'xy')], header_words=[1700000000, 9]),
        'bad_count.bin': lnds_blob(b'k', 5, [(1, b'abc')], count=0xFFFFFFFF),
        'bad_key_length.bin': struct.pack('<III', 1, 0, 0xFFFFFFF0) + b'xx',
        'bad_cut.bin': good[:-3],
        'bad_tag.bin': b'\0' * 20,
    }


def pb_field(number, wire, body):
    key = pb_varint(number << 3 | wire)
    if wire == 0:
        return key + pb_varint(body)
    return key + pb_varint(len(body)) + body


def lane_mapping_message_seeds():
    link = b''.join(pb_field(n, 0, 1000 * n) for n in range(1, 13))
    tile = pb_field(1, 0, 99) + pb_field(2, 0, 5) + pb_field(3, 2, link) + pb_field(3, 2, link) + pb_field(4, 2, link)
    lists = pb_field(1, 2, pb_varint(1) + pb_varint(300)) + pb_field(2, 0, 7) + pb_field(2, 0, 8)
    item = pb_field(1, 2, b'name') + pb_field(2, 2, b'style') + pb_field(3, 2, lists)
    extension = pb_field(1, 2, item) + pb_field(1, 2, b'')
    # An even first byte: the message bytes as they are.
    raw = {
        'mapping_tile.bin': tile,
        'extension.bin': extension,
        'empty.bin': b'',
        'bad_cut_link.bin': tile[:-3],
        'bad_wire_type.bin': b'\x0f',
        'bad_string_length.bin': b'\x0a\x04\x0a\x09ab',
    }
    out = {name: b'\x00' + data for name, data in raw.items()}
    # An odd first byte: values the target encodes (bit 1: an extension
    # instead of a mapping tile), then how the encoding is damaged.
    link_all = struct.pack('<H', 0x0FFF) + struct.pack('<Q', 1 << 40) + b''.join(
        struct.pack('<I', 1000 + n) for n in range(2, 4)) + struct.pack('<Q', 7) + b''.join(
        struct.pack('<I', 1000 + n) for n in range(5, 13))
    link_some = struct.pack('<H', 0x0801) + struct.pack('<Q', 5) + struct.pack('<I', 12)
    tile_values = struct.pack('<Qi', 0x1234567890, -3) + bytes([0x23]) + struct.pack('<H', 0b0101)
    tile_values += link_all + link_some + link_all + link_some + link_all
    out['structured_tile.bin'] = b'\x01' + tile_values + b'\x00\x00\x00'
    out['structured_tile_cut.bin'] = b'\x01' + tile_values + b'\x01\x21\x00'
    out['structured_tile_changed.bin'] = b'\x01' + tile_values + b'\x02\x05\x00'

    def text(t):
        return bytes([len(t)]) + bytes((c - 32) % 95 for c in t)
    item_lists = bytes([0b011]) + text(b'name') + text(b'style') + bytes([3, 2]) + struct.pack('<5I', 1, 300, 70000, 8, 9)
    item_plain = bytes([0b000]) + text(b'') + text(b'x')
    item_unpacked = bytes([0b101]) + text(b'lane') + text(b'') + bytes([0, 4]) + struct.pack('<4I', 0, 1, 2, 1 << 31)
    ext_values = bytes([3]) + item_lists + item_plain + item_unpacked
    out['structured_extension.bin'] = b'\x03' + ext_values + b'\x00\x00\x00'
    out['structured_extension_appended.bin'] = b'\x03' + ext_values + b'\x03\x02\x00\x0a\x7f\x01'
    return out


def lane_tile_buffer_seeds():
    """Lane tiles written by flatc from JSON against map_lane/data/lane_tile.fbs."""
    import json
    schema = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_lane', 'data', 'lane_tile.fbs')
    line = {'points': [{'x': 116.1, 'y': 39.9, 'z': 10}, {'x': 116.2, 'y': 39.8, 'z': 11}]}
    group = {'sectionId': 5, 'groupId': 2147483653, 'lanes': [
        {'kind': 1, 'ranges': [{'key': 160, 'spec': {'kind': 2, 'startFraction': 0, 'endFraction': 0,
                                                     'value': 589829}}], 'value32': 3}],
        'boundaries': [{'kind': 1, 'parts': [{'geometry': line}]}, {'kind': 4}]}
    tiles = {
        'full.json': {'status': 0, 'tileId': 123, 'laneGroups': [group, dict(group, reverse=True)],
                      'laneGroupRoads': [{'groupId': 2147483653, 'referenceLine': line, 'name': 'Main',
                                          'hasName': True, 'laneWidth': 3.5, 'attributes': {'bits0to3': 2}}],
                      'stringTable': ['Main', 'Side'],
                      'rangeValues': [{'flag': 1, 'start': 0.25, 'end': 0.75, 'hasValue': 1, 'value': 7}],
                      'referencedTileIds': [7, 9]},
        'empty.json': {},
        'roads_only.json': {'tileId': 9, 'laneGroupRoads': [{'groupId': 1}]},
    }
    out = {}
    with tempfile.TemporaryDirectory() as work:
        for name, tile in tiles.items():
            path = os.path.join(work, name)
            with open(path, 'w') as f:
                json.dump(tile, f)
            subprocess.run(['flatc', '--no-warnings', '-b', '-o', work, schema, path], check=True)
            with open(path[:-5] + '.bin', 'rb') as f:
                out[name[:-5] + '.bin'] = f.read()
    full = out['full.bin']
    out['bad_cut.bin'] = full[:len(full) // 2]
    out['bad_root_offset.bin'] = b'\xf0\xff\x00\x00' + full[4:]
    out['bad_short.bin'] = b'\x04\x00'
    return out


def lane_tile_reader_seeds():
    """A 4-byte little-endian section mask, then a lane tile with something
    in most sections (flatc from JSON against map_lane/data/lane_tile.fbs)."""
    import json
    schema = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_lane', 'data', 'lane_tile.fbs')
    line = {'points': [{'x': 116.1, 'y': 39.9, 'z': 10}, {'x': 116.2, 'y': 39.8, 'z': 11},
                       {'x': 116.3, 'y': 39.7, 'z': 12}]}
    spec = {'kind': 3, 'startFraction': 0.25, 'endFraction': 0.5, 'value': 0}
    parts = {'part0': [{'first': [1, 2], 'second': [3, 4], 'flag': 1}], 'part3': [{'bits0to6': 5, 'bit7': 1}],
             'part6': [{'bits0to11': 9, 'bit12': 1, 'zero': 0}]}
    stamp = {'key': 77, 'subKey': 2, 'reserved0': 0, 'reserved1': 0}
    group = {'sectionId': 5, 'groupId': 2147483653, 'sectionValue32': 71012,
             'ends': {'startIds': [1, 2], 'endIds': [3]},
             'boundaries': [{'kind': 1, 'parts': [{'geometry': line, 'markings': [
                 {'objectId': 9, 'bytes': [250, 1], 'spec': {'kind': 2, 'startFraction': 0, 'endFraction': 0,
                                                            'value': 131073}}]}]}],
             'lanes': [{'kind': -2, 'shape': {'valuesA': [4], 'bytes': [1]},
                        'ranges': [{'key': 160, 'spec': spec}], 'laneId': 8}],
             'refs': [{'sourceKey': 1, 'objectId': 2, 'tileId': 3, 'reserved': 0},
                      {'sourceKey': 4, 'objectId': 0, 'tileId': 6, 'reserved': 0}],
             'refLists': {'first': [{'key': 1, 'value': 2}]},
             'signals': {'entriesA': [{'ranges': {'specs': [spec]}, 'value16': -1, 'codes': {'low': 3, 'high': 1},
                                       'hasParts': True, 'parts': parts}],
                         'itemsA': [{'itemKey': 4, 'parts': parts, 'extent': {'first': 6, 'second': 1}}]},
             'marks': {'entries': [{'kind': 1, 'ranges': {'specs': [spec]}}]},
             'connectorSets': [{'connectors': [{'objectId': 3, 'shapes': [{'valuesB': [5]}]}, {'objectId': 0}]}],
             'pointMarks': {'marks': [{'objectId': 1, 'range': {'start': 0.5, 'end': 1.0}}]},
             'stops': {'entries': [{'point': {'stamp': stamp, 'value16A': 301,
                                              'position': {'position': {'x': 116.1, 'y': 39.9, 'z': 1}}},
                                    'extra': {'stamp': stamp, 'items': [{'a': 1, 'has': 1, 'zero0': 0, 'b': 2, 'zero1': 0, 'c': 300}]}}]},
             'objects': [{'extra': {'stamp': stamp}, 'objectId': 12884901888}],
             'value32': 4}
    tile = {'status': 0, 'tileId': 2622199468, 'tileFlag': 1, 'laneGroups': [group, {}],
            'laneGroupRoads': [{'groupId': 7, 'referenceLine': line, 'name': 'Main', 'attributes': {},
                                'extent': {'first': 1, 'second': 0}, 'laneWidth': 3.5}],
            'laneGroupLinks': [{'groupId': 1, 'links': [{'key': 2, 'objectIds': [3, 4]}]}],
            'sharedObjects': [{'kind': 200, 'object': {'geometry': line, 'vec2Values': [1], 'values16': [0, 1, 2]}},
                              {'kind': 200}],
            'laneGroupFeatures': [{'groupId': 1, 'points': [{'outline': line, 'values16A': [0, 1, 2]}],
                                   'parts': [{'geometry': line}], 'anchorsA': [{'attribute16': 3}],
                                   'outline': {'geometry': line, 'values16B': [1]},
                                   'objectRefs': [{'sourceKey': 1, 'objectId': 2, 'tileId': 3, 'reserved': 0}]}],
            'markingArrows': [{'groupId': 1, 'geometry': line}],
            'markingTexts': [{'groupId': 2, 'text': 'BUS', 'geometry': line}],
            'rangeValues': [{'flag': 1, 'start': 0.25, 'end': 0.75, 'hasValue': 1, 'value': 7}],
            'laneSegmentSets': [{'objectId': 1, 'segments': [{'geometry': line}]}],
            'linearObjects': [{'objectId': 1, 'geometry': line}],
            'renderPoints': [{'objectId': 1, 'group': {'items': [{'objectId': 2}]},
                              'position': {'x': 116.1, 'y': 39.9, 'z': 1}}],
            'roadAreas': [{'objectId': 1, 'outline': line, 'values16': [0, 1, 2]}],
            'linkedAreas': [{'objectId': 1, 'outline': line}],
            'curbLines': [{'objectId': 1, 'values32': [1], 'bytes': [39], 'geometry': line, 'values64': [5]}],
            'pointGroups': [{'groupId': 1, 'points': [{'label': [1, 2, 3], 'ints': {'a': 1, 'b': 2, 'c': 3}}]}],
            'referencedTileIds': [-1, 7],
            'objectRefsA': [{'sourceKey': 1, 'objectId': 2, 'tileId': 3, 'reserved': 0}],
            'objectIdSets': {'idsKind1': [1], 'idsKind2': [2]},
            'namedObjects': [{'kind': 1, 'objectIds': [1], 'name': 'Ring', 'languageRanges': {'first': [1]},
                              'style': {'secondText': 'a', 'firstText': 'b'}}],
            'objectSequences': [{'objectId': 1, 'items': [{'valueA': 1}]}],
            'segmentPairs': [{'tileId': 1, 'from': {'x': 1, 'y': 2, 'z': 3}}],
            'stringTable': ['a.glb', '']}
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, 'tile.json')
        with open(path, 'w') as f:
            json.dump(tile, f)
        subprocess.run(['flatc', '--no-warnings', '-b', '-o', work, schema, path], check=True)
        with open(os.path.join(work, 'tile.bin'), 'rb') as f:
            full = f.read()
    every = struct.pack('<I', 0x1FFFFF)
    return {
        'all_sections.bin': every + full,
        'parser_mask.bin': struct.pack('<I', 46133243) + full,
        'markings_only.bin': struct.pack('<I', 0x10) + full,
        'groups_only.bin': struct.pack('<I', 0x1) + full,
        'bad_cut.bin': every + full[:len(full) // 2],
        'bad_short.bin': every[:3],
    }


def lz4_literals(data):
    """One LZ4 block holding only literals."""
    n = len(data)
    out = bytearray()
    if n < 15:
        out.append(n << 4)
    else:
        out.append(0xF0)
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    return bytes(out) + data


def elf_hash(data):
    h = 0
    for c in data:
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def pack_file(entries, images=True, crc_ok=True):
    """entries: (name, stored, kind, original size)."""
    entries = sorted(entries, key=lambda e: elf_hash(e[0]))
    names = b''
    content = b''
    table = b''
    image = b''
    for i, (name, stored, kind, orig) in enumerate(entries):
        table += struct.pack('<8I', kind, len(names), len(name), elf_hash(name), len(content), len(stored), orig, 0)
        names += name
        content += stored
        image += struct.pack('<ii', 3 + i, 4 + i)
    stored_names = lz4_literals(names)
    stored_images = lz4_literals(image) if images else b''
    header = bytearray(b'ORVO' + bytes(28) + struct.pack('<5I', len(entries), len(stored_names), len(names),
                                                          len(content), len(stored_images)) + bytes(12))
    fixed = bytes(header) + table + stored_names
    crc = zlib.crc32(fixed) & 0xFFFFFFFF
    if not crc_ok:
        crc ^= 1
    fixed = fixed[:12] + struct.pack('<I', crc) + fixed[16:]
    return fixed + content + stored_images


def pack_archive_seeds():
    raw = (b'icon.png', b'\x89PNG', 0, 4)
    lz4 = (b'style.json', lz4_literals(b'{"a":1}'), 1, 7)
    zl = (b'data.bin', zlib.compress(b'zlib zlib zlib'), 2, 14)
    return {
        'ok_three_kinds.pack': pack_file([raw, lz4, zl]),
        'ok_no_images.pack': pack_file([raw], images=False),
        'ok_empty.pack': pack_file([]),
        'bad_crc.pack': pack_file([raw, lz4], crc_ok=False),
        'bad_size_mismatch.pack': pack_file([(b'x', b'abc', 0, 5)]),
        'bad_short.pack': b'ORVO' + bytes(59),
    }


def crc8(data):
    c = 0
    for b in data:
        c ^= b
        for _ in range(8):
            c = ((c << 1) ^ 0x31) & 0xFF if c & 0x80 else (c << 1) & 0xFF
    return c


def terrain_key(text=b'OrvoTerrainCache'):
    text = text.ljust(16, b'\0')[:16]
    return bytes(text[15 - i] ^ ((0xA5 + 13 * i) & 0xFF) for i in range(16))


def terrain_scramble(payload, key):
    b = bytearray(payload)
    n = len(b)
    q = n // 4
    for i in range(1, n // 2, 2):
        b[i], b[n - 1 - i] = b[n - 1 - i], b[i]
    m = 3 * q - 1
    for j in range(q):
        b[j] ^= key[m % 16]
        b[m] ^= key[j % 16]
        if j % 2 == 1:
            b[j], b[m] = b[m], b[j]
        m -= 1
    m = n - 1
    for j in range(q, 2 * q):
        b[j] ^= key[m % 16]
        b[m] ^= key[j % 16]
        if j % 2 == 0:
            b[j], b[m] = b[m], b[j]
        m -= 1
    for k in range(n % 4):
        b[n - 1 - k] ^= key[k]
    return bytes(b)


def terrain_record(payload, version=1, length=None, check=None):
    head = struct.pack('<HB5xQ', version, crc8(payload) if check is None else check,
                       len(payload) if length is None else length)
    return head + terrain_scramble(payload, terrain_key())


def terrain_record_seeds():
    tile = bytes(range(256)) * 3
    return {
        'ok_tile.dat': terrain_record(tile),
        'ok_short.dat': terrain_record(b'ab'),
        'ok_empty.dat': terrain_record(b''),
        'bad_version.dat': terrain_record(b'payload', version=2),
        'bad_check.dat': terrain_record(b'payload', check=0),
        'bad_length.dat': terrain_record(b'payload', length=1 << 40),
        'bad_header.dat': b'\x01\x00\x00',
    }
# ---------------------------------------------------------------------------
# Light style messages: the parser tests' text fixtures encoded with protoc
# (installed by scripts/setup.sh), plus a few broken byte strings.

LIGHT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_base', 'core', 'light'))


def light_style_seeds():
    seeds = {}
    data_dir = os.path.join(LIGHT_DIR, 'tests', 'data')
    for name in sorted(os.listdir(data_dir)):
        if not name.endswith('.txtpb'):
            continue
        with open(os.path.join(data_dir, name), 'rb') as f:
            text = f.read()
        encoded = subprocess.run(['protoc', '--encode=maco_light.LightStyle', '-I', LIGHT_DIR,
                                  os.path.join(LIGHT_DIR, 'light_style.proto')],
                                 input=text, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        seeds[name[:-len('.txtpb')] + '.bin'] = encoded
    full = seeds['full.bin']
    seeds['bad_cut.bin'] = full[:len(full) // 2]
    seeds['bad_huge_length.bin'] = b'\x0a\xff\xff\xff\xff\x0f'
    seeds['bad_group.bin'] = b'\x0b\x0c'
    return seeds



# ---------------------------------------------------------------------------
# Style files, style rule files and skin configuration documents: the text
# fixtures of the style framework and its default style set, encoded with
# the framework's own encoding script (it joins the serialized parts in).

STYLE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'style', 'framework'))
STYLE_PROTO_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_base', 'core', 'style'))
# The card style messages (POI card styles, card style sheets) that style
# files embed.
CARD_PROTO_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'style', 'card'))


def encode_style(path, message):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out.bin')
        subprocess.run(['cmake', '-DPROTOC=protoc', '-DPROTO_DIR=' + STYLE_PROTO_DIR,
                        '-DEXTRA_PROTO_DIR=' + STYLE_DIR + ',' + CARD_PROTO_DIR, '-DMESSAGE=' + message,
                        '-DINPUT=' + path,
                        '-DOUTPUT=' + out, '-P', os.path.join(STYLE_DIR, 'encode_style.cmake')],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out, 'rb') as f:
            return f.read()


def style_file_seeds():
    seeds = {}
    for folder in (os.path.join(STYLE_DIR, 'tests', 'data'), os.path.join(STYLE_DIR, 'default_styles')):
        for name in sorted(os.listdir(folder)):
            if not name.endswith('.txtpb') or name.startswith(('rule_', 'record_')):
                continue
            seeds[name[:-len('.txtpb')] + '.bin'] = encode_style(os.path.join(folder, name), 'MapStyle.StyleFile')
    mixed = seeds['mixed.bin']
    seeds['bad_cut.bin'] = mixed[:len(mixed) // 2]
    seeds['bad_huge_length.bin'] = b'\x0a\xff\xff\xff\xff\x0f'
    # A wrap whose contents hold a container with a huge record length.
    seeds['bad_inner_length.bin'] = b'\x0a\x0b\x08\x02\x1a\x07\x12\x05\x08\x01\x1a\xff\x7f'
    # Types the schema does not name (1000, 0xFFFFFFFF), and one beyond 32 bits.
    seeds['unknown_types.bin'] = (b'\x0a\x06\x08\xe8\x07\x1a\x01\x78' +
                                  b'\x0a\x09\x08\xff\xff\xff\xff\x0f\x1a\x01\x78')
    seeds['bad_wide_type.bin'] = b'\x0a\x0e\x08' + b'\xff' * 9 + b'\x01\x1a\x01\x78'
    # A card container whose card style sheet is cut in its middle.
    sheet = encode_style(os.path.join(STYLE_DIR, 'default_styles', 'parts', 'day_card_style.txtpb'),
                         'CardStyle.CardStyleSheet')
    entry = pb_varint(1 << 3) + pb_varint(71) + pb_len(2, sheet[:len(sheet) // 2]) + pb_len(3, b'card_style')
    seeds['bad_card_sheet.bin'] = pb_len(1, pb_varint(1 << 3) + pb_varint(0) + pb_len(3, pb_len(5, entry)))
    return seeds


def card_style_sheet_seeds():
    """Card style sheets: the default styles' and the tests' sheets, and damaged ones."""
    seeds = {}
    for folder in (os.path.join(STYLE_DIR, 'default_styles', 'parts'), os.path.join(STYLE_DIR, 'tests', 'data', 'parts')):
        for name in sorted(os.listdir(folder)):
            if name.endswith('_card_style.txtpb') or name.startswith('card_sheet_'):
                seeds[name[:-len('.txtpb')] + '.bin'] = encode_style(os.path.join(folder, name),
                                                                     'CardStyle.CardStyleSheet')
    day = seeds['day_card_style.bin']
    seeds['bad_cut.bin'] = day[:len(day) // 2]
    # A template whose text is cut off by its length (past the end).
    seeds['bad_past_end.bin'] = b'\x1a\x09\x0a\x01t\x12\x7f<div'
    # A sheet of sub-style 1 (a child source of the target's parent).
    seeds['child.bin'] = b'\x08\x01' + seeds['card_sheet_child.bin'][2:]
    # A style whose record's level range runs backwards.
    seeds['bad_levels.bin'] = b'\x12\x0a\x08\x07\x3a\x06\x20\x0f\x28\x0e\x38\x00'
    return seeds


def card_rule_set_seeds():
    """Card rule texts: every form, the fixture style's rules, and texts refused at a line."""
    return {
        'forms.txt': b'when ${poiName} poi_named\r\nwhen A big\n\ndefault small\n'
                     b'subcard ${rating} rating poi_rating\ngroup 2 A B\ngroup 0\nwhen ${cardKey} fallback\nflag 255\n',
        'fixture.txt': b'when ${poiName} poi_named\nsubcard ${rating} rating poi_rating',
        'blank.txt': b'  \t\r\n\n',
        'bad_flag.txt': b'when A big\nflag 300\n',
        'bad_group.txt': b'group -1 A\n',
        'bad_word.txt': b'when A big\nwhenever B small\n',
        'bad_arity.txt': b'subcard p n\n',
        'bad_long_line.txt': b'when A big\nwhen ' + b'k' * 2000 + b' big\n',
        'nul.txt': b'when A\x00B big\nflag 1\n',
    }


def style_rule_seeds():
    seeds = {}
    folder = os.path.join(STYLE_DIR, 'tests', 'data')
    for name in sorted(os.listdir(folder)):
        if name.startswith('rule_') and name.endswith('.txtpb'):
            seeds[name[:-len('.txtpb')] + '.bin'] = encode_style(os.path.join(folder, name),
                                                                 'MapStyleRule.StyleRuleFile')
    basic = seeds['rule_basic.bin']
    seeds['bad_cut.bin'] = basic[:len(basic) - 3]
    seeds['bad_huge_length.bin'] = b'\x2a\xff\xff\xff\xff\x0f'
    return seeds


SKIN_CONFIG = {
    'default.json': open(os.path.join(STYLE_DIR, 'default_styles', 'config_1_25.json'), 'rb').read(),
    'duplicates.json': b'{"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "a"},'
                       b' {"mapmode": 256, "maptime": 0, "mapstate": 0, "stylefile": "b", "animation_switch": 1}]}',
    'stem_number.json': b'{"data": [{"mapmode": 1, "stylefile": 5}, {"mapmode": 1, "stylefile": "x"}]}',
    'long_stem.json': b'{"data": [{"mapmode": 0, "stylefile": "' + b'y' * 200 + b'"}]}',
    'huge_numbers.json': b'{"data": [{"mapmode": 1e300, "maptime": -1e300, "mapstate": 3.5, "stylefile": "z"}]}',
    'empty_object.json': b'{}',
    'zero_inside.json': b'{"data": [{"stylefile": "q"}]}\x00garbage',
    'bad_unterminated.json': b'{"data": [{"mapmode": 0, "stylefile": "a"',
    'bad_nesting.json': b'[' * 2000,
}


# ---------------------------------------------------------------------------
# Road tile records: secondary length (u16), secondary bytes, main bytes. The
# city tiles are those of the bmd_tile corpus (written by tools/fixture_city
# in raw mode): base-map tiles (city_*) and road tiles (road_*, from its
# road/ folder; their side roads carry directions).

def road_parser_seeds():
    seeds = {}
    source = os.path.join(ROOT, 'bmd_tile')
    for name in sorted(os.listdir(source)):
        if not name.startswith(('city_', 'road_')) or not name.endswith('.bmd'):
            continue
        with open(os.path.join(source, name), 'rb') as f:
            main = f.read()
        names = b''
        names_path = os.path.join(source, name[:-len('.bmd')] + '.names')
        if os.path.exists(names_path):
            with open(names_path, 'rb') as f:
                names = f.read()
        seeds[name[:-len('.bmd')]] = struct.pack('<H', len(names)) + names + main
    if seeds:
        first = seeds[sorted(seeds)[0]]
        seeds['bad_truncated'] = first[:len(first) // 2]
        # Version 9000 in the main header.
        main = bytearray(first[2 + struct.unpack('<H', first[:2])[0]:])
        if len(main) >= 6:
            main[2:4] = struct.pack('<H', 9000)
            seeds['bad_version'] = b'\x00\x00' + bytes(main)
    seeds['bad_short'] = b'\x05\x00BM'
    return seeds


# ---------------------------------------------------------------------------
# Space-monitor configuration files ("otecj"): JSON rows shuffled into three
# strands, framed, with a sum byte and a length byte at the end.

def otecj(json_text, start=b'<o:', end=b':o/>', sum_delta=0, length_delta=0):
    body = json_text.encode('utf-8')
    body += b'\0' * (-len(body) % 3)
    strands = [body[i::3] for i in range(3)]
    first = strands[0][::-1]

    def rot13(c):
        if 97 <= c <= 122:
            return 97 + (c - 97 + 13) % 26
        if 65 <= c <= 90:
            return 65 + (c - 65 + 13) % 26
        return c
    second = bytes(rot13(c) for c in strands[1])
    third = bytes(c ^ 0x5A for c in strands[2])
    out = bytearray()
    for i in range(len(first)):
        out.append(first[i])
        out.append(second[i] if i < len(second) else 0)
        out.append(third[i] if i < len(third) else 0)
    data = start + bytes(out) + end
    return data + bytes([(sum(data) + sum_delta) % 256, (len(data) + length_delta) % 256])


def space_monitor_config_seeds():
    rows = ('[{"path":"files/render","isExternal":true,"containerType":0,"maxSize":530,"maxFileCount":-1,'
            '"maxDays":-1,"strategy":4,"forceThin":true,"onekeyClean":true,"moduleToken":7,"groupId":8},'
            '{"path":"files/logs","containerType":3,"maxDays":7.5,"strategy":1,"reservedDays":1.5,'
            '"reservedSize":-1,"reservedFileCount":-1}]')
    return {
        'ok_rows.otecj': otecj(rows),
        'ok_empty_array.otecj': otecj('[]'),
        'ok_object.otecj': otecj('{"path":"x"}'),
        'ok_odd_types.otecj': otecj('[1,"a",{"maxSize":"big","moduleToken":1e300,"path":7}]'),
        'ok_climbing.otecj': otecj('[{"path":"../up"},{"path":"/abs"},{"path":"a..b"}]'),
        'bad_sum.otecj': otecj(rows, sum_delta=1),
        'bad_length.otecj': otecj(rows, length_delta=1),
        'bad_frame.otecj': otecj(rows, start=b'<x:'),
        'bad_json.otecj': otecj('[{"path":'),
        'deep.otecj': otecj('[' * 5000),
        'short.otecj': b'\x01\x02\x03',
    }

def feature_profile_seeds():
    """Feature profile buffers: protobuf wire format written by hand."""
    varint = pb_varint

    def field(tag, value):
        if isinstance(value, int):
            return varint(tag << 3) + varint(value)
        return varint(tag << 3 | 2) + varint(len(value)) + value

    def f32(tag, x):
        return varint(tag << 3 | 5) + struct.pack('<f', x)

    header = field(1, field(1, 1))
    mapping = field(2, field(1, field(1, 0) + field(2, 0) + field(3, 0)) + field(2, 7))
    entries = field(1, field(1, 10) + field(2, 15) + field(2, b'')) + field(1, field(1, 12) + field(2, 18))
    records = field(4, field(1, 7) + field(2, entries[:len(entries) // 2]) + field(2, entries[len(entries) // 2:]))
    post = field(2, field(1, 1) + mapping + field(3, 7) + records)
    rec2 = field(2, field(1, 2) + mapping + records)
    extra = field(5, field(1, b'profile') + field(2, f32(1, 1.0) + f32(8, 0.5)))
    return {
        'post_process.bin': header + post,
        'two_types_and_globals.bin': header + post + rec2 + extra,
        'bad_no_header.bin': post,
        'bad_truncated.bin': (header + post)[:-3],
        'bad_wire_type.bin': header + bytes([0x13]),
        'empty.bin': b'',
        # As the style loader hands a host's profile over: two zero bytes
        # appended after a last byte that is not 0.
        'padded_by_the_loader.bin': header + post + b'\0\0',
    }
    # fixture_city.bin (not written here) is the fixture city's profile as
    # devkit/fixture/fixture_feature_profile.cpp encodes it.


# ---------------------------------------------------------------------------
# Building chapters: the city tiles of the bmd_tile corpus that hold
# buildings (levels 15 and up), and hand-made tiles with one building
# chapter: delta-coded footprints, point flags and round marks, the three
# roof kinds, a degenerate ring and a cut-off chapter.

def bmd_building_tile(features):
    body = struct.pack('<H', 1)
    body += struct.pack('<IIBBffI', 0, 0, 5, 15, 15.0, 20.0, 401)
    body += struct.pack('<H', len(features))
    for fid, flags, height, base, roof, points in features:
        body += struct.pack('<IBHHBIH', fid, flags, height, base, roof, 0xFF808080, len(points))
        for x, y, value, pflags in points:
            body += struct.pack('<iihHB', x, y, 0, value, pflags)
    return b'BM' + struct.pack('<HBB', 8000, 1, 0) + struct.pack('<BI', 50, len(body)) + body


# Indoor rings whose walls the indoor building mesh refuses (shared by the
# indoor_rings and indoor_source seeds).
WALLS_NAN_X = [(0, 0, 0), (64, 0, 0), (float('nan'), 64, 0), (0, 64, 0)]
WALLS_INF_X = [(0, 0, 0), (64, 0, 0), (float('inf'), 64, 0), (0, 64, 0)]
WALLS_FAR_APART = [(-3e38, 0, 0), (3e38, 0, 0), (3e38, 3e38, 0), (-3e38, 3e38, 0)]
WALLS_LONG = [(0, 0, 0), (4e10, 0, 0), (4e10, 4e10, 0), (0, 4e10, 0)]


def indoor_rings_seeds():
    def outline(rings, kind=3, flags=0, roof_base=0, wall_base=0, hidden=(), h=12.0, normals=None, total=None):
        counts = [len(r) for r in rings]
        head = struct.pack('<BBBHH', len(rings), 1 if kind == 3 else 0, flags, roof_base, wall_base)
        head += b''.join(struct.pack('<H', c) for c in counts)
        head += struct.pack('<I', total if total is not None else sum(counts))
        head += struct.pack('<B', len(hidden)) + b''.join(struct.pack('<I', i) for i in hidden)
        head += struct.pack('<f', h)
        per = 3 if kind == 3 else 2
        body = b''.join(struct.pack('<%df' % per, *p[:per]) for r in rings for p in r)
        if normals:
            body += b''.join(struct.pack('<3f', *v) for v in normals)
        return head + body

    square = [(0, 0, 0), (64, 0, 0), (64, 64, 0), (0, 64, 0)]
    hole = [(16, 16, 0), (16, 48, 0), (48, 48, 0), (48, 16, 0)]
    s = 0.70710678
    return {
        'square': outline([square]),
        'square_fan': outline([square], flags=1, roof_base=10, wall_base=4),
        'with_hole': outline([square, hole], hidden=(1, 9, 70000)),
        'with_hole_2d': outline([square, hole], kind=2),
        'smooth': outline([square], flags=2, normals=[(-s, -s, 0), (s, -s, 0), (s, s, 0), (-s, s, 0)], hidden=(2,)),
        'lying_total': outline([square, hole], flags=4, total=12),
        'base_wraps': outline([square], roof_base=65533, wall_base=65530),
        # Wall lengths that are NaN, infinite or that carry the walls'
        # texture counter past 2^31.
        'walls_nan_x': outline([WALLS_NAN_X]),
        'walls_inf_x': outline([WALLS_INF_X]),
        'walls_far_apart': outline([WALLS_FAR_APART]),
        'walls_long': outline([WALLS_LONG]),
    }


def building_chapter_block_seeds():
    """Building chapter data blocks: shapes, classes, buildings and parts."""
    var = pb_varint

    def bits(fields):
        acc, n = 0, 0
        for value, width in fields:
            acc = (acc << width) | (value & ((1 << width) - 1))
            n += width
        pad = (-n) % 8
        acc <<= pad
        return acc.to_bytes((n + pad) // 8, 'big')

    square = (var(1) + var(4) + bits([(10, 8), (10, 8), (0, 1), (1, 1), (5, 5)]) +
              bits([(10, 5), (0, 5), (0, 1), (0, 5), (10, 5), (1, 1), (-10, 5), (0, 5), (0, 1)]) + b'\x00')

    def part(flags, height, extra=b''):
        return (b'\x01' + var(0) + var(0) + var(0) + var(3) + var(4) + struct.pack('<H', 7) + var(0) +
                var(height) + bytes([flags]) + extra)

    def building(ident, metres, parts):
        body = struct.pack('<Q', ident) + var(0) + var(metres) + struct.pack('<H', len(parts))
        body += b''.join(var(len(p)) for p in parts)
        return body + b''.join(parts)

    def chapter(buildings):
        return (bytes([8]) + var(1) + square + var(1) + struct.pack('<I', 77) + var(len(buildings)) +
                b''.join(buildings))

    good = chapter([building(1, 30, [part(0x05, 12), part(0x08, 20, b'\xee\xee')]), building(2, 5, [])])
    return {
        'two_buildings': good,
        'no_parts': chapter([building(9, 60, [])]),
        'truncated': good[:len(good) // 2],
        'no_shapes': bytes([8]) + var(0),
        'two_vertices': bytes([8]) + var(1) + var(1) + var(2) + b'\x00' * 8,
        'resolution_31': bytes([31]) + var(1) + square,
        # Points far off the world: a 31-bit delta that carries a vertex
        # some 42,000 degrees east, and a part offset of 2^31 - 1 grid units.
        'vertex_off_the_world': (bytes([8]) + var(2) + square + var(1) + var(3) +
                                 bits([(10, 8), (10, 8), (0, 1), (0, 1), (31, 5)]) +
                                 bits([((1 << 30) - 1, 31), (0, 31), (0, 1), (-((1 << 30) - 1), 31), (0, 31),
                                       (0, 1)]) + b'\x00' + var(1) + struct.pack('<I', 77) + var(1) +
                                 building(3, 10, [])),
        'part_off_the_world': chapter([building(4, 30, [b'\x01' + var(0) + var(0) + var(0) + var(0x7FFFFFFF) +
                                                        var(0) + struct.pack('<H', 7) + var(0) + var(12) +
                                                        bytes([0x04])])]),
    }



def raster_tile_blob_seeds():
    """Raster tiles as the store keeps them: re-saved ETC2 blobs (CRC word,
    "ETC2", stored code, payload), one with a broken CRC, and downloaded
    PNG and JPEG tiles behind the 4-byte prefix."""
    def resaved(code, payload):
        body = b'ETC2' + struct.pack('<I', code) + payload
        return struct.pack('<I', zlib.crc32(body) & 0xFFFFFFFF) + body
    etc_rgb = bytes((i * 37) & 0xFF for i in range(32768))
    seeds = {
        'etc2_rgb8': resaved(11, etc_rgb),
        'etc2_rgba8_short': resaved(15, etc_rgb),
        'etc2_unknown_code': resaved(9, b'\x00' * 64),
    }
    broken = bytearray(seeds['etc2_rgb8'])
    broken[40] ^= 1
    seeds['etc2_broken_crc'] = bytes(broken)
    rgb_rows = [b''.join(bytes(((x // 32) * 30, (y // 32) * 30, 90)) for x in range(256)) for y in range(256)]
    seeds['png_256_rgb'] = b'\x00' * 4 + png(256, 256, 8, 2, rgb_rows)
    seeds['png_255_rgb'] = b'\x00' * 4 + png(255, 256, 8, 2, [r[:255 * 3] for r in rgb_rows])
    seeds['jpeg_header_256'] = b'\x00' * 4 + bytes([0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01, 0x00, 0x01,
                                                      0x00, 0x01, 0x01, 0x11, 0x00])
    return seeds

def building_chapter_seeds():
    seeds = {}
    source = os.path.join(ROOT, 'bmd_tile')
    for name in sorted(os.listdir(source)):
        if not name.startswith('city_') or not name.endswith('.bmd'):
            continue
        if int(name[len('city_'):len('city_') + 4], 16) < 15:
            continue
        with open(os.path.join(source, name), 'rb') as f:
            seeds[name[:-len('.bmd')]] = f.read()
    end = 0x06
    seeds['shapes'] = bmd_building_tile([
        (1, 0, 300, 0, 0, [(0, 0, 0, 0), (0, 200, 2, 0), (200, 200, 2, 0), (200, 0, 2, end)]),
        (2, 1, 120, 30, 1, [(300, 300, 0, 0), (100, 0, 1, 1), (0, 100, 0, 1), (-50, 0, 3, 1), (0, 50, 1, 1),
                            (-50, 0, 0, 1 | end)]),
        (3, 0, 800, 0, 2, [(500, 500, 0, 0), (600, 500, 1, 0), (600, 520, 1, 0), (600, 540, 0, 0),
                           (600, 560, 1, 0), (500, 560, 2, end)]),
        (4, 0, 50, 0, 1, [(10, 10, 0, 0), (20, 20, 0, 0), (30, 30, 0, end)]),
    ])
    # Rings one after another in one feature: a block round two courtyards
    # (one delta-coded, one with round marks and point flags, given the
    # other way round), an island in a courtyard, and a second block.
    seeds['courtyards'] = bmd_building_tile([
        (5, 0, 400, 0, 1, [(0, 0, 0, 0), (0, 400, 0, 0), (400, 400, 0, 0), (400, 0, 0, end),
                           (40, 40, 0, 0), (0, 100, 0, 1), (100, 0, 0, 1), (0, -100, 0, 1 | end),
                           (200, 200, 2, 0), (300, 200, 3, 0), (300, 300, 2, 0), (200, 300, 1, end),
                           (230, 230, 0, 0), (270, 230, 0, 0), (270, 270, 0, 0), (230, 270, 0, end),
                           (600, 0, 0, 0), (600, 100, 0, 0), (700, 100, 0, 0), (700, 0, 0, end)]),
    ])
    seeds['bad_cut'] = seeds['shapes'][:-7]
    # A tile that carries a building model chapter (51) after its building
    # chapter, and one whose model chapter runs past the tile.
    block = building_chapter_block_seeds()['two_buildings']
    models = struct.pack('<BI', 51, len(block)) + block
    with_models = bytearray(seeds['shapes'] + models)
    with_models[4] += 1
    seeds['model_chapter'] = bytes(with_models)
    seeds['model_chapter_cut'] = bytes(with_models[:-3])
    return seeds
# Tile index (IndexProtocol: occupancy blocks and object boxes of an index
# tile)

def pb_key(field, wire):
    return pb_varint(field << 3 | wire)


def pb_int(field, n):
    return pb_key(field, 0) + pb_varint(n)


def index_key(level, x, y):
    return (level & 0x1F) << 48 | (y & 0xFFFFFF) << 24 | (x & 0xFFFFFF)


def index_block(rows, columns, key, bitmap=None, child=None, ids=()):
    body = pb_int(1, 0) + pb_int(2, 0) + pb_int(3, rows) + pb_int(4, columns) + pb_int(5, key)
    if bitmap is not None:
        body += pb_len(6, bitmap)
    if child is not None:
        body += pb_int(7, child)
    for node_id in ids:
        body += pb_len(8, node_id)
    return pb_len(5, body)


def index_morton(lon, lat):
    code = 0
    for i in range(32):
        code |= ((lon >> i) & 1) << (2 * i)
        code |= ((lat >> i) & 1) << (2 * i + 1)
    return code


def index_box(lon, lat, width, height, bottom=None, top=None, child=None, node_id=None):
    body = pb_int(1, index_morton(lon, lat)) + pb_int(2, width) + pb_int(3, height)
    if bottom is not None:
        body += pb_key(4, 5) + struct.pack('<f', bottom)
    if top is not None:
        body += pb_key(5, 5) + struct.pack('<f', top)
    if child is not None:
        body += pb_int(6, child)
    if node_id is not None:
        body += pb_len(7, node_id)
    return pb_len(4, body)


def index_root(*layers):
    return pb_int(1, 1) + pb_int(2, 1) + b''.join(pb_len(3, pb_int(1, 0) + pb_int(2, 0) + layer) for layer in layers)


def tile_index_seeds():
    blocks = index_root(pb_int(3, 1) + index_block(2, 3, index_key(12, 10, 20), b'\x21', child=77))
    ids = index_root(index_block(1, 4, index_key(12, 10, 20), b'\x0b', ids=(b'123', b'456')))
    boxes = index_root(index_box(0x20000000, 0x10000000, 5, 4, 2.0, 10.0, 9, b'42') +
                       index_box(0x80000000, 0x40000002, 1000, -4))
    return {
        'blocks.bin': blocks,
        'node_ids.bin': ids,
        'boxes.bin': boxes,
        'two_layers.bin': index_root(index_block(1, 1, index_key(8, 1, 1), b'\x01'),
                                     index_block(1, 1, index_key(8, 2, 2), b'\x01')),
        'no_bitmap.bin': index_root(index_block(64, 64, index_key(12, 0, 100))),
        'empty.bin': b'',
        'bad_block_larger_than_bitmap.bin': index_root(index_block(1000, 1000, index_key(12, 0, 2000), b'\xff')),
        'bad_negative_size.bin': index_root(index_block(-2, -3, index_key(12, 10, 20), b'\xff')),
        'bad_level.bin': index_root(index_block(1, 1, index_key(31, 0, 0), b'\x01')),
        'bad_truncated.bin': blocks[:len(blocks) - 4],
        'bad_missing_required.bin': pb_int(1, 1),
        'bad_huge_length.bin': pb_int(1, 1) + pb_int(2, 1) + b'\x1a\xff\xff\xff\xff\x0f',
        'bad_nonnumeric_ids.bin': index_root(index_block(1, 2, index_key(12, 10, 20), b'\x03',
                                                         ids=(b'x', b'99999999999999999999999'))),
    }

# ---------------------------------------------------------------------------
# Custom model data: model containers with 3D-object blocks

def dat_magic():
    h = 0
    for c in b'TessarinDat':
        h = (h * 131 + c) & 0xFFFFFFFF
    return h


def pad4(b):
    return b + b'\x00' * (-len(b) % 4)


def dat_container(segments):
    body = b''
    for name, payload, kind in segments:
        info = struct.pack('<6fI', 0, 0, 0, 0, 0, 0, 0) + struct.pack('<I', len(name)) + name
        info += struct.pack('<6f', -1, -1, -1, 1, 1, 1) + struct.pack('<I', 0) + b'\x00'
        body += pad4(struct.pack('<II', 12, 8 + len(info)) + info)
        chunk = struct.pack('<I', len(payload)) + payload + struct.pack('<Iii', kind, 0, 0)
        body += pad4(struct.pack('<II', 13, 8 + len(chunk)) + chunk)
    head = struct.pack('<IIII', 0, dat_magic(), 20, 0) + struct.pack('<II', 0, 0) + struct.pack('<i', len(segments))
    out = head + body
    return out[:12] + struct.pack('<I', len(out)) + out[16:]


def obj_section(entries):
    data = b''.join(bytes([len(n)]) + n + struct.pack('<I', len(d)) + d for n, d in entries)
    return struct.pack('<I', len(data)) + data


def obj_block(obj, mtls=(), textures=()):
    return struct.pack('<I', len(obj)) + obj + obj_section(mtls) + obj_section(textures)


def custom_model_data_seeds():
    square_points = b'v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\n'
    square_faces = b'f 1//1 2//1 3//1\nf 1//1 3//1 4//1\nf 1//1 2//1 3//1 4//1\n'
    square = square_points + square_faces
    textured = (b'v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 1 0\nusemtl roof\n'
                b'f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/1/1\nf 1/1/1 2/2/1 4/3/1\n')
    tex = png(2, 2, 8, 6, [bytes([255, 0, 0, 255, 0, 255, 0, 128]), bytes([0, 0, 255, 0, 9, 9, 9, 9])])
    mtls = ((b'day.mtl', b'newmtl roof\nKd 1 0.5 0\nmap_Kd roof.png\n'),
            (b'night.mtl', b'newmtl roof\nKd 0 0 1\nmap_Kd roof_night.png\nmap_Ka roof.png\n'))
    textures = ((b'roof.png', tex), (b'roof_night.png', tex), (b'dup.png', tex))
    good = dat_container([(b'obj', b'\x01' + obj_block(square), 0)])
    out = {
        'square.bin': good,
        'textured.bin': dat_container([(b'obj', b'\x01' + obj_block(textured, mtls, textures), 0)]),
        'single_mtl.bin': dat_container([(b'obj', b'\x01' + obj_block(textured, ((b'm.mtl', b''),), textures), 0)]),
        'two_segments.bin': dat_container([(b'obj', b'\x01' + obj_block(square), 0),
                                           (b'obj', b'\x01' + obj_block(textured, mtls, textures), 0)]),
        'big_face.bin': dat_container([(b'obj', b'\x01' + obj_block(square + b'f 1//1 2//1 3//1 4//1 1//1\n'), 0)]),
        'bad_magic.bin': good[:4] + b'\x00\x00\x00\x00' + good[8:],
        'bad_total_size.bin': good + b'\x00',
        'bad_truncated.bin': good[:len(good) // 2],
        'bad_obj_prefix.bin': dat_container([(b'obj', b'\x02' + obj_block(square), 0)]),
        'bad_kind.bin': dat_container([(b'obj', b'\x01' + obj_block(square), 13)]),
        'bad_no_normals.bin': dat_container([(b'obj', b'\x01' + obj_block(b'v 0 0 0\nf 1 1 1\n'), 0)]),
        'bad_obj_len.bin': dat_container([(b'obj', b'\x01' + struct.pack('<I', 0xFFFFFFF0) + square, 0)]),
        'bad_face_index.bin': dat_container([(b'obj', b'\x01' + obj_block(square + b'f 1//1 2//1 99//1\nf -1//1 2//1 3//1\n'), 0)]),
        'bad_section.bin': dat_container([(b'obj', b'\x01' + obj_block(square)[:-4] + struct.pack('<I', 200), 0)]),
        'unknown_segment.bin': dat_container([(b'raw_gltf', b'{}', 0)]),
        'gzip_texture.bin': dat_container([(b'obj', b'\x01' + obj_block(
            textured, mtls, ((b'roof.png', gzip.compress(tex, mtime=0)), (b'roof_night.png', gzip.compress(tex, mtime=0)[:20]))), 0)]),
        # Groups whose faces add no indexes (two corners, none), colour
        # values beyond the 32-bit range and a position beyond single
        # precision.
        'two_corner_faces.bin': dat_container([(b'obj', b'\x01' + obj_block(
            square_points + b'f 1//1 2//1\nf 2//1 3//1\nf 3//1 4//1\n'), 0)]),
        'faces_without_corners.bin': dat_container([(b'obj', b'\x01' + obj_block(square_points + b'f\nf\nf\n'), 0)]),
        'colour_1e30.bin': dat_container([(b'obj', b'\x01' + obj_block(
            square_points + b'usemtl red\n' + square_faces,
            ((b'day.mtl', b'newmtl red\nKd 1e30 -1e30 nan\n'), (b'night.mtl', b'newmtl red\nKd 0 0 1\n'))), 0)]),
        'bad_position_1e39.bin': dat_container([(b'obj', b'\x01' + obj_block(b'v 1e39 0 0\n' + square_points + square_faces), 0)]),
        # The directory as the model objects read it: glTF entries under
        # each of their names, a mixed container, and an unknown name after
        # a known one.
        'gltf_entry.bin': dat_container([(b'raw_gltf', gltf_triangle_json().encode('utf-8'), 0)]),
        'gltf_ext1_entry.bin': dat_container([(b'raw_gltf_ext1', gltf_triangle_json().encode('utf-8'), 0)]),
        'gltf_uv_entry.bin': dat_container([(b'raw_gltf_uv', gltf_triangle_json().encode('utf-8'), 0)]),
        'gltf_then_obj.bin': dat_container([(b'raw_gltf', gltf_triangle_json().encode('utf-8'), 0),
                                            (b'obj', b'\x01' + obj_block(square), 0)]),
        'bad_second_entry_name.bin': dat_container([(b'obj', b'\x01' + obj_block(square), 0),
                                                    (b'raw_fbx', b'1234', 0)]),
        'bad_gltf_entry_json.bin': dat_container([(b'raw_gltf', b'{"asset":{"version":"2.0"},"meshes":[{', 0)]),
    }
    return out


# ---------------------------------------------------------------------------
# glTF assets (fuzz/render/gltf_model_fuzz.cpp): a triangle with positions,
# normals and 16-bit indexes, as JSON with an embedded buffer and as the
# binary container; node hierarchies and transforms the parser refuses.

def gltf_triangle_buffer():
    data = struct.pack('<9f', 0, 0, 0, 2, 0, 0, 0, 3, 1) + struct.pack('<9f', 0, 0, 1, 0, 0, 1, 0, 0, 1)
    return data + struct.pack('<3H', 0, 1, 2) + b'\x00\x00'


def gltf_triangle_json(nodes='[{"mesh":0}]', buffer=None):
    if buffer is None:
        import base64
        buffer = ('{"byteLength":80,"uri":"data:application/octet-stream;base64,%s"}'
                  % base64.b64encode(gltf_triangle_buffer()).decode('ascii'))
    return ('{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":' + nodes +
            ',"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":0}]}],'
            '"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1]},"alphaMode":"MASK"}],'
            '"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[2,3,1]},'
            '{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"},'
            '{"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}],'
            '"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":36},'
            '{"buffer":0,"byteOffset":72,"byteLength":6}],"buffers":[' + buffer + ']}')


def glb(json_text, bin_data):
    text = json_text.encode('utf-8')
    text += b' ' * (-len(text) % 4)
    body = struct.pack('<I', len(text)) + b'JSON' + text
    if bin_data:
        bin_data += b'\x00' * (-len(bin_data) % 4)
        body += struct.pack('<I', len(bin_data)) + b'BIN\x00' + bin_data
    return b'glTF' + struct.pack('<II', 2, 12 + len(body)) + body


def gltf_model_seeds():
    def triangle_glb(nodes='[{"mesh":0}]'):
        return glb(gltf_triangle_json(nodes, '{"byteLength":80}'), gltf_triangle_buffer())
    return {
        'triangle.gltf': gltf_triangle_json(),
        'triangle.glb': triangle_glb(),
        'placed.glb': triangle_glb('[{"children":[1],"translation":[10,0,0]},{"mesh":0,"scale":[2,2,2],'
                                   '"rotation":[0,0,0.7071068,0.7071068]}]'),
        'matrix.gltf': gltf_triangle_json('[{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1]}]'),
        # 96 bytes: a buffer of byteLength 0 over a BIN chunk of four bytes
        # (tinygltf throws std::out_of_range on it).
        'bad_glb_buffer_length_0.glb': glb('{"asset":{"version":"2.0"},"buffers":[{"byteLength":0}]}        ',
                                           b'\x00' * 4),
        'bad_glb_buffer_too_long.glb': glb(gltf_triangle_json(buffer='{"byteLength":800}'), gltf_triangle_buffer()),
        'bad_glb_no_bin.glb': glb(gltf_triangle_json(buffer='{"byteLength":80}'), b''),
        'bad_translation_1e39.gltf': gltf_triangle_json('[{"mesh":0,"translation":[1e39,0,0]}]'),
        'bad_matrix_1e39.glb': triangle_glb('[{"mesh":0,"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,1e39,0,1]}]'),
        'bad_scales_1e20.gltf': gltf_triangle_json('[{"children":[1],"scale":[1e20,1,1]},{"mesh":0,"scale":[1e20,1,1]}]'),
        'bad_cycle.gltf': gltf_triangle_json('[{"mesh":0,"children":[0]}]'),
        'bad_outside_file.gltf': gltf_triangle_json(buffer='{"byteLength":80,"uri":"/etc/passwd"}'),
    }


# ---------------------------------------------------------------------------
# Indoor sources (fuzz/map/indoor_source_fuzz.cpp: flags, ring count, declared
# total, bases, height, hidden-edge and normal counts, ring point counts,
# hidden edges, points, normals; little-endian)

def indoor_source(rings, three=True, fan=False, total=None, first_base=0, second_base=0, height=8.0,
                  hidden=(), normals=None):
    flags = (1 if fan else 0) | (2 if three else 0) | (4 if normals is not None else 0)
    if total is None:
        total = sum(len(r) for r in rings)
    out = struct.pack('<BBHIIfHH', flags, len(rings), total, first_base, second_base, height, len(hidden),
                      len(normals) if normals is not None else 0)
    out += b''.join(struct.pack('<H', len(r)) for r in rings)
    out += b''.join(struct.pack('<I', h) for h in hidden)
    for ring in rings:
        for p in ring:
            out += struct.pack('<3f' if three else '<2f', *(p if three else p[:2]))
    for n in normals or []:
        out += struct.pack('<3f', *n)
    return out


def indoor_source_seeds():
    square = [(0, 0, 0), (40, 0, 0), (40, 40, 0), (0, 40, 0)]
    hole = [(15, 15, 0), (15, 25, 0), (25, 25, 0), (25, 15, 0)]
    closed = square + [square[0]]
    closed_hole = hole + [hole[0]]
    return {
        'square.bin': indoor_source([square]),
        'square_2d_fan.bin': indoor_source([square], three=False, fan=True),
        'hole.bin': indoor_source([square, hole]),
        'hole_2d.bin': indoor_source([square, hole], three=False),
        'closed_hole_hidden_joins.bin': indoor_source([closed, closed_hole], hidden=(4, 9)),
        'hidden_past_end.bin': indoor_source([square], hidden=(1, 4, 1000, 0xFFFFFFFF)),
        'smooth_normals.bin': indoor_source([square], normals=[(0.7, 0.7, 0), (1, 0, 0), (0, 1, 0), (0, 0, 0)]),
        'bases.bin': indoor_source([square], first_base=100, second_base=400),
        'bad_total_above.bin': indoor_source([square, hole], total=9),
        'bad_total_below.bin': indoor_source([square, hole], total=3),
        'bad_first_base_16bit.bin': indoor_source([square], first_base=65533),
        'bad_second_base_16bit.bin': indoor_source([square], second_base=65530),
        'bad_short_normals.bin': indoor_source([square], normals=[(1, 0, 0)]),
        'bad_two_points.bin': indoor_source([square[:2]]),
        'bad_no_rings.bin': indoor_source([]),
        'bad_cut.bin': indoor_source([square, hole])[:-10],
        'bad_collinear.bin': indoor_source([[(0, 0, 0), (10, 0, 0), (20, 0, 0), (30, 0, 0)]]),
        'bad_walls_nan_x.bin': indoor_source([WALLS_NAN_X]),
        'bad_walls_inf_x.bin': indoor_source([WALLS_INF_X]),
        'bad_walls_far_apart.bin': indoor_source([WALLS_FAR_APART]),
        'bad_walls_long.bin': indoor_source([WALLS_LONG]),
    }


# Indoor shop batches: shop items (per part a vertex count, triangles and,
# for side walls, outline segments), then two override rounds (mode,
# version, entries of shop id and style key) and an outline with its
# corner type and wall width. Multi-byte values are little-endian.
def indoor_shop_part(vertices, triangles, outline=None):
    out = struct.pack('<HB', vertices, len(triangles) // 3) + b''.join(struct.pack('<H', i) for i in triangles)
    if outline is not None:
        out += struct.pack('<B', len(outline) // 2) + b''.join(struct.pack('<H', i) for i in outline)
    return out


def indoor_shop(flags, parts, shop_id, second_id):
    return struct.pack('<B', flags) + b''.join(parts) + struct.pack('<BB', shop_id, second_id)


def indoor_overrides(mode, version, entries):
    return struct.pack('<BBB', mode, version, len(entries)) + b''.join(
        struct.pack('<BH', shop, key) for shop, key in entries)


def indoor_outline(points, corner, width):
    return struct.pack('<B', len(points)) + b''.join(struct.pack('<hh', x, y) for x, y in points) + struct.pack(
        '<Bb', corner, width)


def indoor_shop_batch_seeds():
    quad = [0, 1, 2, 0, 2, 3]
    flat = indoor_shop_part(4, quad)
    side = indoor_shop_part(8, quad + [4, 5, 6], [0, 1, 2, 3])
    shop = lambda i: indoor_shop(1 | 4 | 8, [flat, side], i, i % 3)
    square = [(0, 0), (40, 0), (40, 40), (0, 40)]
    tail = indoor_overrides(3, 1, [(1, 0xA00), (2, 0xB00)]) + indoor_overrides(2, 2, [(1, 0xC00)]) + \
        indoor_outline(square, 4, 3)
    many = struct.pack('<B', 33) + b''.join(shop(i) for i in range(33))
    return {
        'two_shops.bin': struct.pack('<B', 2) + shop(1) + shop(2) + tail,
        'thirty_three_shops.bin': many + tail,
        'top_part.bin': struct.pack('<B', 1) + indoor_shop(2, [indoor_shop_part(3, [0, 1, 2])], 5, 0) + tail,
        'bad_top_without_attributes.bin': struct.pack('<B', 1) + indoor_shop(2 | 16, [indoor_shop_part(3, [0, 1, 2])],
                                                                           5, 0) + tail,
        'bad_index_past_vertices.bin': struct.pack('<B', 1) + indoor_shop(1, [indoor_shop_part(4, [0, 1, 9])], 1, 0) +
        tail,
        'bad_outline_past_vertices.bin': struct.pack('<B', 1) + indoor_shop(4 | 8, [indoor_shop_part(
            4, quad, [0, 200])], 1, 0) + tail,
        'big_side.bin': struct.pack('<B', 2) + indoor_shop(4, [indoor_shop_part(65535, quad, [])], 1, 0) +
        indoor_shop(4, [indoor_shop_part(40000, quad, [])], 2, 0) + tail,
        'remove_overrides.bin': struct.pack('<B', 2) + shop(1) + shop(2) + indoor_overrides(3, 1, [(1, 0xA00)]) +
        indoor_overrides(1, 0, []) + indoor_outline(square, 1, -2),
        'degenerate_outline.bin': struct.pack('<B', 0) + indoor_overrides(0, 0, []) + indoor_overrides(0, 0, []) +
        indoor_outline([(0, 0), (0, 0), (5, 0), (10, 0), (0, 0)], 7, 10),
        'bad_cut.bin': (struct.pack('<B', 2) + shop(1) + shop(2) + tail)[:-7],
    }


# Traffic tiles as protocol-buffers fields: every wire type, and the ways the
# framing breaks (a length past the end, field number 0, a varint of more
# than 64 bits).
TRAFFIC_TILE_FRAMING = {
    'varint.bin': b'\x08\x01',
    'all_wire_types.bin': b'\x0a\x03abc\x15\x01\x02\x03\x04\x19\x01\x02\x03\x04\x05\x06\x07\x08',
    'short_bytes.bin': b'\x0a\x05ab',
    'field_zero.bin': b'\x00\x01',
    'long_varint.bin': b'\x08' + b'\xff' * 10 + b'\x01',
}

# Lottie item configurations: every key, keys the setters refuse, odd types
# and texts that are no object.
LOTTIE_CONFIG = {
    'all_keys.json': ('{"left":10,"top":20,"anchorX":0.5,"anchorY":1,"speed":2,"repeatCount":3,"scale":1.5,'
                      '"rotation":30,"flipType":2,"minFrame":1,"maxFrame":40,"stopedFrame":-2,"screenPos":true,'
                      '"scaleWithMap":false,"rotateWithMap":false,"pitchWithMap":false,"endFrame":5,"overlap":false,'
                      '"mapOverlap":true,"configStr":"x","extInfo":{"padding-top":1,"padding-right":2,'
                      '"padding-bottom":3,"padding-left":4}}'),
    'refused_values.json': '{"anchorX":1.01,"speed":0,"repeatCount":-2,"flipType":4}',
    'huge_numbers.json': '{"minFrame":1e300,"maxFrame":-1e300,"scale":1e39,"repeatCount":4294967296}',
    'odd_types.json': '{"left":"1","speed":[1],"screenPos":"yes","extInfo":"{\\"padding-top\\":7}"}',
    'not_object.json': '[1,2,3]',
    'unterminated.json': '{"left":1,',
}
# ---------------------------------------------------------------------------
# Route data: binary buffers, JSON documents, structured records
ROUTE_HEADER_CHECKSUM_TAG = 0x4B435452  # "RTCK" at offset 4: the CRC-32 covers the header too
def route_binary(point_offset=36, points=((419000000, 143000000), (419003600, 143000000), (419007200, 143003600)),
                 states=((1, 0), (2, 2)), flags=(5, 2, 5), roads=(), flag_count=None, seal=True,
                 header_checksum=False):
    body = bytearray()
    body += struct.pack('<i', len(points))
    for lon, lat in points:
        body += struct.pack('<ii', lon, lat)
    status_at = point_offset + len(body)
    body += struct.pack('<i', len(states))
    for s in states:
        body += struct.pack('<%di' % len(s), *s)
    flag_at = point_offset + len(body)
    body += struct.pack('<i', len(flags) if flag_count is None else flag_count) + bytes(flags)
    road_at = point_offset + len(body)
    body += struct.pack('<i', len(roads))
    for name, tail in roads:
        units = name.encode('utf-16-le')
        if len(name) % 2:
            units += b'\0\0'
        body += struct.pack('<I', len(units)) + units + struct.pack('<%di' % len(tail), *tail)
    header = bytearray(point_offset)
    struct.pack_into('<i', header, 0, point_offset)
    struct.pack_into('<i', header, 8, status_at)
    struct.pack_into('<i', header, 16, road_at)
    struct.pack_into('<i', header, 24, flag_at)
    crc = 0
    if header_checksum:
        struct.pack_into('<I', header, 4, ROUTE_HEADER_CHECKSUM_TAG)
        crc = zlib.crc32(bytes(header[:point_offset - 4]))
    crc = zlib.crc32(bytes(body), crc) & 0xFFFFFFFF if seal else 0
    struct.pack_into('<I', header, point_offset - 4, crc)
    return bytes(header + body)
def route_binary_seeds():
    return {
        'narrow': route_binary(roads=(('Main', (0, 3, 120, 4)),)),
        'extended': route_binary(point_offset=44, states=((1, 0, 0, 2), (2, 2, 2, 1)),
                                 roads=(('Ring', (0, 3, 0, 3, 120, 4)), ('Abc', (1, 2, 1, 2, 50, 2)))),
        'bad_flag_count': route_binary(flag_count=4),
        'bad_state_index': route_binary(states=((1, 0), (2, 3))),
        'bad_crc': route_binary(seal=False),
        'bad_point_count': route_binary()[:36] + struct.pack('<i', 0x20000001) + route_binary()[40:],
        'bad_short': route_binary()[:20],
        'tagged': route_binary(roads=(('Main', (0, 3, 120, 4)),), header_checksum=True),
        'tagged_extended': route_binary(point_offset=44, states=((1, 0, 0, 2), (2, 2, 2, 1)),
                                        roads=(('Ring', (0, 3, 0, 3, 120, 4)),), header_checksum=True),
        'bad_tagged_offset': bytes(route_binary(header_checksum=True)[:8]) + struct.pack('<i', 40) +
                             route_binary(header_checksum=True)[12:],
        'bad_overlap': route_binary()[:8] + struct.pack('<i', 40) + route_binary()[12:],
        'bad_longitude': route_binary(points=((0x7FFFFFFF, 143000000), (419003600, 143000000),
                                              (419007200, 143003600))),
        'bad_latitude': route_binary(points=((419000000, 95 * 3600000), (419003600, 143000000),
                                             (419007200, 143003600))),
        'bad_status_value': route_binary(states=((-1, 0), (99999, 2))),
        'bad_status_order': route_binary(states=((1, 0), (2, 2), (3, 1))),
        'bad_road_range': route_binary(roads=(('Main', (1, 3, 120, 4)),)),
        'bad_road_length': route_binary(roads=(('Main', (0, 3, -5, 4)),)),
        'bad_one_point': route_binary(points=((419000000, 143000000),), states=((1, 0),), flags=(5,)),
    }
def route_json_seeds():
    return {
        'p20_statuses_roads': '{"versionCode":1,"updateType":1,"data":{"coordinateTypes":"p20",'
                              '"point2ds":["1000,2000","1010,2000","1020,2010","1030,2020"],'
                              '"trafficStatus":["1,0","2,2,0,0"],'
                              '"roadNames":[["Main",0,4,300,2],["Short",0,2,10,1]]}}',
        'lonlat_speeds': '{"data":{"point2ds":["116.39,39.90","116.40,39.90","116.41,39.91","116.42,39.91",'
                         '"116.43,39.92"],"pointSpeeds":[10,10,100,100,100],'
                         '"driver":[[0,40,"FF00FF00"],[40,40,"0xFFFF0000"]]}}',
        'colors': '{"data":{"coordinateTypes":"lonlat","point2ds":["116.39,39.90","116.40,39.90"],'
                  '"point2dColors":["0xFF112233","FF445566"]}}',
        'bad_fields': '{"data":{"point2ds":["1,2,3",4,"5,6"],"trafficStatus":"x","pointSpeeds":[1]}}',
        'bad_truncated': '{"data":{"point2ds":["1,2","3,',
        'bad_numbers': '{"data":{"point2ds":["nan,nan","inf,-inf","1e999,1e999","abc,def","0x10,0x20"]}}',
        'bad_world': '{"data":{"point2ds":["596.5,10","116.40,95"]}}',
        'bad_p20_world': '{"data":{"coordinateTypes":"p20","point2ds":["1000,2000","-5,268435456"]}}',
        'bad_status_order': '{"data":{"coordinateTypes":"p20","point2ds":["1000,2000","1010,2000","1020,2000"],'
                            '"trafficStatus":["1,0","2,2","3,1"]}}',
        'bad_status_value': '{"data":{"coordinateTypes":"p20","point2ds":["1000,2000","1010,2000"],'
                            '"trafficStatus":["-1,0","99999,1"]}}',
        'bad_road': '{"data":{"coordinateTypes":"p20","point2ds":["1000,2000","1010,2000"],'
                    '"roadNames":[["Main",1,5,-3,2]]}}',
        'bad_one_point': '{"data":{"point2ds":["116.39,39.90"],"trafficStatus":["1,0"]}}',
        'bad_trailing': '{"data":{"point2ds":["116.39,39.90","116.40,39.90"]}}garbage',
        'bad_duplicate_key': '{"data":{"point2ds":["116.39,39.90","116.40,39.90"],"point2ds":["1,2","3,4"]}}',
        'bad_update_type': '{"updateType":1e30,"data":{"point2ds":["116.39,39.90","116.40,39.90"]}}',
        'bad_version_code': '{"versionCode":"x","data":{"point2ds":["116.39,39.90","116.40,39.90"]}}',
        'bad_status_scenes': '{"data":{"coordinateTypes":"p20","point2ds":["1000,2000","1010,2000"],'
                             '"trafficStatus":["99,0"]}}',
    }
def route_record(check=0, route_type=0, update_type=1, points2d=(), states=(), roads=(), flags2d=(),
                 points3d=(), flags3d=(), colors=(), ranges=()):
    out = bytearray(struct.pack('<BBB', check, route_type, update_type))
    out += struct.pack('<B', len(points2d)) + b''.join(struct.pack('<ii', *p) for p in points2d)
    out += struct.pack('<B', len(states)) + b''.join(struct.pack('<iiii', *s) for s in states)
    out += struct.pack('<B', len(roads))
    for name, tail in roads:
        raw = name.encode('utf-8')
        out += struct.pack('<B', len(raw)) + raw + struct.pack('<iiii', *tail)
    out += struct.pack('<B', len(flags2d)) + bytes(flags2d)
    out += struct.pack('<B', len(points3d)) + b''.join(struct.pack('<iii', *p) for p in points3d)
    out += struct.pack('<B', len(flags3d)) + bytes(flags3d)
    out += struct.pack('<B', len(colors)) + b''.join(struct.pack('<iiii', *c) for c in colors)
    out += struct.pack('<B', len(ranges)) + b''.join(struct.pack('<ii', *r) for r in ranges)
    return bytes(out)
def route_record_seeds():
    pts2 = tuple((419000000 + 3600 * i, 143000000) for i in range(5))
    pts3 = tuple((419000000 + 3600 * i, 143000000, 1000 * i) for i in range(6))
    return {
        'traffic': route_record(points2d=pts2, states=((1, 0, 0, 0), (2, 3, 0, 0)),
                                roads=(('Main', (0, 5, 300, 2)), ('x' * 255, (0, 5, 1, 1))), flags2d=(5,) * 5),
        'color_index': route_record(route_type=1, points2d=pts2, points3d=pts3, flags3d=(5,) * 6,
                                    colors=((0x11, 0, 0, 2), (0x22, -1, 2, 1), (0x33, 3, 3, 3), (0x44, 5, 6, 0)),
                                    ranges=((5, 9), (2, 4), (3, 6), (9, 20))),
        'bad_state_index': route_record(points2d=pts2, states=((1, -1, 0, 0),), flags2d=(5,) * 5),
        'bad_check': route_record(check=1, points2d=pts2, flags2d=(5,) * 5),
        'bad_3d_sum': route_record(route_type=1, points2d=pts2, points3d=pts3[:2],
                                   colors=((1, 0, 0, 0x7FFFFFFF), (2, 5, 0, 0x7FFFFFFF), (3, -1, 0, 4))),
        'bad_latitude': route_record(points2d=((419000000, 95 * 3600000),) + pts2[1:],
                                     states=((1, 0, 0, 0),), flags2d=(5,) * 5),
        'bad_status_value': route_record(points2d=pts2, states=((-1, 0, 0, 0), (99999, 3, 0, 0)), flags2d=(5,) * 5),
        'bad_status_order': route_record(points2d=pts2, states=((1, 0, 0, 0), (2, 3, 0, 0), (3, 2, 0, 0)),
                                         flags2d=(5,) * 5),
        'bad_road': route_record(points2d=pts2, states=((1, 0, 0, 0),), roads=(('Main', (3, 5, -1, 2)),),
                                 flags2d=(5,) * 5),
        'bad_color_range': route_record(route_type=1, points2d=pts2, points3d=pts3, flags3d=(5,) * 6,
                                        colors=((0x11, 0, -1, 6), (0x22, 5, 5, 0))),
        'bad_one_point': route_record(points2d=pts2[:1], states=((1, 0, 0, 0),), flags2d=(5,)),
    }

def route_name_entry(name, tail):
    units = name.encode('utf-16-le')
    if len(name) % 2:
        units += b'\0\0'
    return struct.pack('<i', len(units)) + units + b''.join(struct.pack('<i', v) for v in tail)
def route_names_seeds():
    two = route_name_entry('Main', (0, 5, 300, 2)) + route_name_entry('Oak', (4, 8, 120, 5))
    return {
        'two_roads': struct.pack('<iB', 2, 0) + two,
        'road_3d': struct.pack('<iB', 1, 1) + route_name_entry('Elm', (0, 5, 0, 0, 300, 2)),
        'outside_route': struct.pack('<iB', 1, 0) + route_name_entry('Far', (12, 9, 100, 1)),
        'bad_length_6': struct.pack('<iB', 2, 0) + struct.pack('<i', 6) + b'abcdef' + two,
        'bad_past_end': struct.pack('<iB', 3, 0) + two + struct.pack('<i', 512) + b'x' * 8,
        # Ranks below zero: a road of another route without length, and a
        # negative length.
        'rank_below_zero': (struct.pack('<iB', 2, 0) + route_name_entry('Nil', (0, 5, 0, 2)) +
                            route_name_entry('Neg', (4, 8, -7000, 1))),
    }


def vector_layer_style_seeds():
    # Third-layer style documents: constants, rule sets of every operation,
    # wrong types and documents that empty the store.
    return {
        'roads_constant': '{"roads":{"sourceName":"s","url":"u","line":{"name":"r","lineWidth":3,"color":"ff0000ff"}}}',
        'rule_sets': '{"l":{"polygon":{"name":"p","color":{"conditional":"prop","value":"A","nodes":['
                     '{"key":"kind","operation":"==","value":"river","style":"B"}]},'
                     '"borderWidth":{"conditional":"preset","value":1,"nodes":[{"key":"h","operation":">=",'
                     '"value":"12","style":5},{"key":"h","operation":"<=","value":"x","style":2},'
                     '{"operation":"!="},{"operation":">"},{"operation":"<"}]}}}}',
        'wrong_types': '{"a":{"point":{"radius":2.5,"visible":"true","content":1},"polyhedron":[]},"b":3}',
        'array_root': '[{"a":{}}]',
        'bad_truncated': '{"a":{"line":{"lineWidth":',
    }


def small_json_seeds():
    # Texts of the small in-place JSON reader: a server reply, a style
    # document, deep nesting and the failures the reader must refuse.
    return {
        'reply_ok': '{"code":0,"message":"ok","data":[1,-2.5e3,true,false,null,"a\\u00e9\\n"]}',
        'style_document': '{"layers":{"roads":{"width":3,"color":"#FF8800"}},"version":"2"}',
        'nested': '[[[[[[[[{"a":[{}]}]]]]]]]]',
        'bad_int_overflow': '{"v":9223372036854775808}',
        'bad_unterminated': '{"v":"open',
        'bad_wrong_bracket': '{"a":[1}}',
        'bad_leading_zero': '{"v":01}',
        'icon_reference': '{"src":"local://localpath/123.0?iconName=shop_a&x=0&y=64&w=32&h=32",'
                          '"style":"background-image:url(local://localpath/9?iconName=bg&x=5&h=8);'
                          'height:48;width:40;"}',
    }


def arrow_style_seeds():
    return {
        'twist_zoom_levels': '[{"type":0,"width":10,"headWidthRate":1.5,"headAngle":60,"purfleWidthRatio":0.5,'
                             '"level":[10,12]},{"type":0,"width":14,"level":[15,18]}]',
        'twist_distance': '[{"width":10,"hang":0.1,"height":0.4,"tailArrowLengthRatio":0.5,"rotateStepRatio":0.3,'
                          '"gradientStartRatioBeforeAnchorPoint":0.95,"gradientEndRatioAfterAnchorPoint":0.4,'
                          '"level":[100,300,15.57]}]',
        'wing_colours': '[{"width":40,"surfaceColor":"ff00ff00","wallColor":4278255360,"level":[16]},'
                        '{"WIDTH":20,"SurfaceColor":"0xff1368cf","level":[16,17]}]',
        'arrow3d_full': '[{"type":0,"width":12,"headWidthRate":2,"purfleWidthRatio1":0.1,"purfleWidthRatio2":0.15,'
                        '"shadowPurfleWidthRatio":0.25,"surfaceColor":"ffffffff","purfleColor1":"ff005bc8",'
                        '"purfleColor2":"ff00a2ff","wallColor":"ff1368cf","shadowColor":"99000000",'
                        '"shadowAngle":180,"shadowOffsetRate":0.5,"level":[14,15,16]}]',
        'bad_huge_numbers': '[{"width":1e300,"headAngle":0,"type":1e300,"level":[1e300,-1e300,"x",null]}]',
        'bad_root_object': '{"width":10,"level":[16]}',
        'bad_no_levels': '[1,"a",{"width":10},{"level":"16"}]',
        'bad_truncated': '[{"width":10,"level":[16',
    }


# ---------------------------------------------------------------------------
# Raster data blobs of the raster overlay item: CRC-32 of the rest, bound,
# 18 opacity bytes, PNG length, PNG.

def raster_blob(bound, alphas, png_bytes, declared=None, crc=None):
    body = struct.pack('<iiii', *bound) + bytes(a & 0xFF for a in alphas)
    body += struct.pack('<I', len(png_bytes) if declared is None else declared) + png_bytes
    return struct.pack('<I', zlib.crc32(body) if crc is None else crc) + body


def raster_overlay_blob_seeds():
    out = {}
    image = png(2, 2, 8, 6, [bytes([255, 0, 0, 255, 0, 255, 0, 128]), bytes([0, 0, 255, 0, 9, 9, 9, 9])])
    alphas = [100] * 6 + [50] * 6 + [-20, 0, 127, -128, 1, 99]
    bound = (100, 200, 300, 400)
    out['png_2x2.bin'] = raster_blob(bound, alphas, image)
    out['header_only.bin'] = raster_blob(bound, alphas, b'')
    out['length_past_end.bin'] = raster_blob(bound, alphas, image, declared=len(image) + 1)
    out['length_huge.bin'] = raster_blob(bound, alphas, image, declared=0xFFFFFFFF)
    out['bad_crc.bin'] = raster_blob(bound, alphas, image, crc=0x12345678)
    out['flat_bound.bin'] = raster_blob((5, 5, 5, 9), alphas, image)
    out['extreme_bound.bin'] = raster_blob((-2147483648, -2147483648, 2147483647, 2147483647), alphas, image)
    out['not_png.bin'] = raster_blob(bound, alphas, b'\x89PNG\r\n\x1a\nnot a png')
    out['short_41.bin'] = raster_blob(bound, alphas, b'')[:41]
    return out


# Screen plane images: picture kind, background kind (1 PNG, 2 raw RGBA, 3
# JPEG), raw width and height (16 bits each), the picture's length (32 bits),
# then the picture's and the background's bytes.
def plane_image(picture_kind, background_kind, width, height, picture, background, declared=None):
    length = len(picture) if declared is None else declared
    return struct.pack('<BBHHI', picture_kind, background_kind, width, height, length) + picture + background


def plane_image_seeds():
    out = {}
    magenta = bytes([255, 0, 255, 255, 0, 200, 0, 255] * 2)
    blue = bytes([30, 60, 200, 255] * 4)
    out['raw_2x2.bin'] = plane_image(2, 2, 2, 2, magenta, blue)
    pic_png = png(2, 2, 8, 6, [magenta[:8], magenta[8:]])
    bg_png = png(2, 2, 8, 2, [bytes([30, 60, 200] * 2)] * 2)
    out['png_rgba_over_png_rgb.bin'] = plane_image(1, 1, 0, 0, pic_png, bg_png)
    out['gzip_png_over_raw.bin'] = plane_image(1, 2, 2, 2, gzip.compress(pic_png, mtime=0), blue)
    out['sizes_differ.bin'] = plane_image(2, 2, 2, 2, magenta, blue[:8])
    out['raw_short.bin'] = plane_image(2, 2, 2, 2, magenta[:15], blue)
    out['length_past_end.bin'] = plane_image(2, 2, 2, 2, magenta, blue, declared=0xFFFFFFFF)
    out['huge_size.bin'] = plane_image(2, 2, 65535, 65535, magenta, blue)
    out['not_png.bin'] = plane_image(1, 2, 2, 2, b'\x89PNG\r\n\x1a\nnot a png', blue)
    return out


# ---------------------------------------------------------------------------
# Smart-map texts: the base64 variant of the map service's payloads (RFC
# 4648's alphabet), URL-encoded host texts, and the texts the smart map
# wraps, splits and fills (first byte: the separator and pattern).

# Card material messages: field 1 {1..5 int32, 6, 7 float, 8 int32 kind}.
def card_material_seeds():
    import struct
    def fixed32(field, value):
        return pb_varint((field << 3) | 5) + struct.pack('<f', value)
    def int_field(field, value):
        return pb_varint(field << 3) + pb_varint(value & 0xFFFFFFFFFFFFFFFF)
    full = b''.join(int_field(f, f * 3) for f in range(1, 6)) + fixed32(6, 2.0) + fixed32(7, 0.5) + int_field(8, 9)
    return {
        'full.bin': pb_len(1, full),
        'kind_only.bin': pb_len(1, int_field(8, 4)),
        'negative_values.bin': pb_len(1, int_field(1, -1) + int_field(4, -7)),
        'empty_part.bin': pb_len(1, b''),
        'bad_no_part.bin': int_field(2, 1),
        'bad_part_past_end.bin': b'\x0a\x7f\x40',
        'bad_float_cut.bin': pb_len(1, fixed32(6, 1.0))[:-2],
        'empty.bin': b'',
    }


# POI card style records: field 1 the card {1 name, 2 views {1 name, 2
# attributes {1 name, 2 value}}, 3/4 anchor, 5 side, 6 two-sided, 7 style
# id}, 2 sub-cards {1 key, 2 card, 3 name}, 3 templates {1 name, 2 text, 3
# style id}.
def poi_card_style_seeds():
    def text(field, value):
        return pb_len(field, value.encode('utf-8'))
    def int_field(field, value):
        return pb_varint(field << 3) + pb_varint(value & 0xFFFFFFFFFFFFFFFF)
    def view(name, **attributes):
        return pb_len(2, text(1, name) + b''.join(pb_len(2, text(1, k) + text(2, v)) for k, v in attributes.items()))
    card = text(1, 'poi') + view('name', text='${name}') + view('badge', pendant='rating:slot') + int_field(5, 0)
    sub = pb_len(2, text(1, 'rating') + pb_len(2, text(1, 'stars') + int_field(7, 3)) + text(3, 'r'))
    templates = (pb_len(3, text(1, 'poi') + text(2, '<div><label id="name">${name}</label><div id="slot" /></div>')) +
                 pb_len(3, text(1, 'stars') + text(2, '<label id="s">*</label>') + int_field(3, 3)))
    full = pb_len(1, card) + sub + templates
    return {
        'full.bin': full,
        'two_sided.bin': pb_len(1, text(1, 'poi') + int_field(5, 1) + int_field(6, 1) + int_field(3, -4)) + templates,
        'card_only.bin': pb_len(1, text(1, 'poi')),
        'bad_no_card.bin': templates,
        'bad_nameless_view.bin': pb_len(1, text(1, 'poi') + pb_len(2, b'')),
        'bad_style_id.bin': pb_len(1, text(1, 'poi') + int_field(7, 0x10000)),
        'bad_cut.bin': full[:-5],
        'bad_past_end.bin': b'\x0a\x7f\x0a',
        'empty.bin': b'',
    }


# Element properties and notes of the style-elements facet (JSON texts).
def perf_config_seeds():
    """Performance configuration documents: a built-in-like document, odd member kinds and cut texts."""
    return {
        'full.json': b'{"light": {"enable": true, "point": true, "shadow": 1, "min_valid_level": 15}, '
                     b'"performance": {"fps": 35, "resolution": 0.75, "lowmemory": true, '
                     b'"ignore_pixel": [{"map_mode": 0, "map_state": 4, "obj_ignore_pixel": 2}], '
                     b'"final_pass": [{"map_mode": 256, "map_state": 260, "msaa": true}]}, '
                     b'"lodConfig": [{"name": "precisionLod", "enable": true, "lod1": 0.3}, {"name": "displayLod"}], '
                     b'"showsky_vertical": {"minShowSkyPitch": 30}, '
                     b'"treeDisplayConfig": [{"map_mode": 0, "map_state": 22, "theme_ids": ["f_lego", 3]}], '
                     b'"immersive": {"enable": true, "gaussian_enable": true}}',
        'odd_kinds.json': b'{"LIGHT": [1, 2], "performance": {"fps": "x", "ignore_pixel": [7, null]}, '
                          b'"lodConfig": {"name": "displayLod"}, "treeDisplayConfig": ["a", {"theme_ids": {}}], '
                          b'"immersive": 3}',
        'big_numbers.json': b'{"performance": {"fps": 1e300, "resolution": -1e300, '
                            b'"final_pass": [{"map_mode": -2147483649, "map_state": 4294967296}]}}',
        'bad_cut.json': b'{"light": {"enable": tr',
        'not_object.json': b'[{"light": {}}]',
        'empty.json': b'',
    }


def perf_schedule_message_seeds():
    """Schedule messages of the host's performance scheduler: each grade, odd member kinds and cut texts."""
    return {
        'middle_level_2.json': b'{"actionGroup": "middle", "actionId": 7, "actionName": "level_2"}',
        'high_view.json': b'{"actionGroup": "high", "actionId": 3, "actionName": "level_3", "mapviewid": 4}',
        'unmatched.json': b'{"actionGroup": "ultra", "actionId": -1, "actionName": "level_9", "mapviewid": "x"}',
        'action_zero.json': b'{"actionGroup": "low", "actionId": 0, "actionName": "level_1"}',
        'odd_kinds.json': b'{"actionGroup": 1, "actionId": "7", "actionName": null}',
        'big_numbers.json': b'{"actionGroup": "low", "actionId": 1e300, "actionName": "level_1", "mapviewid": -1e300}',
        'bad_cut.json': b'{"actionGroup": "low", "actionId": 2',
        'empty.json': b'',
    }


def style_elements_json_seeds():
    return {
        'properties.json': b'{"element_properties": [{"id": "A1", "element_type": 3, "min_zoom": 4, "max_zoom": 18, '
                           b'"rank": 2.5, "rankStr": "12345", "style_slots": {"icon": "pin", "size": 12}}]}',
        'properties_odd_kinds.json': b'{"element_properties": [{"id": 42, "min_zoom": true, "max_zoom": 1e9, '
                                     b'"rankStr": "18446744073709551616"}, {"id": null}, 7]}',
        'notes.json': b'{"poi_ex_notes": [{"id": "A", "extend_note": "n", "only_attribution": true}, '
                      b'{"id": "A", "extend_note": 5, "only_attribution": 2e-8}]}',
        'bad_not_object.json': b'[1, 2]',
        'bad_cut.json': b'{"element_properties": [{"id": "A"',
        'empty.json': b'',
    }


def smart_map_base64_seeds():
    import base64
    return {
        'three_bytes': base64.b64encode(b'Man'),
        'padded_one': base64.b64encode(b'M'),
        'unpadded_two': base64.b64encode(b'Ma').rstrip(b'='),
        'all_bytes': base64.b64encode(bytes(range(256))),
        'lone_last_char': b'TWFuT',
        'stops_at_space': b'TW Fu',
        'url_safe_chars': b'-_-_TWFu',
        'empty': b'',
    }


def url_decode_utf16_seeds():
    return {
        'ascii': b'a%20b+c',
        'cjk_and_emoji': b'%E4%BD%A0%F0%9F%98%80',
        'bare_percent': b'100%',
        'bad_hex': b'%zz%4',
        'overlong': b'%C0%AF',
        'truncated': b'%E4%BD',
        'surrogate': b'%ED%A0%80',
        'above_max': b'%F4%90%80%80',
        'raw_invalid': b'\xff\xfe\x80',
    }


def business_data_seeds():
    # fuzz/map/business_data_fuzz.cpp: offset and length (two little-endian
    # 32-bit words), then the buffer (subway ids, smart events text).
    def head(offset, length):
        return struct.pack('<II', offset, length)
    ids = struct.pack('<qq', 123456789012, -5)
    return {
        'two_ids': head(0, 16) + ids,
        'id_and_remainder': head(8, 4) + ids[:12],
        'wrapping_range': head(0xFFFFFFF0, 0x20) + ids,
        'past_the_end': head(16, 1) + ids,
        'events_close': head(0, 0) + b'{"mapEvents":[{"name":"smartmap_clickDivId","parameter":"x_close"},'
                                      b'{"name":"smartmap_clickCardId","parameter":"42"}]}',
        'events_bad': head(0, 0) + b'{"mapEvents":[{"name":1,"parameter":[',
        'empty': b'',
    }


def smart_map_texts_seeds():
    return {
        'json_object': b',{"a":[1,2,{"b":"c"}]}',
        'not_json': b',}"x',
        'deep_nesting': b',' + b'[' * 2000,
        'csv_list': b',a,,b,',
        'category_id': b'&a&scene_id=9 \xe9\x85\x92',
        'template': b'$${a}${a}',
    }



# ---------------------------------------------------------------------------
# Detailed indoor tiles (fuzz/map/indoor_tile_fuzz.cpp: a mode byte, then the
# tile message; the style keys match the harness's style manager)

def tile_pb_key(field, wire):
    return pb_varint(field << 3 | wire)


def tile_pb_int(field, value):
    return tile_pb_key(field, 0) + pb_varint(value)


def tile_indoor_point(x, y, round_corner=False):
    out = tile_pb_int(1, x) + tile_pb_int(2, y) + tile_pb_key(3, 1) + struct.pack('<Q', 0)
    return out + (tile_pb_int(5, 1) if round_corner else b'')


def tile_indoor_line1(points):
    return pb_len(1, b''.join(pb_len(1, tile_indoor_point(*p)) for p in points))


def tile_indoor_shape(points):
    return pb_len(1, pb_len(1, tile_indoor_line1(points)))


def tile_indoor_style(main, sub):
    return main << 32 | sub


def tile_indoor_poi(poi_id, name, style):
    return (tile_pb_int(1, poi_id) + pb_len(2, name) + tile_pb_int(5, style) + tile_pb_int(6, 0) + tile_pb_int(7, 0) +
            tile_pb_key(8, 5) + struct.pack('<f', 1.0) + pb_len(11, tile_indoor_line1([(10, 10)])))


def tile_indoor_shop(shop_id, style, outline, storeys=1):
    return (pb_len(1, shop_id) + tile_pb_int(2, 900 + outline) + tile_pb_int(5, storeys) + tile_pb_int(6, tile_indoor_style(1, 3)) +
            tile_pb_int(7, style) + pb_len(8, tile_indoor_line1([(0, 0)])) + tile_pb_int(9, outline))


def tile_indoor_road(points):
    return pb_len(1, b'r') + tile_pb_int(3, tile_indoor_style(1, 4)) + tile_pb_int(4, len(points)) + \
        pb_len(5, pb_len(1, tile_indoor_line1(points))) + tile_pb_int(6, 1) + tile_pb_int(7, 2)


def tile_indoor_floor(number, areas=(1,), shops=b'', roads=b'', side=True):
    out = tile_pb_int(1, number) + pb_len(2, b'F%d' % number) + b''.join(tile_pb_int(4, a) for a in areas)
    out += tile_pb_int(5, tile_indoor_style(1, 1)) + pb_len(7, tile_indoor_poi(100 + number, b'poi', tile_indoor_style(1, 3)))
    if side:
        out += pb_len(9, tile_pb_int(1, tile_indoor_style(1, 2)) + tile_pb_int(2, 0))
    return out + shops + roads


def tile_indoor_building(floors, shapes, default_floor=1, outline=0, corners=1, flag_a=False):
    head = (tile_pb_int(1, 17) + tile_pb_int(2, 0) + tile_pb_int(3, default_floor) + tile_pb_int(4, 116 * 3600000) +
            tile_pb_int(5, 40 * 3600000) + tile_pb_int(6, 0) + tile_pb_int(7, outline) + pb_len(10, b'B0017') +
            pb_len(11, tile_indoor_poi(1, b'Mall', tile_indoor_style(1, 3)) + pb_len(13, b'cp')))
    if flag_a:
        head += tile_pb_int(13, 1)
    out = pb_len(1, head) + b''.join(pb_len(2, b'c') for _ in range(corners))
    out += b''.join(pb_len(3, f) for f in floors) + b''.join(pb_len(4, s) for s in shapes)
    return out


def indoor_tile_seeds():
    square = [(0, 0), (20000, 0), (20000, 20000), (0, 20000)]
    rounded = [(0, 0, True), (20000, 0), (20000, 20000, True), (0, 20000)]
    shop = [(1000, 1000), (4000, 1000), (4000, 4000), (1000, 4000)]
    shops = pb_len(11, tile_indoor_shop(b'tall', tile_indoor_style(1, 2), 2, 3)) + \
        pb_len(11, tile_indoor_shop(b'flat', tile_indoor_style(50005, 3), 2))
    roads = pb_len(15, tile_indoor_road([(0, 0), (5000, 0), (5000, 5000)]))
    mall = tile_indoor_building([tile_indoor_floor(n, shops=shops) for n in (-2, -1, 1, 2, 3)],
                           [tile_indoor_shape(square), tile_indoor_shape(rounded), tile_indoor_shape(shop)], default_floor=2)
    tile = pb_len(1, mall)
    park = pb_len(1, tile_indoor_building([tile_indoor_floor(-1, roads=roads), tile_indoor_floor(-2, roads=roads)],
                                     [tile_indoor_shape(square), tile_indoor_shape(square)], default_floor=-1))
    out_of_pool = pb_len(1, tile_indoor_building([tile_indoor_floor(1, areas=(7, -1), shops=pb_len(11, tile_indoor_shop(
        b'far', tile_indoor_style(1, 2), 99)))], [tile_indoor_shape(square)], outline=5))
    return {
        'empty_list.bin': b'\x00',
        'mall.bin': bytes([0]) + tile,
        'mall_rounded_all_floors.bin': bytes([8 | 16]) + tile,
        'mall_flag_a.bin': bytes([8]) + pb_len(1, tile_indoor_building([tile_indoor_floor(1)], [tile_indoor_shape(rounded)] * 2,
                                                                  flag_a=True)),
        'park_roads.bin': bytes([1]) + park,
        'park_heads.bin': bytes([2 | 4]) + park,
        'park_packed.bin': bytes([1]) + zlib.compress(park),
        'park_packed_cut.bin': bytes([2]) + zlib.compress(park)[:-6],
        'out_of_pool.bin': bytes([0]) + out_of_pool,
        'cut.bin': bytes([0]) + tile[:len(tile) // 2],
    }


# ---------------------------------------------------------------------------
# The view texture binder: cube containers (KTX 1.1 cubes, levels outermost)
# and zip icon packs whose entries are named by decimal ids

def ktx_cube(side, levels, faces=6, cut=0):
    out = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
    out += struct.pack('<13I', 0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, side, side, 0, 0, faces, levels, 0)
    for level in range(levels):
        s = max(side >> level, 1)
        out += struct.pack('<I', s * s * 4)
        for face in range(faces):
            out += bytes([16 * face + level]) * (s * s * 4)
    return out[:len(out) - cut] if cut else out


def texture_binder_seeds():
    icon = png(2, 2, 8, 6, [bytes(range(8)), bytes(range(8, 16))])
    return {
        'cube_4x3.ktx': ktx_cube(4, 3),
        'cube_1x1.ktx': ktx_cube(1, 1),
        'bad_cube_short.ktx': ktx_cube(4, 3, cut=10),
        'bad_cube_one_face.ktx': ktx_cube(4, 1, faces=1),
        'pack_7.zip': zip_bytes([('7', icon, None, True), ('12', icon, None, False)]),
        'pack_no_entry.zip': zip_bytes([('3', icon, None, True)]),
        'pack_bad_entry.zip': zip_bytes([('7', b'not an image', None, True)]),
    }


def pso_cache_file_seeds():
    version = b'16.10.0.5396\x00'

    def pso(cache, ver=version, extra=b'', version_length=None, cache_size=None):
        vl = len(ver) if version_length is None else version_length
        cs = len(cache) if cache_size is None else cache_size
        return struct.pack('<II', vl, cs) + ver + cache + extra
    good = pso(bytes(range(40)))
    return {
        'good.bin': good,
        'bad_extra_byte.bin': good + b'\x00',
        'bad_short.bin': good[:8],
        'bad_other_version.bin': pso(b'abc', ver=b'16.10.0.5397\x00'),
        'bad_version_size.bin': pso(b'abc', ver=b'16.10\x00'),
        'bad_huge_sizes.bin': pso(b'abc', version_length=0xFFFFFFFF, cache_size=0xFFFFFFF0),
        'empty.bin': b'',
    }


def program_binary_blob_seeds():
    driver = 0x1122334455667788

    def blob(entries, count=None, magic=0x31434250, layout=1, extra=b''):
        n = len(entries) if count is None else count
        out = struct.pack('<IIQI', magic, layout, driver, n)
        for vs, ps, fmt, data, length in entries:
            out += struct.pack('<QQII', vs, ps, fmt, len(data) if length is None else length) + data
        return out + extra
    one = [(1, 2, 0x875f, bytes(range(64)), None)]
    two = one + [(3, 4, 0x875f, b'\x01' * 32, None)]
    return {
        'one.bin': blob(one),
        'two.bin': blob(two),
        'bad_extra_byte.bin': blob(one, extra=b'\x00'),
        'bad_count.bin': blob(one, count=3),
        'bad_huge_count.bin': blob(one, count=0xFFFFFFFF),
        'bad_length.bin': blob([(1, 2, 0x875f, bytes(8), 0xFFFFFFF0)]),
        'bad_zero_length.bin': blob([(1, 2, 0x875f, b'', None)]),
        'bad_magic.bin': blob(one, magic=0),
        'header_only.bin': blob([], count=0),
    }


def business_command(kind, v1=0, v2=0, v3=0, v4=0):
    return struct.pack('<5i', kind, v1, v2, v3, v4)


def business_command_seeds():
    """Business-data commands of a view (five little-endian words each)."""
    lights = struct.pack('<4i2d', 3, 1, 1, 1, 2.2e8, 1.0e8) + b''.join(
        struct.pack('<3f3Bxf', 10.0, 6.0, -1.0, 255, 128, 0, 5.0) for _ in range(21))
    return {
        'text_scale.bin': business_command(68, 1500) + business_command(68, 49) + business_command(85, 1200),
        'gestures.bin': business_command(95, 7) + business_command(95, -2147483647) + business_command(95, 0),
        'fades.bin': business_command(101, 1, -5) + business_command(101, 0, 250) + business_command(101, 2, 9),
        'clip_and_insight.bin': business_command(81) + business_command(109, 1, 21) + business_command(109, 1, 17),
        'queries.bin': business_command(85) + business_command(66, 1, 25) + business_command(61, 1, 1),
        'extremes.bin': business_command(67, -2147483648, 2147483647, -1, 2147483647) +
                        business_command(1004, -1, 1) + business_command(83, 2147483647),
        'point_light.bin': lights,
        'camera_frame.bin': struct.pack('<2I', 4, 4) + bytes(24),
        'camera_frame_short.bin': struct.pack('<2I', 640, 480) + bytes(10),
        'tile_keys.bin': bytes([40]) + struct.pack('<3Q', (12 << 48) | (5 << 24) | 9, 2 << 48, 31 << 48),
        'partial.bin': business_command(68, 1500)[:13],
    }


# Smart-map POI info texts with their map events, and events documents.
SMART_EVENTS = {
    'move_zoom.json': ('{"events":[{"name":"render_moveTo","parameter":"{\\"centerPos\\":{\\"dx\\":116.4,\\"dy\\":39.9}}"},'
                       '{"name":"render_zoomTo","parameter":"{\\"zoomTo\\":17,\\"centerPos\\":{\\"dz\\":5}}"}]}'),
    'bound.json': ('{"events":[{"name":"render_boundTo","parameter":'
                   '"{\\"bound\\":{\\"lt_dx\\":116.3,\\"lt_dy\\":40,\\"rb_dx\\":116.5,\\"rb_dy\\":39.8}}"}]}'),
    'jump.json': '{"events":[{"name":"jump","parameter":"disabled"},{"name":"jump","parameter":{"a":1}}]}',
    'events_doc.json': '{"poiid":12,"name":"Caf\u00e9","extra":[1,{"b":null}]}',
    'bad_parameter.json': '{"events":[{"name":"render_zoomTo","parameter":"{\\"zoomTo\\":1e999"},null,7]}',
    'bad_nested.json': '{"events":[' + '[' * 500 + ']' * 500 + ']}',
    'bad_not_json.txt': 'events=render_moveTo',
}

# ---------------------------------------------------------------------------
# Log-collection service: obfuscated record lines (XXTEA under the built-in
# key of telemetry/rlq_record_obfuscation.h, base64, "+/=" escaped).

RLQ_KEY = bytes([0x5a, 0x3c, 0x91, 0x07, 0xe4, 0x2b, 0x6d, 0xb8, 0x13, 0xf0, 0x4e, 0xa9, 0x72, 0xc5, 0x08, 0x9d])


def xxtea_encipher(words, key_words):
    n = len(words)
    v = list(words)
    rounds = 6 + 52 // n
    total = 0
    z = v[n - 1]
    mask = 0xFFFFFFFF
    for _ in range(rounds):
        total = (total + 0x9E3779B9) & mask
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2) & mask) + ((y >> 3) ^ (z << 4) & mask)) & mask) ^ \
                (((total ^ y) + (key_words[(p & 3) ^ e] ^ z)) & mask)
            v[p] = (v[p] + mx) & mask
            z = v[p]
    return v


def rlq_record_line(text):
    import base64
    plain = text + b'\0'
    words = len(plain) // 4 + 1
    pad = words * 4 - len(plain)
    block = plain + bytes([pad]) * pad
    v = xxtea_encipher(list(struct.unpack('<%dI' % words, block)), list(struct.unpack('<4I', RLQ_KEY)))
    b64 = base64.b64encode(struct.pack('<%dI' % words, *v)).decode('ascii')
    return b64.replace('+', '%2B').replace('/', '%2F').replace('=', '%3D').encode('ascii')


def rlq_record_line_seeds():
    line = rlq_record_line(b'[2026-03-05 07:08:09.000042][e][map][smart][1234][draw@42]a record line')
    return {
        'short.txt': rlq_record_line(b'abcd'),
        'line.txt': line,
        'utf8.txt': rlq_record_line('[i][\u5730\u56fe] \u4e2d\u6587 \U0001F600'.encode('utf-8')),
        'cut_escape.txt': line[:-1] if line.endswith(b'D') else line + b'%3',
        'cut_short.txt': line[:len(line) // 2],
        'lower_escapes.txt': line.replace(b'%3D', b'%3d').replace(b'%2B', b'%2b'),
        'not_base64.txt': b'AAAA!AAAAAAA',
        'empty.txt': b'',
        'file.txt': b'\n'.join([rlq_record_line(b'line %d of a roll file' % i) for i in range(5)] + [b'', b'bad%']),
    }


def rlq_cloud_config_seeds():
    prop = '"size":%s,"timing":3,"network":1'
    return {
        'records.json': '{"records":{"map":{%s,"level":"w,e"},"paas.main":{%s,"level":"all"},'
                        '"e":{%s,"groups":"map|paas.main"},"i":{%s,"groups":"all"}},'
                        '"storge":{"i":{"groups":"all","filter-groups":"x"},"w":{"groups":"map"},'
                        '"filter-subtags":{"map":"smart|heat"}}}' % (prop % 1024, prop % '"2048"', prop % 10,
                                                                      prop % 0),
        'pn.json': '{"upload":{"P1":{%s,"events":"open|close","pages":"home"},"P9":{%s},"Q1":{%s}},'
                   '"storge":"P3"}' % (prop % 100, prop % 1, prop % 2),
        'dropped.json': '{"records":{"g":{"size":1,"timing":1,"level":"all"},"../x":{%s,"level":"e"},'
                        '"w":{%s,"groups":""}},"storge":"P0"}' % (prop % 1, prop % -5),
        'types.json': '{"records":{"g":{"size":true,"timing":[1],"network":{},"level":5}},"storge":[],'
                      '"upload":"P1"}',
        'truncated.json': '{"records":{"map":{"size":1,"timing":3,"netw',
        'nested.json': '{"records":' + '[' * 200 + ']' * 200 + '}',
        'empty.json': '',
    }


def rlq_traffic_file_seeds():
    table = '{"date":{"month":5,"day":4},"traffic":[{"name":"P3","maxSize":2048,"uploaded":0},' \
            '{"name":"map","maxSize":1000,"uploaded":900}]}'
    return {
        'table.cfg': table,
        'other_day.cfg': table.replace('"day":4', '"day":3'),
        'two_lines.cfg': table + '\n' + table,
        'no_date.cfg': '{"traffic":[{"name":"map","maxSize":1}]}',
        'bad_items.cfg': '{"date":{"month":5,"day":4},"traffic":[{"name":"","maxSize":1},{"name":"a","maxSize":-1},'
                         '{"name":"b","maxSize":"2"},{"name":"c"},{"name":"d","maxSize":1,"uploaded":true},'
                         '{"name":"d","maxSize":2}]}',
        'big.cfg': '{"date":{"month":12,"day":31},"traffic":[{"name":"g","maxSize":99999999999999999999,'
                   '"uploaded":1e300}]}',
        'truncated.cfg': table[:40],
        'empty.cfg': '',
    }


def rlq_debug_setting_seeds():
    return {
        'qa.cfg': '{"qaSetting":{"cloudConfig":"{\\"records\\":{}}","network":7,"isWriteDownUploadInfo":false,'
                  '"shouldCloseEggLog":true,"whichLogModule":3,"maxFileCount":4,"maxFileSize":512},"other":[1,2]}',
        'groups.cfg': '{"debugGroupSetting":[{"groupName":"map","maxFileSize":4096,"maxFileCount":"7"},'
                      '{"groupName":"map","maxFileSize":1},{"maxFileSize":1},'
                      '{"groupName":"neg","maxFileSize":-1,"maxFileCount":2}]}',
        'types.cfg': '{"qaSetting":{"network":"3","shouldCloseEggLog":"true","maxFileSize":1e30},'
                     '"debugGroupSetting":{"groupName":"map"}}',
        'duplicate.cfg': '{"qaSetting":{"network":1},"qaSetting":{"network":3}}',
        'not_object.cfg': '[{"qaSetting":1}]',
        'truncated.cfg': '{"qaSetting":{"network":',
        'empty.cfg': '',
    }



# ---------------------------------------------------------------------------
# Recorded telemetry streams (telemetry/stream/stream_file.h): a 32-byte file
# header, then frames of a 32-byte header and a payload (stored scrambled;
# the validity test and the upload content do not unscramble it).

def orvostream_frame(main, sub, payload, time, seq):
    tail = struct.pack('<HHHHIQQ', main, sub, 1, 1, len(payload), time, seq)
    crc = zlib.crc32(tail + payload) & 0xFFFFFFFF
    return struct.pack('<I', crc) + tail + payload


def orvostream_file(frames, create=1700000000000000, capacity=0, frame_count=None, length=None, magic=b'ORVO'):
    body = b''.join(frames)
    file_length = 32 + len(body) if length is None else length
    count = len(frames) if frame_count is None else frame_count
    header = magic + bytes([1, 1 if capacity == 0 else 0, 0, 0]) + struct.pack('<QII', create, count, file_length) \
        + bytes(8)
    data = header + body
    if capacity > len(data):
        data += bytes(capacity - len(data))
    return data


def orvostream_file_seeds():
    one = [orvostream_frame(3, 7, bytes(range(40)), 1700000000000001, 0)]
    two = one + [orvostream_frame(3, 7, b'\x55' * 300, 1700000000000002, 1)]
    return {
        'one_frame.dat': orvostream_file(one),
        'two_frames.dat': orvostream_file(two),
        'mapped.dat': orvostream_file(two, capacity=4096),
        'empty_frame.dat': orvostream_file([orvostream_frame(512, 512, b'', 1, 2)]),
        'no_frames.dat': orvostream_file(one, frame_count=0),
        'long_length.dat': orvostream_file(one, length=512000),
        'bad_type.dat': orvostream_file([orvostream_frame(513, 7, b'abc', 1, 3)]),
        'huge_frame.dat': orvostream_file([orvostream_frame(3, 7, b'abc', 1, 4)[:12] + struct.pack('<I', 512001)
                                           + bytes(16) + b'abc']),
        'bad_magic.dat': orvostream_file(one, magic=b'OVRO'),
        'truncated.dat': orvostream_file(two)[:100],
        'header_only.dat': orvostream_file([])[:32],
    }


def orvostream_sections_seeds():
    window = '{\\"beginTime\\":1,\\"endTime\\":99999999999999999,\\"naviId\\":\\"n\\",' \
             '\\"userId\\":\\"u\\",\\"userdata\\":\\"d\\"}'
    return {
        'flow.json': '{"flowObjColl":[{"flowPerDay":100,"flowPerMonth":200,"mainType":3,'
                     '"timeStampPerDay":1700000000000000,"timeStampPerMonth":1690000000000000},'
                     '{"flowPerDay":1,"flowPerMonth":2,"mainType":70000}]}',
        'flow_mixed.json': '{"flowObjColl":[{"mainType":4},5,{"mainType":6}]}',
        'zombie.json': '{"cleanZombieFiles":1700000000000000}',
        'windows.json': '{"196615":["' + window + '","not json",7],"12a":["' + window + '"],'
                        '"4294967296":[],"":[],"05":["' + window + '"],"5":{}}',
        'negative.json': '{"cleanZombieFiles":-1,"flowObjColl":[{"flowPerDay":-5,"mainType":1e300}]}',
        'nested.json': '{"flowObjColl":' + '[' * 200 + ']' * 200 + '}',
        'truncated.json': '{"flowObjColl":[{"flowPerDay":1',
        'empty.json': '',
    }


def orvostream_cloud_section_seeds():
    return {
        'all.json': '{"can_record":true,"can_upload":true,"disable_types":[3],"wifi_types":[1,2],'
                    '"cellular_types":[]}',
        'off.json': '{"can_record":false,"can_upload":false}',
        'clear.json': '{"disable_types":[5,999,6],"wifi_types":[256,-3,7,"5",null,1e300]}',
        'types.json': '{"can_record":1,"can_upload":"no","cellular_types":{"a":1}}',
        'not_object.json': '[{"can_upload":false}]',
        'truncated.json': '{"wifi_types":[1,',
        'empty.json': '',
    }


# ---------------------------------------------------------------------------
# Lane-level bit-packed blobs (MSB-first bits behind an 8-byte prefix)

class LaneBits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)
        return self

    def var(self, value):
        groups = 1
        while groups < 10 and (value >> (7 * groups)) != 0:
            groups += 1
        for g in range(groups, 0, -1):
            self.put(((value >> (7 * (g - 1))) & 0x7F) | (0x80 if g > 1 else 0), 8)
        return self

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return self

    def here(self):
        self.align()
        return len(self.bits) // 8

    def slot(self, aligned=True):
        if aligned:
            self.align()
        at = len(self.bits)
        self.put(0, 32)
        return at

    def patch(self, at, value):
        for i in range(32):
            self.bits[at + i] = (value >> (31 - i)) & 1

    def data(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            byte = 0
            for b in self.bits[i:i + 8]:
                byte = byte << 1 | b
            out.append(byte)
        return bytes(out)

    def blob(self):
        return b'\xee' * 8 + self.data()


def bmd_id_blob_seeds():
    two = LaneBits().var(2)
    two.put(0x1234, 32).var(3).put(1, 64).put(0xFFFFFFFFFFFFFFFF, 64).put(2, 64)
    two.put(0x55, 32).var(0)
    many = LaneBits().var(40)
    for i in range(40):
        many.put(i, 32).var(1).put(i * 7, 64)
    return {
        'empty.bin': b'\x01' * 8 + b'\x00',
        'two_entries.bin': two.blob(),
        'forty_entries.bin': many.blob(),
        'bad_short.bin': b'\x01\x02\x03',
        'bad_huge_count.bin': LaneBits().var(0xFFFFFFFF).blob(),
        'bad_never_fits.bin': LaneBits().var(1 << 20).blob(),
        'bad_truncated.bin': two.blob()[:-3],
    }


def lane_polyline(w, points):
    w.put(3, 5).put(3, 5).put(2, 5)
    w.put(1, 4).put(2, 4).put(1, 3)
    w.put(len(points), 4)
    for x, y in points:
        w.put(x & 0xF, 4).put(y & 0xF, 4).put(0, 3)


def lane_tile(mask_byte, lane_count=2, damaged=False):
    """A lane tile blob with all three sections; the fuzz target's first
    byte (mask and pool switch) in front."""
    w = LaneBits()
    w.put(1, 1).put(1, 1).put(1, 1).put(0, 29)
    slots = [w.slot(), w.slot(), w.slot()]
    w.var(4)
    for i in range(4):
        w.put(100 + i, 32)
    w.var(3)
    for i in range(3):
        w.put(10 + i, 8)
    # Section 1: a feature list (q0), refs q2 + q6, tile ids q1, strings q5.
    w.patch(slots[0], w.here())
    presence = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 5) | (1 << 6)
    for bit in range(8):
        w.put((presence >> bit) & 1, 1)
    w.put(0, 24)
    s1 = {}
    for bit in (0, 2, 1, 3, 4, 5, 6, 7):
        if (presence >> bit) & 1:
            s1[bit] = w.slot()
    w.put(7, 32).put(5, 3)
    w.var(2).put(0xA0, 64).put(0xA1, 64)
    w.var(2).put(0xB0, 64).put(0xB1, 64)
    w.patch(s1[0], w.here())
    w.var(2)
    entries = []
    for codes, kind in (((32301, 32316), 2), ((32341,), 1)):
        w.put(len(codes), 8)
        for c in codes:
            w.put(c, 16)
        w.put(kind, 4)
        entries.append(w.slot(aligned=False))
    # Group of entry 0: one detailed section and a lane id list.
    w.patch(entries[0], w.here())
    w.put(0, 2).var(1).align().var(3).align()
    w.var(42).put(0, 1).var(lane_count)
    for lane in range(lane_count):
        w.put(2, 3).put(1, 8).put(0, 8).var(1000 + lane)
        w.put(1, 8).var(1).put(3, 3).put(4, 5).put(3, 4).put(12, 4)
        w.put(0, 1).var(lane)
    w.put(1, 1)
    for b in range(2 * lane_count):
        w.put(4, 3).var(500 + b)
    w.var(0 if not damaged else 9).var(0)
    w.var(lane_count)
    for lane in range(lane_count):
        w.var(11 + lane)
    # Group of entry 1: a simple section, 3.5 m wide.
    w.patch(entries[1], w.here())
    w.put(0, 2).var(1).align().put(1, 1).var(3).align()
    w.var(43).put(0, 1).put(1, 1).var(2).var(9).put(35, 8)
    w.patch(s1[2], w.here())
    w.var(2)
    for i in range(2):
        w.var(500 + i).put(0, 1).put(0, 1).var(i)
    w.patch(s1[6], w.here())
    w.var(1).var(600).put(1, 1).var(0).put(0, 1).var(1)
    w.patch(s1[1], w.here())
    w.var(1).put(0x1122, 32)
    w.patch(s1[5], w.here())
    w.var(2).var(4).put(ord('M'), 8).put(ord('a'), 8).put(ord('i'), 8).put(ord('n'), 8).var(0)
    # Section 2: an arrow marking.
    w.patch(slots[1], w.here())
    w.put(20, 32).put(0, 1)
    w.var(1).put(1, 8).put(32302, 16).put(0, 4)
    g = w.slot(aligned=False)
    w.patch(g, w.here())
    w.put(0, 2).var(1).align().var(8).align()
    w.var(77).put(4, 8).var(2)
    lane_polyline(w, [(1, 1), (2, -1)])
    w.var(1).var(2)
    # Section 3: one road area and the name styles.
    w.patch(slots[2], w.here())
    presence3 = 1 | (1 << 12)
    for bit in range(14):
        w.put((presence3 >> bit) & 1, 1)
    w.put(0, 18)
    s3 = [w.slot(), w.slot()]
    w.put(0, 32)
    w.patch(s3[0], w.here())
    w.var(1).put(9, 64).put(1, 8).var(0).var(0)
    lane_polyline(w, [(3, 3)])
    w.var(1).put(0x3C00, 16).put(0xC000, 16).var(1).put(7, 16)
    w.patch(s3[1], w.here())
    w.var(1).var(0).var(1)
    return bytes([mask_byte]) + w.blob()


def lane_tile_blob_seeds():
    full = lane_tile(0x07)
    return {
        'all_sections.bin': full,
        'all_sections_pooled.bin': lane_tile(0x0F),
        'all_sections_built.bin': lane_tile(0x17),
        'section1_only.bin': lane_tile(0x01, lane_count=3),
        'section3_only.bin': lane_tile(0x0C),
        'bad_dictionary_index.bin': lane_tile(0x07, damaged=True),
        'bad_truncated.bin': full[:len(full) // 2],
        'bad_prefix_only.bin': b'\x07' + b'\x00' * 8,
    }


def card_layout_seeds():
    """Card layout texts, each followed by style texts after "---" lines:
    the fixture cards, rich text, bindings, and hostile nesting, numbers
    and markup."""
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'map_modules', 'components', 'card',
                            'tests', 'data')
    seeds = {}
    for name in ('poi', 'nine_patch', 'row'):
        with open(os.path.join(fixtures, name + '.card.xml'), encoding='utf-8') as f:
            seeds[name + '.txt'] = f.read() + '\n---\nwidth:30px;padding:1px 2px 3px 4px\n---\ncolor:red;font-weight:bold'
    seeds['rich.txt'] = ('<div><richtext text="ab&lt;b&gt;c"/><richtext>x</richtext></div>\n---\n'
                         'ab<b>c</b>d<font color="#FF0000FF" size="12px"><strike>s</strike></font>a<c<br/><big>')
    # Past the parser's own depth limit, and past the views' cap of 64.
    seeds['deep.txt'] = '<div style="padding:1px;flex-direction:row">' * 120 + '</div>' * 120
    seeds['deep80.txt'] = '<div style="padding:1px;flex-direction:row"><label>x</label>' * 80 + '</div>' * 80
    seeds['numbers.txt'] = ('<div style="width:99999999999999999999px;height:-2147483649%;flex-grow:1e39;'
                            'aspect-ratio:-1;opacity:nan;min-width:-5px"><div style="margin:auto;'
                            'position:absolute;left:1e30px"/></div>\n---\nrgba(1,2,3,1e300);transform:rotate(1e309,0,0)')
    seeds['bad.txt'] = '<div><label>unterminated</div>\n---\nbackground-image:url(;linear-gradient(a,b'
    seeds['binding.txt'] = '<div style="width:${w};height:${w}"><label style="color:${name}">${name}</label></div>'
    return seeds


def main():
    for name, data in card_layout_seeds().items():
        put('card_layout', name, data)
    for name, data in png_seeds().items():
        put('image_png', name, data)
        put('image_decoder', name, data)
    for name, data in jpeg_seeds().items():
        put('image_jpeg', name, data)
        put('image_decoder', name, data)
    put('image_decoder', 'bad_neither.bin', b'GIF89a\x01\x00\x01\x00')
    for name, data in codec_image_seeds().items():
        put('image_decoder', name, data)
    for name, data in zip_archive_seeds().items():
        put('zip_archive', name, data)
    for name, data in texture_binder_seeds().items():
        put('texture_binder', name, data)
    for name, data in LOTTIE_CONFIG.items():
        put('lottie_config', name, data)
    for name, data in particle_light_seeds().items():
        put('particle_light', name, data)
    for name, data in particle_package_seeds().items():
        put('particle_package', name, data)
    for target in ('dyobj_json', 'json_tree', 'json_document'):
        for name, data in JSON_COMMON.items():
            put(target, name, data)
    for name, data in list(RECORD_JSON.items()) + [('bad_unterminated.json', JSON_COMMON['bad_unterminated.json']),
                                                   ('bad_empty.json', '')]:
        put('serialize_json', name, data)
    for target in ('map_cloud_config', 'cloud_config_message'):
        for name, data in CLOUD_CONFIG.items():
            put(target, name, data)
    for name, data in engine_config_seeds().items():
        put('engine_config', name, data)
    for name, data in map_config_dump_seeds().items():
        put('map_config_dump', name, data)
    for table, target in ((MAP_CONFIG_XML, 'map_config_xml'), (LIGHT_CONFIG_XML, 'light_config'), (UTF8, 'utf8'), (UTF16, 'utf16'),
                          (URL, 'url_decode'), (PACK_URI, 'pack_uri'), (ASSET_PATH, 'asset_path'), (PATH, 'path')):
        for name, data in table.items():
            put(target, name, data)
    for name, data in road_parser_seeds().items():
        put('road_parser', name, data)
    for name, data in traffic_tile_seeds().items():
        put('traffic_tile', name, data)
    for name, data in traffic_data_parser_seeds().items():
        put('traffic_data_parser', name, data)
    for name, data in image_tile_record_seeds().items():
        put('image_tile_record', name, data)
    for name, data in zip_extract_seeds().items():
        put('zip_extract', name, data)
    for name, data in handover_record_seeds().items():
        put('handover_record', name, data)
    for name, data in tile_blob_layout_seeds().items():
        put('tile_blob_layout', name, data)
    for name, data in blob_header_seeds().items():
        put('blob_header', name, data)
    for name, data in lnds_tile_blob_seeds().items():
        put('lnds_tile_blob', name, data)
    for name, data in pack_archive_seeds().items():
        put('pack_archive', name, data)
    for name, data in terrain_record_seeds().items():
        put('terrain_record', name, data)
    for name, data in store_header_seeds().items():
        put('store_header', name, data)
    for name, data in compressed_record_seeds().items():
        put('compressed_record', name, data)
    for name, data in lmkv_index_seeds().items():
        put('lmkv_index', name, data)
    for name, data in path_document_seeds().items():
        put('path_document', name, data)
    for name, data in glyph_record_seeds().items():
        put('glyph_record', name, data)
    for name, data in byte_reader_seeds().items():
        put('byte_reader', name, data)
    for name, data in http_receiver_seeds().items():
        put('http_receiver', name, data)
    for name, data in light_style_seeds().items():
        put('light_style', name, data)
    for name, data in style_file_seeds().items():
        put('style_file', name, data)
    for name, data in card_style_sheet_seeds().items():
        put('card_style_sheet', name, data)
    for name, data in card_rule_set_seeds().items():
        put('card_rule_set', name, data)
    for name, data in style_rule_seeds().items():
        put('style_rule', name, data)
    for name, data in SKIN_CONFIG.items():
        put('skin_config', name, data)
    for name, data in SMART_EVENTS.items():
        put('smart_events', name, data)
    for name, data in space_monitor_config_seeds().items():
        put('space_monitor_config', name, data)
    for name, data in feature_profile_seeds().items():
        put('feature_profile', name, data)
    for name, data in building_chapter_seeds().items():
        put('building_chapter', name, data)
    for name, data in building_chapter_block_seeds().items():
        put('building_chapter_block', name, data)
    for name, data in raster_tile_blob_seeds().items():
        put('raster_tile_blob', name, data)
    for name, data in indoor_tile_seeds().items():
        put('indoor_tile', name, data)
    for name, data in indoor_rings_seeds().items():
        put('indoor_rings', name, data)
    for name, data in tile_index_seeds().items():
        put('tile_index', name, data)
    for name, data in weather_response_seeds().items():
        put('weather_response', name, data)
    for name, data in parking_status_seeds().items():
        put('parking_status', name, data)
    for name, data in multi_name_config_seeds().items():
        put('multi_name_config', name, data)
    for name, data in cloud_bundle_seeds().items():
        put('cloud_bundle', name, data)
    for name, data in cloud_ondemand_list_seeds().items():
        put('cloud_ondemand_list', name, data)
    for name, data in custom_model_data_seeds().items():
        put('custom_model_data', name, data)
    for name, data in indoor_source_seeds().items():
        put('indoor_source', name, data)
    for name, data in business_data_seeds().items():
        put('business_data', name, data)
    for name, data in indoor_shop_batch_seeds().items():
        put('indoor_shop_batch', name, data)
    for name, data in gltf_model_seeds().items():
        put('gltf_model', name, data)
    for name, data in TRAFFIC_TILE_FRAMING.items():
        put('traffic_tile_framing', name, data)
    for name, data in cloud_update_message_seeds().items():
        put('cloud_update_message', name, data)
    for target, seeds in (('route_binary', route_binary_seeds()), ('route_json', route_json_seeds()),
                          ('route_record', route_record_seeds()), ('route_names', route_names_seeds())):
        for name, data in seeds.items():
            put(target, name, data)
    for name, data in arrow_style_seeds().items():
        put('arrow_style', name, data)
    for name, data in small_json_seeds().items():
        put('small_json', name, data)
    for name, data in vector_layer_style_seeds().items():
        put('vector_layer_style', name, data)
    for name, data in raster_overlay_blob_seeds().items():
        put('raster_overlay_blob', name, data)
    for name, data in plane_image_seeds().items():
        put('plane_image', name, data)
    for name, data in style_elements_json_seeds().items():
        put('style_elements_json', name, data)
    for name, data in perf_config_seeds().items():
        put('perf_config', name, data)
    for name, data in perf_schedule_message_seeds().items():
        put('perf_schedule_message', name, data)
    for name, data in card_material_seeds().items():
        put('card_material', name, data)
    for name, data in poi_card_style_seeds().items():
        put('poi_card_style', name, data)
    for target, seeds in (('smart_map_base64', smart_map_base64_seeds()),
                          ('url_decode_utf16', url_decode_utf16_seeds()),
                          ('smart_map_texts', smart_map_texts_seeds())):
        for name, data in seeds.items():
            put(target, name, data)
    for name, data in pso_cache_file_seeds().items():
        put('pso_cache_file', name, data)
    for name, data in program_binary_blob_seeds().items():
        put('program_binary_blob', name, data)
    for name, data in business_command_seeds().items():
        put('business_command', name, data)
    for name, data in rlq_record_line_seeds().items():
        put('rlq_record_line', name, data)
    for name, data in rlq_cloud_config_seeds().items():
        put('rlq_cloud_config', name, data)
    for name, data in rlq_traffic_file_seeds().items():
        put('rlq_traffic_file', name, data)
    for name, data in rlq_debug_setting_seeds().items():
        put('rlq_debug_setting', name, data)
    for name, data in orvostream_file_seeds().items():
        put('orvostream_file', name, data)
    for name, data in orvostream_sections_seeds().items():
        put('orvostream_sections', name, data)
    for name, data in orvostream_cloud_section_seeds().items():
        put('orvostream_cloud_section', name, data)
    for name, data in bmd_id_blob_seeds().items():
        put('bmd_id_blob', name, data)
    for name, data in lane_tile_blob_seeds().items():
        put('lane_tile_blob', name, data)
    for name, data in lane_mapping_message_seeds().items():
        put('lane_mapping_message', name, data)
    for name, data in lane_tile_buffer_seeds().items():
        put('lane_tile_buffer', name, data)
    for name, data in lane_tile_reader_seeds().items():
        put('lane_tile_reader', name, data)
    # The same buffers behind a switch word (mode and lit bits) for the build.
    for name, data in lane_tile_reader_seeds().items():
        put('lane_tile_build', name, data)
    full = lane_tile_reader_seeds()['all_sections.bin'][4:]
    put('lane_tile_build', 'full_plain.bin', struct.pack('<I', 0) + full)
    put('lane_tile_build', 'full_lit.bin', struct.pack('<I', 2) + full)
    smartmap_main()
    return 0


# ---------------------------------------------------------------------------
# Smart-map scene record files (the text fixtures of smartmap/tests/data,
# encoded with protoc), expression texts and resource packages

SMARTMAP_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'smartmap')


def smartmap_encode(name):
    records = os.path.join(SMARTMAP_DIR, 'records')
    with open(os.path.join(SMARTMAP_DIR, 'tests', 'data', name + '.txtpb'), 'rb') as f:
        return subprocess.run(['protoc', '--encode=smartmap.rec.KmlProtoFile', '-I', records,
                               os.path.join(records, 'scene_records.proto')], input=f.read(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout


def smartmap_scene_records_seeds():
    out = {}
    for name in ('minimal', 'coordinates', 'walk_styles', 'walk_objects', 'walk_hostile', 'version5'):
        out[name + '.bin'] = smartmap_encode(name)
    walk = out['walk_styles.bin']
    out['bad_truncated.bin'] = walk[:len(walk) // 2]
    out['bad_no_priority.bin'] = smartmap_encode('no_priority')
    out['bad_three_bytes.bin'] = walk[:3]
    # A main document whose length runs past the end of the file.
    out['bad_length_past_end.bin'] = pb_varint(5 << 3) + b'\x01' + pb_len(1, pb_varint(1 << 3 | 2) + b'\x7f')
    return out


def smartmap_expression_seeds():
    return {
        'equal.txt': '[EQUAL,$zoom,15]',
        'in.txt': '[in,$featurecode,a, b ,,c]',
        'and.txt': '[and,[equal,$zoom,10],[and,[in,$featurecode,a,b],[bigger,$count,2]]]',
        'top.txt': '[top,"$rank", 3 ]',
        'bad_reversed.txt': ']x[',
        'bad_deep.txt': '[and,' * 40 + '[equal,a,b]' + ']' * 40,
        'bad_no_comma.txt': '[equal]',
    }


def smartmap_resource_package_seeds():
    good = zip_bytes([('data.json', b'{"v":"5.7.4","layers":[]}', None, True),
                      ('images/img_0.png', png(1, 1, 8, 2, [bytes([1, 2, 3])]), None, False),
                      ('__MACOSX/._img_0.png', b'x', None, False), ('images\\.hidden.png', b'x', None, False)])
    return {
        'good.zip': good,
        'bad_truncated.zip': good[:len(good) // 2],
        'bad_bomb.zip': zip_bytes([('data.json', bytes(2 * 1024 * 1024), None, True)]),
        'bad_empty.bin': b'',
    }


def label_text(text):
    data = text.encode('utf-8') if isinstance(text, str) else text
    return struct.pack('<H', len(data)) + data


def label_properties(pairs):
    return bytes([len(pairs)]) + b''.join(label_text(k) + label_text(v) for k, v in pairs)


def label_highlight(enabled=(1, 1), key=1, style_id=0, texts=(), extra=(), overrides=()):
    out = bytes([0, enabled[0], enabled[1]]) + struct.pack('<iQ', key, style_id)
    out += bytes([len(texts)]) + b''.join(label_text(t) for t in texts)
    out += bytes([len(extra)]) + b''.join(label_text(t) for t in extra)
    return out + bytes([len(overrides)]) + b''.join(struct.pack('<ii', a, b) for a, b in overrides)


def label_card(properties=(), clicks=(), value=0, state=0):
    return bytes([1, 1, 1, 1]) + struct.pack('<Qi', value, state) + label_properties(properties) + \
        label_properties(clicks)


def label_click(which, pairs):
    return bytes([2]) + struct.pack('<i', which) + label_properties(pairs)


def smartmap_label_fields_seeds():
    """Highlight style, card and click records as the smart map's label store takes them."""
    return {
        'highlight.bin': label_highlight(texts=['poi_highlight'], overrides=[(20, 5)]) +
        bytes([4]) + struct.pack('<ii', 3, 20),
        'highlight_style_id.bin': label_highlight(key=0, style_id=0x1234567890, extra=['extra']),
        'card.bin': label_card([('smart_value_card', 'Cafe 1')], [('click', 'card')], value=12024, state=5),
        'click_maps.bin': label_click(0, [('source', 'mapdemo')]) + label_click(1, [('a', 'b')]) +
        label_click(2, [('c', '')]) + bytes([3]) + label_text('page'),
        'bad_highlight_empty.bin': label_highlight(key=0),
        'bad_highlight_oversized.bin': label_highlight(texts=['x' * 1025]) + label_highlight(texts=['t'] * 65),
        'bad_card_empty_key.bin': label_card([('', 'value')]),
        'bad_click_wrong_kind.bin': label_click(7, [('k', 'v')]) + label_click(-1, [('k', 'v')]),
        'bad_levels.bin': bytes([4]) + struct.pack('<ii', 0, 30) + bytes([4]) + struct.pack('<ii', 9, 3),
        'bad_truncated.bin': label_card([('key', 'value')])[:9],
    }


def smartmap_main():
    for target, seeds in (('smartmap_scene_records', smartmap_scene_records_seeds()),
                          ('smartmap_expression', smartmap_expression_seeds()),
                          ('smartmap_resource_package', smartmap_resource_package_seeds()),
                          ('smartmap_label_fields', smartmap_label_fields_seeds())):
        for name, data in seeds.items():
            put(target, name, data)


if __name__ == '__main__':
    sys.exit(main())
