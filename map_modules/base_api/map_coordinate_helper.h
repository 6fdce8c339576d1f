// The map's coordinate helper: the process-wide, stateless object that puts
// the engine's coordinate and density conversions behind one virtual
// interface, for code that holds only an interface pointer. It is the base
// library's geographic converter; the map controller and the map posture
// hand out the same static instance.
#pragma once

#include "qtk/geo_converter.h"

namespace veld {

using MapCoordinateHelper = GeoConverter;

// The one instance (never deleted).
inline MapCoordinateHelper* GetMapCoordinateHelper() { return GeoConverter::Instance(); }

// The density scale of a screen by its dpi (the helper's density slots).
inline float ComputeDensityScale(int32_t width, int32_t height, float dpi, float density) {
  return ScreenScale(width, height, dpi, density);
}

}  // namespace veld
