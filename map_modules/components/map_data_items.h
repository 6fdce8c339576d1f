// The kinds of scene data items (veld::MapData) that the scene record
// readers build and the scene components read: points, lines, line
// surfaces, areas, ground overlays, groups, and the object items (Lottie,
// particle, skeleton, model, video, light and weather effects).
//
// Threads: filled on the thread of the parse that builds them; read on the
// view's logic thread once the cache that holds them is handed over.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/map_component.h"
#include "render/base/ref_counted.h"

namespace veld {

using MapDataPtr = vitrel::SmartPtr<MapData>;

// A coordinate of an item: longitude, latitude (degrees) and height.
struct MapDataPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
using MapDataPoints = std::vector<MapDataPoint>;

using MapDataTable = std::unordered_map<std::string, std::string>;

// What computes a point's projected position from its position and height
// (the scene's context service of a parse).
class MapDataPositionService {
 public:
  virtual ~MapDataPositionService() {}
  virtual void position(MapDataPoint& out, const MapDataPoint& in, double altitude) = 0;
};

// Type 0: a point with its card or icon.
class PointData : public MapData {
 public:
  PointData() : MapData(kMapDataPoint) {}
  MapDataPoints points;
  float iconScale = 1.0f;
  int32_t pointMode = 1;
  int64_t pointKey = -1;
  // The placemark's "smart_" events, its other events and its properties.
  MapDataTable smartEvents;
  MapDataTable events;
  MapDataTable properties;
  std::string extraText;
  uint64_t numericCode = 0;
  std::vector<std::string> textList;
  MapDataPoint position;
  MapDataPoint projected;
  // The address of the parse's context object, and its service.
  uint64_t contextRef = 0;
  std::shared_ptr<MapDataPositionService> service;
  // Set when the point shows a card: its description and its template.
  vitrel::SmartPtr<vitrel::RefCounted> cardDescription;
  vitrel::SmartPtr<vitrel::RefCounted> cardTemplate;
  // What a point component keeps on its placemark: set while a component
  // shows it (collision results clear it), whether it may be drawn, laid
  // out after the others, its collision order, and the last tap (1 icon,
  // 3 text, 4 card) with its parameters.
  bool inUse = false;
  bool valid = true;
  bool deferLayout = false;
  float collisionOrder = 0.0f;
  uint32_t clickKind = 0;
  MapDataTable clickParams;
};

// Type 1: a line of one or more parts.
class LineData : public MapData {
 public:
  static constexpr int32_t kSecondOrder = 100;
  LineData() : MapData(kMapDataLine) { secondOrder = kSecondOrder; }
  std::vector<MapDataPoints> parts;
  uint64_t contextRef = 0;
  // The world-coordinate origin of the grid tile the line was read for.
  int32_t originX = 0;
  int32_t originY = 0;
  // 1 draws the line in the border mode of its area.
  int32_t lineMode = 0;
  // Set on the border lines made for an area.
  bool isBorder = false;
  // What the line component reads of its line besides the item's own
  // `clickable` (a line a tap may pick keeps its geometry for that) and
  // `styleState`: the stencil test of its renderers and
  // their reference value, whether it takes part in collision (both flags
  // must be set), the depth state of road lines, whether it rebuilds at all
  // (forced on for border-mode lines), cumulative distances, smooth joins,
  // a flowing texture, the record's second width for road-like lines, and
  // per-point values (`pointAttributes`, one 32-bit value per point of
  // each part, such as the statuses a coloured route's palette colours
  // show) that simplification keeps.
  bool stencilEnabled = false;
  uint16_t stencilRef = 0;
  bool collisionFlag = false;
  bool collisionEnabled = false;
  bool depthState = false;
  bool active = true;
  bool useDistance = false;
  bool smoothJoins = false;
  bool flow = false;
  bool useSecondWidth = false;
  bool perPointValues = false;
  std::vector<std::vector<uint32_t>> pointAttributes;
  // The style source (a key of the view's component style sources; 0:
  // none) whose line record of the item's `styleKey` (the record's style
  // id and sub-id) gives the component its first look.
  uint64_t styleSourceKey = 0;

