/*
 * Describes textures up front, creates their GPU objects when a target is first bound, and
 * supplies the queued render objects that begin, clear, scissor, copy and end those targets. A
 * begin object hands its attachment set to RenderFrameBuffer::Bind, which asks each texture to
 * create itself, then either swaps colours on the held target or builds the target again, and sets
 * the viewport. The frame buffer remembers the last set and the largest size so far, and that
 * memory decides between the two paths. The objects take the render system from the draw parameter
 * and do nothing without one, apart from the end and pass-state objects, which do not need it.
 */
#include "render/pipeline/render_targets.h"

#include <string.h>

#include <algorithm>

#include "render/pipeline/quad_clear.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Usage of the per-draw vertex buffers of the copy object.
constexpr uint32_t kTargetsVertexUsage = 0x800000;
constexpr int32_t kTargetsTraceId = kTraceIdPipeline;

// The `usage` argument lands in the description's role; the description's own usage field only
// says whether there are mipmaps. Both texture classes go through here, so their descriptions stay
// comparable.
void TargetsFillDesc(TextureDesc* desc, bool cube, uint32_t format, uint16_t width, uint16_t height, bool mip,
                     uint32_t usage) {
  desc->resource_type = cube ? kRenderTextureKindCube : kRenderTextureKind2D;
  desc->format = format;
  desc->width = width;
  desc->height = height;
  desc->usage = mip ? TextureDesc::kUsageMipmaps : 0;
  desc->role = usage;
  desc->trace_id = kTargetsTraceId;
}

}  // namespace

// --- RenderTexture ------------------------------------------------------------

RenderTexture::RenderTexture(bool cube, uint32_t format, uint16_t width, uint16_t height, const SamplerDesc& sampler,
                             bool mip, uint32_t usage)
    : sampler_(sampler) {
  TargetsFillDesc(&desc_, cube, format, width, height, mip, usage);
}

// Wraps a texture that exists already. While that texture is valid EnsureCreated leaves it alone,
// sampler state included; the description is used only if it has to be created again.
RenderTexture::RenderTexture(bool cube, uint32_t format, uint16_t width, uint16_t height, const SamplerDesc& sampler,
                             bool mip, uint32_t usage, Texture* texture)
    : sampler_(sampler), texture_(texture) {
  TargetsFillDesc(&desc_, cube, format, width, height, mip, usage);
}

// The storage must not be null, since its description is read here. Several render textures can
// name one storage, each with its own sampler, and then share one image.
RenderTexture::RenderTexture(RenderTextureStorage* storage, const SamplerDesc& sampler)
    : desc_(storage->GetDesc()), sampler_(sampler), storage_(storage) {}

RenderTexture::~RenderTexture() = default;

// --- RenderTextureStorage -------------------------------------------------------

RenderTextureStorage::RenderTextureStorage(uint32_t format, uint16_t width, uint16_t height, uint32_t usage) {
  TargetsFillDesc(&desc_, false, format, width, height, false, usage);
}

RenderTextureStorage::~RenderTextureStorage() = default;

// Returns the shared image, making it on first use or when the held one is no longer valid. Null
// means there is no render system or the creation failed.
SharedTexture* RenderTextureStorage::Ensure(RenderSystem* render_system) {
  if (shared_ != nullptr && shared_->IsValid()) return shared_.Get();
  if (render_system == nullptr) return nullptr;
  // A storage emptied by its maker's render system going is made again on
  // the one drawing now: the old texture object is that render system's.
  shared_.Reset();
  if (shared_ == nullptr) shared_ = SmartPtr<SharedTexture>::Adopt(render_system->CreateSharedTexture());
  if (shared_ == nullptr) return nullptr;
  // Create returns 0 on success. A failed object is dropped rather than kept, so the next call
  // starts again from nothing.
  if (shared_->Create(desc_, nullptr) != 0) {
    shared_.Reset();
    return nullptr;
  }
  return shared_.Get();
}

