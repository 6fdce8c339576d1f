// The reload operations of an effect: they sit apart from the reading
// because they drive the managers that play the effect.
#include <algorithm>

#include "particle/runtime/effect.h"
#include "particle/runtime/effect_manager.h"

namespace particle {

void Effect::Rebuild(EffectManager* const* managers, int32_t count, const uint8_t* bytes, size_t length,
                     const std::u16string& base) {
  count = managers ? std::max(count, 0) : 0;
  for (int32_t i = 0; i < count; ++i) managers[i]->BeginRebuild(this, true);
  const int32_t nodeOption = count > 0 ? managers[0]->GetNodeOption() : 0;
  const float loadMagnification = loadMagnification_;
  reloading_ = true;
  ReleaseContents();
  // A file that no longer reads leaves the effect without a root: its
  // playing effects are not rebuilt and leave at the next flip.
  Read(bytes, length, nodeOption, &base, loadMagnification);
  reloading_ = false;
  for (int32_t i = 0; i < count; ++i) managers[i]->EndRebuild(this, true);
}

int32_t Effect::Reload(EffectManager* const* managers, int32_t count, const uint8_t* bytes, size_t length,
                       const std::u16string* path) {
  const std::u16string base = path ? *path : basePath_;
  Rebuild(managers, count, bytes, length, base);
  return 0;
}

int32_t Effect::ReloadFromPath(EffectManager* const* managers, int32_t count, const std::u16string& path,
                               const std::u16string* basePath) {
  EffectSettings* settings = GetSettings();
  EffectLoader* loader = settings ? settings->GetEffectLoader() : nullptr;
  if (!loader) return -1;
  void* bytes = nullptr;
  int32_t size = 0;
  if (!loader->Load(path.c_str(), &bytes, &size) || size < 0) return -1;
  const std::u16string base = basePath ? *basePath : DirectoryOf(path);
  Rebuild(managers, count, static_cast<const uint8_t*>(bytes), static_cast<size_t>(size), base);
  loader->Unload(bytes);
  return 0;
}

bool Effect::ReloadOnOwner(const uint8_t* bytes, size_t length, const std::u16string* path) {
  if (!owner_) return false;
  return owner_->WithOwner([&](EffectManager* owner) { Reload(&owner, 1, bytes, length, path); });
}

bool Effect::ReloadFromPathOnOwner(const std::u16string& path, const std::u16string* basePath) {
  if (!owner_) return false;
  int32_t result = -1;
  const bool owned =
      owner_->WithOwner([&](EffectManager* owner) { result = ReloadFromPath(&owner, 1, path, basePath); });
  return owned && result == 0;
}

}  // namespace particle
