// What the view side of collision reaches of its map view: the view's
// collision system proxy (the camera copy through which the collision thread
// projects) and the view services its mediators call. The map view
// implements both (map_modules/framework/view/); collision code holds the
// view through them.
#pragma once

#include <stdint.h>

#include <memory>

#include "collision/core/collision_records.h"
#include "map_base/core/param/map_mode_state.h"

class CZvMapCameraControl;

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

class CollisionGridSource;
class CollisionOverlayFacet;
class LaneGuideProvider;
class SmartMapComponentSource;

// The view's collision system proxy: the core's projection service plus what
// the controller uses to keep its camera copy in step with the view. Made and
// destroyed on the logic thread; the projections run on the collision thread
// and use only the proxy's own camera control.
class ViewCollisionSystemProxy : public collision::MapCollisionSystemProxy {
 public:
  ~ViewCollisionSystemProxy() override {}
  // An integer screen point to degrees (longitude wrapped into [-180, 180]);
  // false without a camera, the outputs untouched.
  virtual bool screenToLonLat(int32_t x, int32_t y, double* lon, double* lat) const = 0;
  // Brings the proxy's camera control to the view's: the zoom level first,
  // then the rest of the source's state.
  virtual void syncCamera(float zoomLevel, const CZvMapCameraControl& source) = 0;
  // The camera control's scale (its first scale value when >= 0, else its
  // second); 1 without a camera control.
  virtual float cameraScale() const = 0;
  // The proxy's camera; null when it has none.
  virtual vitrel::Camera* camera() const = 0;
};

// The collision level range of the current map mode and state.
struct CollisionLevelRange {
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  float extra = 0.0f;
};

// A map view as its collision mediators see it.
class CollisionViewHost {
 public:
  virtual ~CollisionViewHost() {}
  // Logic thread: the view's map mode, time and state.
  virtual MapModeState getMapModeTimeState() = 0;
  // Any thread: a render request of `reason`.
  virtual void requireMapRender(int32_t reason) = 0;
  // Logic thread: the user parameters' collision level range of the current
  // map mode and state; false when no row matches.
  virtual bool getCollisionLevelRange(CollisionLevelRange* range) = 0;
  // Logic thread: the camera's zoom level.
  virtual float getCameraLevel() = 0;
  // Logic thread: a new collision system proxy for the view (null when the
  // view cannot make one).
  virtual std::unique_ptr<ViewCollisionSystemProxy> createSystemProxy() = 0;
  // Logic thread: the view's overlays as the overlay mediator reaches them;
  // null when the view has no overlay facet.
  virtual CollisionOverlayFacet* collisionOverlayFacet() { return nullptr; }
  // Logic thread: the base-map grids whose line features the grid-line
  // mediator registers; null when the view has none.
  virtual CollisionGridSource* collisionGridSource() { return nullptr; }
  // Logic thread: the user parameters' lane guide object; null when there
  // is none.
  virtual LaneGuideProvider* laneGuideProvider() { return nullptr; }
  // Logic thread: the smart-map service of the view's framework as the
  // smart-map mediator reads it; null when the view has no smart map.
  virtual SmartMapComponentSource* smartMapComponentSource() { return nullptr; }
  // Logic thread: the view's framework (the view environment that map
  // components fill their collision items for); null without one.
  virtual vitrel::Framework* collisionFramework() { return nullptr; }
};

}  // namespace veld
