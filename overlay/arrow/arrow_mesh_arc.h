// Arc sampling of the rounded arrow heads and line ends: unit directions
// sweeping from one direction to another through their bisector. A pure
// function.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace veld {

// Clears `out` and appends the unit vectors normalise(from + (2i/n) to) for
// i = 0 ... n/2, then normalise(to + (2k/n) from) for k = n/2 - 1 down to 0,
// `from` and `to` normalised first: n + 1 directions for an even n, from
// `from` to `to`. Nothing for n <= 0.
void sampleArcDirections(const vitrel::Vector3f& from, const vitrel::Vector3f& to, std::vector<vitrel::Vector3f>* out,
                         int32_t n);

}  // namespace veld
