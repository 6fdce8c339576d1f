/*
 * Unrolls each run of earth-centred points into a flat polyline and keeps, for each point, the
 * axes needed to carry results back. Develop overwrites the caller's points and stores the
 * originals in frames_; ToGlobe maps stroked vertices through those frames, and Restore writes the
 * originals back. Restore has to run before Clear or another Develop, because frames_ holds the
 * only copy kept here of the original points.
 */
#include "map_base/geometry/line/line_globe_development.h"

#include <math.h>

namespace maco {

using vitrel::Vector3d;
using vitrel::Vector3f;

namespace {

// A tangent shorter than this (metres) gives no direction: the segment is
// a repeated point, or runs straight up.
constexpr double kMinTangentLength = 1e-6;

// The unit part of `d` in the plane perpendicular to the unit `up`; zero
// when it has none.
Vector3d TangentPart(const Vector3d& d, const Vector3d& up) {
  Vector3d t = d - up * Vector3d::Dot(d, up);
  const double length = sqrt(Vector3d::Dot(t, t));
  // The negated comparison makes a NaN length give the zero vector too, which callers read as no
  // direction.
  if (!(length > kMinTangentLength)) return Vector3d();
  return t * (1.0 / length);
}

// TangentPart returns a vector of length 1 or exactly zero, so 0.5 separates the two whatever the
// rounding.
bool IsDirection(const Vector3d& v) { return Vector3d::Dot(v, v) > 0.5; }

// Any direction of the tangent plane, for a run with no direction of its
// own: east, or x at the poles.
Vector3d AnyTangent(const Vector3d& up) {
  const Vector3d east = TangentPart(Vector3d(up.y, -up.x, 0.0), up);
  return IsDirection(east) ? east : TangentPart(Vector3d(1.0, 0.0, 0.0), up);
}

}  // namespace

void LineGlobeDevelopment::Clear() { frames_.clear(); }

void LineGlobeDevelopment::Develop(MeshVertexArray& points, const std::vector<int32_t>& starts,
                                   const std::vector<int32_t>& counts) {
  frames_.clear();
  if (points.count <= 0) return;
  frames_.resize(static_cast<size_t>(points.count));
  for (int32_t k = 0; k < points.count; ++k) {
    Frame& f = frames_[static_cast<size_t>(k)];
    // Points in no accepted run keep this identity frame and run -1, so ToGlobe leaves their
    // vertices where they are.
    f.globe = Vector3d::FromFloat(points.points[k]);
    f.plane = points.points[k];
    f.x_axis = Vector3d(1.0, 0.0, 0.0);
    f.y_axis = Vector3d(0.0, 1.0, 0.0);
    f.up = Vector3d(0.0, 0.0, 1.0);
    f.run = -1;
  }
  const size_t runs = starts.size() < counts.size() ? starts.size() : counts.size();
  for (size_t r = 0; r < runs; ++r) {
    const int32_t start = starts[r];
    const int32_t count = counts[r];
    // Comparing with points.count - count avoids the overflow that start + count could have.
    if (start < 0 || count <= 0 || start > points.count - count) continue;
    DevelopRun(points, start, count, static_cast<int32_t>(r));
  }
}

void LineGlobeDevelopment::DevelopRun(MeshVertexArray& points, int32_t start, int32_t count, int32_t run) {
  const int32_t last = start + count - 1;
  leaving_.assign(static_cast<size_t>(count), Vector3d());
  reaching_.assign(static_cast<size_t>(count), Vector3d());
  for (int32_t k = start; k <= last; ++k) {
    Frame& f = frames_[static_cast<size_t>(k)];
    f.run = run;
    Vector3d up = f.globe;
    const double r = sqrt(Vector3d::Dot(up, up));
    f.up = r > 0.0 ? up * (1.0 / r) : Vector3d(0.0, 0.0, 1.0);
  }
  Vector3d first_direction;
  for (int32_t k = start; k < last; ++k) {
    const Frame& a = frames_[static_cast<size_t>(k)];
    const Frame& b = frames_[static_cast<size_t>(k + 1)];
    const Vector3d d = b.globe - a.globe;
    // The same chord is projected at both ends, since the two tangent planes tilt against each
    // other. The turn at a point is later taken between its reaching and leaving directions, which
    // lie in one plane.
    leaving_[static_cast<size_t>(k - start)] = TangentPart(d, a.up);
    reaching_[static_cast<size_t>(k + 1 - start)] = TangentPart(d, b.up);
    if (!IsDirection(first_direction)) first_direction = leaving_[static_cast<size_t>(k - start)];
  }
  if (!IsDirection(first_direction)) first_direction = AnyTangent(frames_[static_cast<size_t>(start)].up);

  // Heading h of the developed line at the current point, and the tangent
  // direction that arrived there.
  double h = 0.0;
  bool arrived = false;
  Vector3d in;
  double qx = 0.0;
  double qy = 0.0;
  for (int32_t k = start; k <= last; ++k) {
    Frame& f = frames_[static_cast<size_t>(k)];
    const Vector3d& out = leaving_[static_cast<size_t>(k - start)];
    const bool leaves = k < last && IsDirection(out);
    // The heading changes only where one direction has arrived and another leaves. A repeated
    // point or a vertical step adds no turn, and `in` still holds the last real arrival.
    if (arrived && leaves) {
      // The turn this point makes in its own tangent plane, about its up.
      h += atan2(Vector3d::Dot(f.up, Vector3d::Cross(in, out)), Vector3d::Dot(in, out));
    }
    const Vector3d t = leaves ? out : (arrived ? in : first_direction);
    const Vector3d side = Vector3d::Cross(f.up, t);
    const double c = cos(h);
    const double s = sin(h);
    // The axes are t turned back by h, so the plane heading (cos h, sin h) maps onto t: x_axis * c
    // + y_axis * s = t. With h at 90 degrees, y_axis is t itself.
    f.x_axis = t * c - side * s;
    f.y_axis = t * s + side * c;
    f.plane = Vector3f(static_cast<float>(qx), static_cast<float>(qy), 0.0f);
    points.points[k] = f.plane;
    if (k == last) break;
    const Vector3d d = frames_[static_cast<size_t>(k + 1)].globe - f.globe;
    const double length = sqrt(Vector3d::Dot(d, d));
    qx += length * c;
    qy += length * s;
    const Vector3d& reach = reaching_[static_cast<size_t>(k + 1 - start)];
    if (IsDirection(reach)) {
      in = reach;
      arrived = true;
    }
  }
}

void LineGlobeDevelopment::Restore(MeshVertexArray& points) const {
  // After Clear, or once points were added or removed, the frames no longer match one to one and
  // the points stay as they are.
  if (frames_.size() != static_cast<size_t>(points.count)) return;
  for (int32_t k = 0; k < points.count; ++k) {
    const Vector3d& g = frames_[static_cast<size_t>(k)].globe;
    points.points[k] = Vector3f(static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.z));
  }
}

