/*
 * Builds and drives the GL framebuffers of a render target. Create normalises the request into one
 * slot per attachment, makes the single-sampled framebuffer and, when multisampling is asked for
 * and the device has it, a second one. BeginRender binds the one to draw into, EndRender resolves,
 * discards and restores the caller's binding, and Attach swaps colour textures. They share the
 * slots, whose references keep textures alive, and the byte counts, which must match what was
 * booked with the render system because Destroy gives back their sum.
 */
#include "render/gles/gl_render_target.h"

#include <GLES2/gl2ext.h>

#include "qtk/codec/pixel_format.h"
#include "render/base/log.h"
#include "render/gles/gl_check.h"
#include "render/gles/gl_enum.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr uint32_t kGlRtDepthFormat = 0xA00814;         // depth 24
constexpr uint32_t kGlRtDepthFloatFormat = 0xA00815;    // depth 32-bit float
constexpr uint32_t kGlRtDepthStencilFormat = 0xA00816;  // depth 24, stencil 8
constexpr uint32_t kGlRtDepthFloatStencilFormat = 0xA00817;

constexpr uint32_t kGlRtRoleColor = 4;
constexpr uint32_t kGlRtRoleDepth = 8;
constexpr uint32_t kGlRtRoleStencil = 16;

// Byte count of `per_pixel` x samples x width x height, saturated for the
// 32-bit accounting.
int32_t GlRtBytes(uint64_t per_pixel, uint64_t samples, uint64_t width, uint64_t height) {
  // Worked in 64 bits: 4 bytes x 4 samples x 1920 x 1080 is 33177600, while 16384 x 16384 at the
  // same rate is 4294967296 and comes back as 0x7FFFFFFF.
  const uint64_t bytes = per_pixel * samples * width * height;
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

// How a renderbuffer's storage is made: single-sampled, or multisampled
// through OpenGL ES 3 or through the EXT extension.
enum GlRtStorage { kGlRtSingle, kGlRtMultisample, kGlRtMultisampleExt };

// Makes renderbuffer `*rb` of `internal` format and `w` x `h`, and attaches
// it to the bound framebuffer at `first` (and at `second` unless GL_NONE).
// The renderbuffer stays bound.
void GlRtMakeRenderbuffer(OGLExtFunctions& ext, GlRtStorage storage, GLsizei samples, GLenum internal, GLsizei w,
                          GLsizei h, GLenum first, GLenum second, GLuint* rb) {
  glGenRenderbuffers(1, rb);
  glBindRenderbuffer(GL_RENDERBUFFER, *rb);
  if (storage == kGlRtSingle) {
    glRenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
  } else if (storage == kGlRtMultisample) {
    ext.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, w, h);
  } else {
    ext.glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER, samples, internal, w, h);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, first, GL_RENDERBUFFER, *rb);
  if (second != GL_NONE) glFramebufferRenderbuffer(GL_FRAMEBUFFER, second, GL_RENDERBUFFER, *rb);
}

bool GlRtIsCube(const Texture* texture) {
  return texture != nullptr && texture->GetDesc().resource_type == TextureDesc::kTypeTextureCube;
}

bool GlRtHasMipmaps(const Texture* texture) {
  return texture != nullptr && (texture->GetDesc().usage & TextureDesc::kUsageMipmaps) != 0;
}

// Colour slots are numbered from 0, so the index is also the offset from GL_COLOR_ATTACHMENT0;
// depth and stencil have slot numbers of their own and must be tested first.
GLenum GlRtAttachPoint(uint32_t index) {
  if (index == kAttachDepth) return GL_DEPTH_ATTACHMENT;
  if (index == kAttachStencil) return GL_STENCIL_ATTACHMENT;
  return GL_COLOR_ATTACHMENT0 + index;
}

uint16_t GlRtMax(uint16_t a, uint16_t b) { return a > b ? a : b; }

}  // namespace

OGLRenderTarget::OGLRenderTarget(OGLRenderSystem* render_system) : render_system_(render_system) {
  SetRecycleMode(kRecycleDeferred);
}

OGLRenderTarget::~OGLRenderTarget() { Destroy(); }

// Both version values take the ES 3 paths: multisample renderbuffers resolved by a blit, depth and
// stencil as textures on request, and glDrawBuffers. Other versions depend on the
// multisampled-render-to-texture extension for multisampling.
bool OGLRenderTarget::IsES3() const {
  const RenderSystemVersion v = render_system_->GetVersion();
  return v == kRenderSystemVersion1 || v == kRenderSystemGLES3;
}

bool OGLRenderTarget::HasMultisampleStorage() const {
  return IsES3() || render_system_->GetExtFunctions().IsSupportMultisampledRenderToTexture();
}

// True for depth or stencil that exists only in the multisample framebuffer. The flag counts only
// when the target is multisampled and the device has such storage; otherwise the slot gets an
// ordinary attachment, as the target would have no depth or stencil at all.
bool OGLRenderTarget::InMultisampleOnly(uint32_t index) const {
  if (index != kAttachDepth && index != kAttachStencil) return false;
  const Slot& slot = slots_[index];
  return slot.valid && any_multisample_ && (slot.attach.flags & kAttachMultisampleOnly) != 0 && HasMultisampleStorage();
}

int32_t OGLRenderTarget::ReadBinding() const {
  GLint binding = 0;
  GLES().GetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
  return binding;
}

int32_t OGLRenderTarget::GetAccountedBytes() const {
  // Five counts of up to 0x7FFFFFFF each can overflow 32 bits, so they are summed in 64 and
  // clamped.
  const int64_t total =
      static_cast<int64_t>(depth_bytes_) + stencil_bytes_ + ms_color_bytes_ + ms_depth_bytes_ + ms_stencil_bytes_;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total);
}

