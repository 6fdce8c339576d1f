// The car logo of MapNaviOverlayController (NaviCarLogo), run on the navigation
// overlay set that holds it; the class is declared below the set, its body
// built on it.
#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/navi/navi_car_logo.h"
#include "overlay/navi/navi_set_lock.h"

namespace veld {

namespace {

// Zero, negative, infinite and NaN values all fail this test. setCarLogoScaleByItem asks it before
// it changes anything, so a refused value leaves the items and the stored scale as they were.
bool ValidLogoScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

}  // namespace

void NaviCarLogo::setCarLogoScale(float scale) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setCarLogoScale scale = %f, newScale = %f",
            static_cast<void*>(&m_set), m_carLogoScale, scale);
  // Each bit takes its own pass through setCarLogoScaleByItem, which locks again inside the lock
  // held here; that works because the overlay's mutex is re-entrant.
  for (int32_t bit : {navi::kItemCompass, navi::kItemSkeleton, navi::kItemCar, navi::kItemShine, navi::kItemUserPhoto,
                      navi::kItemExplore, navi::kItemShield, navi::kItemV2x, navi::kItemNone}) {
    setCarLogoScaleByItem(scale, bit);
  }
}

void NaviCarLogo::setCarLogoScaleByItem(float scale, int32_t items) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setCarLogoScale scale = %f, OverLayItem = %d",
            static_cast<void*>(&m_set), scale, items);
  // A scale of 0 would turn the label factor of the next call infinite.
  if (!ValidLogoScale(scale)) {
    VELD_LOGW(navi::kNaviControllerLogTag, "[this=%p]car logo scale %f refused", static_cast<void*>(&m_set), scale);
    return;
  }
  if (items & navi::kItemCompass) {
    VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setCarLogoScale scale = %f, newScale = %f",
              static_cast<void*>(&m_set), m_carLogoScale, scale);
    // Label offsets and scales already contain the previous scale, so they are multiplied by the
    // ratio of new to old. Going from 1.0 to 1.5 turns an offset of 40 into 60, and going on to
    // 3.0 has factor 2 and gives 120.
    const double factor = static_cast<double>(scale) / static_cast<double>(m_carLogoScale);
    auto rescale = [factor](MapPointOverlayItem* item) {
      for (int32_t i = 0; i < item->subIcons().getSubIconCount(); ++i) {
        const PointSubIcon* label = item->subIcons().getSubIconAt(i);
        if (label == nullptr) continue;
        // getSubIconAt returns a const label, so the writable one is looked up again by its id.
        PointSubIcon* editable = item->subIcons().findSubIcon(label->id);
        if (editable == nullptr) continue;
        editable->offsetX *= factor;
        editable->offsetY *= factor;
        editable->scale = static_cast<float>(editable->scale * factor);
      }
    };
    if (MapNaviPointOverlayItem* compass = m_set.pointItem(NaviItemIndexCompass)) {
      // The item itself takes the absolute scale; only its labels need the ratio.
      compass->setScale(scale, scale, scale);
      rescale(compass);
    }
    if (const MapOverlayWrap& adas = m_set.m_overlays[kNaviOverlayAdas]) {
      for (int32_t i = 0; i < adas->getItemCount(); ++i) {
        MapOverlayItemWrap wrap = adas->getItemAt(i);
        MapPointOverlayItem* item = wrap ? dynamic_cast<MapPointOverlayItem*>(wrap->getImpl()) : nullptr;
        if (item == nullptr) continue;
        item->setScale(scale, scale, scale);
        rescale(item);
      }
    }
    // Only the compass branch stores the scale, because it is the divisor of the next label ratio.
    // A call for the car alone leaves it unchanged, and getCarLogoScale then still returns the
    // last compass scale.
    m_carLogoScale = scale;
  }
  struct Uniform {
    int32_t bit;
    int32_t index;
  };
  static constexpr Uniform kUniform[] = {
      {navi::kItemCar, NaviItemIndexCar},       {navi::kItemUserPhoto, NaviItemIndexUserPhoto},
      {navi::kItemShine, NaviItemIndexShine},   {navi::kItemExplore, NaviItemIndexExplore},
      {navi::kItemShield, NaviItemIndexShield}, {navi::kItemAuxB, NaviItemIndexAuxB},
  };
  for (const Uniform& u : kUniform) {
    if ((items & u.bit) == 0) continue;
    // The cast gives null for an absent item as well as for one that is no point item, and both
    // are skipped.
    if (MapPointOverlayItem* p = dynamic_cast<MapPointOverlayItem*>(m_set.baseItem(u.index)))
      p->setScale(scale, scale, scale);
  }
  if (items & navi::kItemV2x) {
    if (MapNaviPointRadarWaveOverlayItem* v2x = m_set.m_tips.v2xItem()) v2x->setScale(scale, scale, scale);
  }
  if (items & navi::kItemSkeleton) {
    if (MapSkeletonOverlayItem* s = m_set.skeletonItem()) s->pose().setScale3D(scale, scale, scale);
  }
}

float NaviCarLogo::getCarLogoScale() const {
  NAVI_SET_LOCKED(m_set);
  return m_carLogoScale;
}

// From logo type 1 up the pitch kept by setAuxParams replaces the caller's; below that the
// caller's pitch passes through unchanged.
float NaviCarLogo::pitchRule(float pitch) const { return m_carLogoType >= 1 ? m_carLogoAuxPitch : pitch; }

void NaviCarLogo::setAuxParams(int32_t logoType, float pitch, float zOffset) {
  m_carLogoType = logoType;
  m_carLogoZOffset = zOffset;
  // Kept with its sign turned, so pitchRule can return it directly: an input of 30 comes back as
  // -30.
  m_carLogoAuxPitch = -pitch;
}

}  // namespace veld
