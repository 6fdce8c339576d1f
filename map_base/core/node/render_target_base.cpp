/*
 * Fills off-screen textures and draws them back over the frame as a quad. The frame-buffer target
 * is created in Begin and closed in End, whereas the capture target does its work in End by
 * copying from the current frame buffer. Draw and DrawCopy then fetch the result through the
 * virtual GetTexture, share one cached vertex buffer through PrepareQuad and submit a single
 * command. Without a valid texture they return false, so a Begin or a capture has to come first.
 */
#include "map_base/core/node/render_target_base.h"

#include <math.h>
#include <string.h>

#include "map_base/core/node/target_quad_techniques.h"
#include "map_base/core/node/viewport_rect.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace maco {

namespace {

// Attachment flag added to every attachment of a frame-buffer target.
constexpr uint32_t kFboAttachmentFlag = 0x1000000;
constexpr uint32_t kDepthAttachment = 8;
constexpr uint32_t kStencilAttachment = 9;
// Sampler presets of the target's colour texture.
constexpr uint32_t kSamplerPresetLinear = 7;
constexpr uint32_t kSamplerPresetPoint = 5;
// Blend presets of the quad draws: none, alpha, copy.
constexpr uint32_t kBlendPresetOpaque = 0;
constexpr uint32_t kBlendPresetAlpha = 2;
constexpr uint32_t kBlendPresetCopy = 5;
constexpr float kOpaqueFrom = 0.99f;
constexpr float kQuadSizeTolerance = 1e-8f;
// Usage and trace id of the quad's vertex buffer.
constexpr uint32_t kQuadVertexUsage = 0x800000;
constexpr int32_t kQuadTraceId = 27;
constexpr uint32_t kQuadVertexCount = kTexturedQuadVertexCount;
// Position (x, y, z) and texture coordinate (u, v) of one quad vertex.
constexpr uint32_t kQuadFloatsPerVertex = kTexturedQuadVertexFloats;
constexpr uint32_t kQuadStride = kQuadFloatsPerVertex * sizeof(float);

// Gives up the holder's reference and nulls the pointer, so a repeated call does nothing and the
// lazy creation code sees an empty slot.
template <class T>
void ReleasePooled(T** holder) {
  if (*holder != nullptr) (*holder)->Release();
  *holder = nullptr;
}

// The tolerance is absolute. Neighbouring floats around 1.0 lie at least 6e-8 apart, so at that
// size even the smallest change of scale counts as different.
bool Differs(float a, float b) { return fabsf(a - b) > kQuadSizeTolerance; }

}  // namespace

RenderTargetBase::~RenderTargetBase() { ReleasePooled(&quad_); }

bool RenderTargetBase::Draw(vitrel::RenderSystem* rs, float opacity, uint8_t flag) {
  // Written as a negated comparison so that a NaN opacity is turned away along with zero and
  // negative ones.
  if (rs == nullptr || !(opacity > 0.0f)) return false;
  vitrel::Texture* texture = GetTexture();
  if (texture == nullptr || !texture->IsValid()) return false;
  float matrix[16];
  if (!PrepareQuad(rs, matrix)) return false;
  vitrel::Technique* technique = FindTargetQuadTechnique(rs, flag != 0);
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (pass == nullptr) return false;
  // Created before the pass parameters are touched, so a failure here leaves the values shared
  // with other draws as they were.
  vitrel::RenderCommand* command = rs->CreateRenderObject();
  if (command == nullptr) return false;
  // The pass's parameters are shared by every draw of the technique: both
  // are set here, right before the immediate draw.
  const float clamped = opacity > 1.0f ? 1.0f : opacity;
  vitrel::SetPassMat4(pass, kTargetQuadVertexStage, kTargetQuadMatrixMember, matrix);
  vitrel::SetPassFloat(pass, kTargetQuadPixelStage, kTargetQuadOpacityMember, &clamped);
  // No null check is needed: the technique lookup above returns null when there is no render
  // manager, and that case has already left.
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  // An opacity of 0.5 selects the alpha preset, while 0.995 selects the unblended one even though
  // the shader still receives 0.995. Testing the unclamped value changes nothing, since anything
  // above 1 is clamped to 1 and both are past the threshold.
  set->blend = manager->GetBlendStateByIndex(opacity < kOpaqueFrom ? kBlendPresetAlpha : kBlendPresetOpaque);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager->GetRasterizerStateByIndex(0);
  command->SetMode(vitrel::RenderCommand::kModeTechnique);
  // Both streams read the same interleaved buffer. A vertex is 5 floats, so the stride is 20
  // bytes, with the position at byte 0 and the texture coordinate at byte 12.
  vitrel::VertexBuffer* buffers[2] = {quad_, quad_};
  const uint32_t strides[2] = {kQuadStride, kQuadStride};
  const uint32_t stream_offsets[2] = {0, 3 * sizeof(float)};
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetVertexStreamsSimple(buffers, strides, stream_offsets, 2);
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(&texture, 1, 0);
  rs->Render(command);
  command->Release();
  return true;
}