int32_t OGLRenderTarget::GetAttachedFace(uint32_t index) const {
  return index < kAttachSlotCount ? slots_[index].face : -1;
}

const GLenum* OGLRenderTarget::GetDrawBuffers(int32_t* count) const {
  if (count != nullptr) *count = draw_buffer_count_;
  return draw_buffers_;
}

// --- attachment lists ------------------------------------------------------------

bool OGLRenderTarget::Normalize(const RenderTargetAttach* attachments, uint32_t count, Normalized& out) {
  // Folds the request list into fixed slots plus the sample settings of the whole target. `out`
  // starts from its defaults, and on a false return it may be partly filled, so callers must drop
  // it. A list is refused when it is empty or names a slot out of range.
  out = Normalized();
  if (attachments == nullptr || count == 0) return false;
  bool filled = false;
  for (uint32_t i = 0; i < count; ++i) {
    const RenderTargetAttach& request = attachments[i];
    if (request.index >= kAttachSlotCount) return false;
    const bool multisample = (request.flags & kAttachMultisample) != 0;
    out.any_multisample = out.any_multisample || multisample;
    out.all_multisample = out.all_multisample && multisample;
    if (request.samples > out.samples) out.samples = request.samples;
    Slot& slot = out.slots[request.index];
    // The first request for a colour index wins; for depth and stencil a later one replaces the
    // earlier.
    if (request.index < kAttachColorCount && slot.valid) continue;
    slot.attach = request;
    // Multisampling is kept for the target as a whole. With the flag left in, SameSlot would see a
    // difference in slots that only switch it, and MakeSlotTexture would hand it on as texture
    // usage.
    slot.attach.flags &= ~kAttachMultisample;
    slot.valid = true;
    slot.face = -1;
    filled = true;
  }
  Slot& depth = out.slots[kAttachDepth];
  Slot& stencil = out.slots[kAttachStencil];
  // A stencil texture comes as a combined depth-stencil texture, so once either of the two is
  // asked for as a texture, both are flagged as textures and get the same format.
  if (stencil.valid &&
      ((stencil.attach.flags & kAttachTexture) != 0 || (depth.valid && (depth.attach.flags & kAttachTexture) != 0))) {
    // Stencil alone: the depth slot is made from a copy of the stencil slot, size and texture
    // included. Its format becomes kGlRtDepthFormat, so the choice below gives depth 24 with
    // stencil 8.
    if (!depth.valid) {
      depth = stencil;
      depth.attach.format = kGlRtDepthFormat;
      depth.attach.index = kAttachDepth;
    }
    // 0xA00815 (float depth) turns into 0xA00817, any other depth format into 0xA00816.
    const uint32_t combined =
        depth.attach.format == kGlRtDepthFloatFormat ? kGlRtDepthFloatStencilFormat : kGlRtDepthStencilFormat;
    depth.attach.flags |= kAttachTexture;
    stencil.attach.flags |= kAttachTexture;
    depth.attach.format = combined;
    stencil.attach.format = combined;
  }
  return filled;
}

bool OGLRenderTarget::SameSlot(const Slot& request, const Slot& current) {
  if (request.valid != current.valid) return false;
  if (!request.valid) return true;
  // The comparison is one-sided: a request without a texture accepts whatever the slot has, such
  // as one the target made itself. Repeating a Create call that names no textures therefore keeps
  // the target as it is.
  if (request.attach.texture != nullptr && request.attach.texture != current.attach.texture) return false;
  return request.attach.width == current.attach.width && request.attach.height == current.attach.height &&
         request.attach.format == current.attach.format && request.attach.flags == current.attach.flags;
}

void OGLRenderTarget::RebuildDrawBuffers() {
  // ES 3 wants entry i of the list to be colour attachment i or GL_NONE, so gaps are kept. With
  // colours 0 and 2 in use the list is attachment 0, GL_NONE, attachment 2 and the count is 3;
  // with no colour the count is 0.
  int32_t highest = -1;
  for (uint32_t i = 0; i < kAttachColorCount; ++i) {
    if (slots_[i].valid) highest = static_cast<int32_t>(i);
  }
  for (int32_t i = 0; i < static_cast<int32_t>(kAttachColorCount); ++i) {
    draw_buffers_[i] = i <= highest && slots_[i].valid ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
  }
  draw_buffer_count_ = highest + 1;
}

// --- creation ----------------------------------------------------------------------

