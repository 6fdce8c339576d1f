// The vector junction-view overlay (type 5): the enlarged picture of the
// next junction during guidance. The junction-view scene parses a package
// and draws the junction itself; this overlay owns the screen area, the
// background, sky and grass, the guide line, the exit labels and the car,
// and draws the picture onto the screen (mode 0) or into one of two
// offscreen targets (modes 1 and 2) that the host reads back by
// screenshot; mode 3 hides it. With captured drawing (engine parameter
// 299) the scene is drawn once per package and copied into a texture;
// later frames blit the copy and draw only the labels and the car.
//
// The overlay holds no items; its work happens in its companion object
// (MapVectorOverLayInnerImpl, map_vector_overlay_inner_impl.h).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "junction/vector_cross_types.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/vector_overlay_owner.h"
#include "overlay/navi/vector_screenshot.h"

namespace veld {

class MapVectorOverLayInnerImpl;

// Called during a hit test with (data, two values).
using VectorHitCallback = std::function<void(const void* data, int32_t first, int32_t second)>;

class MapVectorOverLay : public VectorOverlayOwner {
 public:
  explicit MapVectorOverLay(bool lockFlag);
  ~MapVectorOverLay() override;

  // --- base operations
  // Lays the junction view out while attached; never lays out items.
  void Layout(vitrel::LayoutParameter* layout) override;
  // Mode 0 when shown, 3 when hidden.
  void setVisible(bool visible) override;
  void clearAll() override;
  // Detaching drops the package and the offscreen targets first.
  void setMapView(IMapView* view) override;

  // --- own operations
  // 0 success, -1 bad input or no view or junction-view service, -5 a
  // viewport outside the screen in mode 0, else the service's failure.
  virtual int32_t setVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length,
                                VectorCrossModelInfo* out);
  // Longitude, latitude (degrees) and height.
  virtual void setVectorCar(const Coord3D<double>& position, int32_t angle);
  virtual void setArrowResId(bool flag, int32_t id);
  virtual void setAlternativeArrowResId(int32_t id);
  virtual void setCarResId(int32_t id);
  virtual void setBackgroundResId(int32_t id);
  virtual void setDisplayMode(int32_t mode);
  virtual int32_t getDisplayMode() const;
  // 0 in modes 0 and 3, 1 a bad region or buffer, 2 nothing to read, 3
  // queued: the listener hears from the render thread after the next frame.
  // The listener's pixels are the engine's (see vector_screenshot.h).
  virtual int32_t captureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height,
                                    VectorScreenshotListener listener, void* context);
  // The width and height of the offscreen area of the current package (0
  // without one): the size of the images read back in modes 1 and 2.
  virtual void getImageArea(int32_t& width, int32_t& height) const;
  virtual void posEvent(int32_t value);
  virtual void setViewRect(const VectorCrossAreaRect& rect);
  virtual void notifyDrawFinish();

  // Tests the rectangle (left, top, right, bottom; screen pixels in mode 0,
  // pixels of the image read back in modes 1 and 2) against the junction
  // view as last drawn: 0 nothing hit, else the part hit, the topmost of 1
  // a guide board and 2 a road-name or exit card. A hit calls `callback`
  // (when set) with the overlay, the part and the display mode.
  virtual int32_t hitTest(const uint32_t rect[4], const VectorHitCallback& callback);
  // The base's point hit tests stay callable beside this one.
  using MapBaseOverlay::hitTest;

  MapVectorOverLayInnerImpl* inner() const { return m_impl.get(); }

 private:
  std::unique_ptr<MapVectorOverLayInnerImpl> m_impl;
};

// The name the engine's peers use for the vector junction-view overlay.
using MapVectorOverlay = MapVectorOverLay;

}  // namespace veld
