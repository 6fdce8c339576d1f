/*
 * Locates, moves, cuts and projects places on polylines, and computes vertex normals and smoothed
 * copies. A place is a segment index with a fraction, so an inner vertex has two spellings: the
 * end of one segment or the start of the next. Normalize settles on the start of the next, and at
 * the last point on the end of the last segment; extraction and projection use it to bring their
 * positions to that form. GaussianKernel stands apart: Init fills the weights that Smooth applies,
 * so an Init with a non-negative sigma has to come first.
 */
#include "render/math/polyline.h"

#include <math.h>

namespace vitrel {

namespace {

constexpr double kFractionEpsilon = 1e-8;
constexpr double kAdvanceThreshold = 0.001;

double SegmentLength(const Polyline3d& polyline, int32_t index) {
  const Vector3d d = polyline[index + 1] - polyline[index];
  return sqrt(Vector3d::Dot(d, d));
}

int32_t PointCount(const Polyline3d& polyline) { return static_cast<int32_t>(polyline.size()); }

Vector3d Lerp(const Vector3d& a, const Vector3d& b, double t) { return a + (b - a) * t; }

}  // namespace

// The index of the last point is refused, since a segment needs a point after it: with 4 points
// the valid indices are 0 to 2.
bool PolylinePosition::IsValid(const Polyline3d& polyline) const {
  return index >= 0 && index < PointCount(polyline) - 1;
}

// With 4 points, (0, 1.0) becomes (1, 0.0) and (3, 0.0) becomes (2, 1.0), while (2, 1.0) stays
// because no segment follows it.
bool PolylinePosition::Normalize(const Polyline3d& polyline) {
  const int32_t count = PointCount(polyline);
  if (count < 2) return false;
  if (index >= 0 && index < count - 2 && fabs(fraction - 1.0) < kFractionEpsilon) {
    ++index;
    fraction = 0.0;
    return true;
  }
  if (index == count - 1 && fabs(fraction) < kFractionEpsilon) {
    index = count - 2;
    fraction = 1.0;
    return true;
  }
  return false;
}

// The index decides first, so (1, 1.0) is less than (2, 0.0) although Equals takes them for the
// same place.
bool PolylinePosition::Less(const PolylinePosition& other) const {
  if (index != other.index) return index < other.index;
  return fraction < other.fraction;
}

bool PolylinePosition::Greater(const PolylinePosition& other) const {
  if (index != other.index) return index > other.index;
  return fraction > other.fraction;
}

bool PolylinePosition::Equals(const PolylinePosition& other) const {
  if (index == other.index) return fabs(fraction - other.fraction) < kFractionEpsilon;
  const PolylinePosition& earlier = index < other.index ? *this : other;
  const PolylinePosition& later = index < other.index ? other : *this;
  return later.index == earlier.index + 1 && earlier.fraction > 0.99999 && later.fraction < kFractionEpsilon;
}

int32_t PolylinePosition::Advance(const Polyline3d& polyline, double distance) {
  if (!IsValid(polyline)) return kAdvanceInvalid;
  const int32_t last = PointCount(polyline) - 2;
  if (distance > kAdvanceThreshold) {
    double left = distance;
    while (true) {
      const double length = SegmentLength(polyline, index);
      const double remaining = (1.0 - fraction) * length;
      // The strict test passes a step that exactly uses up the segment on to the next one, and
      // skips zero-length segments without dividing by their length. With segment lengths 3 and 4,
      // moving 5 from (0, 0.0) uses 3, leaves 2 and stops at (1, 0.5).
      if (left < remaining) {
        fraction += left / length;
        return kAdvanceMoved;
      }
      left -= remaining;
      if (index == last) {
        fraction = 1.0;
        return kAdvanceEndReached;
      }
      ++index;
      fraction = 0.0;
    }
  }
  if (distance < -kAdvanceThreshold) {
    double left = -distance;
    while (true) {
      const double length = SegmentLength(polyline, index);
      const double behind = fraction * length;
      if (left < behind) {
        fraction -= left / length;
        // A backward step that ends exactly on a vertex arrives here as fraction 1 of the segment
        // before it; this rewrites it as the start of the next segment, the form a forward step
        // gives.
        if (fabs(fraction - 1.0) < kFractionEpsilon && index < last) {
          ++index;
          fraction = 0.0;
        }
        return kAdvanceMoved;
      }
      left -= behind;
      if (index == 0) {
        fraction = 0.0;
        return kAdvanceStartReached;
      }
      --index;
      fraction = 1.0;
    }
  }
  return kAdvanceMoved;
}

Vector3d PolylinePosition::GetPoint(const Polyline3d& polyline) const {
  const int32_t count = PointCount(polyline);
  // Has to precede the IsValid test, which refuses the index of the last point. It also lets a
  // one-point polyline answer for (0, 0.0).
  if (index == count - 1 && count > 0 && fraction < kFractionEpsilon) return polyline[count - 1];
  if (!IsValid(polyline)) return Vector3d();
  return Lerp(polyline[index], polyline[index + 1], fraction);
}

void ExtractSubPolyline(const PolylinePosition& from, const PolylinePosition& to, const Polyline3d& polyline,
                        Polyline3d* output) {
  // Cleared before the points are read, so output must not be the vector passed as polyline.
  output->clear();
  const int32_t count = PointCount(polyline);
  if (count < 2) return;
  PolylinePosition start = from.index < 0 ? PolylinePosition(0, 0.0) : from;
  PolylinePosition end = to.index < 0 ? PolylinePosition(count - 2, 1.0) : to;
  start.Normalize(polyline);
  end.Normalize(polyline);
  // Positions off the polyline name no part of it.
  if (!start.IsValid(polyline) || !end.IsValid(polyline)) return;
  // A start this close to the end of its segment is left out because the next point pushed stands
  // for it. From (0, 0.5) to (2, 0.25) the output has four points: the start, points 1 and 2, and
  // the end.
  if (start.fraction < 0.999999) output->push_back(start.GetPoint(polyline));
  for (int32_t i = start.index + 1; i <= end.index; ++i) output->push_back(polyline[i]);
  // At fraction 0 the end is a vertex that is already in the output, and pushing it would repeat
  // it.
  if (end.fraction > kFractionEpsilon) output->push_back(end.GetPoint(polyline));
}

Vector3d ProjectPointOnPolyline(const Vector3d& point, const Polyline3d& polyline, PolylinePosition* position,
                                double* distance) {
  const int32_t count = PointCount(polyline);
  PolylinePosition best_position;
  double best_distance = 0.0;
  Vector3d best;
  if (count == 1) {
    best = polyline[0];
    const Vector3d d = point - best;
    best_distance = sqrt(Vector3d::Dot(d, d));
    best_position = PolylinePosition(0, 0.0);
  } else if (count > 1) {
    double best_squared = 1e50;
    for (int32_t i = 0; i + 1 < count; ++i) {
      const Vector3d& a = polyline[i];
      const Vector3d ab = polyline[i + 1] - a;
      const double length_squared = Vector3d::Dot(ab, ab);
      double t = 0.0;
      // A segment of practically no length keeps t at 0, its first point, which avoids a division
      // by zero.
      if (sqrt(length_squared) >= 1e-14) {
        t = Vector3d::Dot(point - a, ab) / length_squared;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
      }
      const Vector3d candidate = a + ab * t;
      const Vector3d d = point - candidate;
      const double squared = Vector3d::Dot(d, d);
      // Strict, so the earlier segment wins a tie. For the line (0, 0), (10, 0), (10, 10) and the
      // point (12, -1), both segments give (10, 0) at squared distance 5; (0, 1.0) is kept and
      // Normalize then makes it (1, 0.0).
      if (squared < best_squared) {
        best_squared = squared;
        best = candidate;
        best_position = PolylinePosition(i, t);
      }
    }
    best_distance = sqrt(best_squared);
    best_position.Normalize(polyline);
  }
  if (position != nullptr) *position = best_position;
  if (distance != nullptr) *distance = best_distance;
  return best;
}

void PolylineNormals2D(const Polyline3d& polyline, Polyline3d* output) {
  const int32_t count = PointCount(polyline);
  output->assign(polyline.size(), Vector3d());
  for (int32_t i = 0; i + 1 < count; ++i) {
    double dx = polyline[i + 1].x - polyline[i].x;
    double dy = polyline[i + 1].y - polyline[i].y;
    const double length = sqrt(dx * dx + dy * dy);
    if (length > 0.0) {
      dx /= length;
      dy /= length;
    }
    // Unit normals give a long segment no more weight than a short one, and a zero-length segment
    // adds nothing. Where direction (1, 0) meets (0, 1) the sum is (1, -1), scaled below to about
    // (0.71, -0.71).
    const Vector3d normal(dy, -dx, 0.0);
    (*output)[i] = (*output)[i] + normal;
    (*output)[i + 1] = (*output)[i + 1] + normal;
  }
  for (Vector3d& n : *output) {
    const double squared = n.x * n.x + n.y * n.y;
    // Normals that cancel, as where the line doubles back on itself, stay near zero instead of
    // being blown up.
    if (squared > 1e-8) n = n * (1.0 / sqrt(squared));
  }
}

void GaussianKernel::Init(float sigma) {
  if (sigma < 0.0f) return;
  sigma2 = sigma * sigma;
  const int32_t whole = static_cast<int32_t>(sigma);
  // Odd, to leave one centre weight: sigma 2.5 gives whole 2, half width 5 and 11 weights.
  length = 2 * whole + 7;
  half_width = whole + 3;
  weights.assign(static_cast<size_t>(length), 0.0f);
  weights[half_width] = 1.0f;
  float sum = 1.0f;
  for (int32_t i = 1; i <= half_width; ++i) {
    // sigma 0 leaves only the centre weight.
    const float w = sigma2 > 0.0f ? expf(-static_cast<float>(i * i) / sigma2) : 0.0f;
    weights[half_width - i] = w;
    weights[half_width + i] = w;
    sum += 2.0f * w;
  }
  // The weights now sum to 1, so a run of equal points keeps its place when smoothed.
  for (float& w : weights) w /= sum;
}

bool GaussianKernel::Smooth(Polyline3d* output, const Polyline3d& input) const {
  const int32_t count = PointCount(input);
  // A half width below the point count keeps the mirrored indices in range: -j and j - last never
  // exceed half_width, and so never exceed last.
  if (count < 2 || half_width >= count || static_cast<int32_t>(weights.size()) != length) return false;
  const int32_t last = count - 1;
  // Kept apart from the input so that later windows still read unsmoothed points; output may
  // therefore be the input vector itself.
  Polyline3d smoothed(input.size());
  for (int32_t i = 0; i < count; ++i) {
    Vector3d sum;
    for (int32_t k = -half_width; k <= half_width; ++k) {
      const int32_t j = i + k;
      Vector3d p;
      if (j < 0) {
        // With 1 and 4 as the first two values, the one before them reads as 2 * 1 - 4 = -2. At i
        // = 0 such mirrored pairs average to the end point, so both ends stay put up to rounding.
        p = input[0] * 2.0 - input[-j];
      } else if (j > last) {
        p = input[last] * 2.0 - input[last - (j - last)];
      } else {
        p = input[j];
      }
      sum = sum + p * static_cast<double>(weights[k + half_width]);
    }
    smoothed[i] = sum;
  }
  *output = std::move(smoothed);
  return true;
}

}  // namespace vitrel