GPUOperateResult OGLRenderTarget::Create(const RenderTargetAttach* attachments, uint32_t count, int32_t trace_id) {
  if (render_system_ == nullptr) return 6;
  render_system_->CheckInThread();
  trace_id_ = trace_id;
  Normalized request;
  // A refused list also takes down the target that was there, so after a failed Create the target
  // is empty, except when there is no render system.
  if (!Normalize(attachments, count, request)) {
    Destroy();
    return 3;
  }
  // An identical request keeps the framebuffers and their contents. Destroy() leaves no valid slot
  // and an accepted request has at least one, so a match also means that the target exists.
  bool identical = request.any_multisample == any_multisample_ && request.samples == samples_;
  for (uint32_t i = 0; identical && i < kAttachSlotCount; ++i) identical = SameSlot(request.slots[i], slots_[i]);
  if (identical) return 0;

  Destroy();
  trace_id_ = trace_id;
  any_multisample_ = request.any_multisample;
  multisample_active_ = request.any_multisample;
  samples_ = request.samples;
  for (uint32_t i = 0; i < kAttachSlotCount; ++i) {
    if (!request.slots[i].valid) continue;
    slots_[i] = request.slots[i];
    // attach.texture is a plain pointer; `held` takes the reference that keeps the texture alive.
    // A cube starts at face 0, and -1 marks a texture without faces.
    Texture* texture = slots_[i].attach.texture;
    if (texture != nullptr) {
      slots_[i].held = texture;
      slots_[i].face = GlRtIsCube(texture) ? 0 : -1;
    }
  }
  RebuildDrawBuffers();
  // Read after Destroy(), because deleting a bound framebuffer makes GL fall back to 0; an earlier
  // reading could name the deleted one.
  const int32_t saved = ReadBinding();

  // The single-sampled framebuffer comes first: this step creates the textures that the ES 2
  // multisample framebuffer attaches and that the ES 3 one is resolved into. On failure Destroy()
  // also gives back what was already booked.
  GPUOperateResult result = CreateNormalFBO();
  if (result != 0) {
    Destroy();
  } else if (any_multisample_) {
    if (IsES3()) {
      result = CreateMultSampleFBO_ES3();
    } else if (render_system_->GetExtFunctions().IsSupportMultisampledRenderToTexture()) {
      result = CreateMultSampleFBO_ES2();
    } else {
      // No multisampled rendering on this device: the target renders into
      // its attachments directly.
      multisample_active_ = false;
    }
    if (result != 0) Destroy();
  }
  GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  return result;
}

GPUOperateResult OGLRenderTarget::MakeSlotTexture(Slot& slot, uint32_t role) {
  // A texture from the caller is used as it is. Otherwise one is created from the slot's size,
  // format and flags; if that fails, the slot is left unchanged and the smart pointer releases the
  // new texture.
  if (slot.attach.texture != nullptr) return 0;
  SmartPtr<Texture> texture = SmartPtr<Texture>::Adopt(render_system_->CreateTexture());
  if (texture == nullptr) return 3;
  TextureDesc desc;
  desc.resource_type = GPU_RES_TEXTURE;
  desc.format = slot.attach.format;
  desc.usage = slot.attach.flags;
  desc.width = slot.attach.width;
  desc.height = slot.attach.height;
  desc.unpack_alignment = 4;
  desc.role = role;
  // The storage the target makes is the target's: booked under its owner.
  desc.trace_id = trace_id_;
  const GPUOperateResult result = texture->Create(desc, nullptr);
  if (result != 0) return result;
  slot.attach.texture = texture.Get();
  slot.held = std::move(texture);  // the creator's reference
  slot.face = -1;
  return 0;
}

void OGLRenderTarget::AttachColor(uint32_t index, Texture* texture, int32_t face, uint32_t level) {
  // Works on the framebuffer bound to GL_FRAMEBUFFER. The level counts only for textures made with
  // mipmaps: with level 2, a mipmapped colour gets level 2 and one without mipmaps gets level 0. A
  // null texture gives name 0, which detaches.
  const GLenum target = face < 0 ? GL_TEXTURE_2D : OGLMapping::MapCubeFace(static_cast<uint32_t>(face));
  const GLuint name = texture != nullptr ? texture->GetHandle() : 0;
  const GLint mip = GlRtHasMipmaps(texture) ? static_cast<GLint>(level) : 0;
  VITREL_GL_CHECK(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, target, name, mip));
}

