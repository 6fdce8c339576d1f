#include "overlay/animation/overlay_line_draw_animation.h"

#include <memory>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "render/system/technique.h"

namespace veld {

AnimationLineDraw::AnimationLineDraw(double length, int32_t durationMs)
    : OverlayAnimation(0, durationMs, AnimationFactory::Curve(kAnimationCurveLinear)), m_length(length) {}

void AnimationLineDraw::onDoAnimation(void* userData, double t) {
  MapBaseOverlay* overlay =
      userData != nullptr ? static_cast<MapOverlayProxy*>(userData)->getImplementation() : nullptr;
  auto* lines = dynamic_cast<MapPolylineOverlay*>(overlay);
  if (lines == nullptr) return;
  // The end draws the lines whole, whatever their length became since.
  const float drawn = t >= 1.0 ? kPolylineSplitNone : static_cast<float>(t * m_length);
  lines->set3DSplitPosition(drawn);
  lines->set2DSplitPosition(drawn);
  // The view draws the next frame of the growing line.
  if (IMapView* view = lines->getMapView()) view->RequireMapRender(kRenderReasonOverlayChanged);
}

bool StartReportedLineDrawing(const MapOverlayWrap& overlay, int32_t durationMs, int32_t delayMs, int32_t sourceKind,
                              std::vector<uint32_t>* ids) {
  // Route overlays read their split positions as the part the car has
  // passed: only plain polyline overlays are drawn over time.
  auto* lines = dynamic_cast<MapPolylineOverlay*>(OverlayImpl(overlay));
  if (lines == nullptr || lines->getType() != kMapOverlayTypePolyline || ids == nullptr || durationMs <= 0) {
    return false;
  }
  const MapOverlayItemWrap first = overlay->getItemAt(0);
  auto* line = first ? dynamic_cast<MapPolylineOverlayItem*>(first->getImpl()) : nullptr;
  const double length = line != nullptr ? line->Points().lineLength() : 0.0;
  if (!(length > 0.0)) return false;
  IMapView* view = lines->getMapView();
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations =
      view != nullptr ? GetMapAnimationsOperator(view) : vitrel::SmartPtr<CMapAnimationsOperatorImpl>();
  if (!animations) return false;
  const uint32_t id = vitrel::NextUniqueId();
  vitrel::SmartPtr<AnimationLineDraw> drawing = vitrel::MakeSmart<AnimationLineDraw>(length, durationMs);
  drawing->setDelay(delayMs > 0 ? delayMs : 0);
  drawing->setOwnedListener(MakeAnimationEndReport(animations, id, sourceKind));
  lines->setLineAnimation(OverlayAnimationWrap(drawing.Get()));
  // Nothing shows before the first step.
  lines->set3DSplitPosition(0.0f);
  lines->set2DSplitPosition(0.0f);
  // The frame that takes the first step.
  view->RequireMapRender(kRenderReasonOverlayChanged);
  ids->push_back(id);
  return true;
}

}  // namespace veld
