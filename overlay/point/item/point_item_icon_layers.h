// The icon layers of a point item: the normal and the focused parameter
// set of its three stacked layers, and the flags that decide how each
// layer shows (visible, suppressed by the collision side, ghost drawing,
// the aux flag, hiding above the horizon, the depth and keep flags). The
// host's setters and getters take the item's lock; the suppression bits
// and the depth flag are written without it by the collision side, and the
// frame pass reads the flags without it.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/business/overlay_texture_types.h"

namespace veld {

class MapBaseOverlayItem;
struct IconDrawParam;

// One icon layer of a parameter set.
struct PointIconLayer {
  int32_t textureId = -1;
  float rectLeft = 0.0f;
  float rectTop = 0.0f;
  float rectRight = 1.0f;
  float rectBottom = 1.0f;
  float layerScale = 1.0f;
  // Density-independent pixels; (0, 0) takes the texture's image size.
  float displayWidth = 0.0f;
  float displayHeight = 0.0f;
};

// Writes the layer's texture window (rectangle and scale) and its explicit
// display size into an icon's draw parameters.
void ApplyIconLayerWindow(const PointIconLayer& layer, IconDrawParam& d);

struct PointIconParam {
  PointIconLayer layers[3];
  // An image the view's texture manager loads for a layer without texture.
  std::string resourceName;
  int32_t anchor = kMapOverlayIconAnchorCustom;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  std::string extra1;
  std::string extra2;
  std::string extra3;

  // All three layers name a texture.
  bool isComplete() const {
    return layers[0].textureId != -1 && layers[1].textureId != -1 && layers[2].textureId != -1;
  }
};

class PointItemIconLayers {
 public:
  explicit PointItemIconLayers(const MapBaseOverlayItem& item);
  PointItemIconLayers(const PointItemIconLayers&) = delete;
  PointItemIconLayers& operator=(const PointItemIconLayers&) = delete;

  // --- parameter sets; the normal set is the focus set too until a
  // complete focus set is given
  void setIconParam(const PointIconParam& param);
  void getIconParam(PointIconParam& out) const;
  void setFocusIconParam(const PointIconParam& param);
  void getFocusIconParam(PointIconParam& out) const;
  // The set of the item's current (normal or focus) state.
  const PointIconParam& currentParam() const;

  // --- display flags
  void setAuxFlag(bool flag);
  bool getAuxFlag() const;
  void setVisible(bool layer0, bool layer1, bool layer2);
  void getVisible(bool& layer0, bool& layer1, bool& layer2) const;
  void setGhostDraw(bool on);
  bool isGhostDraw() const;
  void setGhostOnly(bool on);
  bool isGhostOnly() const;
  void setLayer0Suppressed(bool on);
  void setLayer1Suppressed(bool on);
  void setLayer2Suppressed(bool on);
  bool isLayer0Suppressed() const { return isLayerSuppressed(0); }
  bool isLayer1Suppressed() const { return isLayerSuppressed(1); }
  bool isLayer2Suppressed() const { return isLayerSuppressed(2); }
  bool isAllLayersSuppressed() const { return isLayerSuppressed(0) && isLayerSuppressed(1) && isLayerSuppressed(2); }
  void setHideAboveHorizon(bool on);
  bool hidesAboveHorizon() const { return m_hideAboveHorizon; }
  void setDepthFlag(bool on) { m_depthFlag = on; }
  void setKeepFlag(bool on);
  bool getKeepFlag() const { return m_keepFlag; }

  // --- the frame pass (no lock)
  bool isLayerVisible(int32_t layer) const { return (m_flags & (kFlagLayer0Visible << layer)) != 0; }
  bool isLayerSuppressed(int32_t layer) const { return (m_flags & (kFlagLayer0Suppressed << layer)) != 0; }
  bool anyLayerVisible() const { return isLayerVisible(0) || isLayerVisible(1) || isLayerVisible(2); }
  bool ghostDrawSet() const { return (m_flags & kFlagGhostDraw) != 0; }
  bool ghostOnlySet() const { return (m_flags & kFlagGhostOnly) != 0; }

 private:
  // Flag bits; layers 1 and 2 follow layer 0's visible and suppressed bits.
  static constexpr uint16_t kFlagAux = 1u << 0;
  static constexpr uint16_t kFlagLayer0Visible = 1u << 1;
  static constexpr uint16_t kFlagLayer0Suppressed = 1u << 4;
  static constexpr uint16_t kFlagGhostDraw = 1u << 7;
  static constexpr uint16_t kFlagGhostOnly = 1u << 8;

  void setFlag(uint16_t bit, bool on) { m_flags = static_cast<uint16_t>(on ? (m_flags | bit) : (m_flags & ~bit)); }

  const MapBaseOverlayItem& m_item;
  // The switches sit with the start of the normal icon, on the lines the
  // frame pass reads of every item.
  uint16_t m_flags;
  bool m_hideAboveHorizon = true;
  bool m_depthFlag = false;
  bool m_keepFlag = true;
  PointIconParam m_normal;
  PointIconParam m_focus;
};

}  // namespace veld