GPUOperateResult OGLRenderTarget::CreateNormalFBO() {
  // The name stays in a local until the framebuffer proves complete, so framebuffer_, and with it
  // IsValid(), is not set for one that failed.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  GLES().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GPUOperateResult result = 0;
  for (uint32_t i = 0; i < kAttachColorCount && result == 0; ++i) {
    Slot& slot = slots_[i];
    if (!slot.valid) continue;
    result = MakeSlotTexture(slot, kGlRtRoleColor);
    if (result == 0) AttachColor(i, slot.attach.texture, slot.face, level_);
  }

  Slot& depth = slots_[kAttachDepth];
  Slot& stencil = slots_[kAttachStencil];
  // Depth and stencil that live only in the multisample storage get no
  // single-sampled attachment here.
  const bool with_depth = depth.valid && !InMultisampleOnly(kAttachDepth);
  const bool with_stencil = stencil.valid && !InMultisampleOnly(kAttachStencil);
  int32_t bytes = 0;
  if (result == 0 && (with_depth || with_stencil)) {
    // A texture needs either ES 3 and the flag, or a texture already in the slot on any version.
    // With the flag alone on ES 2 the slots get renderbuffers.
    const bool as_texture = (IsES3() && ((with_depth && (depth.attach.flags & kAttachTexture) != 0) ||
                                         (with_stencil && (stencil.attach.flags & kAttachTexture) != 0))) ||
                            (with_depth && depth.attach.texture != nullptr) ||
                            (with_stencil && stencil.attach.texture != nullptr);
    if (as_texture) {
      if (with_depth && with_stencil) {
        result = MakeSlotTexture(depth, kGlRtRoleDepth);
        if (result == 0) {
          const GLuint name = depth.attach.texture->GetHandle();
          glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
          glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, name, 0);
          // Both slots now refer to one texture. The stencil slot takes its own reference, and a
          // different texture it had is replaced.
          if (stencil.attach.texture != depth.attach.texture) {
            stencil.held = depth.held;
            stencil.attach.texture = depth.attach.texture;
          }
        }
      } else {
        Slot& only = with_depth ? depth : stencil;
        result = MakeSlotTexture(only, with_depth ? kGlRtRoleDepth : kGlRtRoleStencil);
        if (result == 0) {
          glFramebufferTexture2D(GL_FRAMEBUFFER, with_depth ? GL_DEPTH_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                                 GL_TEXTURE_2D, only.attach.texture->GetHandle(), 0);
        }
      }
    } else {
      OGLExtFunctions& ext = render_system_->GetExtFunctions();
      const bool packed = ext.IsSupportPackedDepthStencil();
      VITREL_LOGI(kLogTagOgl,
                  "depthAttach.valid = %d, stencilAttach.valid = %d, packed_depth_stencil = %d, "
                  "depthAttach.width = %u, depthAttach.height = %u, stencilAttach.width = %u, "
                  "stencilAttach.height = %u",
                  with_depth ? 1 : 0, stencil.valid ? 1 : 0, packed ? 1 : 0, depth.attach.width, depth.attach.height,
                  stencil.attach.width, stencil.attach.height);
      if (with_depth && with_stencil && packed) {
        // One buffer serves both, so it takes the larger width and the larger height: 512x256 and
        // 256x512 give 512x512, counted as 1048576 bytes at 4 per pixel.
        const uint16_t w = GlRtMax(depth.attach.width, stencil.attach.width);
        const uint16_t h = GlRtMax(depth.attach.height, stencil.attach.height);
        // The buffer is attached at both points because ES 2 has no combined depth-stencil point.
        GlRtMakeRenderbuffer(ext, kGlRtSingle, 1, GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT,
                             &depth_rb_);
        depth_bytes_ = GlRtBytes(4, 1, w, h);
      } else {
        // Without packed support, or with only one of the two, depth gets 16 bits and stencil 8 in
        // buffers of their own, counted as 2 bytes and 1 byte per pixel.
        if (with_depth) {
          GlRtMakeRenderbuffer(ext, kGlRtSingle, 1, GL_DEPTH_COMPONENT16, depth.attach.width, depth.attach.height,
                               GL_DEPTH_ATTACHMENT, GL_NONE, &depth_rb_);
          depth_bytes_ = GlRtBytes(2, 1, depth.attach.width, depth.attach.height);
        }
        if (with_stencil) {
          GlRtMakeRenderbuffer(ext, kGlRtSingle, 1, GL_STENCIL_INDEX8, stencil.attach.width, stencil.attach.height,
                               GL_STENCIL_ATTACHMENT, GL_NONE, &stencil_rb_);
          stencil_bytes_ = GlRtBytes(1, 1, stencil.attach.width, stencil.attach.height);
        }
      }
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      // The multisample counts are still zero at this point, so this is the memory of the depth
      // and stencil renderbuffers alone; with textures `bytes` stays 0.
      bytes = GetAccountedBytes();
    }
  }

  if (result == 0) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    VITREL_LOGI(kLogTagOgl, "status = %d, usedGraphMem = %d", static_cast<int>(status), bytes);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      VITREL_REPORT(kLogTagOgl, "Normal Fbo status = %d", static_cast<int>(status));
      render_system_->RecordError(kRenderTargetIncomplete, "Normal Fbo status = %d", static_cast<int>(status));
      result = 40;
    }
  }
  // Booked even when the framebuffer turned out incomplete: the renderbuffers exist, their counts
  // are set, and the Destroy() that Create runs on failure frees the same amount.
  if (bytes > 0) render_system_->AllocGraphicsMemory(bytes, 0, GPU_RES_RENDER_TARGET, trace_id_);
  if (result != 0) {
    GLES().BindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
  } else {
    framebuffer_ = framebuffer;
  }
  return result;
}

int32_t OGLRenderTarget::MakeMultisampleColor(uint32_t index, const Slot& slot) {
  // Expects the multisample framebuffer to be bound. The bytes are returned, not booked, so the
  // caller has to book them and keep ms_color_bytes_ in step; 1280x720 with 4 bytes and 4 samples
  // makes 14745600.
  GLenum internal = GL_RGB;
  OGLMapping::MapMSAAFormat(internal, slot.attach.format, render_system_->GetVersion());
  VITREL_LOGI(kLogTagOgl, "colorAttach format: %d internalformat: %d", static_cast<int>(slot.attach.format),
              static_cast<int>(internal));
  GLuint rb = 0;
  GlRtMakeRenderbuffer(render_system_->GetExtFunctions(), kGlRtMultisample, samples_, internal, slot.attach.width,
                       slot.attach.height, GL_COLOR_ATTACHMENT0 + index, GL_NONE, &rb);
  ms_color_[index] = rb;
  return GlRtBytes(GetFormatBytes(slot.attach.format), samples_, slot.attach.width, slot.attach.height);
}

