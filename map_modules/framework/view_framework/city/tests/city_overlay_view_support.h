// The map view stand-in of the overlay frames over the fixture city: its
// posture answers from the view's camera, and its overlay textures are the
// test's own.
#pragma once

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <map>
#include <memory>

#include "map_base/core/camera/map_core_camera.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/core/render/map_overlay_texture.h"

namespace city_overlay {

// Answers an overlay's questions about the map from a camera the test lends, and its texture
// lookups from a map the test fills. The view hands out the posture and the texture handler; the
// posture keeps no copy of the camera's state, so a camera move shows in the next call. The camera
// pointer and the side must be set before the posture is asked for anything that depends on them,
// since the getters use the pointer without a null check.
class CameraPosture : public veld::CMapPostureImpl {
 public:
  CZvMapCameraControl* camera = nullptr;
  // The screen's side in pixels, and the top row of the map bound: 0 for a
  // view straight down; a pitched view starts below the horizon, where the
  // far edge lies.
  float side = 0.0f;
  float boundTop = 0.0f;

  float getZoomLevel() const override { return camera->param().zoomLevel; }
  float getPitchAngle() const override { return camera->param().pitch; }
  float getRollAngle() const override { return 0.0f; }
  float getScreenLogicalScale() const override { return 1.0f; }
  float getGlobalZoomScale() const override { return 1.0f; }
  float getCameraZoomScale() const override { return 1.0f; }
  float getSkyHeight() const override { return 0.0f; }
  // World units per pixel, measured at the middle of the screen: two points one pixel apart in x
  // are projected to the world and their distance taken. With world points (100, 40) and (103, 44)
  // the unit is 5. In a pitched view it holds only near the centre.
  float getPixelUnit() const override {
    vitrel::Vector3d a;
    vitrel::Vector3d b;
    if (!camera->screenToWorld(side / 2.0f, side / 2.0f, a) ||
        !camera->screenToWorld(side / 2.0f + 1, side / 2.0f, b)) {
      // A ratio of one when either point has no world position.
      return 1.0f;
    }
    return static_cast<float>(hypot(b.x - a.x, b.y - a.y));
  }
  void getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override {
    left = 0;
    top = 0;
    width = static_cast<int32_t>(side);
    height = static_cast<int32_t>(side);
  }
  void getScreenSize(float& width, float& height) const override { width = height = side; }
  bool getMapCenter(double& x, double& y) const override {
    double z = 0.0;
    return getMapCenter(x, y, z);
  }
  bool getMapCenter(double& x, double& y, double& z) const override {
    const vitrel::Vector3d& c = camera->param().center;
    x = c.x;
    y = c.y;
    // The height is reported as 0 whatever the camera's centre holds.
    z = 0.0;
    return true;
  }
  // The axis-aligned world box around the four projected screen corners, which are read from
  // boundTop down to side. Corner x values of 10, 90, 30 and 70 give x = 10 and width = 80. A
  // rotated or pitched view therefore gets a box larger than the ground it shows. If one corner
  // fails, the outputs stay untouched.
  bool getMapBound(double& x, double& y, double& width, double& height, bool /*inWorld*/) const override {
    double lo[2] = {1e300, 1e300};
    double hi[2] = {-1e300, -1e300};
    for (float sx : {0.0f, side}) {
      for (float sy : {boundTop, side}) {
        vitrel::Vector3d w;
        if (!camera->screenToWorld(sx, sy, w)) return false;
        lo[0] = std::min(lo[0], w.x);
        lo[1] = std::min(lo[1], w.y);
        hi[0] = std::max(hi[0], w.x);
        hi[1] = std::max(hi[1], w.y);
      }
    }
    x = lo[0];
    y = lo[1];
    width = hi[0] - lo[0];
    height = hi[1] - lo[1];
    return true;
  }
  // World coordinates serve as the P20 coordinates without conversion, here and in p20ToScreen3D.
  bool screenToP20(double sx, double sy, double& x, double& y) const override {
    vitrel::Vector3d w;
    if (!camera->screenToWorld(static_cast<float>(sx), static_cast<float>(sy), w)) return false;
    x = w.x;
    y = w.y;
    return true;
  }
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override {
    vitrel::Vector3f s;
    if (!camera->worldToScreen(vitrel::Vector3d(x, y, z), s)) return false;
    sx = s.x;
    sy = s.y;
    return true;
  }
  bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  // Positions relative to the camera's centre.
  void getViewProjectionMatrix(float out[16]) override {
    maco::MapCoreCamera* render = camera->getRenderCamera();
    // Refreshed before the read, so that the matrix belongs to the camera's present state.
    render->UpdateMatrices();
    const vitrel::Matrix4x4f& m = render->GetViewProjMatrix();
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
  }
};

class TextureMap : public veld::IMapOverLayTextureCache {
 public:
  // Creation and update are refused; an overlay finds just what was put into the map directly,
  // under the id it asks for.
  int32_t createTexture(veld::OverlayTextureParam&, int64_t) override { return -1; }
  bool updateTexture(veld::OverlayTextureParam&, int64_t) override { return false; }
  bool destroyTexture(int64_t id) override { return textures.erase(id) > 0; }
  vitrel::SmartPtr<veld::IOverlayTexture> findTexture(int64_t id) override {
    auto it = textures.find(id);
    // An unknown id gives an empty pointer and adds no entry, which operator[] would do.
    return it == textures.end() ? vitrel::SmartPtr<veld::IOverlayTexture>() : it->second;
  }
  void destroyTextures(int32_t) override { textures.clear(); }
  void uploadTextures(veld::IMapView*) override {}
  uint32_t getCapacity() const override { return 16; }
  uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
  void releasePendingTextures() override {}
  std::map<int64_t, vitrel::SmartPtr<veld::IOverlayTexture>> textures;
};

class OverlayView : public veld::CMapView {
 public:
  explicit OverlayView(vitrel::Framework* env) : CMapView(0), m_env(env) {
    handler = vitrel::MakeSmart<veld::OverlayTextureHandler>(
        [this](uint32_t) {
          auto map = std::make_unique<TextureMap>();
          // The raw pointer is taken before ownership moves away, so the test can still reach the
          // map.
          textures = map.get();
          return std::unique_ptr<veld::IMapOverLayTextureCache>(std::move(map));
        },
        0);
    // Requested now because the lambda above is what sets textures, which is null until it runs.
    handler->getOrCreateCache();
  }
  // The method is const but callers get a mutable posture, hence the cast.
  veld::IMapViewPosture* getPosture() const override { return const_cast<CameraPosture*>(&posture); }
  vitrel::Framework* GetMapEnv() const override { return m_env; }
  veld::IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id != veld::kFacetOverlayTextures) return CMapView::getInterfaceInner(id);
    // Detaching a temporary copy passes one reference to the caller, while handler keeps its own.
    return vitrel::SmartPtr<veld::IInterfaceBase>(handler).Detach();
  }
  void RequireMapRender(int32_t) override {}

  CameraPosture posture;
  TextureMap* textures = nullptr;  // owned by the handler
  vitrel::SmartPtr<veld::OverlayTextureHandler> handler;

 private:
  // Borrowed: the view does not release it.
  vitrel::Framework* m_env;
};

}  // namespace city_overlay
