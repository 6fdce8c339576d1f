// The factory of the SDK models' overlay kinds, over the overlays it makes.
#pragma once

#include <stdint.h>

#include <memory>

class GLOverlay;

// The overlays of the SDK models' kinds for `typeCode` (the OBJ and glTF
// models, the 3D model tiles); null for a code whose overlay the overlay
// engine's own factory makes.
std::unique_ptr<GLOverlay> CreateModelOverlayOfTypeCode(int32_t typeCode);
