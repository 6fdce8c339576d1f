// The indicative-arrow item: a textured arrow ribbon on the map from a
// start point to an end point (tail, stretched body, head), whose screen
// width grows with its length up to a pixel limit. New parameters make the
// next layout build a map component over them once the texture is
// uploaded; leaving the zoom range hides the arrow and stops its
// animations.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/indicative/map_indicative_arrow_component.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

class MapPointIndicativeArrowOverlayItem : public MapBaseOverlayItem {
 public:
  // Kinds of setAnimatedPosition.
  static constexpr int32_t kAnimatedLonLat = 0;
  static constexpr int32_t kAnimatedWorld = 1;

  MapPointIndicativeArrowOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapPointIndicativeArrowOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  bool recalculate(IMapView* view, bool force) override;
  // Keeps the listener data id for the data's second name.
  void setItemListener(const OverlayItemListenerParam& param) override;
  void setItemListenerShared(const OverlayItemListenerParam& param) override;

  void setIndicativeArrowParam(const IndicativeArrowParam& param);
  // Moves the arrow's anchor (animations): kind 1 world units (ignored when
  // either is within 1e-8 of 0), kind 0 longitude and latitude.
  void setAnimatedPosition(int32_t kind, double x, double y);

  std::shared_ptr<MapIndicativeArrowComponent> getComponent() const;
  vitrel::SmartPtr<IndicativeArrowData> getArrowData() const;
  bool isComponentReady() const;
  bool isHiddenByZoom() const;
  int32_t getTextureId() const;
  // The counters saved from the animation chain (tests and diagnostics).
  std::vector<int32_t> getSavedAnimationValues() const;
  // Outside the overlay's display levels: marks the arrow hidden by zoom
  // and brings the animations of its chain to their end.
  void finishAnimations();

 private:
  void restoreAnimations();

  std::shared_ptr<MapIndicativeArrowComponent> m_component;
  bool m_componentReady = true;
  int32_t m_textureId = 0;
  vitrel::SmartPtr<IndicativeArrowData> m_data;
  // The counters of the animation chain, in chain order, as the first
  // recalculation in the zoom range found them.
  std::vector<int32_t> m_savedAnimationValues;
  bool m_animationValuesRestored = true;
  bool m_hiddenByZoom = true;
  int64_t m_listenerDataId = -1;
};

class MapPointIndicativeArrowOverlayItemProxy : public MapOverlayItemProxyOf<MapPointIndicativeArrowOverlayItem> {
 public:
  MapPointIndicativeArrowOverlayItemProxy(int32_t code, bool threadSafe) : MapOverlayItemProxyOf(code, threadSafe) {}
  void setIndicativeArrowParam(const IndicativeArrowParam& param) { impl()->setIndicativeArrowParam(param); }
};

}  // namespace veld
