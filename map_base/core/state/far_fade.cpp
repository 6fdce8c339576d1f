/*
 * Maps a content type to its boolean state id, and evaluates the four values of a colour-fade
 * entry at a fractional zoom.
 */
#include "map_base/core/state/far_fade.h"

#include <math.h>

#include "render/base/state_ids.h"

namespace maco {

int32_t FarFadeStateId(int32_t contentType) {
  switch (contentType) {
    case kFarFadeBuilding:
      return vitrel::kBoolStateFarFadeBuilding;
    case kFarFadeTree:
      return vitrel::kBoolStateFarFadeTree;
    case kFarFadeRegion:
      return vitrel::kBoolStateFarFadeRegion;
    case kFarFadeType3:
      return vitrel::kBoolStateFarFadeType3;
    case kFarFadeIndexModel:
      return vitrel::kBoolStateFarFadeIndexModel;
    case kFarFadeIndoor:
      return vitrel::kBoolStateFarFadeIndoor;
    case kFarFadePoi:
      return vitrel::kBoolStateFarFadePoi;
    case kFarFadeType7:
      return vitrel::kBoolStateFarFadeType7;
    case kFarFadeType8:
      return vitrel::kBoolStateFarFadeType8;
    // Any other content type has the (never active) parameter 243.
    default:
      return vitrel::kBoolStateLockRotate;
  }
}

bool FarFadeColorEntry::ValuesAt(float zoom, float out[4]) const {
  // Converting NaN or infinity to int32_t in the look-up below is undefined, so such a zoom stops
  // here and leaves out untouched.
  if (!isfinite(zoom)) return false;
  const float lo = floorf(zoom);
  const float hi = ceilf(zoom);
  const auto valuesOf = [this](float level) -> const float* {
    auto it = byLevel.find(static_cast<int32_t>(level));
    return it == byLevel.end() ? defaults : it->second.data();
  };
  const float* a = valuesOf(lo);
  const float* b = valuesOf(hi);
  bool same = lo == hi;
  if (!same) {
    same = true;
    for (int i = 0; i < 4; ++i) same = same && a[i] == b[i];
  }
  // No division is needed, because lo and hi are one apart wherever t is used. Zoom 15.25 gives t
  // = 0.25, so a[0] = 300 and b[0] = 500 yield 350.
  const float t = zoom - lo;
  for (int i = 0; i < 4; ++i) out[i] = same ? a[i] : a[i] + (b[i] - a[i]) * t;
  return true;
}

}  // namespace maco
