// What the sky layouts of a view read each frame: the current camera's
// viewport, sky height and sky visibility, the depth of the horizon, the
// map mode state, the environment scene's sky types, fade and sky
// settings, the sky switches of the engine parameters, the sky textures of
// the view's resource provider (also as the scrolling band's texture
// source) and the render system of the view's framework; for the fog
// layout the render camera's geometry and the fog inputs, and it hands the
// fog layout's results on to the engine parameters and the main pipeline's
// fog values.
//
// Threads: the view's logic thread (the layouts' frame).
#pragma once

#include <stdint.h>

#include <map>

#include "map_base/sky/sky_layouts.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutTree;
}  // namespace vitrel

class CZvMapCameraControl;
class CZvMapResourceProvider;
class CZvMapUserParameter;

// The effect-settings record of the map core (slot 1 of the user slots).
// Its first value is the sky override: the sky type the sky layouts show
// instead of the environment scene's (0 none); set, it also switches the
// scrolling cloud band to its looping layout for good.
struct CZvEffectSettings : public vitrel::RefCounted {
  static constexpr int32_t kSkyOverride = 0;

  int32_t values[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  int32_t GetSkyOverride() const { return values[kSkyOverride]; }
  void SetSkyOverride(int32_t skyType) { values[kSkyOverride] = skyType; }
};

// The view's resource provider as the scrolling band's texture source: one
// sky texture object per id, so that the band sees the texture it keeps
// when it asks again, ready once the provider made the texture. Handing an
// id back drops it from the provider.
class CZvSkyTextureSource : public maco::SkyTextureSource {
 public:
  // `resources` (not owned) outlives this object.
  explicit CZvSkyTextureSource(CZvMapResourceProvider* resources) : m_resources(resources) {}
  ~CZvSkyTextureSource() override;

  // Null for another kind than the sky textures' or without a provider.
  vitrel::SmartPtr<maco::SkyTexture> GetTexture(int32_t kind, int32_t id) override;
  void Recycle(int32_t kind, maco::SkyTexture* texture) override;

 private:
  CZvMapResourceProvider* m_resources;
  std::map<int32_t, vitrel::SmartPtr<maco::SkyTexture>> m_textures;
};

class CZvSkyLayoutSource : public maco::SkyLayoutSource {
 public:
  // `user` and `resources` (not owned) outlive this object.
  CZvSkyLayoutSource(CZvMapUserParameter* user, CZvMapResourceProvider* resources);
  ~CZvSkyLayoutSource() override;

  // False without a current camera control or a framework.
  bool GetSkyLayoutFrame(maco::SkyLayoutFrame* out) override;
  // The environment scene's settings, as it took them when attached;
  // false without the scene.
  bool GetScrollSkyConfig(maco::ScrollSkyConfig* out) override;
  bool GetTransparentSkyConfig(maco::TransparentSkyConfig* out) override;
  // The view's sky textures (kind 71); null without a resource provider.
  maco::SkyTextureSource* GetSkyTextureSource() override;
  // One more frame and a render with `reason` of the view's framework.
  void RequestSkyFrame(int32_t reason) override;
  vitrel::Texture* GetSkyTexture(int32_t id) override;
  vitrel::RenderSystem* GetRenderSystem() override;
  // The view's sky texture of kind 2 and of kind 27 (the projected sky's)
  // are one: the sky texture of the sky type the frame shows (the sky
  // override, else the environment scene's current type); null while it
  // loads.
  vitrel::Texture* GetDefaultSkyTexture() override;
  vitrel::Texture* GetProjectedSkyTexture() override { return GetDefaultSkyTexture(); }
  // False without a current camera control with a render camera.
  bool GetSkyCameraFrame(maco::SkyCameraFrame* out) override;
  // The fog is on while the fog bit of the main pipeline's frame flags is
  // set; the mode is integer engine parameter 36, -1 taking the fog type of
  // the view's fog settings (the light style's). The records are those of
  // the fog settings: per sky type the plane fog list and the fog parameter
  // list of key type - 1; before the light style arrives, the plane fog
  // lists built into its parser. The configured fog is the main
  // pipeline's fog as the map configuration's fog element set it, when it
  // switched a fog on.
  bool GetSkyFogFrame(maco::SkyFogFrame* out) override;
  // The fog layout writes here; what the previous frame wrote is handed on
  // first (see PublishSkyFog).
  maco::SkyFogOutput* GetSkyFogOutput() override;
  // Copies the fog layout's results to boolean engine parameter 277, float
  // engine parameters 94 and 95, integer engine parameter 80 and the main
  // pipeline's fog values. False without a framework.
  bool PublishSkyFog();
  // Publishes the fog at the end of each layout pass of `tree` (null: no
  // longer); the previous tree lets go.
  void AttachLayoutPass(vitrel::LayoutTree* tree);

  // The sky override of the framework's effect settings (user slot 1); 0
  // without one.
  static int32_t SkyOverride(vitrel::Framework* framework);
  // The sky type a frame shows: the override, else the environment scene's
  // current type.
  static int32_t ShownSkyType(vitrel::Framework* framework);

  // The depth terms za, zb and zd of the camera's far point (the horizon):
  // its normalised device depth is (za + zb) / zd, with
  // za = (f + n) / (f - n) z, zb = -2 f n / (f - n) and zd = z, z its
  // distance along the view direction and n, f the render camera's near
  // and far planes; the sky band is drawn at min((za + zb) / zd, 1).
  // (1, 0, 1) when the far point does not lie in front of the eye.
  static void SkyDepthTerms(CZvMapCameraControl* camera, double terms[3]);

 private:
  CZvMapUserParameter* m_user;
  CZvMapResourceProvider* m_resources;
  CZvSkyTextureSource m_skyTextures;
  maco::SkyFogTable m_fogRecords;
  maco::SkyFogOutput m_fogOutput;
  bool m_fogWritten = false;
  vitrel::SmartPtr<vitrel::LayoutTree> m_layoutPass;
  // The private camera copy the sky row at maximum zoom is computed on.
  vitrel::SmartPtr<CZvMapCameraControl> m_skyRowCamera;
};