bool RenderTargetBase::DrawCopy(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return false;
  vitrel::Texture* texture = GetTexture();
  if (texture == nullptr || !texture->IsValid()) return false;
  float matrix[16];
  if (!PrepareQuad(rs, matrix)) return false;
  // Opacity plays no part in this path. SetCopyBlend decides between the alpha preset and the copy
  // preset.
  return DrawTexturedQuad(rs, texture, quad_, matrix, copy_blend_ != 0 ? kBlendPresetAlpha : kBlendPresetCopy);
}

bool DrawTexturedQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture, vitrel::VertexBuffer* quad,
                      const float matrix[16], uint32_t blend_index) {
  if (rs == nullptr || texture == nullptr || quad == nullptr || matrix == nullptr) return false;
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::Technique* technique =
      manager != nullptr ? manager->FindTechnique(vitrel::builtin::TECH_TEXTURE_CHECK) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  // A null manager also ends here, because it leaves technique and pass null. The code below
  // therefore uses manager without a further check.
  if (pass == nullptr) return false;

  // Fills the third vertex stream with 4 vertices of 3 zero floats, 48 bytes in all. The buffer
  // belongs to this call and is made anew for each draw.
  const float zero_offsets[kQuadVertexCount * 3] = {};
  vitrel::VertexBuffer* offsets =
      vitrel::CreateVertexBufferResource(rs, zero_offsets, sizeof(zero_offsets), kQuadVertexUsage, kQuadTraceId);
  if (offsets == nullptr) return false;

  vitrel::RenderCommand* command = rs->CreateRenderObject();
  if (command == nullptr) {
    // The offsets buffer is already owned at this point, so this exit has to release it; the
    // earlier exits own nothing yet.
    ReleasePooled(&offsets);
    return false;
  }
  vitrel::ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(blend_index);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager->GetRasterizerStateByIndex(0);
  command->SetMode(vitrel::RenderCommand::kModeTechnique);
  // The matrix is stored in the pass, not in the command, so it is set after the last early return
  // and just before the draw that uses it.
  vitrel::SetPassMat4(pass, 0, 0, matrix);

  vitrel::VertexBuffer* buffers[3] = {quad, quad, offsets};
  const uint32_t strides[3] = {kQuadStride, kQuadStride, 12};
  const uint32_t stream_offsets[3] = {0, 3 * sizeof(float), 0};
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetVertexStreamsSimple(buffers, strides, stream_offsets, 3);
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(&texture, 1, 0);
  rs->Render(command);
  command->Release();
  // Released after Render has used it. The quad and the texture remain the caller's and keep their
  // references.
  ReleasePooled(&offsets);
  return true;
}

