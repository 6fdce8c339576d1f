#include "map_modules/framework/view_framework/zv_base_map_styles.h"

#include <math.h>

#include <vector>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/roads/effect/line_render_effect.h"

namespace {

// Style file kinds of the records (the kind index of their style type).
constexpr int32_t kZvLineStyleFileKind = 1;
constexpr int32_t kZvPolygonStyleFileKind = 2;
// The levels a style file record answers.
constexpr int32_t kZvFirstStyleLevel = 0;
constexpr int32_t kZvLastStyleLevel = 22;
// The sub-id of a feature style's record.
constexpr int32_t kZvFeatureStyleSubId = 0;
// Line records: the line effect type and the strip line kind of roads.
constexpr int32_t kZvLineEffectType = 500;
constexpr uint8_t kZvStripLineKind = 2;
constexpr int32_t kZvLineCategory = 1;
// A casing is the stroke width wide on both sides of the fill.
constexpr float kZvCasingSides = 2.0f;
// The style file gives full line widths in density-independent pixels. The
// line effects plan a record width w as w x 0.1 x s pixels on either side
// of the line, where s is the view's line scale (engine float 2), which the
// map's posture and configuration keep at 256 / (world units per pixel at
// level 12) / 2.8: 1 / 2.8 at the map's own scale.
constexpr float kZvLineScale = 1.0f / 2.8f;

// The density the line widths are drawn at: the source's when it is a
// number above 0, else 1.
float DensityOf(const ZvDensitySource& source) {
  const float density = source ? source() : 1.0f;
  return isfinite(density) && density > 0.0f ? density : 1.0f;
}

// One record per level of the style file record (levels without an item
// get none); line widths drawn at `density`.
vitrel::SmartPtr<maco::PolygonStyleTable> BuildTable(maco::StyleFileRecord* record, int32_t kind, float density) {
  std::vector<maco::PolygonStyleLevel> levels;
  for (int32_t level = kZvFirstStyleLevel; level <= kZvLastStyleLevel; ++level) {
    maco::StyleLevelItem* item = maco::StyleLevelItemAt(record, level);
    if (item == nullptr) continue;
    maco::PolygonStyleLevel entry;
    entry.min_level = level;
    entry.max_level = level;
    if (kind == kZvPolygonStyleFileKind) {
      entry.record.effect_type = maco::kAreaParamKind;
      entry.area.kind = maco::kStyleRecordKindArea;
      entry.area.colors[0].argb = item->fillColor;
      // Intensity 0: the colour as it is (RGB x 2^intensity otherwise).
      entry.area.colors[0].intensity = 0.0f;
    } else {
      entry.record.effect_type = kZvLineEffectType;
      entry.record.style_kind = maco::kStyleKindLine;
      entry.record.line_kinds[0] = kZvStripLineKind;
      entry.record.line_category = kZvLineCategory;
      // The record widths for which the line effects draw the fill and the
      // casing at the style's widths times the density.
      const maco::LineStyleWidths widths = maco::LineStyleWidthsFor(
          density * item->width, density * (item->width + kZvCasingSides * item->strokeWidth), kZvLineScale);
      entry.record.width = widths.inner;
      entry.record.second_width = widths.outer;
      entry.record.fill_color = item->fillColor;
      entry.record.casing_color = item->strokeColor;
    }
    levels.push_back(entry);
  }
  if (levels.empty()) return nullptr;
  return vitrel::MakeSmart<maco::PolygonStyleTable>(std::move(levels));
}

}  // namespace

CZvBaseMapStyleCache::CZvBaseMapStyleCache(ZvStyleAccess access, ZvDensitySource density)
    : m_access(std::move(access)), m_density(std::move(density)) {}

CZvBaseMapStyleCache::~CZvBaseMapStyleCache() = default;

bool CZvBaseMapStyleCache::FindArea(uint32_t styleId, int32_t subId, maco::StandardStyle* style) {
  return Find(kZvPolygonStyleFileKind, styleId, subId, style);
}

bool CZvBaseMapStyleCache::FindLine(uint32_t styleId, maco::StandardStyle* style) {
  return Find(kZvLineStyleFileKind, styleId, kZvFeatureStyleSubId, style);
}

