// The loaders an effect resolves its images and models through, over the
// files of its package: images are decoded (PNG) into mipmapped textures
// whose upload the framework's resource queue runs on the render thread;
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

// Texture format codes by the decoded image's layout code: 1 three, 2 and
// 4 four, 3 two, 5 one 8-bit channel, 9 one 16-bit channel; four channels
// for any other code.
uint32_t TextureFormatForLayout(int32_t layoutCode);
// The layout code of a pixel format of the image decoder.
int32_t LayoutOfPixelFormat(int32_t pixelFormat);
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
