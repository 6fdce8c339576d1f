// The loaders an effect resolves its images and models through, over the
// files of its package: images are decoded (PNG) into mipmapped textures
// whose upload the framework's resource queue runs on the render thread
// (the texture format is the decoded layout's: four 8-bit channels 0x100814,
// three 0x200813, two 0x800812, one 0x400811);
// model files are kept as bytes by path until they are unloaded. Paths
// that climb out of the package ("..") or start at a root are refused.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "particle/render/particle_file_source.h"
#include "particle/runtime/effect_loaders.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace particle {

// False for a path with a ".." component or one starting with '/' or '\\'
// or a drive letter.
bool IsPackagePath(const char16_t* path);

class ParticleTextureLoader : public TextureLoader {
 public:
  ParticleTextureLoader(vitrel::Framework* framework, ParticleFileSourceRef files);
  ~ParticleTextureLoader() override;

  // A new texture (a ParticleTexture) or null: no file, an unreadable or
  // empty file, an image that does not decode, no framework.
  TextureRef Load(const char16_t* path) override;
  void Unload(const TextureRef& texture) override;

 private:
  vitrel::Framework* framework_;
  ParticleFileSourceRef files_;
};

class ParticleModelLoader : public ModelLoader {
 public:
  explicit ParticleModelLoader(ParticleFileSourceRef files);
  ~ParticleModelLoader() override;

  // The file's bytes and their count, kept until Unload of the path; a
  // path already loaded gives the bytes stored for it. Null for no file.
  const void* Load(const char16_t* path, int32_t* size) override;
  void Unload(const char16_t* path) override;
  size_t GetLoadedCount() const { return loaded_.size(); }

 private:
  ParticleFileSourceRef files_;
  std::map<std::u16string, std::vector<uint8_t>> loaded_;
};

}  // namespace particle