 protected:
  explicit LineData(int32_t type) : MapData(type) { secondOrder = kSecondOrder; }
};

// Type 2: a line surface (two lines and an anchor); its attached object
// follows its shown flag.
class LineSurfaceData : public LineData {
 public:
  LineSurfaceData() : LineData(kMapDataLineSurface) {}
  void SetShow(bool show) override;
  MapDataPoints firstLine;
  MapDataPoints secondLine;
  MapDataPoint anchor;
  bool hasAnchor = false;
  MapDataPtr attached;
};

// One polygon of an area: its outer ring and its inner ring.
struct MapDataPolygon {
  MapDataPoints outer;
  MapDataPoints inner;
  // The parts of each ring: lists of coordinate indexes.
  std::vector<std::vector<uint32_t>> outerParts;
  std::vector<std::vector<uint32_t>> innerParts;
};

// Type 3: an area of polygons; its border lines are child items that
// follow its shown flag.
class AreaData : public MapData {
 public:
  static constexpr int32_t kSecondOrder = 200;
  AreaData() : MapData(kMapDataArea) { secondOrder = kSecondOrder; }
  void SetShow(bool show) override;
  std::vector<MapDataPolygon> polygons;
  std::vector<MapDataPtr> children;
  int32_t originX = 0;
  int32_t originY = 0;
  uint64_t contextRef = 0;
  // West, south, east and north edges (1e-6 degree).
  double box[4] = {0.0, 0.0, 0.0, 0.0};
  // Border lines are made when both values are at least 1; a border mode
  // other than 0 draws them in the border line mode.
  int32_t firstBorder = 0;
  int32_t secondBorder = 0;
  int32_t borderMode = 0;
};

// Type 4: a ground image over a box, with an opacity per level 0-21.
class GroundOverlayData : public MapData {
 public:
  static constexpr int kLevelCount = 22;
  GroundOverlayData() : MapData(kMapDataGroundOverlay) { levelOpacity.fill(1.0f); }
  std::string imageName;
  // West, south, east and north edges in degrees.
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  double north = 0.0;
  std::array<float, kLevelCount> levelOpacity;
};

// Type 11: a feature group; its children follow its shown flag.
class GroupData : public MapData {
 public:
  GroupData() : MapData(kMapDataGroup) {}
  void SetShow(bool show) override;
  std::vector<MapDataPtr> children;
  int32_t groupValue = 0;
};

// Types 5 to 10 and 12 to 14: an object placed at a point, drawn from a
// named resource with its settings as a configuration text (JSON).
class ObjectData : public MapData {
 public:
  explicit ObjectData(int32_t type) : MapData(type) {}
  std::string m_resourceUrl;
  std::string configuration;
  MapDataPoint position;
  // Set when the object's animation starts by itself once shown.
  bool autoPlay = false;
};

class ParticleData : public ObjectData {
 public:
  ParticleData() : ObjectData(kMapDataParticle) {}
  // Set when the particle belongs to a feature group.
  bool inGroup = false;
};

class SkeletonData : public ObjectData {
 public:
  SkeletonData() : ObjectData(kMapDataSkeleton) {}
};

class ModelData : public ObjectData {
 public:
  ModelData() : ObjectData(kMapDataModel) {}
};

class VideoData : public ObjectData {
 public:
  VideoData() : ObjectData(kMapDataVideo) {}
};

class LottieData : public ObjectData {
 public:
  LottieData() : ObjectData(kMapDataLottie) {}
};

class LightData : public ObjectData {
 public:
  LightData() : ObjectData(kMapDataLight) {}
  uint64_t contextRef = 0;
};

class LightningData : public ObjectData {
 public:
  LightningData() : ObjectData(kMapDataLightning) {}
};

class RipplesData : public ObjectData {
 public:
  RipplesData() : ObjectData(kMapDataRipples) {}
};

class RaindropData : public ObjectData {
 public:
  RaindropData() : ObjectData(kMapDataRaindrop) {}
};

}  // namespace veld
