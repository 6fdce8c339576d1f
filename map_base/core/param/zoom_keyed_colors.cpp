/*
 * Looks up the values at the whole zoom levels on either side of a fractional zoom, using the
 * fallback for a missing one, and mixes them linearly.
 */
#include "map_base/core/param/zoom_keyed_colors.h"

#include <math.h>

namespace {

constexpr float kZoomColorEpsilon = 1e-8f;

}  // namespace

bool ZoomKeyedColors::Interpolate(float zoom, float out[4]) const {
  if (enabled == 0) return false;
  const float lo = floorf(zoom);
  const float hi = ceilf(zoom);
  auto at = [this](float level) -> const Value& {
    auto found = table.find(static_cast<int32_t>(level));
    return found != table.end() ? found->second : fallback;
  };
  const Value& low = at(lo);
  const Value& high = at(hi);
  bool same = true;
  for (int32_t i = 0; i < 4; ++i) same = same && low.v[i] == high.v[i];
  // A whole zoom gives hi == lo, so returning here also keeps the division below from dividing by
  // zero.
  if (fabsf(hi - lo) <= kZoomColorEpsilon || same) {
    for (int32_t i = 0; i < 4; ++i) out[i] = low.v[i];
    return true;
  }
  const float t = (zoom - lo) / (hi - lo);
  for (int32_t i = 0; i < 4; ++i) out[i] = low.v[i] + (high.v[i] - low.v[i]) * t;
  return true;
}
