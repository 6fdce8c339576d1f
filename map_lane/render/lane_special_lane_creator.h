// LRHDSpecialLaneCreator: lane groups of key 71017 with sub key 12 or
// 150-152 (bus, tidal and other special lanes) get their own surface
// strip, two bands along each boundary line and repeated marks across the
// group's ends. One LRHDSpecialLaneBuilder builds one group.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

class LRHDCreator;

// Marking codes of a special group: marks (153, 154), double marks (154),
// the reversed build order (163).
inline constexpr uint8_t kLaneSpecialMarkCode = 153;
inline constexpr uint8_t kLaneSpecialDoubleMarkCode = 154;
inline constexpr uint8_t kLaneSpecialReversedCode = 163;
inline constexpr int32_t kLaneMarkerNone = 0;
inline constexpr int32_t kLaneMarkerSingle = 1;
inline constexpr int32_t kLaneMarkerDouble = 2;
// Sub keys of the parts of a special group's style.
inline constexpr uint32_t kLaneSpecialSurfaceSubKey = 12;
inline constexpr uint32_t kLaneSpecialLineSubKey = 14;
inline constexpr uint32_t kLaneSpecialMarkSubKey = 15;
// Element types and draw kinds of the parts.
inline constexpr uint32_t kLaneSpecialGroupElementType = 13;
inline constexpr uint32_t kLaneSpecialSurfaceElementType = 12;
inline constexpr uint32_t kLaneSpecialMarkElementType = 55;
inline constexpr uint32_t kLaneSpecialSurfaceDrawKind = 6;
// Heights above the lines: the bands, the surface and the marks.
inline constexpr float kLaneSpecialLineLift = 0.09f;
inline constexpr float kLaneSpecialSurfaceLift = 0.14f;
// v of the surface and the bands: one repeat per 22.5 m.
inline constexpr double kLaneSpecialMetresPerRepeat = 22.5;
inline constexpr float kLaneSpecialVScale = 0.04444444f;
// Marks: none across a gap below the margin, one up to three margins,
// else one per mark length.
inline constexpr double kLaneSpecialMarkMargin = 3.6;
inline constexpr double kLaneSpecialMarkLength = 7.2;
inline constexpr double kLaneSpecialSingleMarkGap = 10.8;
// The marks: the built-in marking mesh scaled by (0.7 k, k, k), k being a
// quarter metre over the metres per level-20 unit at the origin's
// latitude, raised a further 0.005265 above the surface; draw kind 7; the
// last mark across the start carries the value 0, across the end 1.
inline constexpr double kLaneSpecialMarkSize = 0.25;
inline constexpr double kLaneSpecialMetresPerUnit = 0.14929107086948518;
inline constexpr double kLaneSpecialDegrees = 0.017453292519943295;
inline constexpr double kLaneSpecialMarkNarrowing = 0.7;
inline constexpr double kLaneSpecialMarkLift = 0.005265;
inline constexpr uint32_t kLaneSpecialMarkDrawKind = 7;
inline constexpr float kLaneSpecialStartMarkValue = 0.0f;
inline constexpr float kLaneSpecialEndMarkValue = 1.0f;
// The values of the link elements of strips and marks, and the per-vertex
// link values of the start and the end marks.
inline constexpr float kLaneSpecialSurfaceLinkValue = 6.0f;
inline constexpr float kLaneSpecialMarkLinkValue = 7.0f;
inline constexpr float kLaneSpecialStartMarkLinkValues = 0.05f;
inline constexpr float kLaneSpecialEndMarkLinkValues = 0.0f;
inline constexpr uint8_t kLaneSubKeySpecialMiddle = 151;

// The distances from the gap's start at which marks stand across a gap of
// `gap` metres (doubled for a marker state other than 0): evenly spread
// with equal margins.
std::vector<double> LaneSpecialMarkOffsets(double gap, int32_t markerState);

// The marker state and the reversed-order switch of a group's codes.
struct LaneSpecialCodes {
  int32_t markerState = kLaneMarkerNone;
  bool reversed = false;
};
LaneSpecialCodes ReadSpecialCodes(const veld::lnds::LaneGroup& group);
bool IsSpecialLaneGroup(const veld::lnds::LaneGroup& group);

class LRHDSpecialLaneBuilder {
 public:
  LRHDSpecialLaneBuilder(const veld::lnds::LaneGroup& group, LRHDCreator& creator);
  void Build();

 private:
  using Line = veld::lnds::LaneGeometry;
  void BuildSurface(const Line& left, const Line& right);
  // Bands A and B along `line`; `firstStyle` picks the first-line offsets
  // and u pairs.
  void BuildBoundaryLines(const Line& line, bool firstStyle, bool vFromEnd);
  void BuildEndMarks(const Line& p, const Line& q);
  // Copies of the marking mesh across the gap from `b` to `a`, each with
  // the per-vertex link value `markValue` when the marks carry link values;
  // the record of the last one placed, or null.
  LaneElementRecord* PlaceMarks(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b, float markValue);
  // Whether the strips and marks carry link values: the group's link has
  // a state entry or the builder's value switch is on.
  bool HasLinkValues() const;
  // A new link element of `value` under the group's link state entry: its
  // index, or -1 without an entry.
  int32_t AddLinkElement(float value);
  // The element state of an element with a link element: the link, and
  // the start and end of the line it follows (creator-local metres).
  LaneElementStateEntry StateOf(const LaneFloat3& start, const LaneFloat3& end) const;
  // Ties a submitted element to its link element.
  void TieLinkElement(int32_t linkElement, const LaneElementRecord* record, uint16_t secondFlag);

  const veld::lnds::LaneGroup& m_group;
  LRHDCreator& m_creator;
  uint32_t m_mainKey;
  uint8_t m_subKey;
  int32_t m_markerState = kLaneMarkerNone;
  bool m_reversed = false;
  LaneLinkState* m_linkState = nullptr;
};

class LRHDSpecialLaneCreator {
 public:
  using LowLevelRoadIndex = std::unordered_map<uint64_t, const veld::lnds::LaneLowLevelRoad*>;
  explicit LRHDSpecialLaneCreator(LRHDCreator& creator) : m_creator(creator) {}
  bool CreateSpecialLanes(const veld::lnds::LndsTile& tile, const LowLevelRoadIndex& lowLevelRoads);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
