// What a point item needs of the card markers it carries: an information
// card drawn beside the marker, laid out with the item each frame, hit
// by taps and told the item's owner, scale, alpha and theme. The card
// marker kind implements this interface and installs its factory; until a
// factory is installed a point item can create no card markers and every
// card marker operation of the item answers false.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "overlay/core/map_overlay_types.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class MapBaseOverlay;
struct CardMarkerInfo;

// The screen box of a card marker as its item reports it to its listener.
struct PointCardMarkerBox {
  uint32_t width = 0;
  uint32_t height = 0;
  float cardScale = 1.0f;
  float anchorX = 0.5f;
  float anchorY = 0.5f;
  double screenX = 0.0;
  double screenY = 0.0;
  double rotation = 0.0;
  int32_t cardState = 0;
};

// A card's offset from its anchor, in pixels.
struct CardLayoutOffset {
  float x = 0.0f;
  float y = 0.0f;
};

class IPointCardMarker : public vitrel::RefCounted {
 public:
  ~IPointCardMarker() override {}

  // Owner overlay (the owner proxy is null until one was given).
  virtual void setOwner(MapBaseOverlay* owner) = 0;
  virtual bool hasOwner() const = 0;
  virtual void setPublishEnabled(bool enabled) = 0;
  virtual void setCardContextSource(void* context) = 0;
  virtual void setCardMarkerInfo(const CardMarkerInfo& info, float density) = 0;
  virtual void setCardMarkerInfoDeferred(const CardMarkerInfo& info, float density) = 0;
  virtual PointCardMarkerBox getScreenBox() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual void setVisible(bool visible, bool updateCard) = 0;
  virtual bool isVisible() const = 0;
  virtual bool hasCardContent() const = 0;
  // The current card's layout variants by anchor code.
  virtual bool getLayoutVariants(std::map<int32_t, std::string>& out) const = 0;
  virtual bool getCardLayoutInfo(int32_t& anchorCode, CardLayoutOffset& offset) const = 0;
  virtual bool switchLayoutVariant(const std::string& params, int32_t anchorCode, const CardLayoutOffset& offset,
                                   bool deferred) = 0;
  virtual void setSubStateOverride(bool on) = 0;
  virtual bool getSubStateOverride() const = 0;
  virtual void clearVariantApplied() = 0;
  virtual void updateTokenTheme(const std::string& key, int32_t mode) = 0;

  // Frame operations of the item's layout pass.
  virtual void setScale(float scale) = 0;
  virtual float getScale() const = 0;
  virtual void setAutoScale(bool on) = 0;
  virtual void setPosition(const Coord3D<double>& world, OverlayCoordType type) = 0;
  virtual void setPositionRaw(const Coord3D<double>& point) = 0;
  virtual void setEntryValue(float alpha) = 0;
  virtual void setRotationAngle(double angle) = 0;
  virtual void setRenderOption(bool hideAboveHorizon) = 0;
  virtual void layout(vitrel::LayoutParameter* layout, void* extra) = 0;
  // Whether the card drew content in the last layout, and its reset.
  virtual bool isRendered() const = 0;
  virtual void clearRendered() = 0;

  // Taps.
  virtual bool hitTestWithClickInfo(double x, double y) const = 0;
  // The rectangle as left, top, right, bottom.
  virtual bool isCardOnScreen(const float rect[4]) const = 0;
};

using PointCardMarkerWrap = vitrel::SmartPtr<IPointCardMarker>;

// Makes a card marker with its item's creation code and thread-safety flag
// (an empty handle when it cannot).
using PointCardMarkerFactory = PointCardMarkerWrap (*)(int32_t itemCode, bool threadSafe);
// Installed by the card marker kind; null removes it.
void SetPointCardMarkerFactory(PointCardMarkerFactory factory);
PointCardMarkerFactory GetPointCardMarkerFactory();

// Told when a card marker's screen box changes size.
class PointCardMarkerListener {
 public:
  virtual ~PointCardMarkerListener() {}
  virtual void onCardMarkerBoxChanged(int32_t itemGuid, int32_t markerIndex, bool focus,
                                      const PointCardMarkerBox& box) = 0;
};

}  // namespace veld
