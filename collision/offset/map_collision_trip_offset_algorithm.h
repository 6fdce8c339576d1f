// The route-aware bubble offset: bubbles of a navigation scene (collision
// items of type 128) get candidate rectangles around their anchors, each
// rectangle searches its best offset off the route and other bubbles, a
// greedy placement with backtracking chooses one rectangle per bubble, and
// recent placements are held so that bubbles do not jump from pass to pass.
// Runs on the collision thread, once per pass.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_scene.h"
#include "collision/offset/collision_polygon_checker.h"
#include "collision/offset/map_collision_algorithm_base.h"

namespace veld {

// The geometry, the offset and the measured ratios travel together by value, so a copy stays
// usable after the original is gone. The screen position is double here but float in LastResult,
// so storing it there rounds it: 1000.1 becomes about 1000.09998, and comparing the two needs a
// tolerance.
struct OffsetProcessRect {
  int32_t pointIndex = 0;
  int32_t rectIndex = 0;
  float anchor[2] = {0.5f, 0.5f};
  int32_t offset[2] = {0, 0};
  double screen[2] = {0.0, 0.0};
  double coord[3] = {0.0, 0.0, 0.0};
  TripRect rect;
  int32_t anchorShift[2] = {0, 0};
  int32_t flags = 0;
  float mainRouteRatio = 0.0f;
  float otherRoutesRatio = 0.0f;
  float pointCoverage = 0.0f;
  float viewFilterCoverage = 0.0f;
  float mapAreaCoverage = 0.0f;
  float outOfViewRatio = 0.0f;
  float specialItemRatio = 0.0f;
  bool up = false;
};

struct RectCalcOffsetInfo {
  int32_t dx = 0, dy = 0;
  float mainRatio = 0.0f;
  float otherRatio = 0.0f;
  bool crosses = false;
  bool otherHit = false;
  float mainThreshold = 0.0f;
  float otherThreshold = 0.0f;
  // The comparisons are strict, so a ratio equal to its threshold passes: mainRatio 0.2 against
  // mainThreshold 0.2 is not bad, 0.3 is. A set crosses flag rejects the offset whatever the
  // ratios are. otherRatio counts only together with otherHit, so 0.9 with otherHit false changes
  // nothing. With the default thresholds of 0 a mainRatio just above 0 is already bad, so the
  // thresholds must be filled in before asking.
  bool bad() const { return mainRatio > mainThreshold || crosses || (otherHit && otherRatio > otherThreshold); }
};

// The check switches start off and the thresholds start at 0. A switch and its threshold are
// separate fields, so turning on a check without setting its threshold leaves the limit at 0.
struct OffsetLayerConfig {
  bool checkMainRoute = false, checkOutOfView = false, checkPoints = false, checkViewFilters = false,
       mapAreasFiltersOnly = false, checkOtherRoutes = false, checkSpecialItem = false;
  float pointThreshold = 0.0f;
  float mainRouteThreshold = 0.0f, specialItemThreshold = 0.0f, otherRoutesThreshold = 0.0f, viewFilterThreshold = 0.0f,
        mapAreaThreshold = 0.0f, outOfViewThreshold = 0.0f;
  int32_t collisionRule[3] = {0, 0, 0};
  bool offsetKind = false;
  OffsetConfigBlock block;
};

// A rectIndex of -1 and offsets of kTripNoOffset mark a result without a placement. A pointIndex
// of 0 and an anchor of 0.5 can also belong to a real placement, so they cannot tell the two
// apart.
struct LastResult {
  int32_t rectIndex = -1;
  int32_t pointIndex = 0;
  float anchor[2] = {0.5f, 0.5f};
  int32_t offset[2] = {kTripNoOffset, kTripNoOffset};
  float screen[2] = {0.0f, 0.0f};
  bool visible = false;
  double position[3] = {0.0, 0.0, 0.0};
};

struct OffsetProcessRectItem {
  collision::MapCollisionIdentity itemId;
  OffsetProcessRect rect;
  int32_t order = 0;
  // Being a set, it keeps one entry when the same index is added twice, and walking it goes in
  // ascending order.
  std::set<int32_t> conflicts;
  std::vector<int32_t> groups;
  std::vector<RectCalcOffsetInfo> candidates;
  std::vector<int32_t> deleteList;
  bool deleted = false, lost = false, pinned = false, unflicker = false, calculated = false, excluded = false;
  int32_t visits = 0;
  bool sortPriority = false;
};

// It carries its own config and order key, whereas an offset rectangle finds its config in the
// OffsetProcessItem of its bubble. It has no candidate or conflict list, so it cannot record an
// offset search.
struct FixedProcessRectItem {
  collision::MapCollisionIdentity itemId;
  OffsetProcessRect rect;
  int32_t layerPriority = 0;
  OffsetLayerConfig config;
  uint64_t orderKey = 0;
  std::vector<int32_t> groups;
  bool pinned = false;
  bool hidden = false;
};

struct OffsetProcessItem {
  collision::MapCollisionIdentity itemId;
  std::vector<int32_t> rects;
  // Zero is a valid index, so "nothing selected" must be tested as a negative value, not as zero.
  int32_t selected = -1;
  int32_t layerValue = 0;
  OffsetLayerConfig config;
  LastResult last;
};

// The valid flag separates a stored record from a default one, whose zero time and offset look
// like data. Looking up a missing key in m_flicker with operator[] creates just such a default
// entry.
struct FlickerRecord {
  int64_t time = 0;
  float anchor[2] = {0.5f, 0.5f};
  int32_t offset[2] = {0, 0};
  double position[3] = {0.0, 0.0, 0.0};
  bool valid = false;
};

// Unlike LastResult, a default result has offset 0 and rectIndex 0 instead of markers, so these
// fields cannot show whether a placement was written.
struct CollisionResult {
  collision::MapCollisionIdentity itemId;
  float anchor[2] = {0.5f, 0.5f};
  int32_t offset[2] = {0, 0};
  double position[3] = {0.0, 0.0, 0.0};
  bool visible = false;
  int32_t rectIndex = 0;
  int32_t pointIndex = 0;
};

// Counters of the last pass (tests and the benchmark).
struct TripPassStats {
  size_t rects = 0;
  size_t bubbles = 0;
  uint64_t visits = 0;
  uint64_t candidateSearches = 0;
  size_t visitLimitHits = 0;
};

class MapCollisionTripOffsetAlgorithm : public MapCollisionAlgorithmBase {
 public:
  MapCollisionTripOffsetAlgorithm();
  // The override compiles only because the base destructor is virtual, which lets an owner delete
  // the algorithm through a base pointer.
  ~MapCollisionTripOffsetAlgorithm() override;

