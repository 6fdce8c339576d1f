// Attributes of a render device as its map views receive them: the device
// keeps an adjusted copy and hands it to every view created on it.
#pragma once

#include <stdint.h>

namespace veld {

struct DeviceAttr {
  int32_t deviceId = -1;
  // Screen dots per inch and density scale (1.0 at 160 dpi).
  int32_t dpi = 160;
  float density = 1.0f;
  // The second density value, handed to the view's viewport.
  float viewportDensity = 1.0f;
};

}  // namespace veld
