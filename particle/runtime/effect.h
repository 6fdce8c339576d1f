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
#include "particle/runtime/owner_link.h"
#include "render/base/ref_counted.h"

namespace particle {

class EffectManager;

class Effect : public vitrel::RefCounted {
 public:
  // `ownerSettings` are the loading manager's; the effect uses them while it
  // has none of its own. `owner` links to that manager (null: no owner).
  explicit Effect(EffectSettingsRef ownerSettings, OwnerLinkRef owner = nullptr);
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

  // Reads the effect again in place while the given managers play it:
  // each manager drops the particles of its playing effects of this effect
  // under its own lock, the file is read with the load magnification and
  // the first manager's node option (resources come back from the cache,
  // without loader calls), and the managers rebuild their playing effects
  // to the time they had played. From bytes in memory (the base path is
  // `path`, or the effect's when null), or from a file through the
  // settings' effect loader (the base is `basePath`, or the file's
  // directory). 0; ReloadFromPath does nothing without settings, a loader
  // or a readable file, and answers -1 then.
  int32_t Reload(EffectManager* const* managers, int32_t count, const uint8_t* bytes, size_t length,
                 const std::u16string* path);
  int32_t ReloadFromPath(EffectManager* const* managers, int32_t count, const std::u16string& path,
                         const std::u16string* basePath);

  // Reload and ReloadFromPath on the owner manager alone. False, with
  // nothing changed, when the effect has no owner (it was not loaded by a
  // manager, or that manager is gone); ReloadFromPathOnOwner is false as
  // well when the file could not be loaded. Not from a removal callback or
  // another path that holds some other manager's lock.
  bool ReloadOnOwner(const uint8_t* bytes, size_t length, const std::u16string* path);
  bool ReloadFromPathOnOwner(const std::u16string& path, const std::u16string* basePath);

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
  OwnerLinkRef owner_;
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

  // Reads the bytes in place between the managers' rebuild steps.
  void Rebuild(EffectManager* const* managers, int32_t count, const uint8_t* bytes, size_t length,
               const std::u16string& base);
};

using EffectRef = vitrel::SmartPtr<Effect>;

// Copies the part of `path` before its last "/" or "\" (empty without one).
std::u16string DirectoryOf(const std::u16string& path);

// A new effect read from the bytes, or null (null bytes, length 0, or a file
// that fails to read). `owner` links to the loading manager, when there is
// one.
EffectRef LoadEffect(EffectSettingsRef ownerSettings, const uint8_t* bytes, size_t length, const std::u16string* path,
                     float magnification, int32_t nodeOption, OwnerLinkRef owner = nullptr);

}  // namespace particle