// Leaves the vertex buffer in quad_ for the caller and writes the matrix on each successful call;
// only the buffer is cached. The matrix uses the unscaled size, so the scale shrinks or grows the
// quad on screen: with width 200 and scale 0.5 the right edge is at x = 100, which maps to 100 * 2
// / 200 - 1 = 0, the middle of clip space.
bool RenderTargetBase::PrepareQuad(vitrel::RenderSystem* rs, float matrix[16]) {
  if (width_ <= 0 || height_ <= 0) return false;

  // The quad in pixels: the target's area scaled, top-left at the origin;
  // rebuilt only when the scale or size changed.
  if (quad_ == nullptr || Differs(quad_scale_x_, scale_x_) || Differs(quad_scale_y_, scale_y_) ||
      quad_width_ != width_ || quad_height_ != height_) {
    ReleasePooled(&quad_);
    const float w = static_cast<float>(width_) * scale_x_;
    const float h = static_cast<float>(height_) * scale_y_;
    // Pixel y grows downwards while v grows upwards, so the top edge (y = 0) takes v = 1 and the
    // bottom edge takes v = 0. Swapping them would draw the image upside down.
    const float vertices[kQuadVertexCount * kQuadFloatsPerVertex] = {
        0.0f, 0.0f, 0.0f, 0.0f, 1.0f,  //
        w,    0.0f, 0.0f, 1.0f, 1.0f,  //
        0.0f, h,    0.0f, 0.0f, 0.0f,  //
        w,    h,    0.0f, 1.0f, 0.0f,
    };
    quad_ = vitrel::CreateVertexBufferResource(rs, vertices, sizeof(vertices), kQuadVertexUsage, kQuadTraceId);
    if (quad_ == nullptr) return false;
    // The size and scale are recorded only once the buffer exists. After a failed creation quad_
    // is null, which by itself forces another attempt on the next call.
    quad_scale_x_ = scale_x_;
    quad_scale_y_ = scale_y_;
    quad_width_ = width_;
    quad_height_ = height_;
  }

  // Pixel space to clip space: x * 2 / w - 1, 1 - y * 2 / h (column-major).
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  const float ortho[16] = {2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f,  -2.0f / h, 0.0f, 0.0f,
                           0.0f,     0.0f, 1.0f, 0.0f, -1.0f, 1.0f,      0.0f, 1.0f};
  memcpy(matrix, ortho, sizeof(ortho));
  return true;
}

// --- frame-buffer target --------------------------------------------------------

FboTarget::FboTarget(int32_t width, int32_t height, bool attachment_flag, bool sampler_flag, int32_t draw_order)
    : attachment_flag_(attachment_flag ? 1 : 0), sampler_flag_(sampler_flag ? 1 : 0) {
  // Assigned in the body because these members belong to the base class and cannot appear in this
  // constructor's initialiser list.
  width_ = width;
  height_ = height;
  draw_order_ = draw_order;
}

FboTarget::~FboTarget() { ReleasePooled(&target_); }

void FboTarget::Begin(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return;
  if (target_ == nullptr) target_ = rs->CreateRenderTarget();
  if (target_ == nullptr) return;
  // Attachments are described only while the GPU target is not valid. SetDepthStencil must
  // therefore be called before the first successful Begin; later calls do not alter a target that
  // stays valid.
  if (!target_->IsValid()) {
    const uint32_t extra = attachment_flag_ != 0 ? kFboAttachmentFlag : 0;
    vitrel::RenderTargetAttach attach[3];
    uint32_t count = 1;
    attach[0].index = 0;
    attach[0].format = vitrel::kGraphicsFormatRGBA8;
    if (depth_stencil_ != 0) {
      attach[1].index = kDepthAttachment;
      attach[1].format = vitrel::kGraphicsFormatDepth16;
      attach[2].index = kStencilAttachment;
      attach[2].format = vitrel::kGraphicsFormatStencil8;
      count = 3;
    }
    for (uint32_t i = 0; i < count; ++i) {
      // The attachment fields are 16 bits wide, so width and height must lie between 1 and 65535.
      attach[i].width = static_cast<uint16_t>(width_);
      attach[i].height = static_cast<uint16_t>(height_);
      attach[i].flags |= extra;
    }
    // Zero means success. On failure rendering is not begun, and target_ is kept so that a later
    // Begin can try Create again if it is still not valid.
    if (target_->Create(attach, count, draw_order_) != 0) return;
    vitrel::Texture* color = target_->GetAttachmentTexture(0);
    vitrel::RenderManager* manager = rs->GetRenderManager();
    if (color != nullptr && manager != nullptr) {
      color->SetSamplerState(
          manager->GetSamplerStateByIndex(sampler_flag_ != 0 ? kSamplerPresetLinear : kSamplerPresetPoint));
    }
  }
  target_->BeginRender(vitrel::kCubeFaceAll, 0);
}

