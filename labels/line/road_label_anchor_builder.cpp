/*
 * Chooses where along a road line its name may be drawn, level by level. The builder walks the
 * levels from the highest down: the first level that can hold the name gets evenly spaced anchors,
 * and each lower one keeps a thinned selection of the anchors above it. Anchors are stored once in
 * the group, and the level lists hold indices into it. The subject supplies the label's visibility
 * and length, the map values supply level range, pixel ratio and pitch. Measuring depends on the
 * style set by the visibility test, so that test must come first at each level.
 */
#include "labels/line/road_label_anchor_builder.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "glyph/label_base/label_style_context.h"
#include "labels/geometry/label_helper.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_placement.h"
#include "labels/line/line_label_style.h"
#include "map_base/core/camera/map_core_camera.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr float kAnchorPercent = 100.0f;
constexpr uint8_t kBestScore = 100;
// Point labels: at most this level, or of the dense type, a line 3 label
// sizes long gets a middle anchor; any other line needs 5.
constexpr int32_t kDensePointMaxLevel = 9;
constexpr float kDensePointLineFactor = 3.0f;
constexpr float kPointLineFactor = 5.0f;
constexpr int32_t kRoadNameKind = 1;
constexpr int32_t kNaviNameKind = 2;

float Distance3(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  const vitrel::Vector3f d = b - a;
  return sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

// cumulative_[i] is the path length from the first point to point i, and its last entry the total.
// Points (0, 0), (3, 4), (3, 10) give 0, 5, 11. Lines of fewer than two points are accepted here
// and turned away by the placing methods.
RoadLabelAnchorBuilder::RoadLabelAnchorBuilder(const veld::RoadLabelPolyline& polyline) : polyline_(polyline) {
  vitrel::Vector3f p;
  for (int32_t i = 0; polyline_.ReadPoint(i, &p); ++i) points_.push_back(p);
  cumulative_.reserve(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) {
    cumulative_.push_back(i == 0 ? 0.0f : cumulative_.back() + Distance3(points_[i - 1], points_[i]));
  }
}

// One pair of style class and label type has a fixed range and does not ask the map; for all
// others the map's answer stands, including a negative one for no range.
void RoadLabelAnchorBuilder::LevelRange(RoadAnchorMapValues& map, int32_t styleClass, int32_t styleSubId, uint32_t type,
                                        int32_t& minLevel, int32_t& maxLevel) {
  if (styleClass == kRoadAnchorLateStyleClass && type == kRoadAnchorLateLabelType) {
    minLevel = kRoadAnchorLateMinLevel;
    maxLevel = kRoadAnchorLateMaxLevel;
    return;
  }
  map.LevelRange(styleClass, styleSubId, minLevel, maxLevel);
}

// The group is made with the first anchor, so a line that gets none yields a null group. The
// points are offsets from the polyline's origin; the bounds add that origin in double precision.
veld::RoadLabelAnchorGroup& RoadLabelAnchorBuilder::EnsureGroup() {
  if (!group_) {
    group_ = std::make_unique<veld::RoadLabelAnchorGroup>();
    group_->polyline = polyline_;
    for (size_t i = 0; i < points_.size(); ++i) {
      const double x = polyline_.originX + points_[i].x;
      const double y = polyline_.originY + points_[i].y;
      vitrel::Rectd& b = group_->bounds;
      if (i == 0 || x < b.minX) b.minX = x;
      if (i == 0 || y < b.minY) b.minY = y;
      if (i == 0 || x > b.maxX) b.maxX = x;
      if (i == 0 || y > b.maxY) b.maxY = y;
    }
  }
  return *group_;
}

// A negative level stores the anchor without listing it. Lists hold indices because growing the
// anchor vector would invalidate pointers into it.
int32_t RoadLabelAnchorBuilder::AddAnchor(const veld::RoadLabelAnchor& anchor, int32_t level) {
  veld::RoadLabelAnchorGroup& group = EnsureGroup();
  group.anchors.push_back(anchor);
  const int32_t index = group.AnchorCount() - 1;
  if (level >= 0) group.levels[level].push_back(index);
  return index;
}

// Needs at least two points, which the callers check. With cumulative lengths 0, 5, 11 and
// position 8, the search stops at segment 1, the fraction is 3 / 6 = 0.5, the percent 50 and the
// available length 2 * min(8, 3) = 6.
veld::RoadLabelAnchor RoadLabelAnchorBuilder::AnchorAt(float position, int32_t level) const {
  veld::RoadLabelAnchor anchor;
  const float total = TotalLength();
  const size_t last = points_.size() - 1;
  // The segment whose end lies at or beyond the position.
  size_t s = 0;
  while (s + 1 < last && cumulative_[s + 1] < position) ++s;
  const float segment = cumulative_[s + 1] - cumulative_[s];
  float fraction = segment > 0.0f ? (position - cumulative_[s]) / segment : 0.0f;
  fraction = std::min(std::max(fraction, 0.0f), 1.0f);
  anchor.segment = static_cast<int32_t>(s);
  // The cast cuts off the remainder, so PathPosition reads back a place up to one percent of the
  // segment earlier than the exact point: a fraction of 0.667 is stored as 66.
  anchor.percent = static_cast<uint8_t>(fraction * kAnchorPercent);
  const vitrel::Vector3f& a = points_[s];
  const vitrel::Vector3f& b = points_[s + 1];
  anchor.point = a + (b - a) * fraction;
  anchor.level = static_cast<uint8_t>(level);
  anchor.lineByte = polyline_.lineByte;
  // The name is centred on the anchor, so the nearer line end limits it on both sides.
  anchor.availableLength = 2.0f * std::min(position, total - position);
  return anchor;
}

float RoadLabelAnchorBuilder::PathPosition(const veld::RoadLabelAnchor& anchor) const {
  const size_t s = static_cast<size_t>(anchor.segment);
  if (s + 1 >= cumulative_.size()) return TotalLength();
  return cumulative_[s] + static_cast<float>(anchor.percent) / kAnchorPercent * (cumulative_[s + 1] - cumulative_[s]);
}

void RoadLabelAnchorBuilder::Score(veld::RoadLabelAnchor& anchor, float lowLabelLength, float labelLength,
                                   RoadAnchorSubject& subject) {
  const int32_t kind = subject.Kind();
  const int32_t glyphs = subject.GlyphCount();
  // Labels that leave here keep the score the anchor came with, which for a middle anchor is
  // kBestScore.
  if ((kind != kRoadNameKind && kind != kNaviNameKind) || subject.IsMountain() || glyphs <= 0) return;
  const int32_t count = static_cast<int32_t>(points_.size());
  const int32_t stride = polyline_.Stride();
  // The mean room of one glyph, used as the window of the smoothness score. The test for glyphs
  // above keeps this from dividing by zero.
  const float window = labelLength / static_cast<float>(glyphs);
  if (count >= 3) {
    // The turn angles depend on the line alone, so they are computed once and shared by the
    // anchors scored after it.
    if (!turnsReady_) {
      turns_.assign(points_.size(), 0.0f);
      LabelHelper::ComputeTurnAngles(polyline_.points.data(), stride, count, turns_.data());
      turnsReady_ = true;
    }
    LabelHelper::ScoreAnchorSmoothnessWithTurns(polyline_.points.data(), stride, count, anchor.segment, anchor.point,
                                                lowLabelLength, cumulative_.data(), turns_.data(), window,
                                                veld::kLabelMaxTurnRadians, &anchor.score);
    return;
  }
  LabelHelper::ScoreAnchorSmoothness(polyline_.points.data(), stride, count, anchor.segment, anchor.point,
                                     lowLabelLength, cumulative_.data(), window, veld::kLabelMaxTurnRadians,
                                     &anchor.score);
}

bool RoadLabelAnchorBuilder::PlaceMiddleAnchor(float labelLength, float lowLabelLength, int32_t level,
                                               RoadAnchorSubject& subject) {
  if (points_.size() < 2) return false;
  const float total = TotalLength();
  veld::RoadLabelAnchor anchor = AnchorAt(total / 2.0f, level);
  anchor.score = kBestScore;
  anchor.availableLength = total;
  Score(anchor, lowLabelLength, labelLength, subject);
  AddAnchor(anchor, level);
  return true;
}

// Cuts the line into as many equal parts as the spacing fits and puts an anchor in the middle of
// each. A length of 100 with a spacing of 30 gives three parts and anchors near 16.7, 50 and 83.3,
// so the real gap is never below the spacing. The first test also turns away a spacing that is not
// a number.
bool RoadLabelAnchorBuilder::PlaceEvenAnchors(float spacing, float labelLength, float lowLabelLength, int32_t level,
                                              bool force, RoadAnchorSubject& subject) {
  if (points_.size() < 2 || !(spacing > 0.0f) || !isfinite(spacing)) return false;
  turnsReady_ = false;
  const float len = TotalLength();
  const float f = floorf(len / spacing);
  // The spacing can exceed the line although the name fits, since pitch stretches it: a label of
  // 60 at 60 degrees asks for 120, and a line of 100 then gets one middle anchor. Point labels
  // need a longer line for this.
  if (f < 1.0f) {
    bool middle = false;
    if (force && len > labelLength) middle = true;
    if (subject.Kind() != kRoadAnchorPointKind) {
      middle = middle || len > labelLength || level == kRoadAnchorShortLineLevel;
    } else {
      middle = middle || len > kPointLineFactor * labelLength ||
               (len > kDensePointLineFactor * labelLength &&
                (level <= kDensePointMaxLevel || subject.LabelType() == kRoadAnchorDensePointType));
    }
    return middle && PlaceMiddleAnchor(labelLength, lowLabelLength, level, subject);
  }
  const int32_t count = static_cast<int32_t>(f);
  for (int32_t k = 0; k < count; ++k) {
    veld::RoadLabelAnchor anchor = AnchorAt((static_cast<float>(k) + 0.5f) * len / f, level);
    Score(anchor, lowLabelLength, labelLength, subject);
    AddAnchor(anchor, level);
  }
  return true;
}

void RoadLabelAnchorBuilder::ThinAnchorsForLevel(int32_t level, int32_t fromLevel, float spacing, bool copyAll) {
  if (!group_) return;
  const std::vector<int32_t>* above = group_->LevelList(fromLevel);
  if (above == nullptr || above->empty()) return;
  // Copied so that the walk does not depend on the lists that the push_back calls below change.
  const std::vector<int32_t> source = *above;
  std::vector<int32_t>& list = group_->levels[level];
  auto take = [&](int32_t index) {
    veld::RoadLabelAnchor* anchor = group_->AnchorAt(index);
    if (anchor == nullptr) return;
    // The caller goes down through the levels, so the value left here is the lowest level that
    // took the anchor.
    anchor->level = static_cast<uint8_t>(level);
    list.push_back(index);
  };
  if (copyAll) {
    for (int32_t index : source) take(index);
    return;
  }
  const float total = TotalLength();
  float lastKept = 0.0f;
  bool kept = false;
  for (int32_t index : source) {
    const veld::RoadLabelAnchor* anchor = group_->AnchorAt(index);
    if (anchor == nullptr) continue;
    const float p = PathPosition(*anchor);
    // The first anchor needs half a spacing from the line's start, later ones a whole spacing from
    // the last kept. From anchors at 16.7, 50 and 83.3 on a line of 100, a spacing of 60 keeps
    // only the one at 50.
    const float need = kept ? spacing : spacing / 2.0f;
    if (p - lastKept >= need && total - p >= spacing / 2.0f) {
      take(index);
      lastKept = p;
      kept = true;
    }
  }
  // An empty list would leave the next lower level nothing to choose from, so the middle entry is
  // kept at least.
  if (!kept) take(source[source.size() / 2]);
}

veld::RoadLabelAnchorGroupPtr RoadLabelAnchorBuilder::BuildRoadNameAnchors(RoadAnchorSubject& subject,
                                                                           RoadAnchorMapValues& map, int32_t styleClass,
                                                                           int32_t styleSubId, bool styleFlag,
                                                                           bool singleAnchor) {
  if (points_.size() < 2) return nullptr;
  int32_t lo = -1, hi = -1;
  LevelRange(map, styleClass, styleSubId, subject.LabelType(), lo, hi);
  if (lo < 0 || hi < 0 || lo > hi) return nullptr;
  const float total = TotalLength();
  float c = cosf(map.PitchAtLevel(lo) * kRoadAnchorDegToRad);
  // A pitch value of 90 degrees or more would make the first spacing
  // infinite or negative; such a level spaces as if flat.
  if (!(c > 0.0f) || !isfinite(c)) c = 1.0f;
  bool haveMain = false;
  veld::RoadLabelAnchor mainAnchor;
  int32_t anchoredLevel = -1;
  // Going down, a pixel covers more of the world, so the name grows against the line and fewer
  // anchors fit. That is why lower levels can select from the anchors of higher ones.
  for (int32_t level = hi; level >= lo; --level) {
    // This also puts the level's style on the label, which the two length calls below measure
    // with.
    if (!subject.IsShownAtLevel(level, styleClass, styleFlag, false)) continue;
    // Both lengths with the style of this level: at its own pixel ratio
    // and at that of the lowest level.
    const float length = subject.LabelLengthAt(map.PixelToWorldAtLevel(level));
    const float lowLength = subject.LabelLengthAt(map.PixelToWorldAtLevel(lo));
    if (!(length > 0.0f) || !(lowLength > 0.0f)) continue;
    float spacing = length;
    if (anchoredLevel < 0) {
      // Until a level has anchors, a line no longer than the name is passed over, except at the
      // short line level.
      if (total <= length && level != kRoadAnchorShortLineLevel) continue;
      spacing = length / c;
    }
    // The middle anchor is scored at the first level that gets this far, then taken out of the
    // group and its level list, both of which just received it as their last entry. Held apart, it
    // cannot be dropped by the thinning.
    if (!haveMain && !singleAnchor) {
      if (PlaceMiddleAnchor(length, lowLength, level, subject)) {
        mainAnchor = group_->anchors.back();
        group_->anchors.pop_back();
        group_->levels[level].pop_back();
        haveMain = true;
      }
    }
    if (anchoredLevel < 0) {
      const bool placed = singleAnchor ? PlaceMiddleAnchor(length, lowLength, level, subject)
                                       : PlaceEvenAnchors(spacing, length, lowLength, level, false, subject);
      if (placed) anchoredLevel = level;
      continue;
    }
    // The source is the nearest higher level that was anchored, so levels skipped in between do
    // not break the chain.
    ThinAnchorsForLevel(level, anchoredLevel, spacing, singleAnchor);
    anchoredLevel = level;
  }
  if (haveMain) {
    mainAnchor.level = static_cast<uint8_t>(lo);
    const int32_t index = AddAnchor(mainAnchor, -1);
    // All lists share the one stored anchor, including those of levels the loop above passed over.
    for (int32_t level = hi; level >= lo; --level) group_->levels[level].push_back(index);
  }
  // Hands the group to the caller and leaves the builder without one; null when no level took an
  // anchor.
  return std::move(group_);
}

int32_t LineLabelAnchorSubject::Kind() const { return item_->kind; }
uint32_t LineLabelAnchorSubject::LabelType() const { return item_->label_type; }
bool LineLabelAnchorSubject::IsMountain() const { return item_->IsMountain(); }
void LineLabelAnchorSubject::LayOutText() const {
  // The anchors are spaced by the name as it is drawn: its glyphs laid out
  // whole (joined letters, ligatures, emoji sequences as one glyph), not
  // its units measured one by one, which makes a joined script's name
  // longer than it is. Stored glyphs keep the tile's one glyph per unit.
  if (item_->label_type != veld::kLineLabelTypeStoredGlyphs) item_->Glyphs().LayOutVisualGlyphs(item_->GetText());
}

int32_t LineLabelAnchorSubject::GlyphCount() const {
  LayOutText();
  return LabelCalculatorNew::GlyphCountOf(*item_);
}

// Changes the label: its style is that of `level` afterwards. `force` only waives the font size
// test here, while the update's own force field comes from styleFlag.
bool LineLabelAnchorSubject::IsShownAtLevel(int32_t level, int32_t styleClass, bool styleFlag, bool force) {
  veld::LabelStyleContext update;
  update.framework = framework_;
  update.styleKind = styleClass;
  update.level = level;
  update.force = styleFlag ? 1 : 0;
  item_->UpdateStyle(update);
  if (!item_->HasStyle()) return false;
  return force || item_->GetFontSize() != 0;
}

float LineLabelAnchorSubject::LabelLengthAt(float pixelToWorld) {
  LayOutText();
  return LabelCalculatorNew::LabelLength(*item_, false, pixelToWorld);
}

void ViewAnchorMapValues::LevelRange(int32_t styleClass, int32_t styleSubId, int32_t& minLevel, int32_t& maxLevel) {
  (void)styleClass;
  (void)styleSubId;
  // Minus one stands until a range is found, and BuildRoadNameAnchors returns no group for it.
  minLevel = -1;
  maxLevel = -1;
  // The label's style set tells its display levels.
  vitrel::SmartPtr<LineLabelStyleService> service = FindLineLabelStyleService(framework_);
  if (!service) return;
  const int32_t* pair = item_->Style().sourcePair;
  const veld::LineLabelStyleSetRef set = service->LookUp(pair[0], pair[1], kLineLabelStyleTableText);
  if (!set) return;
  // The upper end is capped, and a set that begins above the cap has no range at all.
  const int32_t hi = std::min<int32_t>(set->value2, kRoadAnchorLateMaxLevel);
  if (set->value1 > hi) return;
  minLevel = set->value1;
  maxLevel = hi;
}

float ViewAnchorMapValues::PixelToWorldAtLevel(int32_t level) {
  constexpr int32_t kWorldLevel = 20;
  // Halves with each level up: 8 at level 17, 1 at level 20, 0.5 at level 21.
  return ldexpf(1.0f, kWorldLevel - level);
}

float ViewAnchorMapValues::PitchAtLevel(int32_t level) {
  (void)level;
  const auto* camera =
      framework_ != nullptr ? dynamic_cast<const maco::MapCoreCamera*>(framework_->GetCamera()) : nullptr;
  // The camera's present pitch serves for every level; without a map core camera 0 makes the
  // spacing that of a flat map.
  return camera != nullptr ? camera->GetOrbitPitchDegrees() : 0.0f;
}

void BuildLineLabelAnchors(RoadLabelLineRecord& record, RoadAnchorMapValues* map) {
  // Dropped first, so a record that fails the next test ends without anchors instead of keeping
  // old ones.
  record.anchors.reset();
  if (record.roadName == nullptr || record.polyline.PointCount() < 2) return;
  ViewAnchorMapValues view(record.roadName, record.framework);
  LineLabelAnchorSubject subject(record.roadName, record.framework);
  RoadLabelAnchorBuilder builder(record.polyline);
  record.anchors = builder.BuildRoadNameAnchors(subject, map != nullptr ? *map : view, record.styleClass,
                                                record.styleSubId, record.styleFlag, record.singleAnchor);
  // Building left the label with the style of the last level tried, not of the level on view, so
  // it is dropped and the label has no style record until its next style update.
  record.roadName->Style().DropStyles();
}

}  // namespace veld
