// A GPU texture that does nothing and reports itself valid: what the overlay
// tests hand out where an item or a resource component wants a texture of
// the render system (a host image, a built-in flow or arrow texture) and only
// its identity matters.
#pragma once

#include <stdint.h>

#include "render/system/texture.h"

namespace veld {
namespace gpu_test {

class NullGpuTexture : public vitrel::Texture {
 public:
  void Destroy() override {}
  void Clear() override {}
  vitrel::GPUOperateResult Create(vitrel::SharedTexture*) override { return 0; }
  vitrel::GPUOperateResult Create(const vitrel::TextureDesc&, const void*) override { return 0; }
  bool IsValid() override { return true; }
  vitrel::GPUOperateResult CopyTexImage2D(const vitrel::TextureDesc&, bool, uint32_t) override { return 0; }
  bool Update(vitrel::TextureUpdate&, uint32_t, uint32_t, const vitrel::TextureRegion*, uint32_t) override {
    return false;
  }
  bool CommitUpdate() override { return false; }
  void GenerateMipmap() override {}
  void Bind(int32_t, vitrel::SamplerState*) override {}
  void SetSamplerState(vitrel::SamplerState*) override {}
};

}  // namespace gpu_test
}  // namespace veld