// Makes the texture on first use and again whenever it has become invalid. Without a render system
// nothing can be made, and the result only tells whether a texture object is held, not whether it
// is valid.
bool RenderTexture::EnsureCreated(RenderSystem* render_system) {
  if (render_system == nullptr) return texture_ != nullptr;
  if (texture_ == nullptr) texture_ = SmartPtr<Texture>::Adopt(render_system->CreateTexture());
  if (texture_ == nullptr) return false;
  if (!texture_->IsValid()) {
    // A storage is ensured first, because the texture is then made on top of the shared image. If
    // there is no storage, or it yields nothing, the texture gets an image of its own from the
    // same description.
    SharedTexture* shared = storage_ != nullptr ? storage_->Ensure(render_system) : nullptr;
    const GPUOperateResult made = shared != nullptr ? texture_->Create(shared) : texture_->Create(desc_, nullptr);
    if (made != 0) {
      texture_.Reset();
      return false;
    }
    RenderManager* manager = render_system->GetRenderManager();
    // The sampler state is set only right after a creation; a texture that was valid on entry has
    // returned to the caller's hands unchanged.
    texture_->SetSamplerState(manager != nullptr ? manager->GetSamplerState(sampler_) : nullptr);
  }
  return true;
}

// --- AttachmentSet ------------------------------------------------------------

AttachmentSet::AttachmentSet(const AttachmentSet& other) { *this = other; }

AttachmentSet& AttachmentSet::operator=(const AttachmentSet& other) {
  if (this == &other) return *this;
  count = other.count;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    textures[i] = other.textures[i];
    values[i] = other.values[i];
  }
  return *this;
}

// Empties the set for reuse. A slot without a texture carries the value -1.
void AttachmentSet::Init() {
  count = 0;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    textures[i] = nullptr;
    values[i] = -1;
  }
}

// A null texture or a slot out of range is ignored and leaves the count alone, so an optional
// attachment can be passed without a test at the call.
void AttachmentSet::Set(int32_t slot, RenderTexture* texture, int32_t value) {
  if (texture == nullptr || slot < 0 || slot >= kSlotCount) return;
  textures[slot] = texture;
  values[slot] = value;
  ++count;
}

// Drops the texture references only; the count and the values stay as they were until Init or an
// assignment replaces them.
void AttachmentSet::Release() {
  for (int32_t i = 0; i < kSlotCount; ++i) textures[i] = nullptr;
}

// --- RenderFrameBuffer --------------------------------------------------------

RenderFrameBuffer::RenderFrameBuffer(bool multisample, int32_t depth_stencil_mode, int32_t keep_store_mask,
                                     int32_t option)
    : multisample_(multisample ? 1 : 0),
      depth_stencil_mode_(depth_stencil_mode),
      keep_store_mask_(keep_store_mask),
      option_(option) {}

RenderFrameBuffer::~RenderFrameBuffer() = default;

// Bits 0, 1 and 2 of the mask keep colour, depth and stencil; a clear bit marks the attachment
// transient. Bits 4, 5 and 6 take the multisample discard flag off the same three kinds. With mask
// 0x13 colour and depth are kept, stencil is transient, and only colour loses the discard flag.
void RenderFrameBuffer::ApplyMasks(RenderTargetAttach* records, uint32_t count, int32_t mask) {
  for (uint32_t i = 0; i < count; ++i) {
    RenderTargetAttach& r = records[i];
    const int32_t kind = r.index == kAttachStencil ? 2 : (r.index == kAttachDepth ? 1 : 0);
    if ((mask & (1 << kind)) == 0) {
      r.flags |= kAttachTransient;
    } else {
      r.flags &= ~kAttachTransient;
    }
    if ((mask & (0x10 << kind)) != 0) r.flags &= ~kAttachDiscardMultisample;
  }
}

