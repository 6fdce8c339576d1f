#!/usr/bin/env python3
"""Writes the fixture card layout texts of the card toolkit's tests
(map_modules/components/card/tests/data/*.card.xml): a POI card with an
image, a label, a rich text, a progress bar and a line; a card with a
nine-patch background and absolute badges; a row card with parameters; a
deep-info card (corner radius, border, a clipping body, an underlined
label, an image, a nine-patch frame); a two-sided POI card (its left and
right layouts of one marker); a city card of fixed size (corner radius,
border, a clipping body with a tinted vector image and a title, a
nine-patch frame with a detail line, a line along its foot).

Usage: tools/card_fixtures.py [OUT_DIR]
"""
import os
import sys

POI_CARD = """<div id="poi" style="flex-direction:row;padding:6px 8px;background-color:#FFFFFFFF;\
border-radius:8px;border:1px solid #FFDDDDDD" render="is_main:yes">
  <img id="photo" src="https://kqs.img.veld.example/poi/42.png" serviceresize="true" \
style="width:48px;height:48px;border-radius:4px;margin-right:6px"/>
  <div id="body" style="flex-direction:column;flex-grow:1;width:80px;justify-content:space-between">
    <label id="name" style="font-size:15px;color:#FF222222;font-weight:bold;line-clamp:2;\
text-layout-orvo:yes;max-width:160px">${name}</label>
    <richtext id="tags" style="font-size:11px;color:#FF888888;height:14px">\
Cafe<b>4.8</b><font color="#FFFF6600">open</font></richtext>
    <process id="rating" value="0.35" style="width:80px;height:4px;background-color:#FFEEEEEE"/>
  </div>
  <line id="leader" path="(0,0) (6,10) (12,0)" path-start-pos="yes" offset-start-pos="(0,4)" \
style="position:absolute;left:50%;bottom:-10px;width:12px;height:10px"/>
</div>
"""

NINE_PATCH_CARD = """<div id="bubble" style="background-image:url(bubble.9.png);backgroundstretch:10 10 6 6;\
backgroundpadding:10 10 6 6;padding:10px 6px;align-items:center" animation="show:pop;click:tap" \
pop="scale:0.8,1" tap="alpha:1,0.5">
  <label id="title" style="font-size:13px;width:90px;height:18px;text-align:center">${title}</label>
  <svg id="icon" src="icons/star.svg" style="width:16px;height:16px;margin-top:4px"/>
  <div id="badge" style="position:absolute;right:-4px;top:-4px;width:12px;height:12px;\
border-radius:6px;background-color:red"/>
</div>
"""

ROW_CARD = """<div id="row" style="flex-direction:row;align-items:baseline;width:200px;padding:4px">
  <label id="distance" style="font-size:12px;width:${w};height:16px;text_format:%.1f km;num_expression:/1000">0</label>
  <div id="spacer" style="flex-grow:1;height:1px"/>
  <external id="ext" data='{"kind":"eta"}' style="width:30px;height:20px;aspect-ratio:1.5"/>
  <label id="eta" style="font-size:12px;height:24px;min-width:40px;opacity:0.5">12 min</label>
</div>
"""

DEEP_INFO_CARD = """<div id="deepinfo" style="flex-direction:column;padding:6px;background-color:#FFFFFFFF;\
border-radius:10px;border:2px solid #FF3366CC" render="is_main:yes">
  <div id="body" collision="clip:true" style="flex-direction:row;align-items:center;border-radius:6px;\
background-color:#FFE8F0FF;padding:4px">
    <img id="icon" src="${icon}" style="width:28px;height:28px;border-radius:14px;margin-right:6px"/>
    <label id="title" style="font-size:16px;color:#FF1A1A1A;font-weight:bold;text-decoration:underline;\
max-width:150px">${title}</label>
  </div>
  <div id="frame" style="flex-direction:row;margin-top:4px;padding:3px 8px;\
background-image:url(${frame}#ninepatch);backgroundstretch:6 6 6 6">
    <label id="detail" style="font-size:12px;color:#FF555555">${detail}</label>
  </div>
  <div id="band" style="height:4px;margin-top:4px;border-radius:2px;linear-gradient-direction:to right;\
linear-gradient-from-color:#FF3366CC;linear-gradient-to-color:#FF66CC99"/>
</div>
"""

CITY_CARD = """<div id="city" style="flex-direction:column;width:200px;height:100px;padding:6px;\
background-color:#FFFFFFFF;border-radius:10px;border:2px solid #FF3366CC" render="is_main:yes">
  <div id="body" collision="clip:true" style="flex-direction:row;align-items:center;border-radius:6px;\
background-color:#FFE8F0FF;padding:4px">
    <svg id="pin" src="${pin}" style="width:20px;height:20px;margin-right:6px;fillcolor:#FFE4572B"/>
    <label id="title" style="font-size:16px;color:#FF1A1A1A;font-weight:bold;max-width:150px">${title}</label>
  </div>
  <div id="frame" style="flex-direction:row;margin-top:4px;padding:6px 10px;\
background-image:url(https://img.city.example/frame.png#ninepatch)">
    <label id="detail" style="font-size:12px;color:#FF555555">${detail}</label>
  </div>
  <line id="foot" path="(14,88) (186,88)" style="width:3px;height:1px;background-color:#FF22AA44"/>
</div>
"""

POI_LEFT_CARD = """<div id="poi_left" style="flex-direction:row;align-items:center;padding:4px 8px;\
background-color:#FF2B7BE4;border-radius:12px" render="is_main:yes">
  <div id="dot" style="width:10px;height:10px;border-radius:5px;background-color:#FFFFFFFF;margin-right:6px"/>
  <label id="name" style="font-size:14px;color:#FFFFFFFF">${name}</label>
</div>
"""

POI_RIGHT_CARD = """<div id="poi_right" style="flex-direction:row;align-items:center;padding:4px 8px;\
background-color:#FFE4572B;border-radius:12px" render="is_main:yes">
  <label id="name" style="font-size:14px;color:#FFFFFFFF">${name}</label>
  <div id="dot" style="width:10px;height:10px;border-radius:5px;background-color:#FFFFFFFF;margin-left:6px"/>
</div>
"""

FIXTURES = {
    'poi.card.xml': POI_CARD,
    'nine_patch.card.xml': NINE_PATCH_CARD,
    'row.card.xml': ROW_CARD,
    'deep_info.card.xml': DEEP_INFO_CARD,
    'city.card.xml': CITY_CARD,
    'poi_left.card.xml': POI_LEFT_CARD,
    'poi_right.card.xml': POI_RIGHT_CARD,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'map_modules', 'components', 'card', 'tests', 'data')
    os.makedirs(out, exist_ok=True)
    for name, text in FIXTURES.items():
        with open(os.path.join(out, name), 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
