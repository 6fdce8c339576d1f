/*
 * Keeps an item's foreshortening parameters, height mode and sky clip switch, which the locked
 * setters change. coefficientAt passes the parameters to the view's posture and stores the answer,
 * which getForeshorteningCoef returns later without computing it again. The height mode picks the
 * world height factor and tells whether the item stands on its bottom edge.
 */
#include "overlay/point/lottie/lottie_item_perspective.h"

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/point/lottie/lottie_item_constants.h"

namespace veld {

#define PERSPECTIVE_LOCKED() MapBaseOverlayItem::ItemLock perspectiveLock_(&m_item, __LINE__)
#define PERSPECTIVE_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock perspectiveLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

LottieItemPerspective::LottieItemPerspective(const MapBaseOverlayItem& item)
    : m_item(item),
      m_nearDistance(kLottieNearDistance),
      m_nearCoef(kLottieNearCoef),
      m_farDistance(kLottieFarDistance),
      m_farCoef(kLottieFarCoef) {}

void LottieItemPerspective::setForeshortening(bool on, const float* params) {
  PERSPECTIVE_LOCKED();
  // params holds four floats: near distance, near coefficient, far distance, far coefficient. Null
  // keeps the present values, so the effect can be switched without restating them.
  if (params != nullptr) {
    m_nearDistance = params[0];
    m_nearCoef = params[1];
    m_farDistance = params[2];
    m_farCoef = params[3];
  }
  m_foreshortening = on;
}

float LottieItemPerspective::getForeshorteningCoef() const {
  PERSPECTIVE_LOCKED_READ();
  return m_lastCoef;
}

void LottieItemPerspective::setHeightMode(int32_t mode) {
  PERSPECTIVE_LOCKED();
  m_heightMode = mode;
}

int32_t LottieItemPerspective::getHeightMode() const {
  PERSPECTIVE_LOCKED_READ();
  return m_heightMode;
}

void LottieItemPerspective::setSkyClip(bool on) {
  PERSPECTIVE_LOCKED();
  m_skyClip = on;
}

bool LottieItemPerspective::getSkyClip() const {
  PERSPECTIVE_LOCKED_READ();
  return m_skyClip;
}

// Both factors are 6.698324, so a height of 10 metres gives 66.98324 world units in either mode.
double LottieItemPerspective::heightFactor() const {
  return standsOnBottomEdge() ? kLottieWorldHeightFactorMode1 : kLottieWorldHeightFactorOther;
}

bool LottieItemPerspective::standsOnBottomEdge() const { return m_heightMode == kLottieHeightModeBottomEdge; }

float LottieItemPerspective::coefficientAt(IMapView* view, double x, double y, double z) {
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  // With the effect off, or without a view or posture, the answer is the neutral 1. m_lastCoef is
  // not touched, so the getter goes on reporting the last computed value.
  if (!m_foreshortening || posture == nullptr) return 1.0f;
  const float point[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  // The posture takes the far value before the near one and coefficients before distances, unlike
  // the order in setForeshortening's array.
  m_lastCoef = posture->GetForeshorteningCoef(point, m_farCoef, m_nearCoef, m_farDistance, m_nearDistance,
                                              kLottieForeshorteningBound);
  return m_lastCoef;
}

}  // namespace veld