GPUOperateResult OGLRenderTarget::CreateMultSampleFBO_ES3() {
  glGenFramebuffers(1, &ms_framebuffer_);
  GLES().BindFramebuffer(GL_FRAMEBUFFER, ms_framebuffer_);
  OGLExtFunctions& ext = render_system_->GetExtFunctions();
  int64_t color_bytes = 0;
  for (uint32_t i = 0; i < kAttachColorCount; ++i) {
    if (slots_[i].valid) color_bytes += MakeMultisampleColor(i, slots_[i]);
  }
  ms_color_bytes_ = color_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(color_bytes);

  const Slot& depth = slots_[kAttachDepth];
  const Slot& stencil = slots_[kAttachStencil];
  // Depth and stencil together use one packed renderbuffer of the larger width and height, so
  // ms_stencil_rb_ and ms_stencil_bytes_ stay 0.
  if (depth.valid && stencil.valid) {
    const uint16_t w = GlRtMax(depth.attach.width, stencil.attach.width);
    const uint16_t h = GlRtMax(depth.attach.height, stencil.attach.height);
    VITREL_LOGI(kLogTagOgl, "depthAttach && stencilAttach GL_DEPTH24_STENCIL8");
    GlRtMakeRenderbuffer(ext, kGlRtMultisample, samples_, GL_DEPTH24_STENCIL8, w, h, GL_DEPTH_STENCIL_ATTACHMENT,
                         GL_NONE, &ms_depth_rb_);
    ms_depth_bytes_ = GlRtBytes(4, samples_, w, h);
  } else {
    if (depth.valid) {
      // The resolve blits depth, which needs the same format on both sides:
      // the depth renderbuffer of the framebuffer is 16-bit.
      GLenum internal = GL_DEPTH_COMPONENT16;
      if ((depth.attach.flags & kAttachTexture) != 0 || depth.attach.texture != nullptr) {
        OGLMapping::MapMSAAFormat(internal, depth.attach.format, render_system_->GetVersion());
      }
      VITREL_LOGI(kLogTagOgl, "depthAttach format: %d internalformat: %d", static_cast<int>(depth.attach.format),
                  static_cast<int>(internal));
      GlRtMakeRenderbuffer(ext, kGlRtMultisample, samples_, internal, depth.attach.width, depth.attach.height,
                           GL_DEPTH_ATTACHMENT, GL_NONE, &ms_depth_rb_);
      ms_depth_bytes_ = GlRtBytes(2, samples_, depth.attach.width, depth.attach.height);
    }
    if (stencil.valid) {
      VITREL_LOGI(kLogTagOgl, "stencilAttach format: %d internalformat: %d", static_cast<int>(stencil.attach.format),
                  static_cast<int>(GL_STENCIL_INDEX8));
      GlRtMakeRenderbuffer(ext, kGlRtMultisample, samples_, GL_STENCIL_INDEX8, stencil.attach.width,
                           stencil.attach.height, GL_STENCIL_ATTACHMENT, GL_NONE, &ms_stencil_rb_);
      ms_stencil_bytes_ = GlRtBytes(1, samples_, stencil.attach.width, stencil.attach.height);
    }
  }
  return FinishMultSampleFBO(true);
}

// Accounts the multisample attachments and checks the multisample
// framebuffer (bound) for completeness.
GPUOperateResult OGLRenderTarget::FinishMultSampleFBO(bool es3) {
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  const int64_t total = static_cast<int64_t>(ms_color_bytes_) + ms_depth_bytes_ + ms_stencil_bytes_;
  // Booking comes before the completeness check, so the Destroy() that follows a failure frees
  // what was added here.
  if (total > 0) {
    render_system_->AllocGraphicsMemory(total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total), 0,
                                        GPU_RES_RENDER_TARGET, trace_id_);
  }
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (es3) {
    VITREL_LOGI(kLogTagOgl, "CreateMultSampleFBO ES3 status = %d", static_cast<int>(status));
  } else {
    VITREL_LOGI(kLogTagOgl, "CreateMultSampleFBO status = %d", static_cast<int>(status));
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    VITREL_REPORT(kLogTagOgl, "MultSampleFbo status = %d", static_cast<int>(status));
    render_system_->RecordError(kRenderTargetIncomplete, "MultSampleFbo status = %d", static_cast<int>(status));
    return 40;
  }
  return 0;
}

GPUOperateResult OGLRenderTarget::CreateMultSampleFBO_ES2() {
  glGenFramebuffers(1, &ms_framebuffer_);
  GLES().BindFramebuffer(GL_FRAMEBUFFER, ms_framebuffer_);
  OGLExtFunctions& ext = render_system_->GetExtFunctions();
  const Slot& color = slots_[0];
  // Here the texture itself is attached with a sample count and the driver resolves into it, so
  // EndRender has no blit to do. CreateNormalFBO has already given the slot its texture. Colour
  // slot 0 is the one attached.
  if (color.valid && color.attach.texture != nullptr) {
    const GLenum target = color.face < 0 ? GL_TEXTURE_2D : OGLMapping::MapCubeFace(static_cast<uint32_t>(color.face));
    ext.glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target,
                                             color.attach.texture->GetHandle(), 0, samples_);
    ms_color_bytes_ = GlRtBytes(GetFormatBytes(color.attach.format), samples_, color.attach.width, color.attach.height);
  }
  const uint32_t cw = color.attach.width;
  const uint32_t ch = color.attach.height;
  const Slot& depth = slots_[kAttachDepth];
  const Slot& stencil = slots_[kAttachStencil];
  if (depth.valid && stencil.valid && ext.IsSupportPackedDepthStencil()) {
    GlRtMakeRenderbuffer(
        ext, kGlRtMultisampleExt, samples_, GL_DEPTH24_STENCIL8_OES, GlRtMax(depth.attach.width, stencil.attach.width),
        GlRtMax(depth.attach.height, stencil.attach.height), GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, &ms_depth_rb_);
    ms_depth_bytes_ = GlRtBytes(4, samples_, cw, ch);
  } else {
    if (depth.valid) {
      GlRtMakeRenderbuffer(ext, kGlRtMultisampleExt, samples_, GL_DEPTH_COMPONENT16, depth.attach.width,
                           depth.attach.height, GL_DEPTH_ATTACHMENT, GL_NONE, &ms_depth_rb_);
      ms_depth_bytes_ = GlRtBytes(2, samples_, cw, ch);
    }
    if (stencil.valid) {
      GlRtMakeRenderbuffer(ext, kGlRtMultisampleExt, samples_, GL_STENCIL_INDEX8, stencil.attach.width,
                           stencil.attach.height, GL_STENCIL_ATTACHMENT, GL_NONE, &ms_stencil_rb_);
      ms_stencil_bytes_ = GlRtBytes(1, samples_, cw, ch);
    }
  }
  return FinishMultSampleFBO(false);
}

