// The widget hosting of CMapOverlaysOperatorImpl (OverlayWidgetHosting), handed
// out by the overlays facet that holds it; the class is declared below the
// facet, its body built on it.
#include <utility>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_widget_hosting.h"

namespace veld {

#define WIDGET_HOSTING_LOCKED() CMapOverlaysOperatorImpl::FacetLock widgetHostingLock_(&m_facet, __LINE__)

OverlayWidgetHosting::OverlayWidgetHosting(CMapOverlaysOperatorImpl& facet) : m_facet(facet) {}

void OverlayWidgetHosting::setWidgetCallbacks(OverlayWidgetCallback a, OverlayWidgetCallback b) {
  WIDGET_HOSTING_LOCKED();
  m_callbackA = std::move(a);
  m_callbackB = std::move(b);
}

void OverlayWidgetHosting::setWidgetCanvasViewFactory(WidgetCanvasViewCreator creator,
                                                      WidgetCanvasViewDestroyer destroyer) {
  WIDGET_HOSTING_LOCKED();
  m_canvasViewCreator = std::move(creator);
  m_canvasViewDestroyer = std::move(destroyer);
}

void OverlayWidgetHosting::setWidgetImageLoader(MapWidgetOverlay::ImageLoader loader) {
  WIDGET_HOSTING_LOCKED();
  m_imageLoader = std::move(loader);
}

void OverlayWidgetHosting::equip(MapWidgetOverlay& widgets) const {
  widgets.setCallbacks(m_callbackA, m_callbackB);
  if (m_canvasViewCreator) {
    widgets.setCanvasViewCreator(m_canvasViewCreator);
    widgets.setCanvasViewDestroyer(m_canvasViewDestroyer);
  }
  if (m_imageLoader) widgets.setImageLoader(m_imageLoader);
}

}  // namespace veld
