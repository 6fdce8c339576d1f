// What the sky layouts of a view read each frame: the current camera's
// viewport, sky height and sky visibility, the depth of the horizon, the
// environment scene's sky type, the sky textures of the view's resource
// provider and the render system of the view's framework.
//
// Threads: the view's logic thread (the layouts' frame).
#pragma once

#include <stdint.h>

#include "map_base/sky/sky_layouts.h"

class CZvMapCameraControl;
class CZvMapResourceProvider;
class CZvMapUserParameter;

class CZvSkyLayoutSource : public maco::SkyLayoutSource {
 public:
  // `user` and `resources` (not owned) outlive this object.
  CZvSkyLayoutSource(CZvMapUserParameter* user, CZvMapResourceProvider* resources)
      : m_user(user), m_resources(resources) {}
  ~CZvSkyLayoutSource() override;

  // False without a current camera control or a framework.
  bool GetSkyLayoutFrame(maco::SkyLayoutFrame* out) override;
  vitrel::Texture* GetSkyTexture(int32_t id) override;
  vitrel::RenderSystem* GetRenderSystem() override;

  // The depth, in normalised device coordinates, at which the sky band is
  // drawn: that of the camera's far point (the horizon), at most 1; 1 when
  // the far point does not project.
  static float SkyDepth(CZvMapCameraControl* camera);

 private:
  CZvMapUserParameter* m_user;
  CZvMapResourceProvider* m_resources;
};