// --- attachment swaps --------------------------------------------------------------

GPUOperateResult OGLRenderTarget::Attach(const RenderTargetAttach* attachments, uint32_t count) {
  if (render_system_ == nullptr) return 5;
  if (!IsValid()) return 3;
  if (attachments == nullptr || count == 0) return 2;
  // The entries are checked before anything changes: each needs a valid texture and a colour
  // index, since depth and stencil cannot be swapped here.
  for (uint32_t i = 0; i < count; ++i) {
    const RenderTargetAttach& a = attachments[i];
    if (a.texture == nullptr || !a.texture->IsValid() || a.index >= kAttachColorCount) return 2;
  }
  render_system_->CheckInThread();
  Normalized request;
  if (!Normalize(attachments, count, request)) return 3;
  // Multisampled drawing needs the storage Create made, with the same sample count: a target built
  // with 4 samples accepts 4, not 2. A single-sampled request is accepted on it too and draws
  // straight into framebuffer_.
  if (request.any_multisample && (request.any_multisample != any_multisample_ || request.samples != samples_)) {
    return 3;
  }
  // Single-sampled drawing would go without the depth and stencil that only
  // the multisample storage holds.
  if (!request.any_multisample && (InMultisampleOnly(kAttachDepth) || InMultisampleOnly(kAttachStencil))) return 3;
  // Set before the unchanged test, so repeating the same textures can still switch multisampling
  // on or off.
  multisample_active_ = request.any_multisample && ms_framebuffer_ != 0;

  // The list is the complete new set of colours: an index it leaves out must be empty already, or
  // it counts as a change and is detached below.
  bool unchanged = true;
  for (uint32_t i = 0; unchanged && i < kAttachColorCount; ++i) {
    unchanged = request.slots[i].valid ? SameSlot(request.slots[i], slots_[i]) : !slots_[i].valid;
  }
  if (unchanged) return 0;

  const int32_t saved = ReadBinding();
  GLES().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  for (uint32_t i = 0; i < kAttachColorCount; ++i) {
    // For requested colours slots_ keeps the old entry until the framebuffer has proved complete,
    // because the way back after a failure re-attaches from it.
    const Slot& wanted = request.slots[i];
    if (wanted.valid) {
      AttachColor(i, wanted.attach.texture, GlRtIsCube(wanted.attach.texture) ? 0 : -1, level_);
    } else if (slots_[i].valid) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
      slots_[i] = Slot();
    }
  }

  GPUOperateResult result = 0;
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    VITREL_REPORT(kLogTagOgl, "Attach Fbo status = %d", static_cast<int>(status));
    render_system_->RecordError(kRenderTargetIncomplete, "Attach Fbo status = %d", static_cast<int>(status));
    for (uint32_t i = 0; i < kAttachColorCount; ++i) {
      if (!request.slots[i].valid) continue;
      if (slots_[i].valid) {
        AttachColor(i, slots_[i].attach.texture, slots_[i].face, level_);
      } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
      }
    }
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      VITREL_REPORT(kLogTagOgl, "Attach revover Fbo status = %d", static_cast<int>(status));
      render_system_->RecordError(kRenderTargetIncomplete, "Attach revover Fbo status = %d", static_cast<int>(status));
    }
    result = 40;
  } else {
    // Runs while slots_ still describes the old colours, from which it works out which
    // renderbuffers to replace and how many bytes to free.
    if (multisample_active_ && IsES3()) result = UpdateMultSampleFBO_ES3(request);
    for (uint32_t i = 0; i < kAttachColorCount; ++i) {
      if (!request.slots[i].valid) continue;
      // The old texture goes after the new one is held.
      const SmartPtr<Texture> old = std::move(slots_[i].held);
      // Entries from Normalize carry no reference and a face of -1, so both are filled in here;
      // face 0 matches what was attached above.
      slots_[i] = request.slots[i];
      slots_[i].face = GlRtIsCube(slots_[i].attach.texture) ? 0 : -1;
      slots_[i].held = slots_[i].attach.texture;
    }
  }
  RebuildDrawBuffers();
  GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  return result;
}

GPUOperateResult OGLRenderTarget::UpdateMultSampleFBO_ES3(const Normalized& request) {
  if (ms_framebuffer_ == 0) return 0;
  GLES().BindFramebuffer(GL_FRAMEBUFFER, ms_framebuffer_);
  bool renewed = false;
  for (uint32_t i = 0; i < kAttachColorCount; ++i) {
    const Slot& wanted = request.slots[i];
    if (!wanted.valid) continue;
    const Slot& current = slots_[i];
    // The renderbuffer does not refer to the texture, so another texture of the same size, format
    // and flags can go on using it.
    const bool same = current.valid && current.attach.width == wanted.attach.width &&
                      current.attach.height == wanted.attach.height && current.attach.format == wanted.attach.format &&
                      current.attach.flags == wanted.attach.flags;
    if (same) continue;
    if (ms_color_[i] != 0) {
      glDeleteRenderbuffers(1, &ms_color_[i]);
      ms_color_[i] = 0;
      // The freed amount is worked out from the old slot the way MakeMultisampleColor did it.
      // Going from 1280x720 to 640x360 with 4 bytes and 4 samples frees 14745600 and books
      // 3686400.
      if (current.valid) {
        const int32_t old_bytes =
            GlRtBytes(GetFormatBytes(current.attach.format), samples_, current.attach.width, current.attach.height);
        render_system_->FreeGraphicsMemory(old_bytes, GPU_RES_RENDER_TARGET, trace_id_);
        ms_color_bytes_ -= old_bytes;
      }
    }
    const int32_t bytes = MakeMultisampleColor(i, wanted);
    render_system_->AllocGraphicsMemory(bytes, 0, GPU_RES_RENDER_TARGET, trace_id_);
    ms_color_bytes_ += bytes;
    renewed = true;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!renewed) return 0;
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  VITREL_LOGI(kLogTagOgl, "UpdateMultSampleFBO_ES3 ES3 status = %d", static_cast<int>(status));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    VITREL_REPORT(kLogTagOgl, "MultSampleFbo status = %d", static_cast<int>(status));
    render_system_->RecordError(kRenderTargetIncomplete, "MultSampleFbo status = %d", static_cast<int>(status));
    return 40;
  }
  return 0;
}

