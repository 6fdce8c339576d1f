// An effect read from an "SKFE" file in memory: its resource name tables,
// effect-wide values and node tree. Managers play it; playing effects keep
// references to it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "particle/runtime/effect_resources.h"
#include "particle/runtime/effect_settings.h"
#include "particle/runtime/emitter_node.h"
#include "render/base/ref_counted.h"

namespace particle {

class Effect : public vitrel::RefCounted {
 public:
  // `ownerSettings` are the loading manager's; the effect uses them while it
  // has none of its own.
  explicit Effect(EffectSettingsRef ownerSettings);
  ~Effect() override;

  // Reads the file (bytes, length) with the node option and the load
  // magnification, then binds its resources against `path` (or the base
  // path). False, with nothing usable stored, for a wrong magic or a file
  // that ends early or breaks a limit.
  bool Read(const uint8_t* bytes, size_t length, int32_t nodeOption, const std::u16string* path,
            float loadMagnification);

  const std::u16string& GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = name; }
  EffectSettings* GetSettings() const;
  void SetSettings(EffectSettingsRef settings) { settings_ = std::move(settings); }
  float GetMagnification() const { return magnification_; }
  float GetLoadMagnification() const { return loadMagnification_; }
  int32_t GetVersion() const { return version_; }
  // True when node distances are magnified (versions from 8 on and below 2).
  bool UsesMagnification() const;

  vitrel::RefCounted* GetColourImage(int32_t i) const;
  int32_t GetColourImageCount() const;
  // Before version 9 the normal and distortion images are the colour ones.
  vitrel::RefCounted* GetNormalImage(int32_t i) const;
  int32_t GetNormalImageCount() const;
  vitrel::RefCounted* GetDistortionImage(int32_t i) const;
  int32_t GetDistortionImageCount() const;
  vitrel::RefCounted* GetSound(int32_t i) const;
  int32_t GetSoundCount() const;
  ParticleModel* GetModel(int32_t i) const;
  int32_t GetModelCount() const;

  void LoadResources(const std::u16string* path);
  void UnloadResources();

  EmitterNode* GetRoot() const { return root_.get(); }
  int32_t GetLayerCount() const { return layerCount_; }
  int32_t GetBackLayerCount() const { return backLayerCount_; }
  int32_t GetRandomSeed() const { return randomSeed_; }
  int32_t GetShapeCode() const { return shapeCode_; }
  const std::u16string& GetBasePath() const { return basePath_; }
  const EffectResources& resources() const { return resources_; }

 private:
  // Clears everything read from a file (the resources are unbound first).
  void ReleaseContents();

  EffectSettingsRef ownerSettings_;
  EffectSettingsRef settings_;
  int32_t version_ = 0;
  EffectResources resources_;
  std::u16string name_;
  std::u16string basePath_;
  int32_t layerCount_ = 0;
  int32_t backLayerCount_ = 0;
  float magnification_ = 1.0f;
  float loadMagnification_ = 1.0f;
  int32_t randomSeed_ = -1;
  std::unique_ptr<EmitterNode> root_;
  int32_t shapeCode_ = 0;
  uint32_t shapeValue_ = 0;
  uint32_t shapeVector_[3] = {0, 0, 0};
  bool reloading_ = false;
};

using EffectRef = vitrel::SmartPtr<Effect>;

// Copies the part of `path` before its last "/" or "\" (empty without one).
std::u16string DirectoryOf(const std::u16string& path);

// A new effect read from the bytes, or null (null bytes, length 0, or a file
// that fails to read).
EffectRef LoadEffect(EffectSettingsRef ownerSettings, const uint8_t* bytes, size_t length, const std::u16string* path,
                     float magnification, int32_t nodeOption);

}  // namespace particle
