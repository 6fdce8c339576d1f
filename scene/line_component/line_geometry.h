// The geometry a line component keeps between rebuilds: its polylines in
// longitude, latitude and altitude, optionally the cumulative distance of
// every point in world units (continuing from one polyline to the next),
// and one per-point attribute array per polyline. The mesh pieces build
// meshes from it; after meshing it is cleared unless the owner keeps it.
// Logic thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <vector>

namespace veld {

// One geometry point: longitude and latitude in degrees, altitude in metres.
struct LinePoint {
  double lon = 0;
  double lat = 0;
  double alt = 0;
};

using LinePointVector = std::vector<LinePoint>;
using LineAttributeArray = std::vector<uint32_t>;

class LineGeometrySet {
 public:
  // Copies the points into a new polyline; with `with_distance` the
  // cumulative distances of its points follow the set's last distance (the
  // first point repeats it).
  void addPolyline(const LinePointVector& points, bool with_distance);
  void addAttributes(std::shared_ptr<const LineAttributeArray> attributes);
  // Empties every polyline, then the lists of polylines, distances and
  // attributes.
  void clear();
  // The i-th attribute array in add order; empty when out of range or when
  // the entry is empty.
  std::shared_ptr<const LineAttributeArray> attributesAt(size_t i) const;

  const std::list<std::shared_ptr<LinePointVector>>& polylines() const { return polylines_; }
  const std::vector<double>& distances() const { return distances_; }
  size_t attributeCount() const { return attributes_.size(); }

 private:
  std::list<std::shared_ptr<LinePointVector>> polylines_;
  std::vector<double> distances_;
  std::vector<std::shared_ptr<const LineAttributeArray>> attributes_;
};

class LineGeometryList {
 public:
  // Ignores an empty vector; makes the set on first use.
  void addPolyline(const LinePointVector& points, bool with_distance);
  // Ignores an empty or missing array; makes the set on first use.
  void addAttributes(std::shared_ptr<const LineAttributeArray> attributes);
  // Releases every set's data and empties the list.
  void clear();

  const std::list<std::shared_ptr<LineGeometrySet>>& sets() const { return sets_; }
  size_t size() const { return sets_.size(); }

  // Set: the build pass leaves the geometry in place after meshing.
  uint8_t keep_geometry = 0;

 private:
  LineGeometrySet& FirstSet();

  std::list<std::shared_ptr<LineGeometrySet>> sets_;
};

}  // namespace veld
