/*
 * Stores a set of polylines in one flat float array, with a first index and a point count per
 * contour, so contours lie back to back and only the last one can change. BeginContour opens a
 * contour with its first point and AddPoint extends it, splitting long segments if a maximum
 * length is set. Both reserve room before StorePoint writes, so a refused call returns 0 and
 * leaves the stored line as it was. Optional length arrays run parallel to the points and
 * contours.
 */
#include "map_base/geometry/contour/line_geometry.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace maco {

namespace {

// Never returns 0: EnsurePointRoom divides by the step, and EnsureContourRoom needs it to make
// progress.
uint32_t GrowStep(uint32_t capacity) { return capacity > 0 ? capacity : 1; }

}  // namespace

// coordinates_ is sized from stride_, the number of floats per point, so the class must declare
// stride_ first: members initialize in declaration order.
LineGeometry::LineGeometry(uint32_t contourCapacity, uint32_t pointCapacity, bool twoD)
    : contourCounts_(contourCapacity, 0),
      contourFirst_(contourCapacity, 0),
      stride_(twoD ? kLineGeometryStride2D : kLineGeometryStride3D),
      coordinates_(static_cast<size_t>(pointCapacity) * stride_, 0.0f),
      contourGrowStep_(GrowStep(contourCapacity)),
      pointGrowStep_(GrowStep(pointCapacity)),
      contourCapacity_(contourCapacity),
      pointCapacity_(pointCapacity) {}

LineGeometry::~LineGeometry() = default;

void LineGeometry::SetTrackLengths(bool on) {
  trackLengths_ = on;
  if (on) {
    // Growth skips these arrays while tracking is off, so switching it on must bring them up to
    // the current capacity. Points added in the meantime have no measured length.
    segmentLengths_.resize(pointCapacity_, 0.0f);
    contourLengths_.resize(contourCapacity_, 0.0f);
  }
}

// The pointer goes into the shared array, so it can dangle once an added point makes that array
// grow.
const float* LineGeometry::ContourPoints(uint32_t i) const {
  if (i >= contourCount_) return nullptr;
  return coordinates_.data() + static_cast<size_t>(contourFirst_[i]) * stride_;
}

vitrel::Vector3f LineGeometry::Point(uint32_t index) const {
  if (index >= pointCount_) return {};
  const float* p = coordinates_.data() + static_cast<size_t>(index) * stride_;
  return {p[0], p[1], stride_ == kLineGeometryStride3D ? p[2] : 0.0f};
}

// The length belongs to the segment that ends at this point, so a contour's first point has 0.
float LineGeometry::SegmentLength(uint32_t index) const {
  if (!trackLengths_ || index >= pointCount_ || index >= segmentLengths_.size()) return 0.0f;
  return segmentLengths_[index];
}

float LineGeometry::ContourLength(uint32_t i) const {
  if (!trackLengths_ || i >= contourCount_ || i >= contourLengths_.size()) return 0.0f;
  return contourLengths_[i];
}

bool LineGeometry::EnsurePointRoom(uint32_t extra) {
  const uint64_t needed = uint64_t{pointCount_} + extra;
  if (needed <= pointCapacity_) return true;
  // Grow in whole steps until the points fit.
  const uint64_t steps = (needed - pointCapacity_ + pointGrowStep_ - 1) / pointGrowStep_;
  // With capacity 100, step 100 and 201 points needed, steps is (101 + 99) / 100 = 2 and the
  // capacity becomes 300.
  const uint64_t capacity = pointCapacity_ + steps * pointGrowStep_;
  if (capacity > UINT32_MAX) return false;
  coordinates_.resize(static_cast<size_t>(capacity) * stride_, 0.0f);
  pointCapacity_ = static_cast<uint32_t>(capacity);
  if (trackLengths_) segmentLengths_.resize(pointCapacity_, 0.0f);
  return true;
}

