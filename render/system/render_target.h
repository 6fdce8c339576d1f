// An offscreen render target of the render system: pooled (RecycleObject);
// the render system brackets drawing into it with BeginRender and EndRender
// and keeps a stack of the targets being rendered into. The graphics back
// end implements it.
//
// A target has up to eight colour attachments (textures) and a depth and a
// stencil attachment (textures or renderbuffers); any of them may be
// multisampled, in which case drawing goes to multisample storage that is
// resolved into the attachments when rendering ends.
#pragma once

#include <stdint.h>

#include "qtk/codec/pixel_format.h"
#include "render/base/recycle_object.h"
#include "render/system/render_system.h"

namespace vitrel {

class Texture;

// Cube face of a render target's attachments; kCubeFaceAll renders the whole
// target (every face).
typedef int32_t CubeFace;
inline constexpr CubeFace kCubeFaceAll = -1;

// Attachment indexes: 0-7 colour attachment n, 8 depth, 9 stencil.
inline constexpr uint32_t kAttachColor0 = 0;
inline constexpr uint32_t kAttachColorCount = 8;
inline constexpr uint32_t kAttachDepth = 8;
inline constexpr uint32_t kAttachStencil = 9;
inline constexpr uint32_t kAttachSlotCount = 10;

// Flags of an attachment request.
// Multisample this attachment.
inline constexpr uint32_t kAttachMultisample = 1u << 24;
// Discard the multisample contents after the resolve.
inline constexpr uint32_t kAttachDiscardMultisample = 1u << 25;
// Depth or stencil as a (readable) texture instead of a renderbuffer; on a
// stencil request: combined depth-stencil.
inline constexpr uint32_t kAttachTexture = 1u << 26;
// Transient: neither resolved nor kept (discarded when rendering ends).
inline constexpr uint32_t kAttachTransient = 1u << 27;
// On a depth or stencil request of a multisampled target: kept only in the
// multisample storage, from one render to the next, never resolved and
// without a single-sampled copy (for a target whose depth and stencil
// nobody reads after its render). Where the device has no multisample
// storage the attachment is made single-sampled as usual.
inline constexpr uint32_t kAttachMultisampleOnly = 1u << 28;

// One requested attachment.
struct RenderTargetAttach {
  uint32_t index = 0;  // 0-7 colour n, 8 depth, 9 stencil
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t format = kFormatCodeRGBA8;  // GraphicsFormat
  uint32_t flags = 0;                  // kAttach* bits
  uint8_t samples = 0;                 // sample count requested
  // The texture to attach (the target keeps a counted reference), or null to
  // have the target make one.
  Texture* texture = nullptr;
};

class RenderTarget : public RecycleObject {
 public:
  RenderTarget() {}
  ~RenderTarget() override {}

  // Creates the framebuffer for `count` attachments. An identical request
  // on an existing target does nothing. Results: 0 success, 2 or 3 a bad
  // attachment list, 6 no render system, 40 an incomplete framebuffer, or
  // the failure of an attachment texture's creation.
  virtual GPUOperateResult Create(const RenderTargetAttach* attachments, uint32_t count, int32_t trace_id) {
    (void)attachments;
    (void)count;
    (void)trace_id;
    return 3;
  }
  // Swaps the colour textures of an existing target (colour indexes only).
  // Results: 0, 2 a non-colour index or a missing texture, 3 an invalid target
  // or a changed multisample request, 5 no render system, 40 incomplete.
  virtual GPUOperateResult Attach(const RenderTargetAttach* attachments, uint32_t count) {
    (void)attachments;
    (void)count;
    return 3;
  }
  // True when the target has its framebuffer.
  virtual bool IsValid() = 0;
  // Makes the target the destination of drawing (saving the previous
  // framebuffer binding): `face` of cube-map attachments (kCubeFaceAll keeps
  // the attached faces), `level` of mipmapped ones. 0 when rendering began.
  virtual int32_t BeginRender(CubeFace face, uint8_t level) = 0;
  // Ends drawing into the target (resolving multisample storage, restoring
  // the saved binding).
  virtual void EndRender() = 0;
  // The attachment record of `index` (null for an index of 10 or more).
  virtual const RenderTargetAttach* GetAttachment(uint32_t index) {
    (void)index;
    return nullptr;
  }
  // The texture of attachment `index` of a valid target (null otherwise).
  virtual Texture* GetAttachmentTexture(uint32_t index) {
    (void)index;
    return nullptr;
  }
  // Read-back of the target's colour attachment 0 (ReadPixels) or of
  // `attachment` (ReadPixelsAsync), as RenderSystem::ReadPixel/ReadPixelAsync.
  virtual bool ReadPixels(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height, int32_t stride,
                          PixelFormat format) {
    (void)result;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    (void)stride;
    (void)format;
    return false;
  }
  virtual bool ReadPixelsAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                               PixelCallback callback, void* user_data, TargetAttachmentType attachment, int32_t stride,
                               PixelFormat format) {
    (void)result;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    (void)callback;
    (void)user_data;
    (void)attachment;
    (void)stride;
    (void)format;
    return false;
  }
};

}  // namespace vitrel