// --- rendering ---------------------------------------------------------------------

int32_t OGLRenderTarget::BeginRender(CubeFace face, uint8_t level) {
  // A target cannot be begun twice: saved_binding_ has room for one caller's framebuffer, and a
  // second begin would overwrite it.
  if (!IsValid() || IsRendering()) return 3;
  render_system_->CheckInThread();
  const GLESFunctions& gl = GLES();
  saved_binding_ = ReadBinding();
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  bool reattached[kAttachColorCount] = {};
  bool any_reattached = false;
  for (uint32_t i = 0; i < kAttachColorCount; ++i) {
    Slot& slot = slots_[i];
    Texture* texture = slot.attach.texture;
    if (!slot.valid || texture == nullptr) continue;
    // kCubeFaceAll keeps the face used last. For a cube at face 0, asking for face 3 re-attaches
    // and remembers 3; asking for 3 again at the same level attaches nothing.
    const bool new_face = face != kCubeFaceAll && GlRtIsCube(texture) && face != slot.face;
    const bool new_level = level != level_ && GlRtHasMipmaps(texture);
    if (!new_face && !new_level) continue;
    if (new_face) slot.face = face;
    AttachColor(i, texture, slot.face, level);
    reattached[i] = true;
    any_reattached = true;
  }
  // Stored after the loop, as each slot has to be compared with the previous level.
  level_ = level;
  if (any_reattached) {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      VITREL_REPORT(kLogTagOgl, "BeginRender CubeFace:%d State:%d", face, static_cast<int>(status));
    }
  }
  if (ms_framebuffer_ != 0 && multisample_active_) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, ms_framebuffer_);
    // Without ES 3 the multisample framebuffer has the texture itself attached and must follow the
    // new face. On ES 3 it holds renderbuffers, and the face matters only to framebuffer_, the
    // destination of the resolve.
    if (!IsES3() && reattached[0]) {
      const Slot& slot = slots_[0];
      const GLenum target = slot.face < 0 ? GL_TEXTURE_2D : OGLMapping::MapCubeFace(static_cast<uint32_t>(slot.face));
      render_system_->GetExtFunctions().glFramebufferTexture2DMultisampleEXT(
          GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, slot.attach.texture->GetHandle(), 0, samples_);
      const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      if (status != GL_FRAMEBUFFER_COMPLETE) {
        VITREL_REPORT(kLogTagOgl, "BeginRender Multi CubeFace:%d State:%d", face, static_cast<int>(status));
      }
    }
  }
  // The draw-buffer list belongs to the framebuffer bound at the time, so it is set after the
  // choice between the two.
  if (IsES3() && draw_buffer_count_ > 0) {
    for (int32_t i = 0; i < draw_buffer_count_; ++i) draw_buffers_work_[i] = draw_buffers_[i];
    render_system_->GetExtFunctions().glDrawBuffers(draw_buffer_count_, draw_buffers_work_);
  }
  // The entry is taken off again by EndRender, or by Destroy when the target goes in the middle of
  // a pass.
  render_system_->Targets().PushEntry(this);
  return 0;
}

void OGLRenderTarget::DiscardFlagged(GLenum target, uint32_t flag, bool multisample) {
  // There is one entry per slot at most, so the array cannot overflow. The caller must have bound
  // the framebuffer in question to `target`.
  GLenum points[kAttachSlotCount];
  int32_t count = 0;
  for (uint32_t i = 0; i < kAttachSlotCount; ++i) {
    const Slot& slot = slots_[i];
    if (!slot.valid || (slot.attach.flags & flag) == 0) continue;
    // The multisample framebuffer has a colour renderbuffer per colour slot;
    // the single-sampled one no depth or stencil kept in the multisample
    // storage alone.
    if (multisample && i < kAttachColorCount && ms_color_[i] == 0) continue;
    if (!multisample && InMultisampleOnly(i)) continue;
    points[count++] = GlRtAttachPoint(i);
  }
  if (count > 0) render_system_->Targets().DiscardFramebuffer(target, points, count);
}

