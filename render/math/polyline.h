// Double-precision three-dimensional polylines (routes, arrows, animated
// lines): positions given as segment index and fraction, moving a position
// by a distance along the polyline, extracting the part between two
// positions, projecting a point onto the polyline, per-vertex normals in the
// plane and Gaussian smoothing.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace vitrel {

using Polyline3d = std::vector<Vector3d>;

// A place on a polyline: the segment from point `index` to point index + 1
// and the fraction along it (0..1). Index -1 is unset.
struct PolylinePosition {
  // Answers of Advance.
  static constexpr int32_t kAdvanceInvalid = -1;
  static constexpr int32_t kAdvanceMoved = 0;
  static constexpr int32_t kAdvanceStartReached = 1;
  static constexpr int32_t kAdvanceEndReached = 2;

  int32_t index = -1;
  double fraction = 0.0;

  PolylinePosition() = default;
  PolylinePosition(int32_t index_, double fraction_) : index(index_), fraction(fraction_) {}

  // True when the position names a segment of `polyline`.
  bool IsValid(const Polyline3d& polyline) const;
  // Moves a position at the very end of a segment to the start of the next
  // one, and a position on the last point to the end of the last segment.
  // True when it moved.
  bool Normalize(const Polyline3d& polyline);
  bool Less(const PolylinePosition& other) const;
  bool Greater(const PolylinePosition& other) const;
  // Same place: equal index and fraction, or the end of one segment and the
  // start of the next.
  bool Equals(const PolylinePosition& other) const;
  // Moves by `distance` along the polyline (backwards when negative);
  // distances within 0.001 of zero leave the position. Answers one of the
  // kAdvance values: the end or the start reached, moved, or an invalid
  // position.
  int32_t Advance(const Polyline3d& polyline, double distance);
  // The point at the position; (0, 0, 0) when it lies off the polyline.
  Vector3d GetPoint(const Polyline3d& polyline) const;
};

// The part of `polyline` between `from` and `to` into `output` (replacing
// its contents). An unset `from` starts at the first point, an unset `to`
// ends at the last.
void ExtractSubPolyline(const PolylinePosition& from, const PolylinePosition& to, const Polyline3d& polyline,
                        Polyline3d* output);

// The point of `polyline` nearest to `point`; its position and distance go
// to the out-parameters (either may be null). An empty polyline gives
// (0, 0, 0) with an unset position.
Vector3d ProjectPointOnPolyline(const Vector3d& point, const Polyline3d& polyline, PolylinePosition* position,
                                double* distance);

// Per point, the normalised sum of the right-hand unit normals (dy, -dx) of
// its segments in the x-y plane (z 0), into `output`.
void PolylineNormals2D(const Polyline3d& polyline, Polyline3d* output);

// A normalised Gaussian of half width trunc(sigma) + 3.
struct GaussianKernel {
  float sigma2 = 0.0f;
  int32_t length = 0;
  int32_t half_width = 0;
  std::vector<float> weights;

  // Nothing for a negative sigma.
  void Init(float sigma);
  // `input` smoothed into `output`, the ends continued by point
  // reflection. False (output untouched) for fewer than two points or a
  // half width not below the point count.
  bool Smooth(Polyline3d* output, const Polyline3d& input) const;
};

}  // namespace vitrel