  // This is a plain write without a lock, so it must not overlap a pass running on another thread.
  // The same holds for setZoomLevel.
  void setScaleFactor(float scale) { m_scale = scale; }
  void setZoomLevel(int32_t zoom) { m_zoom = zoom; }

  // The view rectangle a pass works in: the host's when it gave a valid one,
  // else the pass's viewport.
  TripRect passViewRect(const collision::MapCollisionParam& param) const;

  void runPass(const collision::MapCollisionParam& param, const collision::LayerDefinitionMapMap& definitions,
               collision::ICollisionItemPtrVector& items);

  virtual bool getMapAreaCoverage(bool filtersOnly, const std::vector<int32_t>& groups, const TripRect& rect,
                                  float& coverage);

  // The shifts are separate arguments and both rectangles are const, so a trial offset can be
  // tested before it is stored in either of them.
  bool isBubbleIntersect(const OffsetProcessRect& a, int32_t dxA, int32_t dyA, const OffsetProcessRect& b, int32_t dxB,
                         int32_t dyB) const;

  // This accessor and the next two return references to live members, not snapshots. Copy whatever
  // has to outlast the next pass.
  const TripPassStats& lastPassStats() const { return m_stats; }
  const std::vector<OffsetProcessRectItem>& rects() const { return m_rects; }
  const std::unordered_map<uint64_t, LastResult>& lastResults() const { return m_lastResults; }
  CollisionPolygonChecker& polygonChecker() { return m_polygon; }

 private:
  struct MapAreaRecord {
    collision::MapCollisionIdentity itemId;
    bool empty = true;
    std::vector<int32_t> groups;
    TripRect rect;
  };

  OffsetLayerConfig makeConfig(const collision::MapCollisionLayerDefinition& def, bool pinned) const;
  void buildOffsetRectItem(const collision::MapCollisionLayerDefinition& def, collision::MapCollisionItem& item,
                           const collision::MapCollisionPointD& point, int32_t pointIndex);
  bool buildProcessRect(int32_t rectIndex, collision::MapCollisionItem& item,
                        const collision::MapCollisionPointD& point, const collision::MapCollisionGlyphSource& anchor,
                        OffsetProcessRect& out);
  void evaluateProblems(const std::vector<int32_t>& groups, OffsetProcessRect& rect, const OffsetLayerConfig& config);
  void calcCandidates(int32_t index);
  void updateOffsetAndRouteIntersectInfo(const std::vector<RectCalcOffsetInfo>& candidates, OffsetProcessRect& rect);
  bool keepPinnedInPlace(collision::MapCollisionItem& item, const LastResult& last);