void FboTarget::End(vitrel::RenderSystem* rs) {
  (void)rs;
  // Mirrors the checks in Begin, so an End without a usable target does not close a pass that was
  // never opened.
  if (target_ != nullptr && target_->IsValid()) target_->EndRender();
}

bool FboTarget::Read(vitrel::RenderSystem* rs, vitrel::ReadPixelResult& result, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
  (void)rs;
  if (target_ == nullptr || !target_->IsValid()) return false;
  // Rows are tightly packed at 4 bytes per RGBA8 pixel, so a 256-pixel-wide read has a row stride
  // of 1024 bytes.
  return target_->ReadPixels(result, x, y, width, height, width * 4, vitrel::kPixelFormatRGBA8);
}

vitrel::Texture* FboTarget::GetTexture() {
  return target_ != nullptr && target_->IsValid() ? target_->GetAttachmentTexture(0) : nullptr;
}

// --- capture target -------------------------------------------------------------

CaptureTarget::CaptureTarget(int32_t x, int32_t y, int32_t width, int32_t height, int32_t texture_width,
                             int32_t texture_height, uint32_t format_word, uint8_t flag, int32_t draw_order)
    : x_(x),
      y_(y),
      texture_width_(texture_width),
      texture_height_(texture_height),
      format_word_(format_word),
      flag_(flag) {
  width_ = width;
  height_ = height;
  draw_order_ = draw_order;
}

CaptureTarget::~CaptureTarget() { ReleasePooled(&texture_); }

void CaptureTarget::End(vitrel::RenderSystem* rs) {
  if (rs == nullptr || texture_width_ <= 0 || texture_height_ <= 0) return;
  if (texture_ == nullptr) texture_ = rs->CreateTexture();
  if (texture_ == nullptr) return;
  // The copied area takes the texture's size, not width_ and height_, which only shape the quad
  // drawn later.
  vitrel::TextureDesc desc(static_cast<uint16_t>(texture_width_), static_cast<uint16_t>(texture_height_),
                           vitrel::kGraphicsFormatRGBA8);
  desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  // Negative origins become 0 before the unsigned cast; otherwise -5 would turn into 65531.
  desc.source_x = static_cast<uint16_t>(x_ < 0 ? 0 : x_);
  desc.source_y = static_cast<uint16_t>(y_ < 0 ? 0 : y_);
  // Non-zero means the copy failed. The texture object stays in place, perhaps without contents,
  // which is why the draws test IsValid as well as null.
  if (texture_->CopyTexImage2D(desc, false, 0) != 0) return;
  vitrel::RenderManager* manager = rs->GetRenderManager();
  if (manager != nullptr) texture_->SetSamplerState(manager->GetSamplerStateByIndex(kSamplerPresetLinear));
}

void CaptureTarget::Resize(const ViewportRect& viewport, uint32_t format_word) {
  // Compared before the assignments below overwrite the old values; afterwards the sizes and
  // format would always look unchanged.
  const bool changed =
      viewport.width != texture_width_ || viewport.height != texture_height_ || format_word != format_word_;
  x_ = viewport.x;
  y_ = viewport.y;
  width_ = viewport.width;
  height_ = viewport.height;
  texture_width_ = viewport.width;
  texture_height_ = viewport.height;
  format_word_ = format_word;
  // Both operands were just set from the viewport, so a positive size gives exactly 1. The test
  // avoids dividing by zero for an empty viewport.
  scale_x_ = texture_width_ > 0 ? static_cast<float>(width_) / static_cast<float>(texture_width_) : 1.0f;
  scale_y_ = texture_height_ > 0 ? static_cast<float>(height_) / static_cast<float>(texture_height_) : 1.0f;
  // A viewport that only moves, say from x = 0 to x = 10, keeps its texture. After a release
  // GetTexture returns null, so nothing is drawn until End captures again.
  if (changed) ReleasePooled(&texture_);
}

}  // namespace maco
