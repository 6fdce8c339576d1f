// What the overlays facet hands to every widget overlay that joins its
// view: the two widget callbacks, the canvas view creation and destruction
// the map controller installs, and the loader of the widgets' pictures.
// The setters take the facet's lock; a widget overlay added afterwards gets
// what is set then.
// The body reads the facet that holds it:
// map_overlays_operator_impl_widgets.cpp.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "canvas/canvas_view.h"
#include "overlay/core/map_widget_overlay.h"

namespace veld {

class CMapOverlaysOperatorImpl;

// Called by widget overlays (what they report is theirs to say).
using OverlayWidgetCallback = std::function<void(int32_t event, void* data)>;
using WidgetCanvasViewCreator =
    std::function<std::unique_ptr<canvas_2d::CanvasView>(int32_t engineId, int32_t size, const std::string& name)>;
using WidgetCanvasViewDestroyer = std::function<void(std::unique_ptr<canvas_2d::CanvasView> view)>;

class OverlayWidgetHosting {
 public:
  explicit OverlayWidgetHosting(CMapOverlaysOperatorImpl& facet);
  OverlayWidgetHosting(const OverlayWidgetHosting&) = delete;
  OverlayWidgetHosting& operator=(const OverlayWidgetHosting&) = delete;

  void setWidgetCallbacks(OverlayWidgetCallback a, OverlayWidgetCallback b);
  void setWidgetCanvasViewFactory(WidgetCanvasViewCreator creator, WidgetCanvasViewDestroyer destroyer);
  void setWidgetImageLoader(MapWidgetOverlay::ImageLoader loader);
  // Hands the callbacks, and the canvas view factory and image loader when
  // they are set, to a widget overlay joining the view (the facet's lock
  // held).
  void equip(MapWidgetOverlay& widgets) const;

 private:
  CMapOverlaysOperatorImpl& m_facet;
  OverlayWidgetCallback m_callbackA;
  OverlayWidgetCallback m_callbackB;
  WidgetCanvasViewCreator m_canvasViewCreator;
  WidgetCanvasViewDestroyer m_canvasViewDestroyer;
  MapWidgetOverlay::ImageLoader m_imageLoader;
};

}  // namespace veld
