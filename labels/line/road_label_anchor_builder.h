// The anchor builder of road names: for every zoom level at which a road's
// name shows it chooses candidate centre points along the road line, spaced
// so that names repeat along long roads without crowding, and grades each
// by how straight the line is around it. Lower levels only thin the anchors
// of the level above; the main (middle) anchor is kept last in every level's
// list.
//
// Threads: the thread that calls the label binder (the view's logic
// thread). A builder lives for one line.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "labels/line/line_anchor_set.h"

namespace veld {

class LineLabelItem;

}  // namespace veld
namespace vitrel {
class Framework;
}

namespace veld {

// Zoom level at which a road shorter than its name still gets a middle
// anchor.
inline constexpr int32_t kRoadAnchorShortLineLevel = 12;
// Style class and label type whose names show at levels 17 to 20 only.
inline constexpr int32_t kRoadAnchorLateStyleClass = 12;
inline constexpr uint32_t kRoadAnchorLateLabelType = 0x20020;
inline constexpr int32_t kRoadAnchorLateMinLevel = 17;
inline constexpr int32_t kRoadAnchorLateMaxLevel = 20;
// Degrees to radians as the builder uses it.
inline constexpr float kRoadAnchorDegToRad = 0.017453292f;
// Point labels repeat every this many label sizes.
inline constexpr float kRoadAnchorPointRepeat = 15.0f;
// Label type of point labels placed more densely at low levels.
inline constexpr uint32_t kRoadAnchorDensePointType = 0x40002;
// Label kinds.
inline constexpr int32_t kRoadAnchorPointKind = 0;

// What the builder asks of the label whose anchors it builds.
class RoadAnchorSubject {
 public:
  virtual ~RoadAnchorSubject() = default;
  virtual int32_t Kind() const = 0;
  virtual uint32_t LabelType() const = 0;
  virtual bool IsMountain() const = 0;
  virtual int32_t GlyphCount() const = 0;
  // The label's style refresh for `level` (style class and flag as given),
  // then whether it has its styles and (unless forced) a font size.
  virtual bool IsShownAtLevel(int32_t level, int32_t styleClass, bool styleFlag, bool force) = 0;
  // Label length in world units at `pixelToWorld`; 0 when unmeasurable.
  virtual float LabelLengthAt(float pixelToWorld) = 0;
};

// What the builder asks of the map core.
class RoadAnchorMapValues {
 public:
  virtual ~RoadAnchorMapValues() = default;
  // Minimum and maximum display level of (class, sub-id); a negative value
  // means the style never shows.
  virtual void LevelRange(int32_t styleClass, int32_t styleSubId, int32_t& minLevel, int32_t& maxLevel) = 0;
  // World units per pixel at an integer zoom level.
  virtual float PixelToWorldAtLevel(int32_t level) = 0;
  // The camera control's pitch value (degrees) for a level.
  virtual float PitchAtLevel(int32_t level) = 0;
};

class RoadLabelAnchorBuilder {
 public:
  // `polyline` with its origin and the byte that goes into every anchor.
  explicit RoadLabelAnchorBuilder(const veld::RoadLabelPolyline& polyline);

  // The anchors of a road name; null when the style never shows or the line
  // is too short for any anchor at any level.
  veld::RoadLabelAnchorGroupPtr BuildRoadNameAnchors(RoadAnchorSubject& subject, RoadAnchorMapValues& map,
                                                     int32_t styleClass, int32_t styleSubId, bool styleFlag,
                                                     bool singleAnchor);

  // Even anchors along the whole line at `level`.
  bool PlaceEvenAnchors(float spacing, float labelLength, float lowLabelLength, int32_t level, bool force,
                        RoadAnchorSubject& subject);
  // One anchor at the middle of the line.
  bool PlaceMiddleAnchor(float labelLength, float lowLabelLength, int32_t level, RoadAnchorSubject& subject);
  // The anchors of `level` from those of `fromLevel` (the anchored level
  // above it).
  void ThinAnchorsForLevel(int32_t level, int32_t fromLevel, float spacing, bool copyAll);

  float TotalLength() const { return cumulative_.empty() ? 0.0f : cumulative_.back(); }
  veld::RoadLabelAnchorGroup* Group() const { return group_.get(); }

  // Level range of a style (the late road class shows at 17..20 only).
  static void LevelRange(RoadAnchorMapValues& map, int32_t styleClass, int32_t styleSubId, uint32_t type,
                         int32_t& minLevel, int32_t& maxLevel);

 private:
  veld::RoadLabelAnchorGroup& EnsureGroup();
  // Appends an anchor (and lists it for `level` unless negative); answers
  // its local index.
  int32_t AddAnchor(const veld::RoadLabelAnchor& anchor, int32_t level);
  // The anchor at path position `position`.
  veld::RoadLabelAnchor AnchorAt(float position, int32_t level) const;
  float PathPosition(const veld::RoadLabelAnchor& anchor) const;
  void Score(veld::RoadLabelAnchor& anchor, float lowLabelLength, float labelLength, RoadAnchorSubject& subject);

  veld::RoadLabelPolyline polyline_;
  std::vector<vitrel::Vector3f> points_;
  std::vector<float> cumulative_;
  std::vector<float> turns_;
  bool turnsReady_ = false;
  veld::RoadLabelAnchorGroupPtr group_;
};

// A road name item as the builder sees it: its style refresh for a level
// and its length at that level's pixel ratio.
class LineLabelAnchorSubject : public RoadAnchorSubject {
 public:
  LineLabelAnchorSubject(LineLabelItem* item, vitrel::Framework* framework) : item_(item), framework_(framework) {}
  int32_t Kind() const override;
  uint32_t LabelType() const override;
  bool IsMountain() const override;
  int32_t GlyphCount() const override;
  bool IsShownAtLevel(int32_t level, int32_t styleClass, bool styleFlag, bool force) override;
  float LabelLengthAt(float pixelToWorld) override;

 private:
  // Lays out the label's text whole in the label glyph engine (once).
  void LayOutText() const;

  LineLabelItem* item_;
  vitrel::Framework* framework_;
};

// The map values of a view: the level range is the label's own (the
// minimum and maximum display level of its style set), the pixel ratio of a level 2^(20 - level) world units (the world
// is 2^28 units, 256 pixels a tile), and the pitch the view's camera has.
class ViewAnchorMapValues : public RoadAnchorMapValues {
 public:
  ViewAnchorMapValues(LineLabelItem* item, vitrel::Framework* framework) : item_(item), framework_(framework) {}
  void LevelRange(int32_t styleClass, int32_t styleSubId, int32_t& minLevel, int32_t& maxLevel) override;
  float PixelToWorldAtLevel(int32_t level) override;
  float PitchAtLevel(int32_t level) override;

 private:
  LineLabelItem* item_;
  vitrel::Framework* framework_;
};

// The line record handed to the label binder's line callback, and what
// the builder gives back.
struct RoadLabelLineRecord {
  LineLabelItem* roadName = nullptr;
  veld::RoadLabelPolyline polyline;
  vitrel::Framework* framework = nullptr;
  int32_t styleClass = 0;
  int32_t styleSubId = 0;
  bool singleAnchor = false;
  bool styleFlag = false;
  // Output: the anchor group of the road name (null when it got none).
  veld::RoadLabelAnchorGroupPtr anchors;
};

// The entry: a line without polyline or with fewer than 2 points is
// ignored; a road name gets its anchors, then its style references are
// dropped again (the label collector styles it for the frame's level).
void BuildLineLabelAnchors(RoadLabelLineRecord& record, RoadAnchorMapValues* map = nullptr);

}  // namespace veld
