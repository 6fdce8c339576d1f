/*
 * Turns a road's points, fed one at a time, into a single polyline held in a line builder.
 * Straight points are appended directly, with duplicates and needless middle points left out,
 * while curve points are gathered as control points until a cubic can be flattened. Along the way,
 * runs of points on the same z level are tracked and reported as stretches of builder positions. A
 * builder must exist before points are added, and the point total must be set first for the road's
 * last point to be recognised. Batches are shared by style and level range, and collected names
 * are handed to the road grid at the end.
 */
#include "map_base/roads/road/bmd_line_expand.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/roads/road/road_grid.h"

namespace maco {
namespace {

// Includes z, so a flattened curve point, whose z is 0, does not match a point at the same x and y
// with another z.
bool SamePoint(const ExpandPoint& a, const ExpandPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

double Distance(const ExpandPoint& a, const ExpandPoint& b) {
  // Widening to double before subtracting keeps far-apart 32-bit coordinates from overflowing.
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  return sqrt(dx * dx + dy * dy);
}

}  // namespace

std::vector<ExpandPoint> ExpandCubicCurve(const ExpandPoint control[4], double tileSpan) {
  // The length of the control polygon is never shorter than the curve, so it serves as a cheap
  // upper estimate.
  const double length =
      Distance(control[0], control[1]) + Distance(control[1], control[2]) + Distance(control[2], control[3]);
  const double step = std::max(tileSpan * kCurveStepFraction, 1.0);
  // The step is at least 1 unit, so the division is defined even for a tiny tile span. A length of
  // 100 with a step of 10 gives 11 points before the limits apply. The minimum has to be 2 or
  // more, since t divides by count - 1.
  const int32_t count = std::min(kCurveMaxPoints, std::max(kCurveMinPoints, static_cast<int32_t>(length / step) + 1));
  std::vector<ExpandPoint> points;
  points.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Runs from exactly 0 to exactly 1, so the first and last points land on control[0] and
    // control[3] without rounding drift.
    const double t = static_cast<double>(i) / (count - 1);
    const double u = 1.0 - t;
    const double b0 = u * u * u;
    const double b1 = 3.0 * u * u * t;
    const double b2 = 3.0 * u * t * t;
    const double b3 = t * t * t;
    ExpandPoint p;
    p.x = static_cast<int32_t>(lround(b0 * control[0].x + b1 * control[1].x + b2 * control[2].x + b3 * control[3].x));
    p.y = static_cast<int32_t>(lround(b0 * control[0].y + b1 * control[1].y + b2 * control[2].y + b3 * control[3].y));
    p.z = 0;
    points.push_back(p);
  }
  return points;
}

CZvBmdLineExpand::CZvBmdLineExpand(vitrel::Framework* framework) : framework_(framework) {
  // A start value for the duplicate test: an incoming point equal to it would be skipped as
  // already drawn.
  lastPoint_.x = kResetPointX;
  lastPoint_.y = kResetPointY;
}

CZvBmdLineExpand::~CZvBmdLineExpand() = default;

void CZvBmdLineExpand::BeginBuilder(int /*chapter*/) {}

void CZvBmdLineExpand::FinishTile() {}

bool CZvBmdLineExpand::BeginRoad(const BmdRoadRecord& /*road*/, int /*index*/) { return false; }

void CZvBmdLineExpand::SetPointTotal(uint32_t total) {
  pointTotal_ = total;
  // Counting restarts with each total. AddPoint counts control points and skipped duplicates too,
  // so the total has to include them; a total of 0 means no point is ever taken as the last.
  seenPoints_ = 0;
}

void CZvBmdLineExpand::EndRoad(int /*index*/) {}

// TrackZLevel passes each finished stretch here as start and end positions in the builder; this
// body ignores it.
void CZvBmdLineExpand::AddStretch(uint32_t /*start*/, uint32_t /*end*/, int32_t /*zLevel*/) {}

void CZvBmdLineExpand::TakeChapterBytes(int /*flag*/, const uint8_t* /*bytes*/, size_t /*length*/) {}

bool CZvBmdLineExpand::SetupStyle(const BmdRoadRecord& /*road*/, int /*index*/) { return false; }

vitrel::SmartPtr<LayoutRule> CZvBmdLineExpand::CreateLayoutRule() { return nullptr; }

void CZvBmdLineExpand::OnMultiNames(const bmd::MultiLangNamesMapVec& /*names*/) {}

void CZvBmdLineExpand::NewBuilder(bool twoComponents) {
  builder_ = std::make_unique<LineGeometry>(1, kBuilderPointCapacity, twoComponents);
  // -1 marks that nothing has been appended since the builder was made or cleared.
  builderCount_ = -1;
}

// Leaves the builder's points in place; they are cleared when AddPoint receives a point with cont
// 0.
void CZvBmdLineExpand::ResetRoad(const BmdRoadRecord* road) {
  road_ = road;
  for (ExpandPoint& p : control_) p = ExpandPoint();
  curveState_ = kCurveIdle;
  lastPoint_.x = kResetPointX;
  lastPoint_.y = kResetPointY;
  lastPoint_.z = 0;
  lastZLevel_ = kNoZLevel;
  stretchZLevel_ = kNoZLevel;
  stretchStart_ = 0;
  builderCount_ = -1;
}

// The builder holds floats, so whole coordinates come back exact only up to 16,777,216 in
// magnitude.
ExpandPoint CZvBmdLineExpand::BuilderPoint(uint32_t i) const {
  const vitrel::Vector3f p = builder_->Point(i);
  ExpandPoint out;
  out.x = static_cast<int32_t>(p.x);
  out.y = static_cast<int32_t>(p.y);
  out.z = static_cast<int32_t>(p.z);
  return out;
}

void CZvBmdLineExpand::AppendBuilderPoint(const ExpandPoint& point) {
  // Only the first point opens a contour; later ones extend it, so the builder holds one connected
  // line.
  if (builder_->ContourCount() == 0) {
    builder_->BeginContour(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
  } else {
    builder_->AddPoint(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
  }
  builderCount_ = static_cast<int32_t>(builder_->PointCount());
}

void CZvBmdLineExpand::ExpandCurve(int index, bool last) {
  const std::vector<ExpandPoint> points = ExpandCubicCurve(control_, tileSpan_);
  curveState_ = kCurveNormal;
  // The end of this curve becomes the start of the next, so curves can follow one another without
  // a straight point between them. The points were computed above, before this overwrites the
  // start.
  control_[0] = control_[3];
  for (const ExpandPoint& p : points) {
    // The curve's first point is normally the point already drawn last; skipping it avoids a
    // zero-length segment.
    if (SamePoint(p, lastPoint_)) continue;
    AppendBuilderPoint(p);
    lastPoint_ = p;
  }
  // The whole curve reports one position, its final point, so a level change is placed at the end
  // of the curve and not inside it.
  if (builder_->PointCount() > 0) TrackZLevel(index, builder_->PointCount() - 1, last, lastZLevel_);
}

void CZvBmdLineExpand::AddPoint(int index, int32_t cont, int32_t x, int32_t y, int32_t z, bool curve, int32_t zLevel,
                                bool keep) {
  if (!builder_) return;
  ExpandPoint point;
  point.x = x;
  point.y = y;
  point.z = z;
  // The road's last point: the one that makes the count of points seen
  // reach the total.
  ++seenPoints_;
  const bool last = pointTotal_ > 0 && seenPoints_ == pointTotal_;
  if (curve) {
    if (curveState_ == kCurveNormal || curveState_ == kCurveOneControl || curveState_ == kCurveTwoControls) {
      // The state number doubles as the slot to fill: slot 0 holds the start point, so each curve
      // point takes the next slot and moves the state on by one. Filling the last slot expands the
      // curve, which sets the state back to normal. Curve points arriving in the idle state are
      // dropped, as there is no start point yet.
      const int32_t next = static_cast<int32_t>(curveState_);
      control_[next] = {x, y, 0};
      curveState_ = curveState_ + 1;
      if (next == kCurveControlPoints - 1) ExpandCurve(index, last);
    }
    return;
  }
  if (cont == 0 || curveState_ == kCurveNormal) {
    // Each straight point is also stored as the possible start of a curve, even if it is then
    // skipped as a duplicate.
    control_[0] = {x, y, 0};
    curveState_ = kCurveNormal;
    if (cont == 0) {
      builder_->Clear();
      builderCount_ = -1;
    } else if (SamePoint(point, lastPoint_)) {
      return;
    }
    const uint32_t count = builder_->PointCount();
    // Only a middle point without a level may go. One with a level may be recorded as a stretch
    // start, and removing it would leave that position pointing at another point.
    if (cont != 0 && count >= 2 && lastZLevel_ == kNoZLevel && !keep) {
      const ExpandPoint before = BuilderPoint(count - 2);
      const ExpandPoint lastOne = BuilderPoint(count - 1);
      const double ax = static_cast<double>(lastOne.x) - before.x;
      const double ay = static_cast<double>(lastOne.y) - before.y;
      const double bx = static_cast<double>(x) - lastOne.x;
      const double by = static_cast<double>(y) - lastOne.y;
      const bool turnBack = fabs(static_cast<double>(x) - before.x) <= kPointEpsilon &&
                            fabs(static_cast<double>(y) - before.y) <= kPointEpsilon;
      // A zero cross product means the three points lie on one line: with (0,0), (10,0) and new
      // (20,0), the middle point goes and (0,0) to (20,0) remains. For (0,0), (10,0) and back to
      // (0,0) the product is also zero, but dropping the middle would collapse the line, so it
      // stays.
      if (fabs(ax * by - ay * bx) <= kPointEpsilon && !turnBack) builder_->RemoveLastPoint();
    }
    AppendBuilderPoint(point);
    lastPoint_ = point;
    lastZLevel_ = zLevel;
    TrackZLevel(index, builder_->PointCount() - 1, last, zLevel);
    return;
  }
  if (curveState_ == kCurveOneControl || curveState_ == kCurveTwoControls) {
    // A straight point ends a pending curve. With only one control point given, it is used for
    // both inner slots, so the same cubic code applies.
    if (curveState_ == kCurveOneControl) control_[2] = control_[1];
    control_[3] = {x, y, 0};
    lastZLevel_ = zLevel;
    ExpandCurve(index, last);
    return;
  }
  // Any other state: the point restarts the control points; nothing is
  // drawn.
  control_[0] = {x, y, 0};
  curveState_ = kCurveNormal;
}

void CZvBmdLineExpand::TrackZLevel(int /*index*/, uint32_t position, bool last, int32_t zLevel) {
  // Ends the open stretch. The level is cleared before the tests, so the stretch counts as
  // finished even when it is not reported: under and ground levels, and stretches without length,
  // are left out.
  const auto close = [this](uint32_t end) {
    const int32_t z = stretchZLevel_;
    const uint32_t start = stretchStart_;
    stretchZLevel_ = kNoZLevel;
    if (z == kUnderZLevel || z == kGroundZLevel) return;
    if (builder_->PointCount() < 2 || start >= end) return;
    AddStretch(start, end, z);
  };
  // A point without a level does not interrupt an open stretch; it closes it only when it is the
  // road's last point.
  if (zLevel == kNoZLevel) {
    if (stretchZLevel_ != kNoZLevel && last) close(position);
    return;
  }
  if (stretchZLevel_ == kNoZLevel) {
    stretchZLevel_ = zLevel;
    stretchStart_ = position;
    return;
  }
  if (stretchZLevel_ == zLevel) return;
  // Neighbouring stretches share the point where the level changes: level A at positions 0 and 1
  // and level B at 2 give A from 0 to 2, and B starting at 2. Closing comes first because it reads
  // the old level and start.
  close(position);
  stretchZLevel_ = zLevel;
  stretchStart_ = position;
}

LineBatchLayoutNode* CZvBmdLineExpand::FindOrCreateBatch(int32_t firstCount, int32_t secondCount,
                                                         const LayoutStyleRecord* record, int index,
                                                         std::vector<std::unique_ptr<LineBatchLayoutNode>>* list,
                                                         const BmdRoadRecord& road) {
  if (list == nullptr) return nullptr;
  for (const auto& batch : *list) {
    // The style record is compared by address. On a match the existing batch is returned as it is;
    // the counts and index passed in are used only for a new one.
    if (batch->StyleRecord() == record && batch->SameLevelRange(road.minLevel, road.maxLevel)) return batch.get();
  }
  auto batch = std::make_unique<LineBatchLayoutNode>(originX_, originY_);
  batch->SetStyleValues(firstCount, secondCount, index);
  batch->SetLevelRange(road.minLevel, road.maxLevel);
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetStyle(nullptr, record);
  vitrel::SmartPtr<LayoutRule> rule = CreateLayoutRule();
  if (rule) state->SetLayoutRule(rule.Get());
  batch->SetRenderState(state.Get());
  list->push_back(std::move(batch));
  // The list owns the batch. The pointer stays valid as the list grows, since only the unique_ptrs
  // move.
  return list->back().get();
}

void CZvBmdLineExpand::CollectName(CZvRoad* line, RoadName* name) {
  for (const auto& pair : names_) {
    // The first name collected for a line wins; later ones are ignored.
    if (pair.first.Get() == line) return;
  }
  names_.emplace_back(vitrel::SmartPtr<CZvRoad>(line), vitrel::SmartPtr<RoadName>(name));
}

void CZvBmdLineExpand::CreateRoadNameLabels(const std::set<int64_t>* /*highlight*/) {
  // Road names become labels on the logic thread: a road tile keeps its
  // named lines until its grid hands the expansion over there. Other tiles
  // (subway lines) have no hand-over of their names; theirs are let go.
  if (auto* roads = dynamic_cast<RoadGridResource*>(resource_)) {
    RoadNameLines kept;
    kept.originX = originX_;
    kept.originY = originY_;
    kept.lines.reserve(names_.size());
    for (auto& pair : names_) kept.lines.push_back(RoadNameLine{std::move(pair.first), std::move(pair.second)});
    roads->KeepRoadNames(std::move(kept));
  }
  // Also removes the pairs moved out above, so the next collection starts from an empty list. A
  // null resource_ fails the cast and ends here too.
  names_.clear();
}

void CZvBmdLineExpand::AttachLabels() {
  // Nothing on the expansion worker: the grid attaches the labels made from
  // its lines when it hands the expansion over (RoadGrid::HandOverBuffers).
}

}  // namespace maco