// Collects one record per texture of the set, compares the set with the one last bound, and then
// either attaches new colours to the existing target or creates it again. It ends with the target
// begun, so EndRender has to follow once the pass is drawn.
void RenderFrameBuffer::Bind(RenderDrawParameter* parameter, const AttachmentSet& set, bool allow_multisample) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) return;
  if (target_ == nullptr) target_ = SmartPtr<RenderTarget>::Adopt(render_system->CreateRenderTarget());
  if (target_ == nullptr) return;

  RenderTargetAttach records[12];
  uint32_t count = 0;
  // Multisampling needs both the pass's consent and the frame buffer's own setting; otherwise the
  // records ask for no samples.
  const uint32_t ms_bit = allow_multisample && multisample_ != 0 ? kAttachMultisample : 0u;
  const uint8_t samples = ms_bit != 0 ? GetSamples() : 0;
  // 65535 is the neutral start for taking minima. If no slot is dropped, the dropped size stays
  // there and no 16-bit size can exceed it, so the later comparison cannot force a rebuild.
  uint16_t new_w = 65535;
  uint16_t new_h = 65535;
  uint16_t dropped_w = 65535;
  uint16_t dropped_h = 65535;
  bool gained = false;
  // A set with a depth or stencil texture brings the storage it shares with
  // other frame buffers; otherwise the target makes its own. OpenGL ES 2
  // may have no depth-stencil textures: there the target keeps its own
  // renderbuffers.
  const RenderSystemVersion version = render_system->GetVersion();
  const bool depth_textures = version == kRenderSystemVersion1 || version == kRenderSystemGLES3;
  // One depth or stencil texture in the set is enough to turn off both of the target's own
  // buffers, not just the matching one.
  const bool shared_depth_stencil =
      depth_textures && (set.Get(kAttachDepth) != nullptr || set.Get(kAttachStencil) != nullptr);
  uint32_t color_count = 0;
  for (int32_t slot = 0; slot < AttachmentSet::kSlotCount; ++slot) {
    if (slot >= static_cast<int32_t>(kAttachDepth) && !depth_textures) break;
    RenderTexture* texture = set.Get(slot);
    RenderTexture* held = current_.Get(slot);
    if (texture != nullptr) {
      // A texture that cannot be created is still handed over (null).
      texture->EnsureCreated(render_system);
      // Attach swaps colours only: another depth or stencil texture makes
      // the target again.
      if (slot >= static_cast<int32_t>(kAttachDepth) && texture != held) gained = true;
      if (slot < static_cast<int32_t>(kAttachDepth)) ++color_count;
      RenderTargetAttach& r = records[count++];
      r.index = static_cast<uint32_t>(slot);
      r.width = texture->GetWidth();
      r.height = texture->GetHeight();
      r.format = texture->GetFormat();
      r.flags = ms_bit;
      r.samples = samples;
      r.texture = texture->GetTexture();
      // The usable area is limited by the smallest attachment on each axis.
      new_w = std::min(new_w, texture->GetWidth());
      new_h = std::min(new_h, texture->GetHeight());
      if (held == nullptr) gained = true;
    } else if (held != nullptr) {
      // Remembers the size of textures that were bound last time and are absent now. If a 512-wide
      // texture goes and the rest are 1024 wide, the common width grows from 512 to 1024, which
      // needs a new target.
      dropped_w = std::min(dropped_w, held->GetWidth());
      dropped_h = std::min(dropped_h, held->GetHeight());
    }
  }
  // With no attachment the target is not begun and the viewport stays as it was.
  if (count == 0) return;

  bool rebuild = false;
  // The held size only grows, each axis by itself. A held 1024x2048 and a new 1920x1080 give
  // 1920x2048. The target's own depth and stencil buffers take this size, so going back to a
  // smaller set does not need a rebuild for size alone.
  if (new_w > width_ || new_h > height_) {
    rebuild = true;
    width_ = std::max(width_, new_w);
    height_ = std::max(height_, new_h);
  } else if (gained || new_w > dropped_w || new_h > dropped_h) {
    rebuild = true;
  }
  // The request is read and cleared in one step, even if a rebuild is already decided. One rebuild
  // therefore answers it, and a request raised after this point is kept for the next Bind.
  if (rebuild_.exchange(0, std::memory_order_relaxed) != 0) rebuild = true;

  // The cheap path. Slots the set leaves out keep their entry in current_, so a colour that comes
  // back to such a slot does not count as gained.
  if (!rebuild && target_->IsValid()) {
    for (int32_t slot = 0; slot < AttachmentSet::kSlotCount; ++slot) {
      RenderTexture* texture = set.Get(slot);
      if (texture == nullptr) continue;
      if (current_.Get(slot) == nullptr) ++current_.count;
      current_.textures[slot] = texture;
      current_.values[slot] = set.values[slot];
    }
    // Records are in slot order: the colours come first.
    ApplyMasks(records, color_count, GetKeepStoreMask());
    // Only colours are passed: a changed depth or stencil texture has already forced the other
    // path, so the target's depth and stencil are still the right ones.
    target_->Attach(records, color_count);
    ++update_count_;
  } else {
    // The whole set is replaced here, so slots that are no longer used are forgotten, unlike on
    // the path above.
    current_ = set;
    // The mode packs two values: the low byte is for depth, the next byte for stencil. 0x0201
    // gives depth mode 1 and stencil mode 2.
    const int32_t depth_mode = depth_stencil_mode_ & 0xFF;
    const int32_t stencil_mode = (depth_stencil_mode_ >> 8) & 0xFF;
    if (depth_mode != kDepthModeNone && !shared_depth_stencil) {
      RenderTargetAttach& r = records[count++];
      r.index = kAttachDepth;
      r.width = width_;
      r.height = height_;
      // Any depth mode other than none and 32F gets a 16-bit depth buffer.
      r.format = depth_mode == kDepthMode32F ? kGraphicsFormatDepth32F : kGraphicsFormatDepth16;
      r.flags = ms_bit;
      r.samples = samples;
    }
    if (stencil_mode != kStencilModeNone && !shared_depth_stencil) {
      RenderTargetAttach& r = records[count++];
      r.index = kAttachStencil;
      r.width = width_;
      r.height = height_;
      r.format = kGraphicsFormatStencil8;
      r.flags = ms_bit;
      r.samples = samples;
    }
    // Has to come after the target's own depth and stencil records are appended, so that the keep
    // and store bits reach them too.
    ApplyMasks(records, count, GetKeepStoreMask());
    target_->Create(records, count, option_);
    ++create_count_;
  }

  // The viewport covers the area common to this set's attachments, not the grown size of the
  // target. Attachments of 1024x1024 and 512x2048 give a viewport of 512x1024.
  target_->BeginRender(kCubeFaceAll, 0);
  Viewport viewport;
  viewport.x = 0;
  viewport.y = 0;
  viewport.width = static_cast<int16_t>(new_w);
  viewport.height = static_cast<int16_t>(new_h);
  viewport.min_depth = 0.0f;
  viewport.max_depth = 1.0f;
  render_system->SetViewport(viewport);
}

