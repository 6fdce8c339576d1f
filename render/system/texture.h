// Textures of the render system.
//
// Texture is what the engine holds: the texture resources fill it, the
// render system binds it for draws, render targets attach it. A texture is
// backed either by a device texture of its own or by a SharedTexture, a
// texture made on a sharing context and consumed on the rendering one.
// ImageTexture is a texture with immutable storage that compute programs
// bind to image units. All three are pooled GPU objects (RecycleObject): the
// last release hands them back to their pool, which resets them on the
// render thread. The graphics back end implements them.
#pragma once

#include <stdint.h>

#include "render/base/recycle_object.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture_desc.h"

namespace vitrel {

class SamplerState;
class SharedTexture;

// Callback of the owner of an external image (accepted for the interface of
// Texture::Create of an external image; the texture never calls it).
typedef void (*DestroyFn)(void* user_data);

// Sub-image update record exchanged with Texture::Update.
struct TextureUpdate {
  // In: the caller's block to upload from (the texture does not take it
  // over), or null to have the texture allocate a zero-filled block. Out: the
  // block to fill before CommitUpdate.
  void* data = nullptr;
  // Out: bytes of one row of the region in the texture's format.
  uint32_t row_pitch = 0;
};

// Region of a texture level: x0, y0 inclusive, x1, y1 exclusive.
struct TextureRegion {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

// Flags of Texture::Update: bit 1 uploads the block at CommitUpdate (without
// it the pending block is dropped).
inline constexpr uint32_t kTextureUpdateUpload = 2;

// Sampler modes of a texture: samplers are applied per bind (0); the applied
// sampler must be written into the texture again (1); the applied sampler's
// parameters are in the texture (2).
inline constexpr int32_t kSamplerModePerBind = 0;
inline constexpr int32_t kSamplerModePending = 1;
inline constexpr int32_t kSamplerModeApplied = 2;

class Texture : public RecycleObject {
 public:
  Texture() {}
  ~Texture() override {}

  // Releases the backing, keeping the applied sampler (its parameters must be
  // written again into the next backing).
  virtual void Clear() = 0;
  // Backs the texture with `shared` (a counted reference is kept).
  virtual GPUOperateResult Create(SharedTexture* shared) = 0;
  // Creates a device texture of `desc`, uploading `data` when given (level 0
  // followed by the explicit levels of desc.level_count).
  virtual GPUOperateResult Create(const TextureDesc& desc, const void* data) = 0;
  // Wraps the GL texture of an external image: `image` points at the GL name,
  // `desc` at a TextureDesc; `destroy` and the two user pointers play no part.
  // Not supported unless the back end says otherwise.
  virtual GPUOperateResult Create(void* image, DestroyFn destroy, void* user_a, void* user_b, void* desc) {
    (void)image;
    (void)destroy;
    (void)user_a;
    (void)user_b;
    (void)desc;
    return 3;
  }
  virtual bool IsValid() = 0;
  // Copies a region of the bound framebuffer (desc.source_x/source_y, size of
  // desc) into `level`; `discard_depth_stencil` lets the depth and stencil
  // contents go afterwards.
  virtual GPUOperateResult CopyTexImage2D(const TextureDesc& desc, bool discard_depth_stencil, uint32_t level) = 0;
  // Prepares a sub-image upload of `region` (null: the whole level) of
  // `level` (`face` for cube maps); see TextureUpdate. False when refused.
  virtual bool Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region,
                      uint32_t face) = 0;
  // Uploads the pending block when its flags ask for it and drops it; true
  // when a block was pending.
  virtual bool CommitUpdate() = 0;
  virtual void GenerateMipmap() = 0;
  // Binds the texture on `unit` with `sampler` (render system's texture
  // binding).
  virtual void Bind(int32_t unit, SamplerState* sampler) = 0;
  // The sampler whose parameters the texture carries from now on (null: the
  // sampler of each bind applies).
  virtual void SetSamplerState(SamplerState* sampler) = 0;

  // Copies of the backing's values, taken after each successful Create.
  uint32_t GetHandle() const { return handle_; }
  int32_t GetMemorySize() const { return memory_size_; }
  const TextureDesc& GetDesc() const { return desc_; }
  bool IsShared() const { return shared_; }
  SamplerState* GetSamplerState() const { return sampler_.Get(); }
  int32_t GetSamplerMode() const { return sampler_mode_; }

 protected:
  uint32_t handle_ = 0;
  int32_t memory_size_ = 0;
  TextureDesc desc_;
  // Applied sampler (set by the back end) and its mode.
  SmartPtr<SamplerState> sampler_;
  int32_t sampler_mode_ = kSamplerModePerBind;
  bool shared_ = false;
};

class SharedTexture : public RecycleObject {
 public:
  SharedTexture() {}
  ~SharedTexture() override {}

  // Creates the texture on the calling (sharing) context and fences it.
  virtual GPUOperateResult Create(const TextureDesc& desc, const void* data) = 0;
  virtual bool IsValid() = 0;

  uint32_t GetHandle() const { return handle_; }
  int32_t GetMemorySize() const { return memory_size_; }
  const TextureDesc& GetDesc() const { return desc_; }

 protected:
  uint32_t handle_ = 0;
  int32_t memory_size_ = 0;
  TextureDesc desc_;
};

// Texture with immutable storage for image load/store. Destroy (of
// RecycleObject) releases the device texture, its view and a pending lock.
class ImageTexture : public RecycleObject {
 public:
  ImageTexture() {}
  ~ImageTexture() override {}

  // Creates the storage of `desc` (a 2-D kind), uploading `data` when given
  // (level 0 followed by the explicit levels of desc.level_count). 0 on
  // success, else the back end's failure code.
  virtual GPUOperateResult Create(const TextureDesc& desc, const uint8_t* data) = 0;
  virtual bool IsValid() = 0;
  // Prepares an upload of `region` (null: the whole level) of `level`, as
  // Texture::Update does; `flags` with kTextureUpdateUpload uploads at
  // Unlock. False when refused.
  virtual bool Lock(TextureUpdate& lock, uint32_t level, uint32_t flags, const TextureRegion* region) = 0;
  // Uploads the locked block when its flags ask for it and drops it; false
  // when nothing is locked.
  virtual bool Unlock() = 0;
  // Regenerates the mip chain from level 0.
  virtual void GenerateMipmaps() = 0;
  // A texture that samples the same storage (one per image texture, kept
  // until Destroy); null while the image texture is not valid.
  virtual Texture* GetTexture() = 0;

  const TextureDesc& GetDesc() const { return desc_; }

 protected:
  TextureDesc desc_;
};

}  // namespace vitrel
