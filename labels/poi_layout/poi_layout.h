// The built card of a POI as the POI layout cache keeps it: a template part
// (the card's layout template: flags, bounds and the alternative layouts,
// each with the root of its view tree) and a data part (the card's layout
// data: value tables, named entries and their data items), both shared by
// reference. The fields are records of the stored form, in stored order;
// where the card code gives a field no name of its own it is named by its
// position and kind. The stored (packed) form is in poi_layout_pack.h.
//
// Threads: a layout is built once and then only read; it is shared between
// the logic thread and the card build tasks through its references.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "render/base/ref_counted.h"

namespace veld {

// Four floats of a rectangle as the card code holds them. The stored form
// orders them third, first, fourth, second.
struct PoiRect {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool operator==(const PoiRect& o) const;
};

// Four floats stored in memory order.
struct PoiBox {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool operator==(const PoiBox& o) const;
};

// One laid-out glyph of a card text.
struct PoiGlyphItem {
  glyph::GlyphCharacter character;
  float metrics[6] = {0, 0, 0, 0, 0, 0};
  uint32_t metricsWord = 0;
  float x = 0.0f;
  float y = 0.0f;
  float advance = 0.0f;
  uint16_t index = 0;
  uint8_t flags = 0;
  // The uid of the font the glyph is drawn with; replaced by the text
  // part's font when a layout is read back.
  uint32_t fontId = 0;
  uint64_t key = 0;
};

struct PoiLineItem {
  uint16_t first = 0;
  float x = 0.0f;
  float y = 0.0f;
  uint16_t count = 0;
  uint16_t flags = 0;
  float width = 0.0f;
  float height = 0.0f;
};

struct PoiGlyphBlock {
  std::vector<PoiGlyphItem> glyphs;
  std::vector<PoiLineItem> lines;
  float width = 0.0f;
  float height = 0.0f;
};

struct PoiTextPart {
  PoiGlyphBlock block;
  float fontSize = 0.0f;
  std::string fontName;
  uint32_t fontStyle = 0;
  bool flag = false;
  uint32_t value1 = 0;
  float value2 = 0.0f;
  uint32_t value3 = 0;
};

struct PoiImageFlags {
  bool flag1 = false;
  std::vector<int32_t> list2;
  bool flag3 = false;
  std::vector<int32_t> list4;
  bool flag5 = false;
  std::vector<uint32_t> list6;
  std::vector<uint32_t> list7;
  bool flag8 = false;
};

struct PoiImagePart {
  bool flag1 = false;
  std::string source;
  uint64_t key = 0;
  PoiImageFlags flags;
  bool flag5 = false;
  int8_t value6 = 0;
  std::vector<float> values7;
  float value8 = 0.0f;
  bool flag9 = false;
  int32_t value10 = 0;
  uint32_t value11 = 0;
  std::vector<uint32_t> list12;
  bool flag13 = false;
  PoiBox box14;
  int32_t value15 = 0;
};

// One node of a layout's view tree.
struct PoiViewNode {
  std::string id;
  uint32_t kind = 0;
  float frame[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool flag1 = false;
  bool flag2 = false;
  uint8_t byte3 = 0;
  int32_t value4 = 0;
  std::vector<PoiBox> rects;
  bool flag5 = false;
  float value6 = 0.0f;
  std::unique_ptr<PoiTextPart> text;    // absent: no text
  std::unique_ptr<PoiImagePart> image;  // absent: no image
  bool hasOptionalText = false;
  std::string optionalText;
  std::vector<std::string> strings;
  std::vector<uint32_t> integersA;
  uint8_t byte7 = 0;
  bool flag8 = false;
  uint8_t byte9 = 0;
  int8_t signed10 = 0;
  std::string string11;
  std::vector<std::unique_ptr<PoiViewNode>> children;
};

// One alternative layout of a card.
struct PoiLayoutSlot {
  PoiRect bounds;
  float values[5] = {0, 0, 0, 0, 0};
  int32_t value = 0;
  std::string name;
  std::unique_ptr<PoiViewNode> root;  // a slot always has a root when packed
};

// The template part: the card's layout template.
class PoiLayoutTemplate : public vitrel::RefCounted {
 public:
  // Bit 4 of `flagBits` forbids state transitions; bit 0 is read by the card
  // as well.
  static constexpr uint32_t kFlagNoTransition = 1u << 4;

  bool flagA = false;
  bool flagB = false;
  uint8_t byteC = 0;
  uint32_t flagBits = 0;
  uint16_t scaleMillis = 0;
  PoiRect bounds;
  std::vector<PoiLayoutSlot> slots;
  std::map<int32_t, int32_t> slotByKey;
  int32_t defaultSlot = 0;
};

struct PoiDataItem {
  std::string name;
  std::string value;
  std::vector<PoiRect> rects;
  std::vector<std::string> strings;
  PoiRect bounds;
  int32_t value6 = 0;
  bool flag7 = false;
  bool flag8 = false;
  bool flag9 = false;
  bool flag10 = false;
  int32_t value11 = 0;
  bool flag12 = false;
  bool flag13 = false;
  float value14 = 0.0f;
  float value15 = 0.0f;
  int32_t value16 = 0;
  int32_t value17 = 0;
  int32_t value18 = 0;
  int32_t value19 = 0;
};

struct PoiNamedEntry {
  std::string name;
  bool flag = false;
  std::string text;
  int32_t value = 0;
  std::vector<PoiDataItem> items;
};

// The data part: the card's layout data.
class PoiLayoutData : public vitrel::RefCounted {
 public:
  std::map<int32_t, int32_t> intValues;
  std::map<int32_t, std::string> textValues;
  std::set<std::string> names;
  std::vector<PoiNamedEntry> entries;
  int32_t value = 0;
  bool flag = false;
};

// A built POI card: its two parts, each shared by reference (either may be
// absent in a layout under construction; a packed layout has both).
class PoiLayout : public vitrel::RefCounted {
 public:
  PoiLayout() = default;
  PoiLayout(vitrel::SmartPtr<PoiLayoutTemplate> templatePart, vitrel::SmartPtr<PoiLayoutData> dataPart)
      : templatePart(std::move(templatePart)), dataPart(std::move(dataPart)) {}

  vitrel::SmartPtr<PoiLayoutTemplate> templatePart;
  vitrel::SmartPtr<PoiLayoutData> dataPart;
};

}  // namespace veld
