// Image textures on OpenGL ES: 2-D textures with immutable storage
// (glTexStorage2D) that compute programs bind to image units for load and
// store, and that the rest of the engine samples through a texture view
// (GetTexture). They exist on OpenGL ES 3.1 and later only. Their bytes are
// accounted with the render system as kind 18 (image texture), charged at
// Create and released at Destroy.
//
// Render thread only: Create, Unlock and GenerateMipmaps check the thread.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {

class OGLRenderSystem;

// Results of OGLImageTexture::Create.
inline constexpr GPUOperateResult kImageTextureNoSize = 1;         // the description has no bytes
inline constexpr GPUOperateResult kImageTextureCompressed = 2;     // a block-compressed format
inline constexpr GPUOperateResult kImageTextureUnsupported = 3;    // no image load/store, or not a 2-D kind
inline constexpr GPUOperateResult kImageTextureTooLarge = 9;       // above the maximum texture size
inline constexpr GPUOperateResult kImageTextureCreateFailed = 37;  // no GL texture (also the error-record code)

class OGLImageTexture : public ImageTexture {
 public:
  explicit OGLImageTexture(OGLRenderSystem* render_system);
  ~OGLImageTexture() override;

  void Destroy() override;
  GPUOperateResult Create(const TextureDesc& desc, const uint8_t* data) override;
  bool IsValid() override { return texture_ != 0; }
  bool Lock(TextureUpdate& lock, uint32_t level, uint32_t flags, const TextureRegion* region) override;
  bool Unlock() override;
  void GenerateMipmaps() override;
  Texture* GetTexture() override;

  // Number of levels of the storage: 1 without mipmaps; level_count + 1 with
  // explicit levels; the full chain (log2 of the larger extent, plus 1) for
  // a mipmapped description with level count 0. Never more than the full
  // chain, which is all glTexStorage2D accepts.
  static uint32_t StorageLevels(const TextureDesc& desc);

  uint32_t GetName() const { return texture_; }
  GLenum GetTarget() const { return target_; }
  // Bytes currently accounted as GPU memory.
  uint32_t GetAccountedSize() const { return accounted_size_; }
  // Levels of the current storage (0 when none).
  uint32_t GetLevelCount() const { return levels_; }
  // True between a successful Lock and its Unlock.
  bool IsLocked() const { return staging_ != nullptr; }

 private:
  GPUOperateResult Create2D(const TextureDesc& desc, const uint8_t* data);
  void ReleaseAccounting();
  void FreeStaging();

  OGLRenderSystem* render_system_;
  uint32_t accounted_size_ = 0;
  uint32_t texture_ = 0;
  GLenum target_ = GL_TEXTURE_2D;
  uint32_t levels_ = 0;
  uint32_t lock_level_ = 0;
  uint32_t lock_flags_ = 0;
  TextureRegion lock_region_;
  // Pixels of the current lock: the caller's block, or owned_staging_.
  uint8_t* staging_ = nullptr;
  std::unique_ptr<uint8_t[]> owned_staging_;
  SmartPtr<Texture> view_;
};

}  // namespace vitrel