  // The steps of runPass, in their order.
  void beginPass(const collision::MapCollisionParam& param);
  void projectAnchors(const collision::MapCollisionParam& param, collision::ICollisionItemPtrVector& items);
  void collectBubbleRects(const collision::LayerDefinitionMapMap& definitions,
                          collision::ICollisionItemPtrVector& items);
  void collectFixedPointRects(collision::ICollisionItemPtrVector& items);
  void groupRectsByBubble(const collision::LayerDefinitionMapMap& definitions,
                          collision::ICollisionItemPtrVector& items);
  void collectMapAreaFilterRecords();
  void collectAreaItemRecords(collision::ICollisionItemPtrVector& items);
  void updateFlickerRecords(int64_t now);
  void resetRectStates();
  void collectHoldEntries(int64_t now);

  // It takes no arguments, so what it chooses from must already lie in the members; it cannot be
  // run apart from the steps above.
  void traversalOffsetPolicyForBestRect();
  // The index is passed by reference so that the step can move the traversal, backwards too. A
  // calling loop has to read the index again afterwards instead of assuming that it advanced by
  // one.
  void findOffsetItemRectPosition(int32_t& index);
  bool compareOffsetRect(int32_t current, int32_t selected);
  bool isBaseCaseHideItem(const OffsetProcessRect& rect, const OffsetProcessItem& bubble) const;
  void processFlickerItem(int32_t& index, int64_t now);
  void processFixedBubbles();
  bool fixedVisible(const FixedProcessRectItem& fixed) const;
  void updateCollisionResult(collision::ICollisionItemPtrVector& items);
  int32_t restartFrom(int32_t index, bool reset);
  bool matchesLastPlacement(const OffsetProcessItem& bubble, const OffsetProcessRectItem& rect, bool direction) const;
  bool matchesFlickerRecord(const OffsetProcessItem& bubble, const OffsetProcessRectItem& rect,
                            const FlickerRecord& record) const;
  bool isSamePlacement(const OffsetProcessItem& bubble, const OffsetProcessRectItem& a,
                       const OffsetProcessRectItem& b) const;
  bool positionMatches(const OffsetProcessItem& bubble, const OffsetProcessRectItem& rect, const double pos[3]) const;
  double leaderLength(const OffsetProcessRect& rect) const;
  OffsetProcessItem* bubbleOf(int32_t rectIndex);
  const OffsetProcessItem* bubbleOf(int32_t rectIndex) const;
  int32_t holdTime(const FlickerRecord& record, const OffsetProcessItem& bubble);
  float pointCoverage(const std::vector<int32_t>& groups, const TripRect& rect) const;
  void restartAt(int32_t& index, int32_t from, bool reset);

  std::vector<OffsetProcessRectItem> m_rects;
  std::vector<FixedProcessRectItem> m_fixed;
  // Map nodes stay in place while other entries are added, which keeps the pointers in
  // m_rectBubble valid. Erasing an entry or clearing the map leaves its pointers dangling, so both
  // members have to be renewed together.
  std::map<uint64_t, OffsetProcessItem> m_offsetItems;
  std::map<uint64_t, OffsetProcessItem> m_fixedItems;
  // The offset bubble of each rectangle (entries of m_offsetItems).
  std::vector<OffsetProcessItem*> m_rectBubble;
  // This holds whole rectangle items, not indexes into m_rects, so a later change to an entry of
  // m_rects does not show up here.
  std::map<int32_t, std::vector<OffsetProcessRectItem>> m_pointRects;
  std::unordered_map<uint64_t, FlickerRecord> m_flicker;
  // The rectangle is a copy, so a held placement does not depend on m_rects keeping its contents.
  struct HoldEntry {
    bool visible = false;
    OffsetProcessRect rect;
  };
  std::unordered_map<uint64_t, HoldEntry> m_hold;
  CollisionPolygonChecker m_polygon;
  // Null until it is assigned, so it must be set before anything reads the map state through it.
  const collision::MapCollisionSystemProxy* m_mapState = nullptr;
  float m_scale = 1.0f;
  int32_t m_zoom = 0;
  int64_t m_lastExceedLog = -1;
  // Iteration order is unspecified here. Work whose outcome depends on order should walk
  // m_offsetItems, which is sorted by key.
  std::unordered_map<uint64_t, LastResult> m_lastResults;
  std::vector<MapAreaRecord> m_mapAreaRecords;
  // This and the next two members are held by value, so changing a setting in the base class does
  // not alter them while a pass uses them.
  TripRect m_passViewRect;
  float m_passViewOffset = 0.0f;
  DirectionConfig m_passDirection;
  TripPassStats m_stats;
};

}  // namespace veld