// Closes what Bind began. Before a target exists there is nothing to end and the call has no
// effect.
void RenderFrameBuffer::EndRender() {
  if (target_ != nullptr) target_->EndRender();
}

// --- target commands ----------------------------------------------------------

BeginTargetRenderObj::BeginTargetRenderObj(RenderFrameBuffer* frame_buffer, const AttachmentSet& set, int32_t pass_tag,
                                           uint8_t allow_multisample)
    : frame_buffer_(frame_buffer), set_(set), pass_tag_(pass_tag), allow_multisample_(allow_multisample) {}

void BeginTargetRenderObj::Render(RenderDrawParameter* parameter) {
  if (frame_buffer_) frame_buffer_->Bind(parameter, set_, allow_multisample_ != 0);
}

EndTargetRenderObj::EndTargetRenderObj(RenderFrameBuffer* frame_buffer, int32_t pass_tag)
    : frame_buffer_(frame_buffer), pass_tag_(pass_tag) {}

void EndTargetRenderObj::Render(RenderDrawParameter* parameter) {
  (void)parameter;
  if (frame_buffer_) frame_buffer_->EndRender();
}

ClearRenderObj::ClearRenderObj(int32_t mask, const Vector4f& color, int32_t stencil, uint8_t quad, float depth)
    : mask_(mask), color_count_(1), depth_(depth), stencil_(stencil), quad_(quad) {
  colors_[0] = color;
  attachments_[0] = 0;
}

// Null entries or a negative count mean no colours, and entries beyond kMaxColors are dropped
// without notice. The entries are copied, so the caller's array need not outlive the constructor.
ClearRenderObj::ClearRenderObj(int32_t mask, const ClearEntry* entries, int32_t count, int32_t stencil, uint8_t quad,
                               float depth)
    : mask_(mask), depth_(depth), stencil_(stencil), quad_(quad) {
  if (entries == nullptr || count < 0) count = 0;
  if (count > kMaxColors) count = kMaxColors;
  for (int32_t i = 0; i < count; ++i) {
    attachments_[i] = entries[i].attachment;
    colors_[i] = Vector4f{entries[i].color[0], entries[i].color[1], entries[i].color[2], entries[i].color[3]};
  }
  color_count_ = static_cast<int8_t>(count);
}

