// Geographic positions of screen points of a map view.
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_postures.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// The world points of the camera are level-20 pixels.
constexpr int kScreenGeoLevel = 20;

}  // namespace

bool MapViewPostures::screenToLonLat(float x, float y, double* longitude, double* latitude) {
  if (longitude == nullptr || latitude == nullptr || m_view.GetMapEnv() == nullptr) return false;
  IMapViewPosture* posture = m_view.getPosture();
  if (posture == nullptr) return false;
  double wx = 0.0, wy = 0.0;
  if (!posture->screenToP20(x, y, wx, wy)) return false;
  PixelToLonLat(kScreenGeoLevel, wx, wy, *longitude, *latitude);
  return true;
}

}  // namespace veld
