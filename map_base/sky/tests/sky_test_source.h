// A sky layout source of the tests: the frame, camera, settings, fog inputs
// and textures are fields the test sets; the fog layout's writes and frame
// requests are kept for the test to read.
#pragma once

#include <math.h>

#include <map>
#include <vector>

#include "map_base/sky/sky_layouts.h"
#include "render/math/camera.h"

namespace maco {
namespace sky_test {

struct FakeSkySource : SkyLayoutSource {
  bool GetSkyLayoutFrame(SkyLayoutFrame* out) override {
    if (!hasCamera) return false;
    *out = frame;
    return true;
  }
  vitrel::Texture* GetSkyTexture(int32_t id) override {
    requested.push_back(id);
    auto it = textures.find(id);
    return it == textures.end() ? nullptr : it->second;
  }
  vitrel::RenderSystem* GetRenderSystem() override { return rs; }
  bool GetSkyCameraFrame(SkyCameraFrame* out) override {
    if (!hasCamera) return false;
    *out = camera;
    return true;
  }
  bool GetTransparentSkyConfig(TransparentSkyConfig* out) override {
    if (!hasScene) return false;
    *out = transparent;
    return true;
  }
  vitrel::Texture* GetDefaultSkyTexture() override { return defaultTexture; }
  vitrel::Texture* GetProjectedSkyTexture() override { return projectedTexture; }
  bool GetSkyFogFrame(SkyFogFrame* out) override {
    if (!hasFog) return false;
    *out = fog;
    out->records = &records;
    return true;
  }
  SkyFogOutput* GetSkyFogOutput() override { return &fogOutput; }
  void RequestSkyFrame(int32_t reason) override { frameRequests.push_back(reason); }
  bool GetScrollSkyConfig(ScrollSkyConfig* out) override {
    if (!hasScene) return false;
    *out = scroll;
    return true;
  }
  SkyTextureSource* GetSkyTextureSource() override { return skyTextures; }

  bool hasCamera = true;
  bool hasScene = true;
  bool hasFog = true;
  SkyLayoutFrame frame;
  SkyCameraFrame camera;
  TransparentSkyConfig transparent;
  ScrollSkyConfig scroll;
  SkyTextureSource* skyTextures = nullptr;
  SkyFogFrame fog;
  SkyFogTable records;
  SkyFogOutput fogOutput;
  std::map<int32_t, vitrel::Texture*> textures;
  vitrel::Texture* defaultTexture = nullptr;
  vitrel::Texture* projectedTexture = nullptr;
  std::vector<int32_t> requested;
  std::vector<int32_t> frameRequests;
  vitrel::RenderSystem* rs = nullptr;
};

// A camera pitched 75 degrees from the vertical, 100 units from the map
// centre, the height along z; the far point 300 units ahead on the map. Seen
// through it, the far point lies 11.3 degrees above the view's centre.
inline SkyCameraFrame PitchedCamera() {
  vitrel::Camera camera(1);
  const float pitch = 75.0f * 3.14159265f / 180.0f;
  camera.LookAt(vitrel::Vector3f(0.0f, -100.0f * sinf(pitch), 100.0f * cosf(pitch)), vitrel::Vector3f(0, 0, 0),
                vitrel::Vector3f(0, 0, 1));
  camera.SetPerspective(3.14159265f / 4.0f, 1.0f, 1.0f, 2000.0f);
  camera.UpdateMatrices();
  SkyCameraFrame frame;
  for (int n = 0; n < 16; ++n) frame.viewProjection[n] = camera.GetViewProjMatrix().m[n];
  vitrel::Vector3f corners[8];
  camera.GetFrustumCorners(corners, camera.GetNear(), camera.GetFar());
  for (int i = 0; i < 8; ++i) {
    frame.frustum[i][0] = corners[i].x;
    frame.frustum[i][1] = corners[i].y;
    frame.frustum[i][2] = corners[i].z;
  }
  const vitrel::Vector3f& eye = camera.GetEyePosition();
  const vitrel::Vector3f& forward = camera.GetDirection();
  const vitrel::Vector3f& right = camera.GetRight();
  const float e[3] = {eye.x, eye.y, eye.z};
  const float f[3] = {forward.x, forward.y, forward.z};
  const float r[3] = {right.x, right.y, right.z};
  for (int n = 0; n < 3; ++n) {
    frame.eye[n] = e[n];
    frame.forward[n] = f[n];
    frame.right[n] = r[n];
  }
  frame.farPoint[1] = 300.0f;
  return frame;
}

}  // namespace sky_test
}  // namespace maco
