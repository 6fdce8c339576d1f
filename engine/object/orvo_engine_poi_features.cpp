/*
 * Turns the labels of loaded tiles into shared, immutable features and serves them from a per-tile
 * cache. A query stamps each tile it uses with a rising clock, and eviction reads those stamps to
 * find the least recently used tiles. Only a tile missing from the cache goes to the label loader.
 */
#include "engine/object/orvo_engine_poi_features.h"

#include <algorithm>
#include <cmath>

#include "OrvoCommon/style/poi_icon_style.h"

namespace {

// The highest zoom a feature shows at: the style table's last level.
constexpr float kPoiFeatureMaxZoom = static_cast<float>(orvo_common::kPoiZoomLevelCount - 1);
// Weights at or above this are kept at it (a float this large does not fit
// a 64-bit priority).
constexpr float kPoiFeatureMaxPriority = 9.2e18f;

}  // namespace

std::shared_ptr<const PoiFeature> OrvoEnginePoiFeatures::FeatureOf(const orvo_common::TileLabel& label) {
  auto feature = std::make_shared<PoiFeature>();
  feature->key = PoiFeatureKey(label.x, label.y);
  feature->poiId = static_cast<uint64_t>(label.poiId);
  feature->x = label.x;
  feature->y = label.y;
  feature->name = label.name;
  feature->type = label.mainKey;
  feature->subtype = label.subKey;
  // A NaN or infinite weight counts as 0, and the cap keeps the cast below within range, since
  // converting an oversized float is undefined. Thus 12.7 becomes 12 and -3 becomes 0.
  const float weight = std::isfinite(label.weight) ? std::min(label.weight, kPoiFeatureMaxPriority) : 0.0f;
  feature->priority = weight > 0.0f ? static_cast<uint64_t>(weight) : 0;
  const float level = label.displayLevel;
  feature->minZoom = std::isfinite(level) && level > 0.0f ? std::min(level, kPoiFeatureMaxZoom) : 0.0f;
  feature->maxZoom = kPoiFeatureMaxZoom;
  return feature;
}

bool OrvoEnginePoiFeatures::query(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) {
  if (out == nullptr) return false;
  const size_t before = out->size();
  for (uint64_t key : tileKeys) {
    const qtk::GridKey tile = OrvoEngineTileLabels::TileKeyOf(key);
    if (tile == 0) continue;
    auto found = m_tiles.find(tile);
    if (found == m_tiles.end()) {
      m_found.clear();
      // A tile that is not ready gets no entry, so the next query asks again. A ready tile without
      // labels is cached empty and not asked for again.
      if (!m_labels.loadedTileLabels(tile, &m_found)) continue;
      Entry entry;
      entry.features.reserve(m_found.size());
      for (const orvo_common::TileLabelPtr& label : m_found) {
        if (label != nullptr) entry.features.push_back(FeatureOf(*label));
      }
      m_found.clear();
      found = m_tiles.emplace(tile, std::move(entry)).first;
    }
    found->second.lastUse = ++m_clock;
    out->insert(out->end(), found->second.features.begin(), found->second.features.end());
  }
  // Trimming waits until the loop is over and the cache has doubled, which spreads its cost over
  // many queries.
  if (m_tiles.size() >= 2 * kPoiFeatureCacheTiles) evict();
  return out->size() > before;
}

void OrvoEnginePoiFeatures::evict() {
  // The most recent kPoiFeatureCacheTiles stay.
  m_ages.clear();
  for (const auto& entry : m_tiles) m_ages.push_back(entry.second.lastUse);
  // Needs at least kPoiFeatureCacheTiles entries, which the caller's size check ensures. Stamps
  // are distinct, so exactly that many tiles stay.
  auto keep = m_ages.end() - static_cast<std::ptrdiff_t>(kPoiFeatureCacheTiles);
  std::nth_element(m_ages.begin(), keep, m_ages.end());
  const uint64_t oldestKept = *keep;
  for (auto it = m_tiles.begin(); it != m_tiles.end();) {
    it = it->second.lastUse < oldestKept ? m_tiles.erase(it) : std::next(it);
  }
}

void OrvoEnginePoiFeatures::release() {
  m_labels.release();
  m_tiles.clear();
  m_found.clear();
}
