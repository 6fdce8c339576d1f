/*
 * Holds a road line as one flat float array with its point count, bounds and length, and lets
 * further pieces be joined to either end. Create makes a record of the list's point size and hands
 * over to Fill, which clears the old points, copies the wanted runs and measures them. A join goes
 * from TryJoin through CheckJoinByName and CheckJoin, which only compare, to AppendPoints, which
 * changes the arrays. The point count, the float array and, in 3D, the part tables describe the
 * same points, so a change to one must be carried into the others.
 */
#include "map_base/geometry/contour/road_line.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/geometry/contour/line_geometry.h"
#include "qtk/strings.h"

namespace maco {

namespace {

// A checked run of one contour: its first coordinate and point count.
struct Run {
  const float* first = nullptr;
  uint32_t count = 0;
};

// The run a segment names in `list`; false when the contour does not exist
// or the indexes do not lie in it (first <= last < contour's points, with
// last = kRoadSegmentToEnd for the contour's last point).
bool ResolveRun(const LineGeometry& list, const CZvPointListSegment& segment, Run* run) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  if (segment.contour < 0 || static_cast<uint32_t>(segment.contour) >= list.ContourCount()) return false;
  const uint32_t contour = static_cast<uint32_t>(segment.contour);
  const uint32_t points = list.ContourPointCount(contour);
  if (points == 0) return false;
  uint32_t last = 0;
  if (segment.last == kRoadSegmentToEnd) {
    last = points - 1;
  } else if (segment.last < 0) {
    return false;
  } else {
    last = static_cast<uint32_t>(segment.last);
  }
  // Bounding last by the point count and first by last keeps both inside the contour. With 5
  // points, first = 2 and last = kRoadSegmentToEnd, last becomes 4 and the run has 3 points.
  if (last >= points || segment.first > last) return false;
  run->first = list.ContourPoints(contour) + static_cast<size_t>(segment.first) * list.Stride();
  run->count = last - segment.first + 1;
  return true;
}

// The whole of contour i.
Run WholeContour(const LineGeometry& list, uint32_t i) { return {list.ContourPoints(i), list.ContourPointCount(i)}; }

// Compares exactly, without a tolerance: ends that differ by the smallest rounding do not meet.
bool SamePoint(const float* a, const float* b, uint8_t stride) {
  // A 2D point compares with z = 0 on both sides.
  for (uint8_t k = 0; k < stride; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

}  // namespace

bool RoadName::Equals(const RoadName* other) const {
  return other != nullptr && qtk::Utf16Compare(Text(), other->Text()) == 0;
}

vitrel::SmartPtr<CZvRoad> CZvRoad::Create(const LineGeometry* pointList, const CZvPointListSegment* segment) {
  if (pointList == nullptr) return nullptr;
  // Any stride other than the 3D one gives a 2D record here; Fill then compares the strides and
  // refuses a list that does not fit.
  auto road = vitrel::MakeSmart<CZvRoad>(pointList->Stride() == kLineGeometryStride3D);
  if (!road->Fill(pointList, segment)) return nullptr;
  return road;
}

CZvRoad::CZvRoad(bool threeD) : stride_(threeD ? kLineGeometryStride3D : kLineGeometryStride2D) {}

CZvRoad::~CZvRoad() = default;

// The minimum starts above the maximum, so the first point given to ExpandBounds replaces all four
// values, provided its coordinates lie within these limits.
void CZvRoad::ResetBounds() {
  minX_ = kRoadEmptyMin;
  minY_ = kRoadEmptyMin;
  maxX_ = kRoadEmptyMax;
  maxY_ = kRoadEmptyMax;
}

// Only x and y count; the z of a 3D point has no part in the bounds.
void CZvRoad::ExpandBounds(const float* point) {
  minX_ = std::min(minX_, static_cast<double>(point[0]));
  minY_ = std::min(minY_, static_cast<double>(point[1]));
  maxX_ = std::max(maxX_, static_cast<double>(point[0]));
  maxY_ = std::max(maxY_, static_cast<double>(point[1]));
}

void CZvRoad::ClearPoints() {
  points_.clear();
  points_.shrink_to_fit();
  pointCount_ = 0;
  partCounts_.clear();
  partStarts_.clear();
}

// Bounds, length, style, factor, origin, levels and traffic ids keep their values here; the next
// Fill renews the first two.
void CZvRoad::Reset() {
  nameLength_ = 0;
  name_ = nullptr;
  ClearPoints();
  pluginValue16_ = 0;
  pluginValue32_ = 0;
  width_ = 0.0f;
  kind_ = kRoadDefaultKind;
  flags_[0] = 1;
  flags_[1] = 0;
}

uint32_t CZvRoad::CopyRun(const float* from, uint32_t count) {
  // Cannot wrap, as pointCount_ never exceeds the limit. With 65000 points held and 1000 offered,
  // 535 are taken.
  const uint32_t take = std::min(count, kRoadMaxPoints - pointCount_);
  if (take == 0) return 0;
  if (Is3D()) {
    // The part starts at the count before this run is added, so this must come before pointCount_
    // grows.
    partStarts_.push_back(pointCount_);
    partCounts_.push_back(static_cast<uint16_t>(take));
  }
  // An offset is kept rather than a pointer, because the insert may move the storage.
  const size_t at = points_.size();
  points_.insert(points_.end(), from, from + static_cast<size_t>(take) * stride_);
  for (uint32_t i = 0; i < take; ++i) ExpandBounds(points_.data() + at + static_cast<size_t>(i) * stride_);
  pointCount_ = static_cast<uint16_t>(pointCount_ + take);
  return take;
}

void CZvRoad::MeasureLength() {
  // Euclidean length of every segment within a part (a 2D record is one
  // part); the steps between parts are no segments.
  length_ = 0.0;
  auto measure = [this](uint32_t first, uint32_t count) {
    // Starts at the second point and looks back, so a part of one point adds nothing. For first =
    // 4 and count = 3 it measures 4 to 5 and 5 to 6.
    for (uint32_t i = first + 1; i < first + count; ++i) {
      const float* a = points_.data() + static_cast<size_t>(i - 1) * stride_;
      const float* b = a + stride_;
      double sum = 0.0;
      for (uint8_t k = 0; k < stride_; ++k) sum += (double{b[k]} - a[k]) * (double{b[k]} - a[k]);
      length_ += sqrt(sum);
    }
  };
  if (Is3D()) {
    for (size_t p = 0; p < partCounts_.size(); ++p) measure(partStarts_[p], partCounts_[p]);
  } else {
    measure(0, pointCount_);
  }
}

bool CZvRoad::Fill(const LineGeometry* pointList, const CZvPointListSegment* segment) {
  // Old contents go before any check, so a refused Fill leaves empty bounds and length -1, not the
  // previous line.
  ResetBounds();
  length_ = -1.0;
  ClearPoints();
  if (pointList == nullptr || pointList->Stride() != stride_) return false;
  if (segment != nullptr) {
    Run run;
    if (!ResolveRun(*pointList, *segment, &run)) return false;
    CopyRun(run.first, run.count);
  } else if (!Is3D()) {
    if (pointList->ContourCount() == 0) return false;
    const Run run = WholeContour(*pointList, 0);
    CopyRun(run.first, run.count);
  } else {
    if (pointList->ContourCount() == 0) return false;
    for (uint32_t c = 0; c < pointList->ContourCount(); ++c) {
      const Run run = WholeContour(*pointList, c);
      // A shortened copy means the record is full, so later contours are not tried. An empty
      // contour copies 0 of 0 and the loop goes on.
      if (CopyRun(run.first, run.count) < run.count) break;
    }
  }
  points_.shrink_to_fit();
  MeasureLength();
  return true;
}

int32_t CZvRoad::CheckJoin(int32_t kind, const LineGeometry* pointList, const CZvPointListSegment* segment,
                           const float** outFirst, uint32_t* outCount, bool requireUnnamed) const {
  // The kind is compared in its stored 8 bits, so 260 matches a record of kind 4.
  if (pointList == nullptr || static_cast<uint8_t>(kind) != kind_) return kRoadJoinNone;
  if (requireUnnamed && name_) return kRoadJoinNone;
  if (segment == nullptr && pointList->ContourCount() > 1) return kRoadJoinNone;
  // The piece is read as points of this record: another point size cannot
  // be joined.
  if (pointList->Stride() != stride_ || pointCount_ == 0) return kRoadJoinNone;
  Run run;
  if (segment != nullptr) {
    if (!ResolveRun(*pointList, *segment, &run)) return kRoadJoinNone;
  } else {
    if (pointList->ContourCount() == 0) return kRoadJoinNone;
    run = WholeContour(*pointList, 0);
  }
  if (run.count < 2) return kRoadJoinNone;
  // The outs are set before the ends are compared, so they can be filled although the result is
  // kRoadJoinNone; the return value alone tells of a meeting.
  if (outFirst != nullptr) *outFirst = run.first;
  if (outCount != nullptr) *outCount = run.count;
  const float* roadFirst = points_.data();
  const float* roadLast = points_.data() + static_cast<size_t>(pointCount_ - 1) * stride_;
  const float* pieceLast = run.first + static_cast<size_t>(run.count - 1) * stride_;
  // Tested first, so a piece that meets both ends is appended after the record.
  if (SamePoint(roadLast, run.first, stride_)) return kRoadJoinAfter;
  if (SamePoint(roadFirst, pieceLast, stride_)) return kRoadJoinBefore;
  return kRoadJoinNone;
}

int32_t CZvRoad::CheckJoinByName(int32_t kind, const RoadName* otherName, const LineGeometry* pointList,
                                 const CZvPointListSegment* segment, const float** outFirst, uint32_t* outCount) const {
  if (!name_ || static_cast<uint8_t>(kind) != kind_ || pointList == nullptr || pointList->ContourCount() == 0) {
    return kRoadJoinNone;
  }
  if (!name_->Equals(otherName)) return kRoadJoinNone;
  return CheckJoin(kind, pointList, segment, outFirst, outCount, false);
}

bool CZvRoad::TryJoin(int32_t kind, const LineGeometry* pointList, const CZvPointListSegment* segment,
                      const RoadName* otherName) {
  if (otherName == nullptr) return false;
  const float* first = nullptr;
  uint32_t count = 0;
  const int32_t direction = CheckJoinByName(kind, otherName, pointList, segment, &first, &count);
  // When nothing meets, direction is kRoadJoinNone and AppendPoints refuses it, whatever first and
  // count hold.
  return AppendPoints(first, count, direction);
}

// Trusts the caller that the end points really coincide. `points` must not lie in this record's
// own storage, which the insert may move while the given points are still read.
bool CZvRoad::AppendPoints(const float* points, uint32_t count, int32_t direction) {
  if (direction != kRoadJoinBefore && direction != kRoadJoinAfter) return false;
  if (points == nullptr || count < 2 || pointCount_ == 0) return false;
  // The shared point is stored once.
  const uint32_t added = count - 1;
  // All or nothing, unlike CopyRun, which shortens; comparing with the room left avoids an
  // overflowing sum.
  if (added > kRoadMaxPoints - pointCount_) return false;
  const size_t addedFloats = static_cast<size_t>(added) * stride_;
  if (direction == kRoadJoinAfter) {
    points_.insert(points_.end(), points + stride_, points + stride_ + addedFloats);
    if (Is3D() && !partCounts_.empty()) partCounts_.back() = static_cast<uint16_t>(partCounts_.back() + added);
  } else {
    points_.insert(points_.begin(), points, points + addedFloats);
    if (Is3D() && !partCounts_.empty()) {
      partCounts_.front() = static_cast<uint16_t>(partCounts_.front() + added);
      // The first part still starts at 0, while later parts move back by the added points: with
      // starts 0 and 5 and a piece of 4 points, they become 0 and 8.
      for (size_t p = 1; p < partStarts_.size(); ++p) partStarts_[p] += added;
    }
  }
  const float* from = direction == kRoadJoinAfter ? points + stride_ : points;
  for (uint32_t i = 0; i < added; ++i) ExpandBounds(from + static_cast<size_t>(i) * stride_);
  pointCount_ = static_cast<uint16_t>(pointCount_ + added);
  return true;
}

void CZvRoad::SetName(RoadName* name) {
  name_ = name;
  nameLength_ = name != nullptr ? static_cast<int64_t>(qtk::Utf16Length(name->Text())) : 0;
}

void CZvRoad::SetKind(int32_t kind, int32_t count) {
  kind_ = static_cast<uint8_t>(kind);
  // Tests the stored 8 bits, and never sets the flag back to 1.
  if (kind_ != kRoadDefaultKind && count >= kRoadKindFlagCount) flags_[0] = 0;
}

void CZvRoad::SetFlags(bool objectPresent) {
  if (!objectPresent) return;
  flags_[0] = 0;
  flags_[1] = 1;
}

void CZvRoad::SetStyle(uint8_t flag, const RoadStyleSource* source, float valueA, float valueB) {
  // The old style goes even when there is no source, so a null source serves to remove it.
  style_.reset();
  if (source == nullptr) return;
  style_ = std::make_unique<RoadStyle>();
  style_->flag = flag;
  style_->tag = kRoadStyleTag;
  style_->valueA = valueA;
  style_->valueB = valueB;
  // The source's first value is not taken: {10, 20, 30, 40} is stored as {30, 20, 40}.
  style_->sourceValues[0] = source->values[2];
  style_->sourceValues[1] = source->values[1];
  style_->sourceValues[2] = source->values[3];
}

}  // namespace maco
