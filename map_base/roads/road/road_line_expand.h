// The road line expander: sorts a road tile's roads into the line batches of
// its road grid resource, keyed by style record, level range, traffic
// coverage, road kind and (plain batches) the way the roads' traffic flows;
// z-level stretches go to the resource's sixteen z-level lists. It learns from the traffic-mapping chapter which roads
// carry traffic, hides road classes the road scene does not draw and
// collects road names for labels. Runs on the tile's expansion task.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/layout/line_style_lookup.h"
#include "map_base/roads/road/bmd_line_expand.h"
#include "map_base/roads/road/road_batch_target.h"
#include "map_base/roads/road/road_visibility.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class Line3DBatchLayoutNode;

// The line style of a road's style words as the expander needs it: the
// style id, the style object's two count values, the style's record table
// and its record at level 0.
struct RoadExpandStyle {
  int32_t styleId = -1;
  int32_t firstCount = 0;
  int32_t secondCount = 0;
  vitrel::SmartPtr<LayoutStyleTable> table;
  const LayoutStyleRecord* record = nullptr;
};

// How the expander finds the line style of a road: a map view registers
// its look-up over the line records of the style it shows
// (CZvRoadLineStyles, by the road's style id), a test may register its own
// first; the framework's object registry holds it.
class RoadLineStyleLookup : public LineStyleTableLookup {
 public:
  ~RoadLineStyleLookup() override {}
  // A look-up that knows the styles only by style words has no tables by
  // style id.
  vitrel::SmartPtr<LayoutStyleTable> FindLineTable(int32_t style_id) override {
    (void)style_id;
    return nullptr;
  }
  // False when the words name no style with a record list.
  virtual bool FindLineStyle(uint32_t word0, uint32_t word1, RoadExpandStyle* style) = 0;
  // The style of a road: by default the style of its two style words; a
  // look-up that knows the styles by style id reads the road's style record.
  virtual bool FindRoadStyle(const BmdRoadRecord& road, RoadExpandStyle* style) {
    return FindLineStyle(road.styleWord0, road.styleWord1, style);
  }
  // The look-up of the view (under kRoadLineStyleLookupService), or null.
  static vitrel::SmartPtr<RoadLineStyleLookup> Find(vitrel::Framework* framework);
};

// The look-up's key in the view's service table.
inline constexpr vitrel::ServiceKey<RoadLineStyleLookup> kRoadLineStyleLookupService{
    vitrel::ServiceSlot::kRoadLineStyleLookup};

class CZvRoadLineExpand : public CZvBmdLineExpand {
 public:
  // `target` receives the batches (owned); `visibility` may be null.
  CZvRoadLineExpand(vitrel::Framework* framework, std::unique_ptr<RoadBatchTarget> target, RoadVisibility* visibility,
                    RoadLineStyleLookup* styles);
  // Drops the marked road lines of every batch of the resource.
  ~CZvRoadLineExpand() override;

  void BeginBuilder(int chapter) override;
  void FinishTile() override;
  bool BeginRoad(const BmdRoadRecord& road, int index) override;
  void EndRoad(int index) override;
  void AddStretch(uint32_t start, uint32_t end, int32_t zLevel) override;
  void TakeChapterBytes(int flag, const uint8_t* bytes, size_t length) override;
  bool SetupStyle(const BmdRoadRecord& road, int index) override;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override;

  // The batch key of a level range, with traffic or a z-level (-1: none).
  static uint32_t BatchKey(float minLevel, float maxLevel, bool traffic, int32_t zLevel);
  LineBatchLayoutNode* CurrentBatch() const { return batch_; }
  uint8_t TrafficMinLevel() const { return trafficMinLevel_; }
  const std::unordered_map<uint32_t, uint8_t>& TrafficMap() const { return hasTraffic_; }
  // Whether the tile's roads carry heights (the resource's 3D-road flag).
  bool Road3D() const;

 private:
  // Whether the road goes to a 3D batch: kind 3, line category 3 and not one
  // of the four flat elevated features.
  bool Uses3DBatch(const BmdRoadRecord& road) const;
  // Makes a batch with its render state and the factory's rule of `type`.
  template <class Batch>
  Batch* NewBatch(const BmdRoadRecord& road, uint32_t key, int32_t ruleType);
  LineBatchLayoutNode* Find3D(const std::vector<LineBatchLayoutNode*>& candidates, const BmdRoadRecord& road,
                              bool traffic, bool withTraffic) const;
  LineBatchLayoutNode* FindPlain(const std::vector<LineBatchLayoutNode*>& candidates, const BmdRoadRecord& road,
                                 bool traffic, bool withTraffic) const;
  // Adds the builder's run (the whole road, or a stretch) to a batch.
  std::vector<CZvRoad*> AddToBatch(LineBatchLayoutNode* batch, const CZvPointListSegment* segment, RoadName* name,
                                   bool stretch);
  std::vector<LineBatchLayoutNode*> PlainBatches() const;
  // The plain batches of roads of one way.
  std::vector<LineBatchLayoutNode*> PlainBatchesOf(uint8_t direction) const;
  std::vector<LineBatchLayoutNode*> ZLevelBatches(int32_t zLevel) const;
  // The road's name: its entry in the tile's multi-language names for the
  // tile's data language, else its own name; null without either.
  vitrel::SmartPtr<RoadName> MakeName(const bmd::Feature* feature) const;

  std::unique_ptr<RoadBatchTarget> target_;
  vitrel::SmartPtr<RoadVisibility> visibility_;
  RoadLineStyleLookup* styles_;
  int32_t styleId_ = -1;
  RoadExpandStyle style_;
  LineBatchLayoutNode* batch_ = nullptr;
  uint8_t trafficMinLevel_ = 0;
  std::unordered_map<uint32_t, uint8_t> hasTraffic_;
  std::set<const CZvRoad*> named_;
  const BmdRoadRecord* current_ = nullptr;
};

}  // namespace maco
