// The viewport of a map view: the viewport with its scale and the naked-eye
// parameters (under one lock), the viewport handed to the posture, the
// framework and the base view when it changes, the render-system viewports
// derived from it, and the flag that tells the frame buffers the main
// target no longer fits.
//
// Threads: changes come on the view's logic thread; the getters are read
// from any thread.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/map_viewport_param.h"
#include "map_modules/framework/view/map_view_viewport.h"
#include "qtk/lock.h"

namespace veld {

class IMapViewOwner;

class MapViewViewportState {
 public:
  explicit MapViewViewportState(IMapViewOwner& view) : m_view(view) {}
  MapViewViewportState(const MapViewViewportState&) = delete;
  MapViewViewportState& operator=(const MapViewViewportState&) = delete;

  // The viewport and scale the view starts with (construction); nothing is
  // handed on.
  void setInitial(const MapViewportParam& viewport, float scale);
  // Applies `param` with `scale`: nothing for null or an unchanged viewport
  // and scale; refused (logged, old viewport kept) for a zero width or
  // height or a negative scale.
  void setMapViewportInner(const MapViewportParam* param, float scale);
  // The same with the current viewport scale.
  void setMapViewportInner(const MapViewportParam* param) { setMapViewportInner(param, getViewportScale()); }
  MapViewportParam getViewport() const;
  float getViewportScale() const;
  NakeEyeMapViewParam getNakeEyeParam() const;
  // The view's viewport in render-system coordinates.
  GraphicViewport getGraphicViewport() const;
  // `rect` (view pixels) in render-system coordinates inside the graphic
  // viewport.
  GraphicViewport getViewportGraphicReferMapLB(const ViewportRect& rect) const;
  void SetNakeEyeViewParam(const NakeEyeMapViewParam* param);
  // Applies the viewport of eye 1 or 2 for the naked-eye mode.
  void SetNakeEyeViewPort(int32_t eye);
  // Set by a viewport change (and at construction): the view's main frame
  // buffer no longer fits its viewport; the next getRenderTarget remakes it
  // and clears the flag.
  bool isRenderTargetOutdated() const { return m_renderTargetOutdated.load(std::memory_order_acquire); }
  void clearRenderTargetOutdated() { m_renderTargetOutdated.store(false, std::memory_order_release); }

 private:
  IMapViewOwner& m_view;
  mutable qtk::Mutex m_viewportMutex;  // guards the three below
  MapViewportParam m_viewport;
  float m_viewportScale = 1.0f;
  NakeEyeMapViewParam m_nakeEye;
  std::atomic<bool> m_renderTargetOutdated{true};
};

}  // namespace veld