bool LineGeometry::EnsureContourRoom() {
  if (contourCount_ < contourCapacity_) return true;
  const uint64_t capacity = uint64_t{contourCapacity_} + contourGrowStep_;
  if (capacity > UINT32_MAX) return false;
  contourCapacity_ = static_cast<uint32_t>(capacity);
  contourCounts_.resize(contourCapacity_, 0);
  contourFirst_.resize(contourCapacity_, 0);
  if (trackLengths_) contourLengths_.resize(contourCapacity_, 0.0f);
  return true;
}

// A NaN coordinate leaves the bounds unchanged, because its comparisons are false and the old
// value is kept.
void LineGeometry::ExpandBounds(double x, double y) {
  bounds_.minX = std::min(bounds_.minX, x);
  bounds_.minY = std::min(bounds_.minY, y);
  bounds_.maxX = std::max(bounds_.maxX, x);
  bounds_.maxY = std::max(bounds_.maxY, y);
}

// Writes one point after the last one and counts it in the last contour.
void LineGeometry::StorePoint(float x, float y, float z, float length) {
  // The caller must have reserved room and opened a contour; with contourCount_ at 0 the index
  // below would wrap.
  float* p = coordinates_.data() + static_cast<size_t>(pointCount_) * stride_;
  p[0] = x;
  p[1] = y;
  if (stride_ == kLineGeometryStride3D) p[2] = z;
  if (trackLengths_) {
    segmentLengths_[pointCount_] = length;
    contourLengths_[contourCount_ - 1] += length;
  }
  ++contourCounts_[contourCount_ - 1];
  ++pointCount_;
}

int LineGeometry::BeginContour(float x, float y, float z) {
  if (locked_) return 0;
  if (!EnsureContourRoom() || !EnsurePointRoom(1)) return 0;
  contourFirst_[contourCount_] = pointCount_;
  contourCounts_[contourCount_] = 0;
  ++contourCount_;
  if (trackLengths_) contourLengths_[contourCount_ - 1] = 0.0f;
  StorePoint(x, y, z, 0.0f);
  ExpandBounds(x, y);
  return 1;
}

int LineGeometry::AddPoint(float x, float y, float z) {
  if (locked_ || contourCount_ == 0 || contourCount_ > contourCapacity_ || pointCount_ == 0) return 0;
  const vitrel::Vector3f last = Point(pointCount_ - 1);
  // Point() reports z as 0 for 2D data, so z is dropped here too; otherwise dz would make a
  // repeated point look new.
  if (stride_ != kLineGeometryStride3D) z = 0.0f;
  const float dx = x - last.x;
  const float dy = y - last.y;
  const float dz = z - last.z;
  // A repeated point returns 0, just like a refusal. The test is per axis, not on the distance.
  if (fabsf(dx) <= kLineGeometrySamePoint && fabsf(dy) <= kLineGeometrySamePoint &&
      fabsf(dz) <= kLineGeometrySamePoint) {
    return 0;
  }
  const bool densify = maxSegmentLength_ > kLineGeometryMinSegmentLength;
  // Stays 0 when neither feature needs it; StorePoint ignores the length unless tracking is on.
  double d = 0.0;
  if (trackLengths_ || densify) d = sqrt(double{dx} * dx + double{dy} * dy + double{dz} * dz);

  if (densify && d > maxSegmentLength_) {
    const double splits = floor(d / maxSegmentLength_);
    // Also refuses a NaN or infinite distance.
    if (!(splits < kLineGeometryMaxPiecesPerSegment)) return 0;
    // For d = 10 and a maximum of 4, splits is 2 and pieces is 3, each about 3.33 long. An exact
    // multiple such as d = 8 also gives 3.
    const uint32_t pieces = static_cast<uint32_t>(splits) + 1;
    // Room for all pieces is reserved at once, so a failure can't leave half a segment behind.
    if (!EnsurePointRoom(pieces)) return 0;
    const float pieceLength = static_cast<float>(d / pieces);
    for (uint32_t i = 1; i < pieces; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(pieces);
      StorePoint(last.x + dx * t, last.y + dy * t, last.z + dz * t, pieceLength);
    }
    // The end point is stored as given, not interpolated, so it carries no rounding error.
    StorePoint(x, y, z, pieceLength);
    // The pieces lie on the segment: its end bounds them all.
    ExpandBounds(x, y);
    return 1;
  }

  if (!EnsurePointRoom(1)) return 0;
  StorePoint(x, y, z, static_cast<float>(d));
  ExpandBounds(x, y);
  return 1;
}

