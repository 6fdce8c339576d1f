// Custom extruded buildings (type code 15) and contour lines computed from
// altitude samples (type code 26).
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_lru_cache.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"
#include "OrvoCommon/shape/gl_building_tiles.h"

// The app's recoloured buildings (type code 15): for every visible level-14
// tile of the owner engine, the buildings of its four level-15 children
// from the building tile source, extruded into walls and roofs
// (shape/gl_building_meshes.h), batched by the app's style item that holds
// each building (the last one whose area does) and drawn with the building
// program in the style's colours and height. The batches of a tile are kept
// (kBuildingBatchCacheLimit tiles) until the items change or the overlay is
// released.
class GLBuildingOverlay : public GLOverlay, public GLSetterLog {
 public:
  GLBuildingOverlay();
  ~GLBuildingOverlay() override;

  // Replaces the items; every item whose height is not -1 gets its height
  // clamped into 1..1000 and its height scale set to 1. The kept batches
  // are dropped: the next draw builds them with the new items.
  void SetBuildings(std::vector<std::shared_ptr<BuildingItem>> buildings);
  const std::vector<std::shared_ptr<BuildingItem>>& Buildings() const { return buildings_; }
  // The source of decoded tiles (the process-wide one by default).
  void SetTileSource(std::shared_ptr<BuildingTileSource> source) { source_ = std::move(source); }

  void Draw() override;
  // Empties the items and drops the kept batches.
  void Release() override;

  // What the last Draw did: tiles drawn, batches submitted, and tiles whose
  // batches it had to build.
  int32_t TilesDrawn() const { return tilesDrawn_; }
  int32_t BatchesDrawn() const { return batchesDrawn_; }
  int32_t BatchBuilds() const { return batchBuilds_; }

 private:
  using BatchList = std::vector<BuildingBatch>;
  void DrawTile(const TileBuildings& tile, uint64_t key);
  void DrawBatch(const BuildingBatch& batch, float offsetX, float offsetY);

  std::vector<std::shared_ptr<BuildingItem>> buildings_;
  std::shared_ptr<BuildingTileSource> source_;
  std::unique_ptr<LruCache<uint64_t, const BatchList>> batches_;
  std::vector<uint64_t> keys_;
  std::vector<BuildingMesh> meshes_;
  int32_t tilesDrawn_ = 0;
  int32_t batchesDrawn_ = 0;
  int32_t batchBuilds_ = 0;
};

// Defaults of new contour options.
inline constexpr float kContourDefaultMaxZoom = 20.0f;
inline constexpr float kContourDefaultMinZoom = 15.0f;
inline constexpr float kContourDefaultAltitudeStep = 200.0f;
inline constexpr int32_t kContourDefaultColor = static_cast<int32_t>(0xFFCCCCCCu);
inline constexpr double kContourDefaultLineWidth = 3.0;
// Doubles per sample: x, y (level-20 world units), altitude.
inline constexpr int32_t kDoublesPerContourSample = 3;

class GLContourLineOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLContourLineOptions();
  void SetZoomRange(float maxZoom, float minZoom);
  void SetAltitudeRange(float minAltitude, float maxAltitude);
  void SetAltitudeStep(float step);
  void SetColor(int32_t argb);
  void SetLineWidth(double width);

  float MaxZoom() const { return maxZoom_; }
  float MinZoom() const { return minZoom_; }
  float MinAltitude() const { return minAltitude_; }
  float MaxAltitude() const { return maxAltitude_; }
  float AltitudeStep() const { return altitudeStep_; }
  int32_t Color() const { return color_; }
  double LineWidth() const { return lineWidth_; }
  // The samples, three doubles each (x, y, altitude).
  std::vector<double>& Samples() { return samples_; }
  const std::vector<double>& Samples() const { return samples_; }

 private:
  float maxZoom_ = kContourDefaultMaxZoom;
  float minZoom_ = kContourDefaultMinZoom;
  float minAltitude_ = 0.0f;
  float maxAltitude_ = 0.0f;
  float altitudeStep_ = kContourDefaultAltitudeStep;
  int32_t color_ = kContourDefaultColor;
  double lineWidth_ = kContourDefaultLineWidth;
  std::vector<double> samples_;
};
