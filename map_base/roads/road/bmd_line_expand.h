// The base of the line expanders of the bmd tile parsers: builds each road's
// polyline from its points (duplicates dropped, collinear middle points
// removed, curve control points expanded), tracks runs of points that share
// a z-level, finds or creates line batches and turns the collected road
// names into labels. An expander lives for one tile parse on one tile task.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

class CZvCommonGridResource;

namespace maco {

class LayoutRule;
class LineBatchLayoutNode;
struct LayoutStyleRecord;

// One road as the observer hands it to the expander: the feature and the
// style it came with, and what was decoded from them.
struct BmdRoadRecord {
  const bmd::Feature* feature = nullptr;
  const bmd::StyleRecord* style = nullptr;
  uint32_t featureCode = 0;
  uint16_t sortValue = 0;
  // The road's kind byte and the two marks of 3D roads taken together.
  uint8_t kind = 0;
  bool kindFlag = false;
  // The road class byte of the tile's line record.
  uint8_t dataClass = 0;
  // The way the road's traffic flows: bmd::kRoadBothWays, kRoadForward (in
  // the order of its points) or kRoadBackward (against it).
  uint8_t direction = bmd::kRoadBothWays;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  int32_t level = 0;
  uint32_t tpid = 0;
  // The two style words by which the road's style is found.
  uint32_t styleWord0 = 0;
  uint32_t styleWord1 = 0;
  // Bounds of the road in tile-relative world units.
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
};

// The point of a road as the expander receives it (tile-relative world
// units).
struct ExpandPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

class CZvBmdLineExpand {
 public:
  explicit CZvBmdLineExpand(vitrel::Framework* framework);
  virtual ~CZvBmdLineExpand();
  CZvBmdLineExpand(const CZvBmdLineExpand&) = delete;
  CZvBmdLineExpand& operator=(const CZvBmdLineExpand&) = delete;

  // Slot order.
  virtual void BeginBuilder(int chapter);
  virtual void FinishTile();
  virtual bool BeginRoad(const BmdRoadRecord& road, int index);
  virtual void SetPointTotal(uint32_t total);
  // One point of the current road: `cont` the delta flag of the point
  // (1 or more continues the road), `keep` keeps collinear points.
  virtual void AddPoint(int index, int32_t cont, int32_t x, int32_t y, int32_t z, bool curve, int32_t zLevel,
                        bool keep);
  virtual void EndRoad(int index);
  // `position` is the builder's index of the point just added; `last` tells
  // whether it is the road's last point.
  virtual void TrackZLevel(int index, uint32_t position, bool last, int32_t zLevel);
  virtual void AddStretch(uint32_t start, uint32_t end, int32_t zLevel);
  virtual void TakeChapterBytes(int flag, const uint8_t* bytes, size_t length);
  virtual bool SetupStyle(const BmdRoadRecord& road, int index);
  // The first batch of `list` whose style record is `record` and whose level
  // range equals the road's; else a new batch at the grid origin with the
  // style's count values and `index`, the road's level range and a render
  // state with the record and CreateLayoutRule's rule, appended to `list`.
  virtual LineBatchLayoutNode* FindOrCreateBatch(int32_t firstCount, int32_t secondCount,
                                                 const LayoutStyleRecord* record, int index,
                                                 std::vector<std::unique_ptr<LineBatchLayoutNode>>* list,
                                                 const BmdRoadRecord& road);
  virtual vitrel::SmartPtr<LayoutRule> CreateLayoutRule();
  // Hands the collected road names to the label component and empties the
  // collection.
  virtual void CreateRoadNameLabels(const std::set<int64_t>* highlight);
  virtual void AttachLabels();
  virtual void OnMultiNames(const bmd::MultiLangNamesMapVec& names);

  // A new point builder with room for 128 points, two components per point
  // when `twoComponents`, else three.
  void NewBuilder(bool twoComponents);
  // Starts a road: sets the record, clears the control points and the curve
  // state, resets the last point, the last z-level, the stretch and the
  // point count.
  void ResetRoad(const BmdRoadRecord* road);

  LineGeometry* Builder() const { return builder_.get(); }
  uint32_t PointTotal() const { return pointTotal_; }
  uint32_t CurveState() const { return curveState_; }
  void SetGridOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
  }
  void SetResource(CZvCommonGridResource* resource) { resource_ = resource; }
  // The span of the tile in world units (for the curve steps).
  double TileSpan() const { return tileSpan_; }
  void SetTileSpan(double span) { tileSpan_ = span; }
  // The collected (road line, name) pairs.
  size_t CollectedNameCount() const { return names_.size(); }

 protected:
  // Appends a point to the builder, opening the polyline when it has none.
  void AppendBuilderPoint(const ExpandPoint& point);
  // The builder's point `i`.
  ExpandPoint BuilderPoint(uint32_t i) const;
  // Expands the four control points into the builder.
  void ExpandCurve(int index, bool last);

  // Records a road line with its name for the labels (once per line).
  void CollectName(CZvRoad* line, RoadName* name);

  vitrel::Framework* framework_;
  std::unique_ptr<LineGeometry> builder_;
  const BmdRoadRecord* road_ = nullptr;
  uint32_t pointTotal_ = 0;
  // Points of the current road seen so far.
  uint32_t seenPoints_ = 0;
  int32_t lastZLevel_ = kNoZLevel;
  ExpandPoint lastPoint_;
  uint32_t curveState_ = 0;
  int32_t stretchZLevel_ = kNoZLevel;
  uint32_t stretchStart_ = 0;
  int32_t builderCount_ = -1;
  ExpandPoint control_[4];
  std::vector<std::pair<vitrel::SmartPtr<CZvRoad>, vitrel::SmartPtr<RoadName>>> names_;
  CZvCommonGridResource* resource_ = nullptr;
  double originX_ = 0.0;
  double originY_ = 0.0;
  double tileSpan_ = 1.0;
};

// The points of a cubic curve through four control points: from 3 to 60 by
// the length of the control polygon, the first and last being the end
// control points.
std::vector<ExpandPoint> ExpandCubicCurve(const ExpandPoint control[4], double tileSpan);

}  // namespace maco