// Two choices are combined: the render system's own clear or a drawn quad, and one colour or a
// list matched to attachments. All four calls get the same mask, stencil and depth.
void ClearRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) return;
  const uint32_t mask = static_cast<uint32_t>(mask_);
  if (quad_ == 0) {
    if (IsSingle()) {
      render_system->Clear(mask, colors_[0], stencil_, depth_);
    } else {
      render_system->ClearBuffers(mask, colors_, attachments_, color_count_, stencil_, depth_);
    }
  } else if (IsSingle()) {
    ClearByQuad(render_system, mask, colors_[0], stencil_, depth_);
  } else {
    ClearByQuad2(render_system, mask, colors_, attachments_, color_count_, stencil_, depth_);
  }
}

void ClearCommand::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system != nullptr) render_system->Clear(mask_, color_, stencil_, depth_);
}

void ViewportRenderObj::Render(RenderDrawParameter* parameter) {
  if (parameter != nullptr && parameter->render_system != nullptr) parameter->render_system->SetViewport(viewport_);
}

ScissorRenderObj::ScissorRenderObj(const ScissorRect* rect) { SetRect(rect); }

ScissorRenderObj::~ScissorRenderObj() = default;

// A null rectangle turns scissoring off through has_rect_; rect_ keeps its former value, which is
// why the flag must be passed along with it.
void ScissorRenderObj::SetRect(const ScissorRect* rect) {
  has_rect_ = rect != nullptr;
  if (rect != nullptr) rect_ = *rect;
}

// The render system must not be null; both Render methods that call this test it first.
void ScissorRenderObj::ApplyScissor(RenderSystem* render_system) {
  RenderManager* manager = render_system->GetRenderManager();
  if (manager == nullptr) return;
  render_system->SetScissorState(manager->GetScissorState(GetRect(), has_rect_ ? 1 : 0));
}

void ScissorRenderObj::Render(RenderDrawParameter* parameter) {
  if (parameter != nullptr && parameter->render_system != nullptr) ApplyScissor(parameter->render_system);
}

// Saves the scissor state before changing it. Each such object needs a PopStateRenderObj later in
// the queue, or the saved state stays on the stack.
void PushScissorRenderObj::Render(RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->render_system == nullptr) return;
  parameter->render_system->PushState(kPushScissor);
  ApplyScissor(parameter->render_system);
}

void PopStateRenderObj::Render(RenderDrawParameter* parameter) {
  if (parameter != nullptr && parameter->render_system != nullptr) parameter->render_system->PopState();
}

// --- texture copy -------------------------------------------------------------

RenderTextureRegion::RenderTextureRegion(int32_t l, int32_t t, int32_t r, int32_t b, Texture* texture,
                                         RenderTexture* render_texture)
    : left(l), top(t), right(r), bottom(b), texture_(texture), render_texture_(render_texture) {}

RenderTextureRegion::~RenderTextureRegion() = default;

// A plain texture takes precedence over a render texture. The latter is asked at the time of the
// call, so a region may be built before its render texture has been created.
Texture* RenderTextureRegion::GetTexture() const {
  if (texture_ != nullptr) return texture_.Get();
  return render_texture_ ? render_texture_->GetTexture() : nullptr;
}

CopyTextureRenderObj::CopyTextureRenderObj(RenderTextureRegion* region, const Viewport& viewport, uint8_t blend)
    : region_(region), viewport_(viewport), blend_(blend) {}

void CopyDepthRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  RenderTarget* target = source_ ? source_->GetRenderTarget() : nullptr;
  if (render_system == nullptr) return;
  // Where the back end cannot copy (formats or sample counts that differ, a
  // multisampled window, ES 2), the drawn target's depth is cleared
  // instead: what is drawn after the frame finds no stale depth.
  if (target == nullptr || !render_system->CopyDepthFrom(target, from_, to_)) {
    // Also reached when there is no source or its target does not exist yet. Depth 1 is the far
    // end of the viewport range that Bind sets.
    render_system->Clear(kClearDepth, Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
  }
}

namespace {
bool SameViewport(const Viewport& a, const Viewport& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.min_depth == b.min_depth &&
         a.max_depth == b.max_depth;
}
}  // namespace

// Tells whether this object already does the wanted copy and can be submitted again as it is. The
// viewports are compared exactly, depth range included, so any change asks for a new object.
bool CopyDepthRenderObj::Copies(const RenderFrameBuffer* source, const Viewport& from, const Viewport& to) const {
  return source_.Get() == source && SameViewport(from_, from) && SameViewport(to_, to);
}

