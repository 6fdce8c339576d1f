/*
 * Stores a line's polylines and point attributes and, on request, a running distance for each
 * point. The list forwards additions to its first set, which it creates on demand, after dropping
 * empty input.
 */
#include "scene/line_component/line_geometry.h"

#include <math.h>

#include "qtk/geo_converter.h"

namespace veld {

namespace {

// World coordinates of the geometry's distances.
constexpr int kLineWorldLevel = 20;

struct WorldPoint {
  double x = 0, y = 0, z = 0;
};

// x and y in world units at zoom 20; the altitude as it is.
WorldPoint ToWorld(const LinePoint& p) {
  WorldPoint w;
  double z = 0;
  // The converter's z goes into a local that is dropped; the point keeps its raw altitude.
  LonLatToP20(p.lon, p.lat, p.alt, kLineWorldLevel, w.x, w.y, z);
  w.z = p.alt;
  return w;
}

}  // namespace

void LineGeometrySet::addPolyline(const LinePointVector& points, bool with_distance) {
  auto copy = std::make_shared<LinePointVector>(points);
  if (with_distance && !points.empty()) {
    // Distances continue from the last stored total, but prev restarts at the new polyline's first
    // point, so the gap between polylines adds nothing. Lengths 10 and 5, two points each, give 0,
    // 10, 10, 15.
    double b = distances_.empty() ? 0.0 : distances_.back();
    WorldPoint prev = ToWorld(points.front());
    distances_.reserve(distances_.size() + points.size());
    for (const LinePoint& p : points) {
      const WorldPoint w = ToWorld(p);
      const double dx = w.x - prev.x, dy = w.y - prev.y, dz = w.z - prev.z;
      b += sqrt(dx * dx + dy * dy + dz * dz);
      distances_.push_back(b);
      prev = w;
    }
  }
  polylines_.push_back(std::move(copy));
}

void LineGeometrySet::addAttributes(std::shared_ptr<const LineAttributeArray> attributes) {
  attributes_.push_back(std::move(attributes));
}

void LineGeometrySet::clear() {
  // Empties the shared vectors themselves, so other holders of these pointers see their points
  // vanish too.
  for (const std::shared_ptr<LinePointVector>& p : polylines_) {
    if (p != nullptr) p->clear();
  }
  polylines_.clear();
  distances_.clear();
  attributes_.clear();
}

std::shared_ptr<const LineAttributeArray> LineGeometrySet::attributesAt(size_t i) const {
  // An index past the end is allowed and gives null.
  if (i >= attributes_.size()) return nullptr;
  return attributes_[i];
}

LineGeometrySet& LineGeometryList::FirstSet() {
  if (sets_.empty()) sets_.push_back(std::make_shared<LineGeometrySet>());
  return *sets_.front();
}

void LineGeometryList::addPolyline(const LinePointVector& points, bool with_distance) {
  // Returning before FirstSet keeps empty input from creating a set.
  if (points.empty()) return;
  FirstSet().addPolyline(points, with_distance);
}

void LineGeometryList::addAttributes(std::shared_ptr<const LineAttributeArray> attributes) {
  if (attributes == nullptr || attributes->empty()) return;
  FirstSet().addAttributes(std::move(attributes));
}

void LineGeometryList::clear() {
  for (const std::shared_ptr<LineGeometrySet>& s : sets_) s->clear();
  sets_.clear();
}

}  // namespace veld
