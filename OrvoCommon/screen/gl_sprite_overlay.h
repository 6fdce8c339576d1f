// The base map's points of interest redrawn over a terrain: for the tiles
// of each terrain view the overlay takes the POIs of the base-map data,
// keeps those the custom POI style shows at the view's zoom, lifts each to
// the terrain's height, projects it to the screen (none that the camera
// clips away beyond its far plane) and draws it as an icon with its name,
// or a name alone, after a collision layout that keeps them from
// overlapping. Items live across frames in a cache of recent ones.
//
// The overlay is not added to a container and has no options: its owner
// gives it a map context and calls DrawSprites once a frame.
//
// Threads: DrawSprites on the render thread; the cache's mutex guards its
// operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/screen/gl_sprite_items.h"
#include "OrvoCommon/style/poi_icon_style.h"

class GLTerrainHeights;

// One view over the terrain: its zoom, the quadrilateral of world points
// it covers (x0, y0, ..., x3, y3) and the keys of its tiles.
struct TerrainView {
  float zoom = 0.0f;
  double quad[8] = {};
  std::vector<uint64_t> tileKeys;
};

using PoiFeatureList = std::vector<std::shared_ptr<const PoiFeature>>;

// The SDK tile-provider manager as the sprites see it: the views over the
// terrain of the SDK wrapper's map (at most the first three terrain
// layers), rebuilt when the terrain's layers change, read on the render
// thread that rebuilds them.
class SdkTileProviderManager {
 public:
  virtual ~SdkTileProviderManager() = default;
  virtual const std::vector<TerrainView>& TerrainViews() const = 0;
};

// Where the POIs of base-map tiles come from.
class PoiFeatureSource {
 public:
  virtual ~PoiFeatureSource() = default;
  // Appends, in key order, the POIs of every key whose POIs are loaded; a
  // key not loaded yet adds nothing now and is loaded for a later call.
  // False when nothing could be added.
  virtual bool QueryPoiFeatures(PoiFeatureList* out, const std::vector<uint64_t>& tileKeys) = 0;
};

// Recent items by key: a lookup makes an entry the most recent; an
// insertion that brings the count to maximum + elasticity drops the least
// recent entries down to the maximum (a maximum of 0 never prunes).
class GLSpriteItemCache {
 public:
  GLSpriteItemCache(size_t maximum, size_t elasticity)
      : baseMaximum_(maximum), maximum_(maximum), elasticity_(elasticity) {}
  std::shared_ptr<GLSpriteItem> Get(uint64_t key);
  void Remove(uint64_t key);
  void Insert(uint64_t key, std::shared_ptr<GLSpriteItem> item);
  size_t Size() const;
  // Keeps at least `count` entries (the items of a frame) from now on, the
  // maximum given at construction when that is more; a maximum of 0 stays.
  void KeepAtLeast(size_t count);

 private:
  using Entry = std::pair<uint64_t, std::shared_ptr<GLSpriteItem>>;
  const size_t baseMaximum_;
  size_t maximum_;
  const size_t elasticity_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<uint64_t, std::list<Entry>::iterator> index_;
};

// The collision layout of one frame: the highest priority is placed first;
// an icon's name starts on its own side and, where it collides, tries the
// other sides; what cannot be placed is dropped, or kept (drawn
// overlapping) when it does not hide on collision. The result depends on
// the items alone, not on their order or an earlier layout.
class GLSpriteLayout {
 public:
  void Run(const std::vector<GLSpriteItem*>& items);
  // The placed items by ascending top edge, then the kept ones in the order
  // they were kept.
  void Collect(std::vector<GLSpriteItem*>* out) const;

 private:
  bool Place(GLSpriteItem* item);
  // Tries the name's other sides; false (side restored) when none fits.
  bool PlaceOnAnotherSide(GLSpriteItem* item);

  std::vector<GLSpriteItem*> work_;
  std::vector<GLSpriteItem*> placed_;
  std::vector<GLSpriteItem*> kept_;
};

class GLSpriteOverlay : public GLOverlay {
 public:
  GLSpriteOverlay();
  ~GLSpriteOverlay() override;

  // Not owned; null: no POIs.
  void SetPoiSource(PoiFeatureSource* source) { poiSource_ = source; }
  PoiFeatureSource* PoiSource() const { return poiSource_; }
  // The POI styles; null (the default) is the process-wide table.
  void SetPoiStyles(const orvo_common::PoiIconStyleTable* styles) { styles_ = styles; }
  // The terrain whose heights lift the POIs; null (the default) asks the
  // map context. Not owned.
  void SetTerrainHeights(GLTerrainHeights* terrain) { terrain_ = terrain; }

  // The frame's work: items of every view, laid out and drawn.
  void DrawSprites(const std::vector<TerrainView>& views);
  void Release() override { SetMapContext(nullptr); }

  const GLSpriteItemCache& Cache() const { return cache_; }
  // The items the last frame laid out to be drawn (placed, then kept), in
  // drawing order.
  const std::vector<GLSpriteItem*>& DrawnItems() const { return drawn_; }

  // The key of a POI's item: its feature key, bit 63 set when the zoom
  // style has an icon.
  static uint64_t ItemKey(const PoiFeature& feature, const orvo_common::PoiIconStyle& zoomStyle);
  // Keeps the POIs of `features` inside `quad` whose zoom range holds
  // `zoom`, one per key (the narrower range, then the higher priority,
  // then the first), ordered by key.
  static void FilterFeatures(const PoiFeatureList& features, const double quad[8], float zoom, PoiFeatureList* out);

 private:
  void AddFeature(const std::shared_ptr<const PoiFeature>& feature, int32_t zoom);
  bool AltitudeAt(const PoiFeature& feature, float* altitude) const;

  GLSpriteItemCache cache_;
  std::vector<std::shared_ptr<GLSpriteItem>> live_;
  GLDrawCommand command_;
  GLSpriteLayout layout_;
  PoiFeatureSource* poiSource_ = nullptr;
  const orvo_common::PoiIconStyleTable* styles_ = nullptr;
  GLTerrainHeights* terrain_ = nullptr;
  // Per-frame lists, kept for their capacity.
  PoiFeatureList queried_;
  PoiFeatureList kept_;
  std::vector<GLSpriteItem*> input_;
  std::vector<GLSpriteItem*> drawn_;
};
