// The render-effect switching of a view: the start-up control record, the
// render settings that the switch writes (the framework's main pipeline
// unless replaced), the light style controller cleared when the scene
// effect goes off, and the image-based-light textures. The core user
// parameters own it and hand it their framework on every call; its log
// lines name the core user parameters.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/param/render_effect_settings.h"
#include "map_base/core/param/render_startup_record.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {
class LightStyleControler;
}  // namespace maco

class CoreRenderEffects {
 public:
  // `logOwner` is the address the log lines show.
  explicit CoreRenderEffects(const void* logOwner) : m_logOwner(logOwner) {}
  CoreRenderEffects(const CoreRenderEffects&) = delete;
  CoreRenderEffects& operator=(const CoreRenderEffects&) = delete;

  // Bound to a framework: its main pipeline's settings unless settings were
  // given. Unbound: those pipeline settings go.
  void AttachFramework(vitrel::Framework* framework);
  void DetachFramework();

  // Stores the flags and their bit 4; while start-up mode is active and
  // bool 240 is set they become 1; bool 66 := bit 4, int 24 := flags.
  void SetInitRenderEffect(vitrel::Framework* framework, int32_t flags);
  // Nothing while bit 4 of int 24 is clear; else bool 188 := on, the switch,
  // and without the effect the light lists and the light style controller
  // are cleared; `loadIbl` loads the image-based-light textures.
  void SetSceneRenderEffect(vitrel::Framework* framework, bool on, bool loadIbl, bool force);
  // Effective flags := int 24 when `on` and bool 188, else 1; unless they
  // equal int 25 (and not forced): int 25 := them, the render settings'
  // bits 0xC10 follow them, and the framework hears of the change.
  void SwitchRenderEffect(vitrel::Framework* framework, bool on, bool force);
  void LoadIblTextures(vitrel::Framework* framework);
  void SetIblTextures(vitrel::Framework* framework, vitrel::RefCounted* first, vitrel::RefCounted* second,
                      bool secondary, int32_t mipCount);
  void EnsureDefaultIblTexture(vitrel::Framework* framework);

  void SetRenderEffectSettings(std::unique_ptr<maco::RenderEffectSettings> settings);
  maco::RenderEffectSettings* GetRenderEffectSettings() const { return m_renderSettings.get(); }
  // The view's light style controller (made by the style framework, which
  // keeps it).
  void SetLightStyleControler(maco::LightStyleControler* controler) { m_lightStyle = controler; }
  maco::LightStyleControler* GetLightStyleControler() const { return m_lightStyle; }

  RenderStartupRecord& GetStartupRecord() { return m_startup; }
  const RenderStartupRecord& GetStartupRecord() const { return m_startup; }

 private:
  const void* m_logOwner;
  RenderStartupRecord m_startup;
  maco::LightStyleControler* m_lightStyle = nullptr;  // not owned
  std::unique_ptr<maco::RenderEffectSettings> m_renderSettings;
  // The level-2 fallback is logged once per view.
  bool m_levelTwoLogged = false;
};
