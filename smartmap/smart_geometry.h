// The geometry objects of smart-map scene data items: points, line strings,
// rings, polygons, line pairs and the multi kinds, each with its kind code
// (SmartGeometryKind) and an attribute set to 1 at creation.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "smartmap/smart_kinds.h"
#include "smartmap/smart_posture.h"

namespace smartmap {

class SmartGeometry : public vitrel::RefCounted {
 public:
  explicit SmartGeometry(int32_t kind) : m_nKind(kind) {}
  int32_t kind() const { return m_nKind; }
  int32_t attribute = 1;

 private:
  const int32_t m_nKind;
};
using SmartGeometryPtr = vitrel::SmartPtr<SmartGeometry>;

class SmartPointGeometry : public SmartGeometry {
 public:
  SmartPointGeometry() : SmartGeometry(kGeometryPoint) {}
  SmartCoordinate coordinate;
};

// A line string (kind 2) or a ring of a polygon (kind 11).
class SmartLineStringGeometry : public SmartGeometry {
 public:
  explicit SmartLineStringGeometry(int32_t kind = kGeometryLineString) : SmartGeometry(kind) {}
  SmartCoordinates coordinates;
};

class SmartPolygonGeometry : public SmartGeometry {
 public:
  SmartPolygonGeometry();
  // The first ring is the outer boundary, the second the inner one.
  vitrel::SmartPtr<SmartLineStringGeometry> rings[2];
  std::vector<SmartCoordinates> outerParts;
  std::vector<SmartCoordinates> innerParts;
};

class SmartLinePairGeometry : public SmartGeometry {
 public:
  SmartLinePairGeometry();
  vitrel::SmartPtr<SmartLineStringGeometry> lines[2];
  vitrel::SmartPtr<SmartPointGeometry> anchor;
};

// Kinds 5 to 8: a list of geometries of their member kind.
class SmartMultiGeometry : public SmartGeometry {
 public:
  explicit SmartMultiGeometry(int32_t kind) : SmartGeometry(kind) {}
  std::vector<SmartGeometryPtr> members;
};

// A new geometry of kinds 1 to 8 (empty lists, points at the origin); null
// for any other kind.
SmartGeometryPtr createGeometry(int32_t kind);

// Appends the coordinates of `geometry` to `out`: a point's coordinate, a
// line's coordinates, a polygon's second ring then its first, the members'
// of multi points, lines and polygons; nothing for line pairs and multi
// geometries. False for a null geometry.
bool collectCoordinates(const SmartGeometry* geometry, SmartCoordinates& out);

}  // namespace smartmap
