// Textures on OpenGL ES.
//
// OGLTexture is a facade over exactly one backing: a device texture of its
// own (OGLTextureInner) or a counted reference to an OGLSharedTexture, a
// texture made on a sharing GL context and guarded by a fence. Every entry
// that issues GL calls runs on the render thread (the render system checks).
// Texture memory is accounted with the render system as kind 7.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {

class OGLRenderSystem;
class OGLSharedTexture;

// Kind of the GL name a texture holds: 0 a name created (or adopted) as an
// ordinary texture; 1 or more a wrapped name that the texture never
// creates, uploads to or deletes; above 1 the target is GL_TEXTURE_BUFFER.
enum OGLTextureType : int32_t {
  kOGLTextureOwned = 0,
  kOGLTextureWrapped = 1,
  kOGLTextureBufferView = 2,
};

// glGetError(); a non-zero value is logged ("gl error = %d").
uint32_t CheckGpuError();
// The major version digit of GL_VERSION (the digit before the first "." at a
// position above 0); 0 when the string is missing or has no such dot.
int32_t GetGLVersion();
// The digit rule of GetGLVersion applied to `version` (null gives 0).
int32_t ParseGLVersion(const char* version);

// A device texture: one GL name with its description and accounted size.
// Owned by one facade or one shared texture.
class OGLTextureInner {
 public:
  explicit OGLTextureInner(OGLRenderSystem* render_system);
  ~OGLTextureInner();
  OGLTextureInner(const OGLTextureInner&) = delete;
  OGLTextureInner& operator=(const OGLTextureInner&) = delete;

  // Creates (or re-specifies) the texture of `desc`: 0 success, 1 the
  // accounting refused the size, 3 a wrapped name or a kind of texture that
  // cannot be made from `desc`, 9 larger than the device's maximum texture
  // size, 34 no GL name.
  GPUOperateResult Create(const TextureDesc& desc, const void* data);
  // Copies from the bound framebuffer into `level` (see Texture).
  GPUOperateResult CopyTexImage2D(const TextureDesc& desc, bool discard_depth_stencil, uint32_t level);
  // Deletes an owned name and releases its accounting; back to empty.
  void Reclaim();
  // Takes `name` without creating or uploading anything; the accounted size
  // is the description's data size, not registered with the render system.
  void Wrap(uint32_t name, OGLTextureType type, const TextureDesc& desc, bool owns);
  bool Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region, uint32_t face);
  bool CommitUpdate();
  void GenerateMipmap();

  // Binds for uploads without the render system's binding cache and puts
  // the context's previous binding back afterwards: shared textures are made
  // on a sharing context, whose bindings the cache does not describe.
  void SetDirectBinding(bool direct) { direct_binding_ = direct; }

  // Render thread: the texture's name and accounting move to `heir`, a
  // render system whose context shares objects with this one's and that
  // draws on the same thread (its owner's goes while others hold it).
  void MoveTo(OGLRenderSystem* heir);

  OGLRenderSystem* GetRenderSystem() const { return render_system_; }
  uint32_t GetName() const { return name_; }
  OGLTextureType GetType() const { return type_; }
  GLenum GetTarget() const { return target_; }
  const TextureDesc& GetDesc() const { return desc_; }
  int32_t GetMemorySize() const { return memory_size_; }
  bool OwnsName() const { return owns_; }
  // True while an update is pending (between Update and CommitUpdate).
  bool HasPendingUpdate() const { return pending_.block != nullptr; }

 private:
  struct PendingUpdate {
    uint32_t level = 0;
    uint32_t flags = 0;
    TextureRegion region;
    uint32_t face = 0;
    uint8_t* block = nullptr;
    bool owned = false;
    uint64_t size = 0;
  };

  // Size check and accounting of `desc` (step shared by Create and
  // CopyTexImage2D): 0, 9 or 1.
  GPUOperateResult AccountSize(const TextureDesc& desc);
  void ReleaseAccounting();
  // Generates the texture name when there is none yet; false when GL gave
  // none.
  bool EnsureName();
  GPUOperateResult NameFailure(const char* message);
  GPUOperateResult Create2D(const TextureDesc& desc, const void* data);
  GPUOperateResult CreateCompressed2D(const TextureDesc& desc, const void* data);
  GPUOperateResult CreateCube(const TextureDesc& desc, const void* data);
  GPUOperateResult Create2DOES(const TextureDesc& desc);
  void FreePending();
  // Binds the name to `target` on unit 0 for an upload (see
  // SetDirectBinding); EndUpload restores a direct binding.
  void BeginUpload(GLenum target);
  void EndUpload();
  // The GL formats of a description.
  struct UploadFormat {
    GLenum internal = GL_RGBA;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
  };
  // BeginUpload to `target` with the unpack alignment of `desc`; its formats.
  UploadFormat BeginFormattedUpload(const TextureDesc& desc, GLenum target);

  OGLRenderSystem* render_system_;
  uint32_t name_ = 0;
  OGLTextureType type_ = kOGLTextureOwned;
  GLenum target_ = GL_TEXTURE_2D;
  TextureDesc desc_;
  int32_t memory_size_ = 0;
  PendingUpdate pending_;
  bool owns_ = true;
  bool direct_binding_ = false;
  // Context binding saved by a direct BeginUpload.
  GLenum saved_target_ = 0;
  GLint saved_unit_ = 0;
  GLint saved_name_ = 0;
};