// Maps x from 0..width and y from 0..height to -1..1, with the translation in elements 12 to 14.
// At width 1920, x = 960 gives 960 * 2 / 1920 - 1 = 0. Vertices at z = 0 come out at depth 0.5. A
// zero size gives scale 0 instead of a division by zero.
void CopyTextureRenderObj::OrthoMatrix(int16_t width, int16_t height, float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = width != 0 ? 2.0f / static_cast<float>(width) : 0.0f;
  out[5] = height != 0 ? 2.0f / static_cast<float>(height) : 0.0f;
  out[10] = -0.5f;
  out[12] = -1.0f;
  out[13] = -1.0f;
  out[14] = 0.5f;
  out[15] = 1.0f;
}

// Draws the region's texture as one quad through a command built for this draw. A missing texture,
// manager, technique or command means nothing is drawn and no state has been pushed.
void CopyTextureRenderObj::Render(RenderDrawParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  Texture* texture = region_ ? region_->GetTexture() : nullptr;
  if (render_system == nullptr || texture == nullptr) return;
  RenderManager* manager = render_system->GetRenderManager();
  Technique* technique = manager != nullptr ? manager->FindTechnique(builtin::TECH_TEXTURE_CHECK) : nullptr;
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (pass == nullptr) return;
  const SmartPtr<RenderCommand> command = SmartPtr<RenderCommand>::Adopt(render_system->CreateRenderObject());
  if (command == nullptr) return;
  ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(blend_ != 0 ? 2 : 0);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager->GetRasterizerStateByIndex(1);
  command->SetMode(RenderCommand::kModeTechnique);

  float ortho[16];
  OrthoMatrix(viewport_.width, viewport_.height, ortho);
  // The pass belongs to the manager's technique, not to this command, so the matrix is written
  // again before each draw.
  SetPassMat4(pass, 0, 0, ortho);

  const float l = static_cast<float>(region_->left);
  const float t = static_cast<float>(region_->top);
  const float w = static_cast<float>(region_->right - region_->left);
  const float h = static_cast<float>(region_->bottom - region_->top);
  const float positions[12] = {l, t, 0.0f, l + w, t, 0.0f, l, t - h, 0.0f, l + w, t - h, 0.0f};
  // In the same vertex order as the positions: u follows x from left to right, and v is 1 on the
  // edge at y = t and 0 on the edge at y = t - h.
  const float texcoords[8] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  const float offsets[12] = {};
  // These references keep the three buffers alive until the draw below is done and release them on
  // return; the array handed to the geometry holds bare pointers.
  const SmartPtr<VertexBuffer> held[3] = {
      SmartPtr<VertexBuffer>::Adopt(CreateVertexBufferResource(render_system, positions, sizeof(positions),
                                                               kTargetsVertexUsage, kTargetsTraceId)),
      SmartPtr<VertexBuffer>::Adopt(CreateVertexBufferResource(render_system, texcoords, sizeof(texcoords),
                                                               kTargetsVertexUsage, kTargetsTraceId)),
      SmartPtr<VertexBuffer>::Adopt(
          CreateVertexBufferResource(render_system, offsets, sizeof(offsets), kTargetsVertexUsage, kTargetsTraceId))};
  VertexBuffer* buffers[3] = {held[0].Get(), held[1].Get(), held[2].Get()};
  // Bytes per vertex: three floats of position, two of texture coordinate, three of offset.
  const uint32_t strides[3] = {12, 8, 12};
  RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetVertexStreamsSimple(buffers, strides, nullptr, 3);
  geometry->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(&texture, 1, 0);

  // The pass's viewport is saved around the draw, so objects queued after the copy find it
  // unchanged.
  render_system->PushState(kPushViewport);
  render_system->SetViewport(viewport_);
  render_system->Render(command.Get());
  render_system->PopState();
}

// --- pass state ---------------------------------------------------------------

PassStateRenderObj::PassStateRenderObj(PassRecord* record, const Viewport& viewport, int32_t format)
    : record_(record), viewport_(viewport), format_(format) {}

// The record is written when the queue reaches this object, not when it is built, so objects drawn
// earlier still see the former viewport and format.
void PassStateRenderObj::Render(RenderDrawParameter* parameter) {
  (void)parameter;
  if (!record_) return;
  record_->viewport = viewport_;
  record_->format = format_;
}

}  // namespace vitrel