bool CZvBaseMapStyleCache::Find(int32_t kind, uint32_t styleId, int32_t subId, maco::StandardStyle* style) {
  std::lock_guard<std::mutex> lock(m_mutex);
  maco::StandardStyle built;
  bool found = false;
  const float density = DensityOf(m_density);
  const bool reached =
      m_access && m_access([&](maco::StyleManager* manager) {
        std::shared_ptr<const maco::StyleTable> table = manager != nullptr ? manager->GetStyleTable() : nullptr;
        const uint64_t version = manager != nullptr ? manager->GetVersion() : 0;
        if (manager != m_builtFrom || table != m_builtTable || version != m_builtVersion || density != m_builtDensity) {
          // Another style is shown or the screen's density
          // changed: every style is built again.
          m_styles.clear();
          m_builtFrom = manager;
          m_builtTable = std::move(table);
          m_builtVersion = version;
          m_builtDensity = density;
        }
        const auto key = std::make_tuple(kind, styleId, subId);
        auto at = m_styles.find(key);
        if (at == m_styles.end()) {
          maco::StandardStyle made;
          made.kind = kind == kZvPolygonStyleFileKind ? maco::kPolygonStyleKind : maco::kStyleKindLine;
          made.style_index = static_cast<int32_t>(styleId);
          vitrel::SmartPtr<maco::StyleFileRecord> record =
              manager != nullptr ? maco::FindStyleFileRecord(manager, static_cast<int32_t>(styleId), subId, kind)
                                 : nullptr;
          if (record) made.table = BuildTable(record.Get(), kind, density);
          at = m_styles.emplace(key, made).first;
        }
        found = static_cast<bool>(at->second.table);
        built = at->second;
      });
  if (!reached || !found) return false;
  *style = built;
  return true;
}

CZvStandardStyles::CZvStandardStyles(vitrel::SmartPtr<CZvBaseMapStyleCache> cache) : m_cache(std::move(cache)) {}

CZvStandardStyles::~CZvStandardStyles() = default;

bool CZvStandardStyles::CompletePair(int32_t kind, uint32_t style_id, uint32_t* first, uint32_t* second) {
  // The expansion's own pairs (the tile background) name a style record by
  // style id and sub-id; they belong to no feature's style id.
  if (*first == maco::kBackgroundStyleFirst) return true;
  if (*first == 0 || *second == 0) {
    // Without the tile's pair the style id stands for itself.
    *first = style_id;
    *second = 0;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pairs[maco::StylePairKey(*first, *second)] = std::make_pair(kind, style_id);
  return true;
}

bool CZvStandardStyles::FindStyle(uint64_t pair, maco::StandardStyle* style) {
  // The background pair: its own record, by style id and sub-id.
  if (static_cast<uint32_t>(pair >> 32) == maco::kBackgroundStyleFirst) {
    return m_cache->FindArea(maco::kBackgroundStyleFirst, static_cast<int32_t>(pair & 0xFFFFFFFFu), style);
  }
  std::pair<int32_t, uint32_t> known;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_pairs.find(pair);
    if (at == m_pairs.end()) return false;
    known = at->second;
  }
  return known.first == maco::kPolygonStyleKind ? m_cache->FindArea(known.second, kZvFeatureStyleSubId, style)
                                                : m_cache->FindLine(known.second, style);
}

CZvRoadLineStyles::CZvRoadLineStyles(vitrel::SmartPtr<CZvBaseMapStyleCache> cache) : m_cache(std::move(cache)) {}

CZvRoadLineStyles::~CZvRoadLineStyles() = default;

bool CZvRoadLineStyles::FindLineStyle(uint32_t word0, uint32_t word1, maco::RoadExpandStyle* style) {
  (void)word0;
  (void)word1;
  (void)style;
  return false;
}

vitrel::SmartPtr<maco::LayoutStyleTable> CZvRoadLineStyles::FindLineTable(int32_t style_id) {
  maco::StandardStyle line;
  if (style_id < 0 || !m_cache->FindLine(static_cast<uint32_t>(style_id), &line)) return nullptr;
  return line.table;
}

bool CZvRoadLineStyles::FindRoadStyle(const maco::BmdRoadRecord& road, maco::RoadExpandStyle* style) {
  if (road.style == nullptr) return false;
  maco::StandardStyle line;
  if (!m_cache->FindLine(road.style->style_id, &line) || !line.table) return false;
  // The table keeps its records; the expansion reads the record of the
  // style's first level, the layout each level's own.
  const maco::LayoutStyleRecord* record = nullptr;
  for (int32_t level = kZvFirstStyleLevel; level <= kZvLastStyleLevel && record == nullptr; ++level) {
    record = line.table->GetRecord(level);
  }
  if (record == nullptr) return false;
  style->styleId = static_cast<int32_t>(road.style->style_id);
  style->table = line.table;
  style->record = record;
  return true;
}
