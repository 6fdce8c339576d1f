/*
 * Files route looks by key and turns their select and unselect colours into float tables. The
 * constructor leaves each key empty, initlizeWithParam fills the keys it is given, and look and
 * the table getters then read them. The plain fill and border colours are only logged here.
 */
#include "map_modules/business/overlay/route/overlay/map_route_color_palette.h"

#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

// Alpha sits in the top byte but goes last in the output. 0x80FF0000 gives about (0.9996, 0, 0,
// 0.5018), so a full byte stays just below 1.
void RouteColorToFloats(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>((argb >> 16) & 0xFFu) * kRouteColorByteScale;
  out[1] = static_cast<float>((argb >> 8) & 0xFFu) * kRouteColorByteScale;
  out[2] = static_cast<float>(argb & 0xFFu) * kRouteColorByteScale;
  out[3] = static_cast<float>((argb >> 24) & 0xFFu) * kRouteColorByteScale;
}

// A key that no look fills keeps four zero floats per table and a null look, so the tables can be
// read whole without a test per key.
MapRouteColorPalette::MapRouteColorPalette() {
  memset(m_selectFill, 0, sizeof m_selectFill);
  memset(m_selectBorder, 0, sizeof m_selectBorder);
  memset(m_unselectFill, 0, sizeof m_unselectFill);
  memset(m_unselectBorder, 0, sizeof m_unselectBorder);
  for (const RouteOverlayParam*& p : m_looks) p = nullptr;
}

// Nothing is reset first, so a second call adds to the keys of the first.
void MapRouteColorPalette::initlizeWithParam(const RouteOverlayParam* params, int32_t count) {
  if (params == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const RouteOverlayParam& p = params[i];
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p]index = %d, lineExtract:%d, useColor:%d, useCap:%d, canBeCovered:%d, showArrow:%d, "
              "needColorGradient:%d, isOcclusionTransparent:%d",
              static_cast<void*>(this), i, p.lineExtract, p.useColor, p.useCap, p.canBeCovered, p.showArrow,
              p.needColorGradient, p.isOcclusionTransparent);
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p]index = %d, lineWidth:%d, borderLineWidth:%d, fillMarker:%d, simple3DFillMarker:%d, "
              "borderMarker:%d",
              static_cast<void*>(this), i, p.lineWidth, p.borderLineWidth, p.fillMarker, p.simple3DFillMarker,
              p.borderMarker);
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p]index = %d, fillColor:%u, borderColor:%u, selectFillColor:%u, unSelectFillColor:%u, "
              "selectBorderColor:%u, unSelectBorderColor:%u",
              static_cast<void*>(this), i, p.fillColor, p.borderColor, p.selectFillColor, p.unSelectFillColor,
              p.selectBorderColor, p.unSelectBorderColor);
    const int32_t key = p.routeTexture;
    if (!IsKey(key)) {
      // The tables hold keys 0 to 39 only.
      VELD_LOGW(kRouteOverlayLogTag, "[this=%p]index = %d, routeTexture %d outside 0 to %d, look skipped",
                static_cast<void*>(this), i, key, kRouteLookCount - 1);
      continue;
    }
    // Points into the caller's array, so the looks must stay in place as long as look() is used.
    // The colours below are copied and do not depend on it.
    m_looks[key] = &p;
    RouteColorToFloats(p.selectFillColor, m_selectFill[key]);
    RouteColorToFloats(p.selectBorderColor, m_selectBorder[key]);
    RouteColorToFloats(p.unSelectFillColor, m_unselectFill[key]);
    RouteColorToFloats(p.unSelectBorderColor, m_unselectBorder[key]);
  }
}

const RouteOverlayParam* MapRouteColorPalette::look(int32_t key) const { return IsKey(key) ? m_looks[key] : nullptr; }

}  // namespace veld
