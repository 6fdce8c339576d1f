// What a polyline style item asks of the overlay that holds it: the line
// styles of the overlay's own style source. The polyline style overlay
// derives from it; its items reach it through their owner, so that they do
// not depend on the overlay class that holds them.
#pragma once

#include <stdint.h>

#include "scene/line_component/line_style_mapping.h"

namespace veld {

class PolylineStyleLookup {
 public:
  // The source's style for (key, state, zoom); false without a source.
  virtual bool findLineStyle(uint64_t key, int32_t state, int32_t zoom, LineStyle* out) const = 0;
  virtual bool hasLineStyleSource() const = 0;

 protected:
  ~PolylineStyleLookup() = default;
};

}  // namespace veld
