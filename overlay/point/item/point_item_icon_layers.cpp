/*
 * Setters and getters copy whole parameter sets or flip bits of one 16-bit flag word, and the
 * item's focus state picks the set in currentParam. Visible and suppressed are separate bits of
 * each layer, so suppressing a layer leaves the host's visibility choice intact. Layer n's bit is
 * layer 0's bit shifted left by n, a layout that the constructor, setVisible and the suppression
 * setters depend on.
 */
#include "overlay/point/item/point_item_icon_layers.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/render/icon_quad.h"

namespace veld {

namespace {

constexpr char kIconLayersTag[] = "overlay.point";

}  // namespace

// Writes only the window, scale and display size of d, so its other fields keep what the caller
// put there. The values are copied unconverted: a display size of (0, 0) arrives as it is.
void ApplyIconLayerWindow(const PointIconLayer& layer, IconDrawParam& d) {
  d.uvRect[0] = layer.rectLeft;
  d.uvRect[1] = layer.rectTop;
  d.uvRect[2] = layer.rectRight;
  d.uvRect[3] = layer.rectBottom;
  d.uvScale = layer.layerScale;
  d.explicitSize[0] = layer.displayWidth;
  d.explicitSize[1] = layer.displayHeight;
}

#define ICON_LAYERS_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define ICON_LAYERS_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

PointItemIconLayers::PointItemIconLayers(const MapBaseOverlayItem& item)
    : m_item(item),
      m_flags(static_cast<uint16_t>(kFlagLayer0Visible | (kFlagLayer0Visible << 1) | (kFlagLayer0Visible << 2))) {}

void PointItemIconLayers::setIconParam(const PointIconParam& param) {
  ICON_LAYERS_LOCKED();
  m_normal = param;
  // The focus set follows the normal one while it lacks a texture in some layer. Once a normal set
  // with textures 1, 2, 3 has been copied, the focus set is complete, and a later set with 4, 5, 6
  // changes m_normal alone.
  if (!m_focus.isComplete()) m_focus = param;
}
void PointItemIconLayers::getIconParam(PointIconParam& out) const {
  ICON_LAYERS_LOCKED_READ();
  out = m_normal;
}
void PointItemIconLayers::setFocusIconParam(const PointIconParam& param) {
  ICON_LAYERS_LOCKED();
  m_focus = param;
}
void PointItemIconLayers::getFocusIconParam(PointIconParam& out) const {
  ICON_LAYERS_LOCKED_READ();
  out = m_focus;
}
// The reference points at the member itself, so a later setter call changes what the caller sees.
// The choice is made anew on each call and takes no lock here.
const PointIconParam& PointItemIconLayers::currentParam() const { return m_item.isFocus() ? m_focus : m_normal; }

void PointItemIconLayers::setAuxFlag(bool flag) {
  ICON_LAYERS_LOCKED();
  setFlag(kFlagAux, flag);
}
bool PointItemIconLayers::getAuxFlag() const {
  ICON_LAYERS_LOCKED_READ();
  return (m_flags & kFlagAux) != 0;
}

void PointItemIconLayers::setVisible(bool layer0, bool layer1, bool layer2) {
  const void* item = static_cast<const void*>(&m_item);
  VELD_LOGI(kIconLayersTag, "[this=%p]THIS: %p, (%d, %d, %d)", item, item, layer0, layer1, layer2);
  ICON_LAYERS_LOCKED();
  const bool on[3] = {layer0, layer1, layer2};
  // The bits are 2, 4 and 8 for layers 0 to 2: (true, false, true) sets 2 and 8 and clears 4.
  for (int i = 0; i < 3; ++i) setFlag(static_cast<uint16_t>(kFlagLayer0Visible << i), on[i]);
}
void PointItemIconLayers::getVisible(bool& layer0, bool& layer1, bool& layer2) const {
  ICON_LAYERS_LOCKED_READ();
  layer0 = isLayerVisible(0);
  layer1 = isLayerVisible(1);
  layer2 = isLayerVisible(2);
}

void PointItemIconLayers::setGhostDraw(bool on) {
  ICON_LAYERS_LOCKED();
  setFlag(kFlagGhostDraw, on);
}
bool PointItemIconLayers::isGhostDraw() const {
  ICON_LAYERS_LOCKED_READ();
  return ghostDrawSet();
}
void PointItemIconLayers::setGhostOnly(bool on) {
  ICON_LAYERS_LOCKED();
  setFlag(kFlagGhostOnly, on);
}
bool PointItemIconLayers::isGhostOnly() const {
  ICON_LAYERS_LOCKED_READ();
  return ghostOnlySet();
}

void PointItemIconLayers::setLayer0Suppressed(bool on) { setFlag(kFlagLayer0Suppressed, on); }
void PointItemIconLayers::setLayer1Suppressed(bool on) {
  setFlag(static_cast<uint16_t>(kFlagLayer0Suppressed << 1), on);
}
void PointItemIconLayers::setLayer2Suppressed(bool on) {
  setFlag(static_cast<uint16_t>(kFlagLayer0Suppressed << 2), on);
}

void PointItemIconLayers::setHideAboveHorizon(bool on) {
  ICON_LAYERS_LOCKED();
  m_hideAboveHorizon = on;
}
void PointItemIconLayers::setKeepFlag(bool on) {
  ICON_LAYERS_LOCKED();
  m_keepFlag = on;
}

}  // namespace veld
