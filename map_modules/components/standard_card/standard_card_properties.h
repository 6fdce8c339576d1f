// What a standard card item's property table says about its card and its
// label: the flags, template values, colours, widget ids, indoor data and
// the other values the card's label is set up with. Each entry of the
// table is read once, in table order; a key steers one value (the first
// rule of the table in ReadStandardCardProperties that takes it), a key no
// rule takes is ignored. Flag values are taken only when they are a
// non-empty string of decimal digits (the flag is then value > 0); JSON
// values that do not parse change nothing.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veld {

// Key and value pairs in the order they were given.
using CardParamList = std::vector<std::pair<std::string, std::string>>;

// An optional flag of the table: set only when the table gave it.
struct CardPropertyFlag {
  bool given = false;
  bool on = false;
  void take(bool value) {
    given = true;
    on = value;
  }
  // The flag, or `fallback` when the table did not give it.
  bool or_(bool fallback) const { return given ? on : fallback; }
};

// The icon keys of "styleIconSource": the category name (its code as the
// style key's category), the base-36 brand id, explicit key words (0: none)
// and the icon state (-1: none).
struct CardIconSource {
  bool given = false;
  std::string categoryName;
  std::string brandText;
  bool background = false;
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  int32_t iconState = -1;
};

struct StandardCardProperties {
  // "labelHeight" (metres) when given.
  bool hasLabelHeight = false;
  double labelHeight = 0.0;
  CardPropertyFlag tweenOn3D;
  // "${name}" keys (4 characters or more) and the Lottie icon sources.
  std::map<std::string, std::string> templateValues;
  std::string foreignName;
  CardPropertyFlag immersiveEntrance;
  CardPropertyFlag immersiveInModel;
  CardPropertyFlag waitingResource;
  CardPropertyFlag animationEnable;
  CardPropertyFlag trafficEvent;
  CardPropertyFlag billboard;
  CardPropertyFlag earthBarrage;
  CardPropertyFlag buildingAlpha;
  CardIconSource iconSource;
  // Div replacements by index: (member name, value text).
  std::map<int32_t, std::pair<std::string, std::string>> divReplacements;
  std::map<std::string, std::string> divStyleUpdates;
  std::map<std::string, std::string> divValueUpdates;
  std::map<std::string, std::string> lottieIconSources;
  std::map<int32_t, std::string> collisionStyleUpdates;
  // "initAlpha" (percent) as a fraction; 1 when not given.
  bool hasAlpha = false;
  double alpha = 1.0;
  bool markStyle = true;
  // "styleWidgetId" as given, and its (widget, id) pairs: entries split at
  // ",", each kept only when it splits at "." into exactly two parts.
  bool hasStyleWidgetIds = false;
  std::string styleWidgetIds;
  std::vector<std::pair<std::string, std::string>> widgetIdPairs;
  // "indoorData": "building_id" and "floor_name" (each when present).
  std::string buildingIdText;
  std::string floorNameText;
  int32_t animationToken = 0;
  bool hasScale = false;
  float scale = 1.0f;
  std::string noteSpm;
  std::string noteExtraParam;
  bool hasNote = false;
  // "fillColor": the colour format ("mode"), the main colour and the
  // widgets' colours, each only when it parsed.
  bool hasMainFill = false;
  uint32_t mainFill = 0;
  std::map<std::string, uint32_t> widgetFills;
  bool hasBusinessType = false;
  std::string businessType;
  // "poiInfo": the POI flag and second POI id (a JSON string, else empty).
  bool hasPoiInfo = false;
  bool poiFlag = false;
  std::string poiId2;
};

// A non-empty string of decimal digits.
bool IsCardDigitText(const std::string& text);

// Reads the table (see the top of this file).
StandardCardProperties ReadStandardCardProperties(const CardParamList& table);

}  // namespace veld
