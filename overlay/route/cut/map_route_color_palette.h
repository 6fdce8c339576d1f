// The looks of one route hand-over filed by their key, with the four
// colours per key (select and unselect fill and border, as four floats)
// that route line items colour a selected or an unselected route with.
// The traffic route files 40 keys; the highlight scene 43 (its three extra
// looks live in the palette too).
#pragma once

#include <stdint.h>

#include "overlay/route/cut/map_route_overlay_param.h"
#include "overlay/route/cut/route_cut_constants.h"

namespace veld {

class MapRouteColorPalette {
 public:
  // `keys` is 40 or 43; other values are held to that range.
  explicit MapRouteColorPalette(int32_t keys = route_cut::kLookKeys);
  virtual ~MapRouteColorPalette() = default;

  // Files the first `count` looks (none when negative) by routeTexture; a
  // later look with the same key replaces the earlier one. A look whose key
  // lies outside the table is skipped and logged. The palette does not own
  // the looks: they stay the caller's for the call.
  void initlizeWithParam(const RouteOverlayParam* params, int32_t count);
  // Files one look under `key` with the given colours (the highlight
  // scene's extra looks).
  void setLook(int32_t key, const RouteOverlayParam* look, const float selectFill[4], const float selectBorder[4],
               const float unselectFill[4], const float unselectBorder[4]);

  // The look of `key`; null when none or outside the table.
  const RouteOverlayParam* look(int32_t key) const;
  int32_t keyCount() const { return m_keys; }
  // The colour tables in hand-over order, keyCount() entries of four floats.
  const float* selectFill() const { return &m_selectFill[0][0]; }
  const float* selectBorder() const { return &m_selectBorder[0][0]; }
  const float* unselectFill() const { return &m_unselectFill[0][0]; }
  const float* unselectBorder() const { return &m_unselectBorder[0][0]; }
  const float* selectFill(int32_t key) const { return m_selectFill[key]; }
  const float* selectBorder(int32_t key) const { return m_selectBorder[key]; }
  const float* unselectFill(int32_t key) const { return m_unselectFill[key]; }
  const float* unselectBorder(int32_t key) const { return m_unselectBorder[key]; }

 private:
  int32_t m_keys;
  float m_selectFill[route_cut::kHighlightLookKeys][4] = {};
  float m_selectBorder[route_cut::kHighlightLookKeys][4] = {};
  float m_unselectFill[route_cut::kHighlightLookKeys][4] = {};
  float m_unselectBorder[route_cut::kHighlightLookKeys][4] = {};
  const RouteOverlayParam* m_looks[route_cut::kHighlightLookKeys] = {};
};

}  // namespace veld