class OGLTexture : public Texture {
 public:
  explicit OGLTexture(OGLRenderSystem* render_system);
  ~OGLTexture() override;

  void Destroy() override;
  void Clear() override;
  GPUOperateResult Create(SharedTexture* shared) override;
  GPUOperateResult Create(const TextureDesc& desc, const void* data) override;
  GPUOperateResult Create(void* image, DestroyFn destroy, void* user_a, void* user_b, void* desc) override;
  bool IsValid() override;
  GPUOperateResult CopyTexImage2D(const TextureDesc& desc, bool discard_depth_stencil, uint32_t level) override;
  bool Update(TextureUpdate& update, uint32_t level, uint32_t flags, const TextureRegion* region,
              uint32_t face) override;
  bool CommitUpdate() override;
  void GenerateMipmap() override;
  void Bind(int32_t unit, SamplerState* sampler) override;
  void SetSamplerState(SamplerState* sampler) override;

  // Wraps an existing GL name (owned: Reclaim deletes it for type 0).
  GPUOperateResult Create(uint32_t name, OGLTextureType type, const TextureDesc& desc);

  OGLRenderSystem* GetRenderSystem() const { return render_system_; }
  // The backing (one of them, or neither when empty).
  OGLTextureInner* GetInner() const { return inner_.get(); }
  OGLSharedTexture* GetSharedTexture() const { return shared_texture_.Get(); }
  // GL target and name kind of the backing (GL_TEXTURE_2D and 0 when empty).
  GLenum GetTarget() const;
  OGLTextureType GetType() const;

 private:
  // Releases the backing and the copies; `forget_sampler` also drops the
  // applied sampler (Destroy).
  void ReleaseBacking(bool forget_sampler);
  // Clears and makes a new inner texture (a replaced shared backing is
  // logged with the old and the new trace id).
  OGLTextureInner* BeginDeviceBacking(int32_t trace_id);
  void CopyFromInner();
  void SetAppliedSampler(SamplerState* sampler);

  OGLRenderSystem* render_system_;
  std::unique_ptr<OGLTextureInner> inner_;
  SmartPtr<OGLSharedTexture> shared_texture_;
};

// Shared-texture states.
inline constexpr int32_t kSharedTextureEmpty = 0;
inline constexpr int32_t kSharedTextureFenced = 1;
inline constexpr int32_t kSharedTextureReady = 2;

class OGLSharedTexture : public SharedTexture {
 public:
  explicit OGLSharedTexture(OGLRenderSystem* render_system);
  ~OGLSharedTexture() override;

  void Destroy() override;
  // Refused with 3 unless empty; on success a fence follows the texture.
  GPUOperateResult Create(const TextureDesc& desc, const void* data) override;
  bool IsValid() override;
  // Render thread, before binding: moves to "ready" once the fence passed,
  // otherwise makes the GL server wait for it.
  void WaitFence();

  OGLTextureInner* GetInner() const { return inner_.get(); }
  int32_t GetState() const { return state_.load(std::memory_order_acquire); }
  OGLRenderSystem* GetRenderSystem() const { return render_system_; }

  // Render thread, while `from` is destroyed: the shared textures it made
  // that hold a texture and that someone still holds go to `heir` (its
  // context shares objects with `from`'s and it draws on the same thread):
  // their names, accounting and recycling are `heir`'s from then on, so
  // their holders keep drawing with them. Returns how many moved.
  static int32_t HandOver(OGLRenderSystem* from, OGLRenderSystem* heir);

 private:
  OGLRenderSystem* render_system_;
  std::unique_ptr<OGLTextureInner> inner_;
  GLsync fence_ = nullptr;
  std::atomic<int32_t> state_{kSharedTextureEmpty};
};

}  // namespace vitrel
