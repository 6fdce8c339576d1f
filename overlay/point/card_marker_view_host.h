// The card marker's view side over a map view: zoom, screen size and
// projection from the view's posture, the card record into the view's
// business data. A marker that is given an owner overlay with a view and no
// host of its own uses one of these.
#pragma once

#include "overlay/point/card_marker_host.h"

namespace veld {

class IMapView;

class CardMarkerViewHost : public ICardMarkerHost {
 public:
  explicit CardMarkerViewHost(IMapView* view) : m_view(view) {}
  IMapView* view() const { return m_view; }
  // The host's theme handler factory (none unless the host installed one).
  void setThemeHandlerFactory(ThemeHandlerFactory* factory) { m_factory = factory; }

  bool getCurrentZoom(float& zoom) override;
  // The view's current style theme (name and day/night mode); no theme
  // (empty name, mode 0) before the view's first style load, so that a
  // token handler waits for its first theme update.
  void getTheme(std::string& name, int32_t& mode) override;
  ThemeHandlerFactory* getThemeHandlerFactory() override { return m_factory; }
  // The posture's logical screen scale; 1 without a posture.
  float getDensity() override;
  void getViewSize(int32_t& width, int32_t& height) override;
  bool projectWorld(double x, double y, double z, double& screenX, double& screenY) override;
  void setCardRecord(int32_t code, const CardMarkerRecord& record) override;
  // The marker id names an icon of the view's overlay texture cache
  // (facet 10): 0 when there is none, 1 while its pixels cannot be handed
  // to the GPU yet, 2 with its render texture, its image size and kind 1
  // for premultiplied pixels (else 0).
  int32_t findMarkerTexture(int32_t markerId, vitrel::SmartPtr<vitrel::Texture>& texture, int32_t& width,
                            int32_t& height, int32_t& kind) override;
  ICardTemplateCache* getCardTemplateCache() override { return nullptr; }
  // The view's texture cache.
  zrc::IMapTextureCache* getCardImageSource() override;
  // The view's place factory.
  IMapCardPlaceFactory* getCardPlaceFactory() override;
  // The card event bus of the view's framework.
  vitrel::SmartPtr<CardEventBus> getCardEventBus() override;

 private:
  IMapView* m_view;
  ThemeHandlerFactory* m_factory = nullptr;
};

}  // namespace veld