void LineGlobeDevelopment::ToGlobe(int32_t hint, Vector3f& position, Vector3f& extrusion) const {
  if (frames_.empty()) return;
  const int32_t n = static_cast<int32_t>(frames_.size());
  if (hint < 0) hint = 0;
  if (hint >= n) hint = n - 1;
  const int32_t run = frames_[static_cast<size_t>(hint)].run;
  const Frame* best = &frames_[static_cast<size_t>(hint)];
  double best_distance = -1.0;
  // Vertices handed over with one hint may lie at the next point instead, so the neighbours
  // compete by squared distance. The run test keeps a close point of another line from winning.
  for (int32_t j = hint - 1; j <= hint + 1; ++j) {
    if (j < 0 || j >= n) continue;
    const Frame& f = frames_[static_cast<size_t>(j)];
    if (f.run != run) continue;
    const Vector3d d = Vector3d::FromFloat(position) - Vector3d::FromFloat(f.plane);
    const double distance = Vector3d::Dot(d, d);
    if (best_distance < 0.0 || distance < best_distance) {
      best_distance = distance;
      best = &f;
    }
  }
  const Vector3d d = Vector3d::FromFloat(position) - Vector3d::FromFloat(best->plane);
  const Vector3d p = best->globe + best->x_axis * d.x + best->y_axis * d.y + best->up * d.z;
  // An extrusion is an offset, so it is turned but not moved.
  const Vector3d e = best->x_axis * extrusion.x + best->y_axis * extrusion.y + best->up * extrusion.z;
  position = Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  extrusion = Vector3f(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z));
}

}  // namespace maco
