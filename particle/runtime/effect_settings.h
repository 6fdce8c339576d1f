// Settings shared by a manager and its effects: the coordinate system and
// the three loaders, which the settings own.
#pragma once

#include <stdint.h>

#include <memory>

#include "particle/runtime/effect_loaders.h"
#include "render/base/ref_counted.h"

namespace particle {

class EffectSettings : public vitrel::RefCounted {
 public:
  EffectSettings();
  ~EffectSettings() override;

  int32_t GetCoordinateSystem() const { return coordinateSystem_; }
  void SetCoordinateSystem(int32_t system) { coordinateSystem_ = system; }

  EffectLoader* GetEffectLoader() const { return effectDataLoader_.get(); }
  TextureLoader* GetTextureLoader() const { return textureLoader_.get(); }
  ModelLoader* GetModelLoader() const { return modelLoader_.get(); }
  // Setting a loader deletes the one it replaces.
  void SetEffectLoader(std::unique_ptr<EffectLoader> loader) { effectDataLoader_ = std::move(loader); }
  void SetTextureLoader(std::unique_ptr<TextureLoader> loader) { textureLoader_ = std::move(loader); }
  void SetModelLoader(std::unique_ptr<ModelLoader> loader) { modelLoader_ = std::move(loader); }

 private:
  int32_t coordinateSystem_;
  std::unique_ptr<EffectLoader> effectDataLoader_;
  std::unique_ptr<TextureLoader> textureLoader_;
  std::unique_ptr<ModelLoader> modelLoader_;
};

using EffectSettingsRef = vitrel::SmartPtr<EffectSettings>;

// New settings: right-handed, no loaders.
EffectSettingsRef CreateEffectSettings();

}  // namespace particle
