// Render targets on OpenGL ES: a framebuffer object with up to eight colour
// attachments (textures) and a depth and a stencil attachment (textures or
// renderbuffers), optionally doubled by a multisample framebuffer that is
// resolved into it when rendering ends. Multisampling uses multisample
// renderbuffers and a blit on OpenGL ES 3, and multisampled render-to-texture
// on OpenGL ES 2 where the device has it (otherwise the target renders
// without multisampling). Renderbuffer memory is accounted as kind 13.
// Render thread only.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include "render/system/render_target.h"

namespace vitrel {

class OGLRenderSystem;

class OGLRenderTarget : public RenderTarget {
 public:
  explicit OGLRenderTarget(OGLRenderSystem* render_system);
  ~OGLRenderTarget() override;

  void Destroy() override;
  GPUOperateResult Create(const RenderTargetAttach* attachments, uint32_t count, int32_t trace_id) override;
  GPUOperateResult Attach(const RenderTargetAttach* attachments, uint32_t count) override;
  bool IsValid() override;
  int32_t BeginRender(CubeFace face, uint8_t level) override;
  void EndRender() override;
  const RenderTargetAttach* GetAttachment(uint32_t index) override;
  Texture* GetAttachmentTexture(uint32_t index) override;
  bool ReadPixels(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height, int32_t stride,
                  PixelFormat format) override;
  bool ReadPixelsAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                       PixelCallback callback, void* user_data, TargetAttachmentType attachment, int32_t stride,
                       PixelFormat format) override;

  // Blits the multisample framebuffer into the framebuffer (colour 0 size);
  // no-op without an active multisample framebuffer on OpenGL ES 3.
  void ResolveMultisample();

  uint32_t GetFramebuffer() const { return framebuffer_; }
  uint32_t GetMultisampleFramebuffer() const { return ms_framebuffer_; }
  bool HasMultisample() const { return any_multisample_; }
  bool IsMultisampleActive() const { return multisample_active_; }
  uint8_t GetSampleCount() const { return samples_; }
  bool IsRendering() const { return saved_binding_ != -1; }
  int32_t GetTraceId() const { return trace_id_; }
  // Bytes of renderbuffer storage accounted for the target.
  int32_t GetAccountedBytes() const;
  // Cube face currently attached for `index` (-1 a 2-D texture), -1 for an
  // index of 10 or more.
  int32_t GetAttachedFace(uint32_t index) const;
  // The draw-buffer list of the colour slots.
  const GLenum* GetDrawBuffers(int32_t* count) const;

 private:
  struct Slot {
    RenderTargetAttach attach;
    bool valid = false;
    int32_t face = -1;
    // The target's reference to attach.texture; null in a normalised
    // request, whose textures are the caller's.
    SmartPtr<Texture> held;
  };
  // Outcome of normalising an attachment list.
  struct Normalized {
    Slot slots[kAttachSlotCount];
    bool any_multisample = false;
    bool all_multisample = true;
    uint8_t samples = 0;
  };

  static bool Normalize(const RenderTargetAttach* attachments, uint32_t count, Normalized& out);
  static bool SameSlot(const Slot& a, const Slot& b);
  void RebuildDrawBuffers();
  GPUOperateResult CreateNormalFBO();
  GPUOperateResult CreateMultSampleFBO_ES3();
  GPUOperateResult CreateMultSampleFBO_ES2();
  GPUOperateResult FinishMultSampleFBO(bool es3);
  GPUOperateResult UpdateMultSampleFBO_ES3(const Normalized& request);
  // Makes the slot's texture when none was given.
  GPUOperateResult MakeSlotTexture(Slot& slot, uint32_t role);
  void AttachColor(uint32_t index, Texture* texture, int32_t face, uint32_t level);
  // A multisample colour renderbuffer of `slot` on colour point `index`;
  // returns the accounted bytes.
  int32_t MakeMultisampleColor(uint32_t index, const Slot& slot);
  // Discards `flag`-marked attachments of the framebuffer bound to `target`.
  void DiscardFlagged(GLenum target, uint32_t flag, bool multisample);
  int32_t ReadBinding() const;
  bool IsES3() const;
  // The device renders multisampled (ES 3, or the render-to-texture
  // extension on ES 2).
  bool HasMultisampleStorage() const;
  // A depth or stencil slot of a multisampled target that lives only in the
  // multisample storage (kAttachMultisampleOnly): the single-sampled
  // framebuffer has none, the resolve skips it.
  bool InMultisampleOnly(uint32_t index) const;

  OGLRenderSystem* render_system_;
  int32_t trace_id_ = 0x7FFFFFFF;
  bool any_multisample_ = false;
  bool multisample_active_ = false;
  uint8_t samples_ = 0;
  Slot slots_[kAttachSlotCount];
  GLenum draw_buffers_[kAttachColorCount] = {};
  int32_t draw_buffer_count_ = 0;
  GLenum draw_buffers_work_[kAttachColorCount] = {};
  GLuint ms_color_[kAttachColorCount] = {};
  GLuint framebuffer_ = 0;
  GLuint depth_rb_ = 0;
  GLuint stencil_rb_ = 0;
  int32_t depth_bytes_ = 0;
  int32_t stencil_bytes_ = 0;
  GLuint ms_framebuffer_ = 0;
  GLuint ms_depth_rb_ = 0;
  GLuint ms_stencil_rb_ = 0;
  int32_t ms_color_bytes_ = 0;
  int32_t ms_depth_bytes_ = 0;
  int32_t ms_stencil_bytes_ = 0;
  uint32_t level_ = 0;
  int32_t saved_binding_ = -1;
};

}  // namespace vitrel
