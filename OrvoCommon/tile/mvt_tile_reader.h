// Our reader of Mapbox Vector Tiles (version 2 of the published format):
// the tile's layers with their features, every point of a multi-point,
// every line of a multi-line and every ring of a polygon as a feature of
// its own, and the projection of a decoded tile into P20 world units.
//
// The bytes are outside input: every length, count and index is checked
// against what is left, a layer or feature that cannot be read ends its
// parent (what was read stays), layers of extent 0 are skipped, and
// nothing throws.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/tile/vector_feature_property.h"

// Layer defaults.
inline constexpr uint32_t kMvtDefaultVersion = 1;
inline constexpr uint32_t kMvtDefaultExtent = 4096;
// Geometry types.
inline constexpr int32_t kMvtGeometryUnknown = 0;
inline constexpr int32_t kMvtGeometryPoint = 1;
inline constexpr int32_t kMvtGeometryLine = 2;
inline constexpr int32_t kMvtGeometryPolygon = 3;
// Ring types by the ring's signed area.
inline constexpr int32_t kMvtRingOuter = 0;
inline constexpr int32_t kMvtRingInner = 1;
inline constexpr int32_t kMvtRingNoArea = 2;
// A feature without an id.
inline constexpr int32_t kMvtNoFeatureId = -1;

struct VectorTilePoint {
  double x = 0.0;
  double y = 0.0;
};

struct VectorTileFeature {
  uint32_t index = 0;
  int32_t id = kMvtNoFeatureId;
  bool inWorld = false;
  int32_t type = kMvtGeometryUnknown;
  // Shared by every part of one tile feature, and by the features of one
  // layer with the same tags.
  std::shared_ptr<const std::vector<orvo_common::VectorFeatureProperty>> properties;
  // One point, a line, or one ring with its first point repeated last.
  std::vector<VectorTilePoint> points;
  int32_t ringType = kMvtRingOuter;
};

struct VectorTileLayer {
  std::string name;
  uint32_t version = kMvtDefaultVersion;
  uint32_t extent = kMvtDefaultExtent;
  std::vector<std::shared_ptr<VectorTileFeature>> features;
};

using VectorTileLayers = std::vector<std::shared_ptr<VectorTileLayer>>;

// The tile's layers in tile order (empty layers and layers of extent 0
// left out).
VectorTileLayers DecodeVectorTile(const uint8_t* bytes, size_t length);

// The layers in world units of tile (x, y, z): a point (px, py) of extent E
// becomes (x · S + px · S / E, y · S + py · S / E), S = 2^(28 - z), z
// clamped to 3..20. Features already in world units are left out.
VectorTileLayers ProjectVectorTile(const VectorTileLayers& layers, int32_t x, int32_t y, int32_t z);
// The same on the decoded layers themselves, for a caller that keeps only
// the world form: their features already in world units are dropped.
void ProjectVectorTileInPlace(VectorTileLayers* layers, int32_t x, int32_t y, int32_t z);
