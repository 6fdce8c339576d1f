/*
 * Creates geometry objects by kind code and flattens them into one coordinate list. The kind is
 * what ties the two together: createGeometry() picks the class from it, and collectCoordinates()
 * casts back by it without a further check.
 */
#include "smartmap/smart_geometry.h"

namespace smartmap {

// Both rings exist from the start, possibly empty, and carry the ring kind so that they are not
// taken for line strings.
SmartPolygonGeometry::SmartPolygonGeometry() : SmartGeometry(kGeometryPolygon) {
  rings[0] = vitrel::MakeSmart<SmartLineStringGeometry>(kGeometryRing);
  rings[1] = vitrel::MakeSmart<SmartLineStringGeometry>(kGeometryRing);
}

SmartLinePairGeometry::SmartLinePairGeometry() : SmartGeometry(kGeometryLinePair) {
  lines[0] = vitrel::MakeSmart<SmartLineStringGeometry>();
  lines[1] = vitrel::MakeSmart<SmartLineStringGeometry>();
  anchor = vitrel::MakeSmart<SmartPointGeometry>();
}

// Rings are not made here: kind 11 falls to the default and gives null, as they come with their
// polygon.
SmartGeometryPtr createGeometry(int32_t kind) {
  switch (kind) {
    case kGeometryPoint:
      return vitrel::MakeSmart<SmartPointGeometry>();
    case kGeometryLineString:
      return vitrel::MakeSmart<SmartLineStringGeometry>();
    case kGeometryPolygon:
      return vitrel::MakeSmart<SmartPolygonGeometry>();
    case kGeometryLinePair:
      return vitrel::MakeSmart<SmartLinePairGeometry>();
    case kGeometryMultiPoint:
    case kGeometryMultiLine:
    case kGeometryMultiPolygon:
    case kGeometryMultiGeometry:
      // One class serves the four multi kinds, so the kind has to be passed on for
      // collectCoordinates() to know the members.
      return vitrel::MakeSmart<SmartMultiGeometry>(kind);
    default:
      return SmartGeometryPtr();
  }
}

namespace {

void AppendRing(const SmartLineStringGeometry* ring, SmartCoordinates& out) {
  if (ring != nullptr) out.insert(out.end(), ring->coordinates.begin(), ring->coordinates.end());
}

void AppendPolygon(const SmartPolygonGeometry* polygon, SmartCoordinates& out) {
  // The inner ring comes first and no mark separates the two, so a reader of the flat list depends
  // on this order. outerParts and innerParts are not read.
  AppendRing(polygon->rings[1].Get(), out);
  AppendRing(polygon->rings[0].Get(), out);
}

}  // namespace

bool collectCoordinates(const SmartGeometry* geometry, SmartCoordinates& out) {
  if (geometry == nullptr) return false;
  switch (geometry->kind()) {
    case kGeometryPoint:
      out.push_back(static_cast<const SmartPointGeometry*>(geometry)->coordinate);
      break;
    case kGeometryLineString:
    case kGeometryRing:
      AppendRing(static_cast<const SmartLineStringGeometry*>(geometry), out);
      break;
    case kGeometryPolygon:
      AppendPolygon(static_cast<const SmartPolygonGeometry*>(geometry), out);
      break;
    case kGeometryMultiPoint:
    case kGeometryMultiLine:
    case kGeometryMultiPolygon: {
      // Multi kinds lie at a fixed distance from their member kinds, so the multi line kind maps
      // back to line string kind 2. The codes in SmartGeometryKind have to keep that spacing.
      const int32_t member = geometry->kind() - (kGeometryMultiPoint - kGeometryPoint);
      for (const SmartGeometryPtr& part : static_cast<const SmartMultiGeometry*>(geometry)->members) {
        // Null members and those of another kind are passed over. As a member kind is never a
        // multi kind here, the recursion goes one level deep.
        if (part && part->kind() == member) collectCoordinates(part.Get(), out);
      }
      break;
    }
    default:
      break;
  }
  // True means that there was a geometry, not that coordinates were added.
  return true;
}

}  // namespace smartmap
