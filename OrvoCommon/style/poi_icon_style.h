// The POI icon and text styles of the SDK's own POI labels, by category
// (mainKey, subKey) and zoom level, read once per process from the card
// containers of the host's custom map style file. A card style's first
// card property names, by index, the container's properties that carry
// its icon references ("icon", "icon_ibg") and its text style ("name",
// "desc": JSON whose "style" holds "font-size:..;color:#..;...").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvo_common {

inline constexpr int kPoiZoomLevelCount = 24;  // levels 0..23
inline constexpr int kPoiMaxZoomLevel = kPoiZoomLevelCount - 1;
inline constexpr uint8_t kPoiNoStyle = 0xFF;     // a zoom index byte without a style
inline constexpr uint8_t kPoiNoStyleBit = 0x80;  // an index byte with this bit names no style
// A category takes at most this many styles: the index bytes that name one.
inline constexpr size_t kPoiMaxStylesPerEntry = kPoiNoStyleBit;
inline constexpr int32_t kPoiLabelModeWithText = 0;
inline constexpr int32_t kPoiLabelModeIconOnly = 2;  // neither "name" nor "desc"
inline constexpr int32_t kPoiDefaultFontSize = 22;
inline constexpr int32_t kPoiTextModeInsideIcon = 2;
inline constexpr int32_t kPoiIconBaseSize = 64;  // icon scale is a percentage of this height
inline constexpr int32_t kPoiPercent = 100;

// Property names of a card style.
inline constexpr char kPoiPropertyIcon[] = "icon";
inline constexpr char kPoiPropertyBackgroundIcon[] = "icon_ibg";
inline constexpr char kPoiPropertyName[] = "name";
inline constexpr char kPoiPropertyDesc[] = "desc";
// Items of a text style.
inline constexpr char kPoiTextStyleMember[] = "style";
inline constexpr char kPoiTextFontSize[] = "font-size";
inline constexpr char kPoiTextColor[] = "color";
inline constexpr char kPoiTextStroke[] = "text-stroke";
inline constexpr char kPoiTextFontWeight[] = "font-weight";
inline constexpr char kPoiTextBold[] = "bold";

inline constexpr char kPoiStyleParseFailed[] = "style file pb parse failed";

struct PoiIconStyle {
  int32_t iconId = 0;
  int32_t labelMode = kPoiLabelModeWithText;
  int32_t fontSize = 0;
  uint32_t textColor = 0;
  uint32_t textStrokeColor = 0;
  int32_t iconScale = 0;  // icon height in percent of kPoiIconBaseSize
  std::string iconName;
  int32_t iconBaseSize = 0;  // kPoiIconBaseSize once an icon was read
  int32_t bold = 0;
  int32_t iconAtlasX = 0;
  int32_t iconAtlasY = 0;
  int32_t iconAtlasW = 0;
  int32_t iconAtlasH = 0;
  int32_t iconWidth = 0;
  int32_t iconHeight = 0;
  std::string backgroundIconName;
  int32_t backgroundIconId = 0;
  int32_t backgroundAtlasX = 0;
  int32_t backgroundAtlasY = 0;
  int32_t backgroundAtlasW = 0;
  int32_t backgroundAtlasH = 0;
  int32_t backgroundWidth = 0;
  int32_t backgroundHeight = 0;
  // How the name is laid out: kPoiTextModeInsideIcon draws it inside the
  // icon; other values beside it.
  int32_t textMode = 0;
  uint32_t textBackgroundColor = 0;
  // The anchor's offset from the icon's centre, in pixels of an icon of
  // iconBaseSize (x rightwards, y upwards).
  int32_t anchorOffsetX = 0;
  int32_t anchorOffsetY = 0;
  // Pixels between an icon and its name (also the name's offset of some
  // categories drawn without icon).
  int32_t labelGapX = 0;
  int32_t labelGapY = 0;

  // Whether the style shows an icon.
  bool hasIcon() const { return iconId > 0; }
};

struct PoiIconStyleEntry {
  int32_t mainKey = 0;
  int32_t subKey = 0;
  // Index into `styles` per zoom level; kPoiNoStyle where none applies.
  std::array<uint8_t, kPoiZoomLevelCount> zoomIndex;
  std::vector<PoiIconStyle> styles;

  PoiIconStyleEntry() { zoomIndex.fill(kPoiNoStyle); }
  // The style of zoom level `zoom`, or null (also outside 0..23).
  const PoiIconStyle* styleAt(int zoom) const;
};

// mainKey in the high 32 bits, subKey in the low 32 bits.
uint64_t poiCategoryKey(int32_t mainKey, int32_t subKey);

using PoiIconStyleTable = std::unordered_map<uint64_t, std::shared_ptr<const PoiIconStyleEntry>>;

// Fills `table` from the bytes of a custom map style file. A file that does
// not parse logs kPoiStyleParseFailed and adds nothing; a card container
// whose contents do not parse is skipped.
void loadPoiIconStylesFromFile(PoiIconStyleTable* table, const uint8_t* data, size_t size);

// Fills `table` from the host's style file (kPoiStyleFileName, through the
// process-wide GLHostIconSource); no host or no file leaves it empty.
void loadPoiIconStyles(PoiIconStyleTable* table);

// The process-wide table, made and loaded on the first call (once, from
// whichever thread asks first); read-only afterwards.
const PoiIconStyleTable& poiIconStyleTable();

std::shared_ptr<const PoiIconStyleEntry> findPoiIconStyle(const PoiIconStyleTable& table, int32_t mainKey,
                                                          int32_t subKey);

}  // namespace orvo_common
