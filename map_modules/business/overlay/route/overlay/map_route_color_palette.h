// The route colour palette: the looks of one addRouteItem call filed by
// their key (routeTexture) with their four colours per key as RGBA floats,
// in the order the route line items take them (select fill, select border,
// unselect fill, unselect border). Built on the stack per call; it does not
// own the looks, which stay the caller's for the call.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay/route/overlay/map_route_overlay_param.h"
#include "map_modules/business/overlay/route/overlay/route_overlay_constants.h"

namespace veld {

// An ARGB colour as (r, g, b, a), each byte times kRouteColorByteScale.
void RouteColorToFloats(uint32_t argb, float out[4]);

class MapRouteColorPalette {
 public:
  MapRouteColorPalette();
  virtual ~MapRouteColorPalette() = default;
  MapRouteColorPalette(const MapRouteColorPalette&) = delete;
  MapRouteColorPalette& operator=(const MapRouteColorPalette&) = delete;

  // Files the first `count` looks (none for a negative count or null
  // looks); a later look of the same key replaces the earlier one. A look
  // whose key lies outside 0 to 39 is skipped and logged.
  void initlizeWithParam(const RouteOverlayParam* params, int32_t count);

  // The look of `key`, null when none (or the key is out of range).
  const RouteOverlayParam* look(int32_t key) const;
  static bool IsKey(int32_t key) { return key >= 0 && key < kRouteLookCount; }

  // The tables: kRouteLookCount entries of four floats.
  const float* selectFill() const { return &m_selectFill[0][0]; }
  const float* selectBorder() const { return &m_selectBorder[0][0]; }
  const float* unselectFill() const { return &m_unselectFill[0][0]; }
  const float* unselectBorder() const { return &m_unselectBorder[0][0]; }
  static constexpr int32_t count() { return kRouteLookCount; }

 private:
  float m_selectFill[kRouteLookCount][4];
  float m_selectBorder[kRouteLookCount][4];
  float m_unselectFill[kRouteLookCount][4];
  float m_unselectBorder[kRouteLookCount][4];
  const RouteOverlayParam* m_looks[kRouteLookCount];
};

}  // namespace veld
