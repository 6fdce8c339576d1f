/*
 * Turns decoded style containers into style table entries and style records. Control runs from the
 * bytes through nanopb's decoder to the container builder, which registers table entries first,
 * then makes one record per source record and one per alias, each record merging its level items
 * in file order. Text, byte values and numbers are copied on the way, so the results no longer
 * depend on the container when it is released at the end of a decode. Output lists and maps are
 * appended to, not cleared, so several containers can feed the same ones.
 */
#include "map_base/core/style/style_record_builders.h"

#include <pb_decode.h>

#include <algorithm>
#include <string>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_material_table.h"

namespace maco {

namespace {

// Level bounds handed to the record tables (which clamp to 0..22
// themselves): one step outside that range keeps an item that lies wholly
// outside it answering no level.
constexpr int32_t kLevelClampLow = kStyleLowestLevel - 1;
constexpr int32_t kLevelClampHigh = kStyleHighestLevel + 1;
constexpr uint32_t kSubModeMask = 0xFFu;
// A grade above a byte is read as the highest byte.
constexpr uint32_t kStyleByteMax = 0xFFu;

// Clamping comes before the narrowing cast: a level of 40000 becomes 23, where a bare cast to 16
// bits would give -25536. A range of 30 to 40 turns into 23 to 23, still outside 0..22, so the
// item answers no level instead of being pulled onto level 22.
int16_t ClampLevel(int32_t level) {
  return static_cast<int16_t>(std::min(std::max(level, kLevelClampLow), kLevelClampHigh));
}

// Copies by the stored size, so zero bytes inside the value survive, whereas TextOf stops at the
// terminator.
std::string BytesOf(const pb_bytes_array_t* bytes) {
  if (bytes == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes->bytes), bytes->size);
}

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// The id of a lane texture's resource key that the style file names without
// one: the 32-bit FNV-1a hash of its name, never 0, so that textures of
// different names are kept apart wherever keys are told apart by id.
constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;
uint32_t TextureIdOfName(const std::string& name) {
  uint32_t hash = kFnvOffsetBasis;
  for (const char c : name) {
    // The cast keeps the hash the same whether char is signed or not: as a signed char, byte 0xE4
    // would be extended to 0xFFFFFFE4 and change the upper bits too. The multiplication wraps
    // modulo 2^32, as FNV-1a expects.
    hash ^= static_cast<uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash != 0 ? hash : 1u;
}

// A heat level's values; those the level leaves out keep their defaults
// and height curve values beyond the fourth are not read.
vitrel::SmartPtr<StyleLevelItem> MakeHeatItem(const MapStyle_StyleLevel& level) {
  vitrel::SmartPtr<CMapHeatStyle> heat = vitrel::MakeSmart<CMapHeatStyle>();
  if (level.has_heat) {
    const MapStyle_HeatLevel& values = level.heat;
    if (values.has_radius) heat->radius = values.radius;
    if (values.has_height) heat->height = values.height;
    if (values.has_weightScale) heat->weightScale = values.weightScale;
    if (values.has_lowSlopeAlpha) heat->lowSlopeAlpha = values.lowSlopeAlpha;
    if (values.has_topSlopeAlpha) heat->topSlopeAlpha = values.topSlopeAlpha;
    if (values.has_alpha) heat->alpha = values.alpha;
    // The null test covers a count that arrives without its array.
    for (pb_size_t i = 0; values.stops != nullptr && i < values.stops_count; ++i) {
      HeatGradientStopValue stop;
      stop.position = values.stops[i].position;
      stop.color = values.stops[i].color;
      stop.intensity = values.stops[i].intensity;
      heat->stops.push_back(stop);
    }
    const pb_size_t curve = std::min<pb_size_t>(values.heightBezier_count, kHeatHeightCurveCount);
    for (pb_size_t i = 0; values.heightBezier != nullptr && i < curve; ++i)
      heat->heightCurve[i] = values.heightBezier[i];
  }
  // The reference count lives in the object, so the base-class pointer made from the raw pointer
  // shares ownership, and the item outlives the local `heat`.
  return vitrel::SmartPtr<StyleLevelItem>(heat.Get());
}

// A level of a building record that lists part colours is a part style;
// colours it does not list stay 0.
vitrel::SmartPtr<StyleLevelItem> MakeItem(const MapStyle_StyleLevel& level, int32_t kind) {
  vitrel::SmartPtr<StyleLevelItem> item;
  // A building level without part colours falls through to the plain item at the end of the chain,
  // so a dynamic_cast to the part style tells the two apart. With seven colours listed the first
  // five are kept; with three, the last two stay 0.
  if (kind == kStyleKindBuilding && level.partColors_count > 0) {
    vitrel::SmartPtr<IndoorPartStyle> part = vitrel::MakeSmart<IndoorPartStyle>();
    const pb_size_t count = std::min<pb_size_t>(level.partColors_count, kStylePartColorCount);
    for (pb_size_t i = 0; i < count; ++i) part->colors[i] = level.partColors[i];
    item = vitrel::SmartPtr<StyleLevelItem>(part.Get());
  } else if (kind == kStyleKindLaneRender) {
    vitrel::SmartPtr<CMapLaneRenderStyle> lane = vitrel::MakeSmart<CMapLaneRenderStyle>();
    if (level.has_lane) {
      const MapStyle_LaneRenderLevel& values = level.lane;
      // Saturates before narrowing: a grade of 300 becomes 255, while a plain cast would give 44,
      // a much lower grade.
      lane->grade = static_cast<uint8_t>(std::min<uint32_t>(values.grade, kStyleByteMax));
      lane->flag = values.flag ? 1 : 0;
      lane->reflectionSwitches[0] = values.reflectionSwitch0 ? 1 : 0;
      lane->reflectionSwitches[1] = values.reflectionSwitch1 ? 1 : 0;
      lane->reflectionSwitches[2] = values.reflectionSwitch2 ? 1 : 0;
      lane->reflection[0] = values.reflection0;
      lane->reflection[1] = values.reflection1;
      lane->reflection[2] = values.reflection2;
      lane->texture.name = values.textureName;
      // A key given in the file wins even when it is 0. Without a key, a named texture gets the
      // hash of its name, and an unnamed one keeps id 0.
      if (values.has_textureKey) {
        lane->texture.id = values.textureKey;
      } else if (!lane->texture.name.empty()) {
        lane->texture.id = TextureIdOfName(lane->texture.name);
      }
    }
    item = vitrel::SmartPtr<StyleLevelItem>(lane.Get());
  } else if (kind == kStyleKindHeat) {
    item = MakeHeatItem(level);
  } else {
    item = vitrel::MakeSmart<StyleLevelItem>();
  }
  // A missing bound takes the default of its own side, so a level may give just one of the two.
  const int16_t low = level.has_minLevel ? ClampLevel(level.minLevel) : kStyleDefaultMinLevel;
  const int16_t high = level.has_maxLevel ? ClampLevel(level.maxLevel) : kStyleDefaultMaxLevel;
  item->SetLevels(low, high);
  item->fillColor = level.fillColor;
  item->strokeColor = level.strokeColor;
  item->fillIntensity = level.fillIntensity;
  item->strokeIntensity = level.strokeIntensity;
  // Keeps the low eight bits, unlike the saturating lane grade: 0x101 becomes 1.
  item->levelFlag = static_cast<uint8_t>(level.flag & kStyleByteMax);
  item->firstValue = level.value;
  item->secondValue = level.secondValue;
  item->width = level.width;
  item->strokeWidth = level.strokeWidth;
  item->textureId = level.textureId;
  // These are bare ids; the shared entry pointers of the item that belong to them stay null here.
  item->styleRef = level.styleRef;
  item->propertyRef = level.propertyRef;
  item->fontRef = level.fontRef;
  item->materialRef = level.materialRef;
  return item;
}

// A record of `kind` under (styleId, subId) with the items of `source`.
vitrel::SmartPtr<StyleRecord> MakeRecord(const MapStyle_StyleRecord& source, int32_t styleId, int32_t subId,
                                         int32_t kind) {
  vitrel::SmartPtr<StyleFileRecord> record = vitrel::MakeSmart<StyleFileRecord>();
  record->SetId(MakeStyleRecordId(styleId, subId));
  record->SetType(kind);
  const int32_t mode = source.mode;
  const uint8_t subMode = static_cast<uint8_t>(source.subMode & kSubModeMask);
  if (source.levels != nullptr) {
    for (pb_size_t i = 0; i < source.levels_count; ++i) {
      vitrel::SmartPtr<StyleLevelItem> item = MakeItem(source.levels[i], kind);
      // The item's levels must be set by now, because merging reads them to fill the level table.
      // The first item merged for a level wins, so file order matters: with ranges 0..10 and then
      // 5..15, level 7 answers the first item and level 12 the second. The record's list keeps a
      // reference, so the item survives the end of this iteration.
      record->MergeRecordForMode(item.Get(), mode, subMode);
    }
  }
  return vitrel::SmartPtr<StyleRecord>(record.Get());
}

void RegisterEntries(const MapStyle_StyleTableEntry* entries, pb_size_t count, StyleTableCategory category,
                     StyleTable* table) {
  if (entries == nullptr) return;
  for (pb_size_t i = 0; i < count; ++i) {
    StyleTableEntry entry;
    entry.id = entries[i].id;
    entry.name = TextOf(entries[i].name);
    entry.value = BytesOf(entries[i].value);
    table->AddEntry(category, std::move(entry));
  }
}

}  // namespace

// Being defined out of line, these destructors are the classes' key functions under the Itanium
// C++ ABI, so their vtables and type information are emitted with this source file, which has to
// be linked wherever the classes are used.
IndoorPartStyle::~IndoorPartStyle() = default;
CMapLaneRenderStyle::~CMapLaneRenderStyle() = default;
CMapHeatStyle::~CMapHeatStyle() = default;

void BuildStateMap(const MapStyle_StateMap* entries, size_t count, StyleStateMap* out) {
  if (entries == nullptr || out == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    // Indexing creates the list before the null test, so a feature code without state records
    // still appears in the map with an empty list. Two entries for one code, with two and one
    // records, give a single list of three in file order.
    std::vector<StyleStateEntry>& states = (*out)[entries[i].featureCode];
    if (entries[i].stateRecords == nullptr) continue;
    for (pb_size_t j = 0; j < entries[i].stateRecords_count; ++j) {
      const MapStyle_StateRecord& source = entries[i].stateRecords[j];
      states.push_back(StyleStateEntry{source.state, source.styleId, source.subId});
    }
  }
}

int32_t BuildContainerRecords(const MapStyle_StyleContainer& container, int32_t kind, StyleTable* table,
                              std::vector<vitrel::SmartPtr<StyleRecord>>* out) {
  if (table != nullptr) {
    RegisterEntries(container.featureMaterials, container.featureMaterials_count, StyleTableCategory::kMaterial, table);
    RegisterEntries(container.lutContainer, container.lutContainer_count, StyleTableCategory::kLut, table);
    RegisterEntries(container.styleProperties, container.styleProperties_count, StyleTableCategory::kProperty, table);
    RegisterEntries(container.styles, container.styles_count, StyleTableCategory::kStyle, table);
    if (container.fonts != nullptr) {
      for (pb_size_t i = 0; i < container.fonts_count; ++i) {
        StyleTableEntry entry;
        entry.id = container.fonts[i].id;
        entry.name = TextOf(container.fonts[i].name);
        entry.size = container.fonts[i].size;
        table->AddEntry(StyleTableCategory::kFont, std::move(entry));
      }
    }
  }
  // Table entries are registered by this point, so a caller may pass a null `out` to fill just the
  // table.
  if (out == nullptr) return 0;
  const size_t before = out->size();
  if (container.styleRecords != nullptr) {
    for (pb_size_t i = 0; i < container.styleRecords_count; ++i) {
      const MapStyle_StyleRecord& source = container.styleRecords[i];
      out->push_back(MakeRecord(source, source.styleId, source.subId, kind));
    }
  }
  // An alias gets a record of its own, built again from the target's levels and mode under the
  // alias's ids: (30, 1) pointing to (10, 0) yields a second record with separate items. Targets
  // are sought among styleRecords, first match first, so an alias naming another alias is skipped
  // unless a real record has that id.
  if (container.styleMap != nullptr) {
    for (pb_size_t i = 0; i < container.styleMap_count; ++i) {
      const MapStyle_StyleMapEntry& alias = container.styleMap[i];
      const MapStyle_StyleRecord* target = nullptr;
      for (pb_size_t j = 0; container.styleRecords != nullptr && j < container.styleRecords_count; ++j) {
        const MapStyle_StyleRecord& candidate = container.styleRecords[j];
        if (candidate.styleId == alias.targetStyleId && candidate.subId == alias.targetSubId) {
          target = &candidate;
          break;
        }
      }
      if (target == nullptr) continue;
      out->push_back(MakeRecord(*target, alias.styleId, alias.subId, kind));
    }
  }
  // Skipped aliases make the container's counts unreliable as an answer, and `out` may have held
  // records on entry, hence the difference in size.
  return static_cast<int32_t>(out->size() - before);
}

bool DecodeContainerRecords(const uint8_t* data, size_t length, int32_t kind, StyleTable* table,
                            std::vector<vitrel::SmartPtr<StyleRecord>>* out) {
  if (data == nullptr || length == 0) return false;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  const bool ok = pb_decode(&stream, MapStyle_StyleContainer_fields, &container);
  // Building waits for a complete decode, so a message that breaks off halfway leaves the table
  // and `out` untouched. The result reports decoding alone: a valid container without records
  // still answers true.
  if (ok) BuildContainerRecords(container, kind, table, out);
  // Frees the arrays and strings nanopb allocated, on success and failure alike; it has to follow
  // the build, which reads through those pointers.
  pb_release(MapStyle_StyleContainer_fields, &container);
  return ok;
}

bool DecodeStyleMaterials(const uint8_t* data, size_t length, std::vector<StyleTableEntry>* out) {
  if (data == nullptr || length == 0) return false;
  MapStyle_StyleContainer container = MapStyle_StyleContainer_init_zero;
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  const bool ok = pb_decode(&stream, MapStyle_StyleContainer_fields, &container);
  // A null `out` makes this a pure check that the data decodes. Other container fields are decoded
  // too but dropped.
  if (ok && out != nullptr && container.featureMaterials != nullptr) {
    for (pb_size_t i = 0; i < container.featureMaterials_count; ++i) {
      StyleTableEntry entry;
      entry.id = container.featureMaterials[i].id;
      entry.name = TextOf(container.featureMaterials[i].name);
      entry.value = BytesOf(container.featureMaterials[i].value);
      out->push_back(std::move(entry));
    }
  }
  pb_release(MapStyle_StyleContainer_fields, &container);
  return ok;
}

// The record's current mode selects the item, and MakeRecord merges under the file's mode without
// calling SetMode, so callers choose the mode beforehand. The pointer is borrowed from the record
// and must not outlive it; an item of another type gives null.
StyleLevelItem* StyleLevelItemAt(StyleFileRecord* record, int32_t level) {
  return record != nullptr ? dynamic_cast<StyleLevelItem*>(record->GetRecord(level)) : nullptr;
}

}  // namespace maco