void OGLRenderTarget::ResolveMultisample() {
  // Nothing to copy when drawing went straight into framebuffer_, or when, without ES 3, the
  // extension resolves by itself.
  if (ms_framebuffer_ == 0 || !multisample_active_ || !IsES3()) return;
  const Slot& color = slots_[0];
  const Slot& depth = slots_[kAttachDepth];
  const Slot& stencil = slots_[kAttachStencil];
  GLbitfield mask = 0;
  // Transient attachments are not kept after the pass, so they are left out of the blit; depth or
  // stencil that lives in the multisample storage alone has no counterpart to copy to.
  if (color.valid && (color.attach.flags & kAttachTransient) == 0) mask |= GL_COLOR_BUFFER_BIT;
  if (depth.valid && (depth.attach.flags & kAttachTransient) == 0 && !InMultisampleOnly(kAttachDepth)) {
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (stencil.valid && (stencil.attach.flags & kAttachTransient) == 0 && !InMultisampleOnly(kAttachStencil)) {
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  const GLESFunctions& gl = GLES();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, ms_framebuffer_);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  if (mask != 0) {
    const GLint w = color.attach.width;
    const GLint h = color.attach.height;
    // GL requires equal rectangles for a multisample blit and GL_NEAREST for depth and stencil.
    render_system_->GetExtFunctions().glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, mask, GL_NEAREST);
  }
  // Comes after the blit, since discarded contents are undefined. The multisample framebuffer is
  // still the one bound for reading, hence the target.
  DiscardFlagged(GL_READ_FRAMEBUFFER, kAttachDiscardMultisample, true);
}

void OGLRenderTarget::EndRender() {
  if (!IsRendering()) return;
  render_system_->Targets().PopEntry(this);
  // The order matters: the resolve reads the multisample contents and fills framebuffer_, and only
  // then may transient attachments be discarded and the caller's framebuffer be bound again.
  ResolveMultisample();
  bool transient = false;
  for (const Slot& slot : slots_) transient = transient || (slot.valid && (slot.attach.flags & kAttachTransient) != 0);
  const GLESFunctions& gl = GLES();
  if (transient) {
    // The resolve leaves different framebuffers bound for reading and drawing; this binds
    // framebuffer_ for both before the discard.
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    DiscardFlagged(GL_FRAMEBUFFER, kAttachTransient, false);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_binding_));
  saved_binding_ = -1;
}

// --- queries and read-back ---------------------------------------------------------

bool OGLRenderTarget::IsValid() { return framebuffer_ != 0; }

const RenderTargetAttach* OGLRenderTarget::GetAttachment(uint32_t index) {
  // Points into the slot itself, so Create, Attach and Destroy change what the caller sees. An
  // unused slot gives a default entry, not null.
  return index < kAttachSlotCount ? &slots_[index].attach : nullptr;
}

Texture* OGLRenderTarget::GetAttachmentTexture(uint32_t index) {
  if (!IsValid() || index >= kAttachSlotCount) return nullptr;
  return slots_[index].attach.texture;
}

bool OGLRenderTarget::ReadPixels(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t stride, PixelFormat format) {
  if (!IsValid()) return false;
  const int32_t saved = ReadBinding();
  // Reads from the single-sampled framebuffer, so on ES 3 a multisampled pass shows up only after
  // EndRender has resolved it.
  GLES().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  const bool ok =
      render_system_->ActualReadPixel(result, kTargetAttachmentColor0, x, y, width, height, stride, format, false);
  GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  return ok;
}

bool OGLRenderTarget::ReadPixelsAsync(ReadPixelResult& result, int32_t x, int32_t y, int32_t width, int32_t height,
                                      PixelCallback callback, void* user_data, TargetAttachmentType attachment,
                                      int32_t stride, PixelFormat format) {
  if (!IsValid()) return false;
  const int32_t saved = ReadBinding();
  GLES().BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  const bool ok = render_system_->ActualReadPixel(result, attachment, x, y, width, height, stride, format, true);
  GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  // Runs before the return, with the caller's binding already restored, and not at all when the
  // read failed.
  if (ok && callback != nullptr) callback(result, user_data);
  return ok;
}

// --- teardown ----------------------------------------------------------------------

void OGLRenderTarget::Destroy() {
  // May run on an empty target, as happens from Create and the destructor: with no framebuffer, no
  // pass and no booked bytes, render_system_ is not touched, so it may even be null.
  if (IsValid()) render_system_->CheckInThread();
  if (IsRendering()) {
    // Destroyed between BeginRender and EndRender: rendering ends here.
    render_system_->Targets().PopEntry(this);
    GLES().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_binding_));
    saved_binding_ = -1;
  }
  // Drops the references; a texture the target made itself goes away here unless someone else
  // holds it.
  for (Slot& slot : slots_) slot = Slot();
  for (GLenum& buffer : draw_buffers_) buffer = GL_NONE;
  draw_buffer_count_ = 0;
  for (GLuint& rb : ms_color_) {
    if (rb != 0) glDeleteRenderbuffers(1, &rb);
    rb = 0;
  }
  GLuint* renderbuffers[] = {&ms_depth_rb_, &ms_stencil_rb_, &depth_rb_, &stencil_rb_};
  for (GLuint* rb : renderbuffers) {
    if (*rb != 0) glDeleteRenderbuffers(1, rb);
    *rb = 0;
  }
  if (ms_framebuffer_ != 0) glDeleteFramebuffers(1, &ms_framebuffer_);
  ms_framebuffer_ = 0;
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  framebuffer_ = 0;
  level_ = 0;
  // Read before the counts are cleared. Creation booked this memory in parts and it is freed in
  // one sum; the zeros afterwards keep a second Destroy() from freeing it again.
  const int32_t total = GetAccountedBytes();
  if (total > 0) render_system_->FreeGraphicsMemory(total, GPU_RES_RENDER_TARGET, trace_id_);
  depth_bytes_ = 0;
  stencil_bytes_ = 0;
  ms_color_bytes_ = 0;
  ms_depth_bytes_ = 0;
  ms_stencil_bytes_ = 0;
  any_multisample_ = false;
  multisample_active_ = false;
  samples_ = 0;
}

}  // namespace vitrel
