// The record of the screen mask, shared by the mask layer that owns it and
// the common scene that hands it to the render controller.
#pragma once

#include <stdint.h>

namespace maco {

// The record of the screen mask: its colour and whether it shows.
struct MaskInfo {
  float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t show = 0;
};

}  // namespace maco
