// Lane ribbon geometry: the centre line between two polylines (the two
// borders of a lane or road) and the two borders of a ribbon of a given
// width around a geographic centre line (x longitude, y latitude in degrees;
// z carried through), worked out in spherical Web Mercator metres.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {
namespace lnds {

struct LndsPoint3d {
  double x = 0;
  double y = 0;
  double z = 0;
};

// The midpoints of the two lines matched by normalised arc length; false
// (out empty) when a line has fewer than 2 points or no length.
bool LndsCentreLine(const std::vector<LndsPoint3d>& a, const std::vector<LndsPoint3d>& b,
                    std::vector<LndsPoint3d>& out);

// The left and right borders of a ribbon `width` metres wide along `line`
// (points closer than 0.0001 m to the last one kept are dropped); false
// when fewer than 2 distinct points remain or an output is missing.
bool LndsRibbonEdges(const LndsPoint3d* line, int32_t count, float width, std::vector<LndsPoint3d>* left,
                     std::vector<LndsPoint3d>* right);

}  // namespace lnds
}  // namespace veld