void LineGeometry::RemoveLastPoint() {
  if (contourCount_ == 0 || pointCount_ == 0) return;
  const uint32_t last = pointCount_ - 1;
  const uint32_t contour = contourCount_ - 1;
  if (trackLengths_) {
    contourLengths_[contour] -= segmentLengths_[last];
    segmentLengths_[last] = 0.0f;
  }
  --contourCounts_[contour];
  --pointCount_;
  // An empty contour is dropped, so the last contour always has a point and the next AddPoint
  // continues the one before it.
  if (contourCounts_[contour] == 0) {
    // Clears what rounding may have left after the subtractions.
    if (trackLengths_) contourLengths_[contour] = 0.0f;
    --contourCount_;
  }
}

void LineGeometry::Clear() {
  // Buffers and capacities are kept for reuse; BeginContour resets each contour slot as it takes
  // it.
  contourCount_ = 0;
  pointCount_ = 0;
  bounds_ = Bounds();
}

std::unique_ptr<LineGeometry> LineGeometry::Clone() const { return CopyWithStride(stride_); }

std::unique_ptr<LineGeometry> LineGeometry::CopyWithStride(uint16_t stride) const {
  const bool twoD = stride == kLineGeometryStride2D;
  auto copy = std::make_unique<LineGeometry>(contourCount_, pointCount_, twoD);
  // The copy is allocated to the exact counts, so without these it would grow by those counts
  // instead of the source's steps.
  copy->contourGrowStep_ = contourGrowStep_;
  copy->pointGrowStep_ = pointGrowStep_;
  copy->contourCount_ = contourCount_;
  copy->pointCount_ = pointCount_;
  std::copy_n(contourCounts_.begin(), contourCount_, copy->contourCounts_.begin());
  std::copy_n(contourFirst_.begin(), contourCount_, copy->contourFirst_.begin());
  if (copy->stride_ == stride_) {
    std::copy_n(coordinates_.begin(), static_cast<size_t>(pointCount_) * stride_, copy->coordinates_.begin());
  } else {
    for (uint32_t i = 0; i < pointCount_; ++i) {
      const float* from = coordinates_.data() + static_cast<size_t>(i) * stride_;
      float* to = copy->coordinates_.data() + static_cast<size_t>(i) * copy->stride_;
      to[0] = from[0];
      to[1] = from[1];
      // Going from 2D to 3D fills z with 0; going from 3D to 2D drops it.
      if (copy->stride_ == kLineGeometryStride3D) to[2] = 0.0f;
    }
  }
  // Must come before the copies below, since it sizes the arrays they write to.
  copy->SetTrackLengths(trackLengths_);
  if (trackLengths_) {
    std::copy_n(segmentLengths_.begin(), pointCount_, copy->segmentLengths_.begin());
    std::copy_n(contourLengths_.begin(), contourCount_, copy->contourLengths_.begin());
  }
  copy->bounds_ = bounds_;
  return copy;
}

bool LineGeometry::ExportPoints(void* out, size_t outBytes, uint32_t byteStride) const {
  // Rounds the stride down to a multiple of 4, so 14 becomes 12.
  const size_t step = byteStride & ~3u;
  const size_t pointBytes = sizeof(float) * stride_;
  if (step < pointBytes) return false;
  if (pointCount_ == 0) return true;
  if (out == nullptr) return false;
  // The last point needs no padding after it: three 3D points at stride 16 take 16 * 2 + 12 = 44
  // bytes. Gap bytes between points are left untouched.
  const size_t needed = step * (pointCount_ - 1) + pointBytes;
  if (needed > outBytes) return false;
  auto* bytes = static_cast<unsigned char*>(out);
  for (uint32_t i = 0; i < pointCount_; ++i) {
    memcpy(bytes + step * i, coordinates_.data() + static_cast<size_t>(i) * stride_, pointBytes);
  }
  return true;
}

}  // namespace maco
