// The overlay animations' steps on their item: an item's step runs as the
// sole writer of the item's overlay, the item behind the proxy a step is
// given, the frame request through the overlay's view, and the alpha
// animation's step.
#include <math.h>

#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

namespace {
constexpr char kAnimationTag[] = "animation";
}  // namespace

void OverlayAnimation::applyStep(void* userData, double t) {
  // The size-grow kind's user data is an overlay, not an item.
  MapBaseOverlayItem* item = getKind() != kAnimationKindSizeGrow ? ItemOf(userData) : nullptr;
  MapBaseOverlay* owner = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  // Steps run in the view's frame, the one writer of the item (a host's
  // changes are commands of the view): the kind's item reads and setters
  // take no lock.
  MapBaseOverlayItem::SoleWriterScope pass(owner);
  onDoAnimation(userData, t);
}

MapBaseOverlayItem* OverlayAnimation::ItemOf(void* userData) {
  if (userData == nullptr) return nullptr;
  return static_cast<MapOverlayItemProxy*>(userData)->getImpl();
}

IMapView* OverlayAnimation::FrameViewOf(MapBaseOverlayItem* item, MapBaseOverlay** owner) {
  MapBaseOverlay* overlay = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  if (owner != nullptr) *owner = overlay;
  if (overlay == nullptr) return nullptr;
  int32_t layer = 0;
  int32_t sub = 0;
  overlay->Attributes().getOverlayPriority(layer, sub);
  IMapView* view = overlay->getMapView();
  return view != nullptr && layer <= kAnimationFrameLayerPriorityMax ? view : nullptr;
}

void OverlayAnimation::requestRefresh(MapBaseOverlayItem* item, bool logErrors) {
  MapBaseOverlay* owner = nullptr;
  if (IMapView* view = FrameViewOf(item, &owner)) {
    view->RequireMapRender(kRenderReasonOverlayChanged);
    return;
  }
  if (!logErrors) return;
  // Each line once per animation: a target without overlay or view stays so
  // for many frames.
  if (owner == nullptr) {
    if (!m_ownerErrorLogged && AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationTag, "[this=%p]ERROR: item don't and to any overlay: %p", static_cast<void*>(this),
                static_cast<void*>(item));
    }
    m_ownerErrorLogged = true;
  } else {
    if (!m_viewErrorLogged && AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationTag, "[this=%p]ERROR: parent ovelray don't and to any view: %p, %p", static_cast<void*>(this),
                static_cast<void*>(item), static_cast<void*>(owner));
    }
    m_viewErrorLogged = true;
  }
}

void AnimationOverlayAlpha::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  if (!m_started) {
    m_started = true;
    double start = fabs(m_from - kAnimationFromCurrent) <= kAnimationValueEpsilon ? item->getAlpha() : m_from;
    double target = m_param.to;
    if (m_swapped) std::swap(start, target);
    if (fabs(target - start) <= kAnimationValueEpsilon) {
      item->setAlpha(target);
      m_value.active = false;
    } else {
      m_value.set(getInterpolator(), start, target);
    }
  }
  if (m_value.active) item->setAlpha(m_value.value(isReversedNow(), t));
  requestRefresh(item, true);
}

}  // namespace veld
