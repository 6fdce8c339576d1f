/*
 * Files route looks under their routeTexture key and keeps four float colours beside each.
 * initlizeWithParam converts a look's packed colours, while setLook takes colours that are already
 * floats. Both write the same tables, and neither clears what an earlier call filed.
 */
#include "overlay/route/cut/map_route_color_palette.h"

#include <string.h>

#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "render/math/color.h"

namespace veld {

// Holds the key count between the two table sizes: 10 becomes 40, 41 stays 41 and 50 becomes 43.
// The arrays have the larger size in any case.
MapRouteColorPalette::MapRouteColorPalette(int32_t keys)
    : m_keys(keys < route_cut::kLookKeys
                 ? route_cut::kLookKeys
                 : (keys > route_cut::kHighlightLookKeys ? route_cut::kHighlightLookKeys : keys)) {}

void MapRouteColorPalette::initlizeWithParam(const RouteOverlayParam* params, int32_t count) {
  if (params == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const RouteOverlayParam& p = params[i];
    ROUTE_LOGI(
        "[this=%p]index = %d, lineExtract:%d, useColor:%d, useCap:%d, canBeCovered:%d, showArrow:%d, "
        "needColorGradient:%d, isOcclusionTransparent:%d",
        static_cast<const void*>(this), i, p.lineExtract, p.useColor, p.useCap, p.canBeCovered, p.showArrow,
        p.needColorGradient, p.isOcclusionTransparent);
    ROUTE_LOGI(
        "[this=%p]index = %d, lineWidth:%d, borderLineWidth:%d, fillMarker:%d, simple3DFillMarker:%d, borderMarker:%d",
        static_cast<const void*>(this), i, p.lineWidth, p.borderLineWidth, p.fillMarker, p.simple3DFillMarker,
        p.borderMarker);
    ROUTE_LOGI(
        "[this=%p]index = %d, fillColor:%u, borderColor:%u, selectFillColor:%u, unSelectFillColor:%u, "
        "selectBorderColor:%u, unSelectBorderColor:%u",
        static_cast<const void*>(this), i, p.fillColor, p.borderColor, p.selectFillColor, p.unSelectFillColor,
        p.selectBorderColor, p.unSelectBorderColor);
    const int32_t key = p.routeTexture;
    if (key < 0 || key >= m_keys) {
      ROUTE_LOGW("[this=%p]index = %d, routeTexture %d outside 0-%d, skipped", static_cast<const void*>(this), i, key,
                 m_keys - 1);
      continue;
    }
    // Only the pointer is kept, while the colours are converted into the palette's own floats.
    // What look() answers is therefore good only as long as the caller's array lives.
    m_looks[key] = &p;
    ColorARGBToVector4f(p.selectFillColor, m_selectFill[key]);
    ColorARGBToVector4f(p.selectBorderColor, m_selectBorder[key]);
    ColorARGBToVector4f(p.unSelectFillColor, m_unselectFill[key]);
    ColorARGBToVector4f(p.unSelectBorderColor, m_unselectBorder[key]);
  }
}

void MapRouteColorPalette::setLook(int32_t key, const RouteOverlayParam* look, const float selectFill[4],
                                   const float selectBorder[4], const float unselectFill[4],
                                   const float unselectBorder[4]) {
  if (key < 0 || key >= m_keys) return;
  m_looks[key] = look;
  // The size is taken from the member row, because the parameter is a pointer despite its [4].
  // Each of the four arrays must be non-null and hold four floats.
  memcpy(m_selectFill[key], selectFill, sizeof m_selectFill[key]);
  memcpy(m_selectBorder[key], selectBorder, sizeof m_selectBorder[key]);
  memcpy(m_unselectFill[key], unselectFill, sizeof m_unselectFill[key]);
  memcpy(m_unselectBorder[key], unselectBorder, sizeof m_unselectBorder[key]);
}

const RouteOverlayParam* MapRouteColorPalette::look(int32_t key) const {
  if (key < 0 || key >= m_keys) return nullptr;
  return m_looks[key];
}

}  // namespace veld
