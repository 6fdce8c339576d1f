// The viewport of a map view inside its screen, in pixels with the origin at
// the top-left corner.
#pragma once

#include <stdint.h>

namespace veld {

struct MapViewportParam {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
};

}  // namespace veld
