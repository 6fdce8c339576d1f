// OrvoEnginePoiFeatures: the POIs of the base map's tiles as the SDK
// sprites take them. The first query makes a tile label loader of its own
// (OrvoEngineTileLabels: the stored base-map tile, else the map-data
// service with "zh-Hans" names, on its own task worker). A tile whose labels
// are loaded becomes its list of POI features once, kept in a cache of
// recent tiles, so a steady view converts and allocates nothing.
//
// A label gives a feature: its position key, POI id, position and name;
// its category keys as type and subtype; its weight as the priority (0 when
// not positive); its display level as the lowest zoom, the style table's
// last level as the highest.
//
// Threads: queries come from one thread, the one that draws the sprites
// (the GL thread of the SDK wrapper's frame); the feature cache is that
// thread's alone and has no lock. Loads run on the loader's worker; the
// labels it hands over are immutable once loaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "engine/object/orvo_engine_tile_labels.h"

// Tiles whose features are kept; the cache is cut back to this once it
// holds twice as many.
inline constexpr size_t kPoiFeatureCacheTiles = orvo_common::kTileLabelCacheCapacity;

class OrvoEnginePoiFeatures {
 public:
  // `binding` gives the view and its map state; it outlives this part.
  explicit OrvoEnginePoiFeatures(const OrvoEngineViewBinding& binding) : m_labels(binding) {}
  OrvoEnginePoiFeatures(const OrvoEnginePoiFeatures&) = delete;
  OrvoEnginePoiFeatures& operator=(const OrvoEnginePoiFeatures&) = delete;

  // Appends, in key order, the features of every key whose tile is loaded
  // (keys in either form of OrvoEngineTileLabels; 0 and keys of no tile are
  // skipped); a tile not loaded yet is queued for loading and adds nothing
  // now. False when nothing was added.
  bool query(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys);
  // Ends the loader and its worker and drops the features.
  void release();
  size_t cachedTiles() const { return m_tiles.size(); }

  static std::shared_ptr<const PoiFeature> FeatureOf(const orvo_common::TileLabel& label);

 private:
  struct Entry {
    PoiFeatureList features;
    uint64_t lastUse = 0;
  };
  void evict();

  OrvoEngineTileLabels m_labels;
  std::unordered_map<qtk::GridKey, Entry> m_tiles;
  uint64_t m_clock = 0;
  // Kept for their capacity.
  orvo_common::TileLabelList m_found;
  std::vector<uint64_t> m_ages;
};
