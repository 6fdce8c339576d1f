/*
 * Turns the bytes of a custom map style file into a table from category to POI styles per zoom
 * level. loadPoiIconStylesFromFile feeds the card containers that parse into a StyleFileIndex and
 * only then builds the entries, because entryOf and styleOf follow ids through the finished index.
 * Entries hold copies of their values, so the index and its messages are dropped when the load
 * ends. Readers go from poiIconStyleTable through findPoiIconStyle to styleAt.
 */
#include "OrvoCommon/style/poi_icon_style.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/icon_reference.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/small_json.h"
#include "platform/log.h"

namespace orvo_common {

namespace {

using CustomMapStyle::Property;
using CustomMapStyle::Style;
using CustomMapStyle::StyleContainer;

// Items between delimiters, as a line reader splits lines: an empty item
// between two delimiters counts, a delimiter at the end adds no empty item.
std::vector<std::string_view> splitItems(std::string_view text, char delimiter) {
  // The items are views into `text` and live no longer than its characters. "a::b" gives "a", ""
  // and "b"; "a:" gives just "a".
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start < text.size()) {
    const size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) {
      items.push_back(text.substr(start));
      break;
    }
    items.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return items;
}

std::string_view skipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// A leading decimal integer (blanks and a sign allowed); 0 when there is
// none or it does not fit in 32 bits.
int32_t decimalOf(std::string_view text) {
  text = skipBlanks(text);
  // from_chars takes a minus sign but no plus, so the plus is dropped first. It stops at the first
  // character that is no digit: "22px" gives 22.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return err == std::errc() ? value : 0;
}

// Leading hexadecimal digits; 0 when there are none or beyond 32 bits.
uint32_t hexOf(std::string_view text) {
  text = skipBlanks(text);
  uint32_t value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  (void)end;
  return err == std::errc() ? value : 0;
}

int32_t iconScaleOf(int32_t height) {
  // The product is taken in 64 bits because height times 100 can pass the 32-bit range; the result
  // is clamped back. A height of 48 gives 48 * 100 / 64 = 75 percent.
  const int64_t scale = int64_t{height} * kPoiPercent / kPoiIconBaseSize;
  return static_cast<int32_t>(
      std::clamp<int64_t>(scale, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Where a parsed icon reference lands in the style: the icon's own fields
// or its background's.
using PoiIntField = int32_t PoiIconStyle::*;
struct PoiIconFields {
  std::string PoiIconStyle::*name;
  PoiIntField id, atlasX, atlasY, atlasW, atlasH, width, height;
};
// The values follow the member order of PoiIconFields. The seven integer fields share one type, so
// the compiler accepts two of them swapped.
constexpr PoiIconFields kPoiIconFields{&PoiIconStyle::iconName,   &PoiIconStyle::iconId,     &PoiIconStyle::iconAtlasX,
                                       &PoiIconStyle::iconAtlasY, &PoiIconStyle::iconAtlasW, &PoiIconStyle::iconAtlasH,
                                       &PoiIconStyle::iconWidth,  &PoiIconStyle::iconHeight};
constexpr PoiIconFields kPoiBackgroundFields{&PoiIconStyle::backgroundIconName, &PoiIconStyle::backgroundIconId,
                                             &PoiIconStyle::backgroundAtlasX,   &PoiIconStyle::backgroundAtlasY,
                                             &PoiIconStyle::backgroundAtlasW,   &PoiIconStyle::backgroundAtlasH,
                                             &PoiIconStyle::backgroundWidth,    &PoiIconStyle::backgroundHeight};

IconReference readIconInto(const std::string& value, bool background, const PoiIconFields& f, PoiIconStyle* style) {
  IconReference ref;
  parseIconReference(value.data(), value.size(), background, &ref);
  style->*f.name = ref.iconName;
  style->*f.id = ref.iconId;
  style->*f.atlasX = ref.atlasX;
  style->*f.atlasY = ref.atlasY;
  style->*f.atlasW = ref.atlasW;
  style->*f.atlasH = ref.atlasH;
  style->*f.width = ref.width;
  style->*f.height = ref.height;
  return ref;
}

void readIcon(const std::string& value, PoiIconStyle* style) {
  const IconReference ref = readIconInto(value, false, kPoiIconFields, style);
  style->iconBaseSize = kPoiIconBaseSize;
  style->iconScale = iconScaleOf(ref.height);
}

void readBackgroundIcon(const std::string& value, PoiIconStyle* style) {
  readIconInto(value, true, kPoiBackgroundFields, style);
}

// A "name" or "desc" value: JSON whose "style" member holds the text
// style. False when the value is not JSON.
bool readTextStyle(const std::string& value, PoiIconStyle* style) {
  SmallJsonDocument doc;
  const JsonNode* root = doc.parse(value.data(), value.size());
  if (root == nullptr) return false;
  // Values are gathered here first, with 0 meaning not given. When "name" and "desc" both exist,
  // the later one replaces only what it gives: a size of 24 followed by none stays 24.
  int32_t fontSize = 0;
  uint32_t color = 0;
  uint32_t stroke = 0;
  bool weightGiven = false;
  bool bold = false;
  if (const char* text = jsonMemberText(root, kPoiTextStyleMember)) {
    for (std::string_view item : splitItems(text, ';')) {
      const std::vector<std::string_view> parts = splitItems(item, ':');
      // An item needs exactly a key and a value. "color" alone and "a:b:c" are passed over, but
      // "color::" gets through with an empty value, which is why the branches test for one.
      if (parts.size() != 2) continue;
      const std::string_view key = parts[0];
      const std::string_view part = parts[1];
      if (key == kPoiTextFontSize) {
        if (!part.empty()) fontSize = decimalOf(part);
      } else if (key == kPoiTextColor) {
        // The first character, the '#', is dropped without being looked at: "#ff336699" gives
        // 0xFF336699. On an empty view substr(1) would throw.
        if (!part.empty()) color = hexOf(part.substr(1));
      } else if (key == kPoiTextStroke) {
        const std::vector<std::string_view> words = splitItems(part, ' ');
        if (words.size() >= 2 && !words[1].empty()) stroke = hexOf(words[1].substr(1));
      } else if (key == kPoiTextFontWeight) {
        weightGiven = true;
        bold = part == kPoiTextBold;
      }
    }
  }
  if (fontSize != 0) style->fontSize = fontSize;
  if (color != 0) style->textColor = color;
  if (stroke != 0) style->textStrokeColor = stroke;
  // Bold needs its own flag since 0 is a real value here: a later "font-weight" other than "bold"
  // turns an earlier bold off.
  if (weightGiven) style->bold = bold ? 1 : 0;
  return true;
}

// The working maps of one load; each keeps the first value for a key. The
// pointers point into `containers`.
struct StyleFileIndex {
  // Owns the parsed messages. They sit behind unique_ptr so that they keep their addresses when
  // the vector grows, which the raw pointers below rely on.
  std::vector<std::unique_ptr<StyleContainer>> containers;
  std::unordered_map<int64_t, const Style*> styleById;
  std::vector<std::pair<uint64_t, int64_t>> recordByCategory;  // in the order first met
  std::unordered_map<uint64_t, size_t> categorySeen;
  std::unordered_map<int64_t, std::vector<const Style*>> stylesByRecord;
  std::unordered_map<int32_t, const Property*> propertyByIndex;

  void add(const StyleContainer& c) {
    // Styles must go in before the records of the same container, because a record's ids are
    // resolved at once. A record thus finds styles of its own and earlier containers, not of later
    // ones.
    for (const CustomMapStyle::StyleWrap& wrap : c.styles()) {
      if (!wrap.has_id()) continue;
      for (const Style& style : wrap.style()) styleById.emplace(wrap.id(), &style);
    }
    for (const CustomMapStyle::StyleMap& map : c.stylemap()) {
      for (const CustomMapStyle::StylePair& pair : map.stylepair()) {
        if (pair.state() != 0) continue;
        const uint64_t key = poiCategoryKey(map.mainkey(), map.subkey());
        // emplace reports true only for a new key, so the first pair with state 0 decides the
        // record of a category.
        if (categorySeen.emplace(key, recordByCategory.size()).second)
          recordByCategory.emplace_back(key, pair.recordid());
      }
    }
    for (const CustomMapStyle::StyleRecord& record : c.stylerecords()) {
      if (record.styleids_size() == 0) continue;
      std::vector<const Style*> found;
      for (int64_t id : record.styleids()) {
        auto it = styleById.find(id);
        if (it != styleById.end()) found.push_back(it->second);
      }
      if (!found.empty()) stylesByRecord.emplace(record.recordid(), std::move(found));
    }
    for (const Property& property : c.styleproperties()) propertyByIndex.emplace(property.index(), &property);
  }
};

PoiIconStyle styleOf(const Style& source, const StyleFileIndex& index) {
  PoiIconStyle style;
  bool hasText = false;
  const CustomMapStyle::CardPaint& paint = source.cardpaint();
  if (paint.cardproperty_size() > 0) {
    // Only the first card property counts. Its indexes are looked up after all containers were
    // added, so a property may come from another container than the style.
    for (int32_t propertyIndex : paint.cardproperty(0).stylepropertyindexes()) {
      auto it = index.propertyByIndex.find(propertyIndex);
      if (it == index.propertyByIndex.end()) continue;
      std::string name = it->second->name();
      name.erase(std::remove(name.begin(), name.end(), '\n'), name.end());
      const std::string& value = it->second->value();
      if (name == kPoiPropertyIcon) {
        readIcon(value, &style);
      } else if (name == kPoiPropertyName || name == kPoiPropertyDesc) {
        if (readTextStyle(value, &style)) hasText = true;
      } else if (name == kPoiPropertyBackgroundIcon) {
        readBackgroundIcon(value, &style);
      }
    }
  }
  if (!hasText) style.labelMode = kPoiLabelModeIconOnly;
  if (style.fontSize == 0) style.fontSize = kPoiDefaultFontSize;
  return style;
}

std::shared_ptr<const PoiIconStyleEntry> entryOf(uint64_t key, int64_t recordId, const StyleFileIndex& index) {
  auto entry = std::make_shared<PoiIconStyleEntry>();
  entry->mainKey = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  entry->subKey = static_cast<int32_t>(static_cast<uint32_t>(key));
  auto it = index.stylesByRecord.find(recordId);
  // A category whose record has no styles still gets an entry, in which styleAt finds null for
  // every zoom.
  if (it == index.stylesByRecord.end()) return entry;
  for (const Style* source : it->second) {
    if (!source->has_basestyle()) continue;
    // Index bytes with the top bit set name no style: later styles would
    // wrap onto "none" or onto earlier styles.
    if (entry->styles.size() >= kPoiMaxStylesPerEntry) break;
    const uint8_t n = static_cast<uint8_t>(entry->styles.size());
    // File data: the range is clamped to the levels the index holds.
    const CustomMapStyle::Layout& layout = source->basestyle().layout();
    const int lo = std::max(layout.minzoom(), 0);
    const int hi = std::min(layout.maxzoom(), kPoiMaxZoomLevel);
    // Later styles overwrite earlier ones where ranges overlap: 3..20 followed by 15..23 leaves
    // 3..14 on the first style and 15..23 on the second. A range with lo above hi marks no level,
    // yet its style is still stored.
    for (int z = lo; z <= hi; ++z) entry->zoomIndex[static_cast<size_t>(z)] = n;
    entry->styles.push_back(styleOf(*source, index));
  }
  return entry;
}

}  // namespace

const PoiIconStyle* PoiIconStyleEntry::styleAt(int zoom) const {
  if (zoom < 0 || zoom > kPoiMaxZoomLevel) return nullptr;
  const uint8_t i = zoomIndex[static_cast<size_t>(zoom)];
  // kPoiNoStyle (0xFF) carries the no-style bit, so one test covers it. The returned pointer
  // points into `styles` and lives no longer than the entry.
  if ((i & kPoiNoStyleBit) != 0 || i >= styles.size()) return nullptr;
  return &styles[i];
}

uint64_t poiCategoryKey(int32_t mainKey, int32_t subKey) {
  // Casting to uint32_t first stops sign extension: (1, -1) gives 0x00000001FFFFFFFF, while a
  // plain -1 would set the upper half too and wipe out mainKey.
  return (uint64_t{static_cast<uint32_t>(mainKey)} << 32) | static_cast<uint32_t>(subKey);
}

void loadPoiIconStylesFromFile(PoiIconStyleTable* table, const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return;
  CustomMapStyle::StyleFile file;
  if (!parseCustomStyleFile(data, size, &file)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kPoiStyleParseFailed);
    return;
  }
  StyleFileIndex index;
  for (const CustomMapStyle::StyleContainerWrap& wrap : file.styledatas()) {
    if (wrap.type() != kCustomStyleCardContainerType || !wrap.has_contents()) continue;
    auto container = std::make_unique<StyleContainer>();
    const std::string& contents = wrap.contents();
    if (!parseCustomStyleContainer(reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), container.get()))
      continue;
    index.add(*container);
    index.containers.push_back(std::move(container));
  }
  for (const auto& [key, recordId] : index.recordByCategory) {
    const int32_t mainKey = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
    if (mainKey > kPoiMaxMainKey) continue;
    // emplace keeps an entry the table already has for the key, so a second load adds only new
    // categories.
    table->emplace(key, entryOf(key, recordId, index));
  }
}

void loadPoiIconStyles(PoiIconStyleTable* table) {
  std::shared_ptr<GLHostIconSource> host = GetGLHostIconSource();
  if (host == nullptr) return;
  std::vector<uint8_t> bytes;
  if (!host->GetStyleFileData(kPoiStyleFileName, &bytes) || bytes.empty()) return;
  loadPoiIconStylesFromFile(table, bytes.data(), bytes.size());
}

const PoiIconStyleTable& poiIconStyleTable() {
  static std::once_flag once;
  static PoiIconStyleTable* table = nullptr;
  // Other threads wait here until the load is done, so they see no half-filled table. The load is
  // not repeated when it finds nothing: if no host is set at the first call, the table stays empty
  // for the rest of the process.
  std::call_once(once, [] {
    static PoiIconStyleTable storage;
    loadPoiIconStyles(&storage);
    table = &storage;
  });
  return *table;
}

std::shared_ptr<const PoiIconStyleEntry> findPoiIconStyle(const PoiIconStyleTable& table, int32_t mainKey,
                                                          int32_t subKey) {
  auto it = table.find(poiCategoryKey(mainKey, subKey));
  // The caller shares ownership of the entry. Null means the category is not in the table; an
  // entry may still have no style at a given zoom.
  return it == table.end() ? nullptr : it->second;
}

}  // namespace orvo_common
