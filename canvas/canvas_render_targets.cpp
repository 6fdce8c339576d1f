// The canvas renderer's texture table and its offscreen render targets:
// creation, copies of one target into another and pixel read-back.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "canvas/canvas_render.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/log.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace canvas_2d {
namespace {

// Keeps two id-keyed tables: textures, made from pixels or adopted from the engine, and offscreen
// targets. Texture ids come from one rising counter, while target ids are chosen by the caller.
// Copying one target into another only records a draw call, with its strip, paint block and
// nearest-sampling flag, for Flush to execute later; creating a target and reading its pixels use
// the render system at once. Code that creates, destroys, swaps or reads a target also resets the
// remembered binding, so the next draw looks its target up again.
constexpr const char* kLogTag = "canvas";
constexpr uint32_t kFormatRgb8 = 0x200813;
constexpr uint32_t kFormatRgb565 = 0x200611;
constexpr uint32_t kFormatR8 = 0x400811;
constexpr uint32_t kFormatDepth16 = 0xA00813;
constexpr uint32_t kFormatStencil8 = 0;
// For sides of 1 or more this amounts to plain equality, since neighbouring floats there lie
// further apart than 1e-8.
constexpr float kSizeEpsilon = 1e-8f;
// Positions and texel offsets this close to whole pixels are whole.
constexpr float kExactCopyEpsilon = 1e-3f;
// Eight floats: the premultiplied colour in the first four, zeros in the rest.
constexpr uint32_t kTargetImageBlockBytes = 32;
// 32767 is the largest side that survives the casts to int16_t for target sizes and viewports, and
// it also fits the uint16_t fields of the descriptions.
constexpr int32_t kMaxTextureSide = 0x7FFF;

// A kind outside the table gives 0, which CreateTexture takes as a refusal, so a new kind needs a
// case here and in BytesOfKind.
uint32_t FormatOfKind(int32_t kind) {
  switch (kind) {
    case kTextureKindAlpha:
      return kFormatR8;
    case kTextureKindRgba:
      return vitrel::kFormatCodeRGBA8;
    case kTextureKindRgb:
      return kFormatRgb8;
    case kTextureKindRgb565:
      return kFormatRgb565;
    default:
      return 0;
  }
}

// The default covers RGBA. CreateTexture has already refused unknown kinds through FormatOfKind by
// the time it asks.
uint32_t BytesOfKind(int32_t kind) {
  switch (kind) {
    case kTextureKindAlpha:
      return 1;
    case kTextureKindRgb:
      return 3;
    case kTextureKindRgb565:
      return 2;
    default:
      return 4;
  }
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95 is
// 64. Zero and negative values are refused first.
bool PowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// The flags stored in the entry are the ones left after unsupported bits were dropped, so they can
// differ from what the caller asked for.
int32_t CanvasRender::CreateTexture(int32_t kind, int32_t width, int32_t height, uint32_t flags,
                                    const uint8_t* pixels) {
  const uint32_t format = FormatOfKind(kind);
  if (rs_ == nullptr || format == 0 || width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide)
    return 0;
  // Without power-of-two sides a texture can neither repeat nor be
  // mipmapped on OpenGL ES 2.
  if (!PowerOfTwo(width) || !PowerOfTwo(height)) {
    // All three go even if only one side is at fault: a 64 by 100 texture loses horizontal repeat
    // too.
    flags &= ~(kImageFlagMipmaps | kImageFlagRepeatX | kImageFlagRepeatY);
  }
  vitrel::TextureDesc desc;
  desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  desc.format = format;
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  // Rows are tightly packed, so only four-byte pixels are sure to end on a multiple of 4. An RGB
  // row of 5 pixels is 15 bytes; with alignment 4 the upload would step 16 and skew every
  // following row.
  desc.unpack_alignment = BytesOfKind(kind) == 4 ? 4 : 1;
  desc.trace_id = trace_id_;
  if ((flags & kImageFlagMipmaps) != 0) desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
  vitrel::SmartPtr<vitrel::Texture> texture =
      vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs_, pixels, desc));
  if (!texture) return 0;
  vitrel::SamplerDesc sampler;
  const bool mipmaps = (flags & kImageFlagMipmaps) != 0;
  // Nearest wins when both nearest and mipmaps are requested.
  sampler.filter = (flags & kImageFlagNearest) != 0 ? kSamplerFilterNearest
                   : mipmaps                        ? kSamplerFilterMipmapLinear
                                                    : kSamplerFilterLinear;
  sampler.wrap_s = (flags & kImageFlagRepeatX) != 0 ? kSamplerWrapRepeat : kSamplerWrapClamp;
  sampler.wrap_t = (flags & kImageFlagRepeatY) != 0 ? kSamplerWrapRepeat : kSamplerWrapClamp;
  texture->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
  // The smaller levels are computed from the uploaded pixels, so there is nothing to derive them
  // from when the texture starts uninitialised.
  if (mipmaps && pixels != nullptr) texture->GenerateMipmap();
  // The counter stops at INT32_MAX instead of overflowing. Ids are not handed out again after a
  // deletion, so a stale id finds nothing rather than another texture.
  if (last_texture_id_ == INT32_MAX) return 0;
  const int32_t id = ++last_texture_id_;
  CanvasTexture& entry = textures_[id];
  entry.texture = texture;
  entry.kind = kind;
  entry.flags = flags;
  entry.width = width;
  entry.height = height;
  return id;
}

// An unknown id is ignored. An adopted id deleted here may stay in adopted_, where the later erase
// simply finds nothing.
void CanvasRender::DeleteTexture(int32_t id) { textures_.erase(id); }

bool CanvasRender::UpdateTexture(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                 const uint8_t* pixels) {
  auto it = textures_.find(id);
  // The bounds are tested by subtraction so that x + width cannot overflow. In a 256 wide texture
  // a 64 wide update may start at 192 at most. Adopted textures keep a recorded size of 0 by 0, so
  // every update of them is refused here.
  if (it == textures_.end() || !it->second.texture || pixels == nullptr || width <= 0 || height <= 0 || x < 0 ||
      y < 0 || x > it->second.width - width || y > it->second.height - height) {
    return false;
  }
  vitrel::TextureUpdate update;
  update.data = const_cast<uint8_t*>(pixels);
  vitrel::TextureRegion region;
  region.x0 = x;
  region.y0 = y;
  // The far edges are exclusive: x 10 with width 20 gives 10 to 30.
  region.x1 = x + width;
  region.y1 = y + height;
  const bool prepared = it->second.texture->Update(update, 0, vitrel::kTextureUpdateUpload, &region, 0);
  // The commit runs even when Update returned false; the two results are joined only in the return
  // value.
  const bool committed = it->second.texture->CommitUpdate();
  return prepared && committed;
}

// The entry is marked RGBA whatever the texture's own format is, and its width and height stay 0.
// Only the premultiplied flag is taken from the caller.
int32_t CanvasRender::AdoptTexture(vitrel::Texture* texture, bool premultiplied) {
  if (texture == nullptr || last_texture_id_ == INT32_MAX) return 0;
  CanvasTexture entry;
  entry.texture = texture;
  entry.kind = kTextureKindRgba;
  entry.flags = premultiplied ? kImageFlagPremultiplied : 0;
  const int32_t id = ++last_texture_id_;
  textures_[id] = std::move(entry);
  adopted_.push_back(id);
  return id;
}

void CanvasRender::ReleaseAdoptedTextures() {
  // Erasing by id leaves textures made by CreateTexture alone, as both kinds share one table and
  // one counter.
  for (int32_t id : adopted_) textures_.erase(id);
  adopted_.clear();
}

// Id 0 stands for no texture. The pointer leads into the table and stays valid while other entries
// come and go, but not after this id is erased.
const CanvasTexture* CanvasRender::FindTexture(int32_t id) const {
  if (id == 0) return nullptr;
  auto it = textures_.find(id);
  return it != textures_.end() ? &it->second : nullptr;
}

// On an id already in use, an equal size keeps the target and its pixels, while another size
// destroys it first. The old target is therefore gone even if making the new one then fails.
bool CanvasRender::CreateRenderTarget(int32_t id, float width, float height, float scale) {
  auto it = targets_.find(id);
  if (it != targets_.end()) {
    float w = 0.0f, h = 0.0f;
    GetRenderTargetSize(id, &w, &h);
    if (fabsf(w - width) <= kSizeEpsilon && fabsf(h - height) <= kSizeEpsilon) {
      // Made again at its size: the content stays, the scale is the new one.
      it->second.scale = scale;
      return true;
    }
    DestroyRenderTarget(id);
  }
  // The negated comparisons also refuse NaN, which would pass a test written as width < 1.
  if (rs_ == nullptr || !(width >= 1.0f) || !(height >= 1.0f) || width > kMaxTextureSide || height > kMaxTextureSide) {
    VITREL_LOGE(kLogTag, "CreateRenderTarget Error");
    return false;
  }
  vitrel::SmartPtr<vitrel::RenderTarget> target =
      vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs_->CreateRenderTarget());
  if (!target) {
    VITREL_LOGE(kLogTag, "CreateRenderTarget Error");
    return false;
  }
  // The fraction is cut off, so 100.7 gives a side of 100.
  const uint16_t w = static_cast<uint16_t>(static_cast<int16_t>(width));
  const uint16_t h = static_cast<uint16_t>(static_cast<int16_t>(height));
  vitrel::RenderTargetAttach attach[3];
  const uint32_t indexes[3] = {vitrel::kAttachColor0, vitrel::kAttachDepth, vitrel::kAttachStencil};
  const uint32_t formats[3] = {vitrel::kFormatCodeRGBA8, kFormatDepth16, kFormatStencil8};
  for (int i = 0; i < 3; ++i) {
    attach[i].index = indexes[i];
    attach[i].width = w;
    attach[i].height = h;
    attach[i].format = formats[i];
  }
  vitrel::Texture* colour = nullptr;
  // Create reports success with 0; on any other result colour stays null and the next test fails
  // the whole creation.
  if (target->Create(attach, 3, trace_id_) == 0) colour = target->GetAttachmentTexture(vitrel::kAttachColor0);
  if (colour == nullptr || !target->IsValid()) {
    VITREL_LOGE(kLogTag, "CreateRenderTarget Error");
    return false;
  }
  vitrel::SamplerDesc sampler;
  sampler.filter = kSamplerFilterLinear;
  sampler.wrap_s = sampler.wrap_t = kSamplerWrapClamp;
  colour->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
  // The table is touched only once the target is complete, so the failures above leave no
  // half-made entry behind.
  RenderTargetEntry& entry = targets_[id];
  entry.target = target;
  entry.scale = scale;
  entry.clip = 0;
  // Bound entries are looked up again for the next call.
  bound_entry_ = nullptr;
  bound_target_id_ = kNoTargetBound;
  if (rs_->PushRenderTarget(target.Get())) {
    vitrel::Viewport viewport;
    viewport.width = static_cast<int16_t>(w);
    viewport.height = static_cast<int16_t>(h);
    // The viewport must cover the whole new target during the clear; the push and pop give the
    // caller's viewport back afterwards.
    rs_->PushState(vitrel::kPushViewport);
    rs_->SetViewport(viewport);
    rs_->Clear(vitrel::kClearColor | vitrel::kClearDepth | vitrel::kClearStencil,
               vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 0.0f);
    rs_->PopState();
    rs_->PopRenderTarget(target.Get());
  }
  VITREL_LOGI(kLogTag, "CreateRenderTarget Sucess ptr=%p", static_cast<void*>(target.Get()));
  return true;
}

void CanvasRender::DestroyRenderTarget(int32_t id) {
  VITREL_LOGI(kLogTag, "DestroyRenderTarget id:%d", id);
  auto it = targets_.find(id);
  if (it == targets_.end()) return;
  VITREL_LOGI(kLogTag, "DestroyRenderTarget ok ptr=%p", static_cast<void*>(it->second.target.Get()));
  // bound_entry_ points into the map's own storage, so the target has to be unbound before the
  // erase frees that entry.
  if (bound_entry_ == &it->second) UnbindTarget();
  bound_entry_ = nullptr;
  bound_target_id_ = kNoTargetBound;
  targets_.erase(it);
}

// Exchanges the contents under the two ids: target, scale and clip flag move together. Nothing
// happens unless both exist.
void CanvasRender::SwapRenderTargets(int32_t a, int32_t b) {
  auto ia = targets_.find(a);
  auto ib = targets_.find(b);
  if (ia == targets_.end() || ib == targets_.end()) return;
  std::swap(ia->second, ib->second);
  // The entry's address still belongs to the same id but now holds the other target, so the
  // remembered binding would be wrong.
  bound_entry_ = nullptr;
  bound_target_id_ = kNoTargetBound;
}

// The size comes from the colour texture itself, so it is the whole-number size after truncation,
// not the floats passed at creation.
void CanvasRender::GetRenderTargetSize(int32_t id, float* width, float* height) const {
  vitrel::Texture* colour = GetRenderTargetTexture(id);
  *width = colour != nullptr ? static_cast<float>(colour->GetDesc().width) : 0.0f;
  *height = colour != nullptr ? static_cast<float>(colour->GetDesc().height) : 0.0f;
}

bool CanvasRender::GetRenderTargetScale(int32_t id, float* out) const {
  auto it = targets_.find(id);
  if (it == targets_.end()) return false;
  *out = it->second.scale;
  return true;
}

vitrel::Texture* CanvasRender::GetRenderTargetTexture(int32_t id) const {
  auto it = targets_.find(id);
  if (it == targets_.end() || !it->second.target) return nullptr;
  return it->second.target->GetAttachmentTexture(vitrel::kAttachColor0);
}

// Takes the bounds of positions and texture coordinates, checks that the four vertices are corners
// of an upright rectangle, then compares sizes in texels. For a 200 by 100 target, a quad from
// (10, 20) to (110, 70) with u and v from 0 to 0.5 covers 100 by 50 texels on 100 by 50 pixels and
// passes; widened to 110 pixels it fails.
bool CanvasRender::IsExactCopy(int32_t src_id, const RenderVertex* vertices, int32_t count) const {
  if (count != 4 || vertices == nullptr) return false;
  float tw = 0.0f, th = 0.0f;
  GetRenderTargetSize(src_id, &tw, &th);
  if (!(tw > 0.0f && th > 0.0f)) return false;
  float x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0;
  float u0 = vertices[0].u, u1 = u0, v0 = vertices[0].v, v1 = v0;
  for (int32_t i = 1; i < count; ++i) {
    x0 = std::min(x0, vertices[i].x);
    x1 = std::max(x1, vertices[i].x);
    y0 = std::min(y0, vertices[i].y);
    y1 = std::max(y1, vertices[i].y);
    u0 = std::min(u0, vertices[i].u);
    u1 = std::max(u1, vertices[i].u);
    v0 = std::min(v0, vertices[i].v);
    v1 = std::max(v1, vertices[i].v);
  }
  // An axis-aligned rectangle drawn without rotation: each corner's
  // texture coordinates follow its position alone.
  for (int32_t i = 0; i < count; ++i) {
    // Each vertex must lie on exactly one of the two edges per axis. The sides compare equal both
    // for a point between the edges and for a quad of no width or height, so both are refused.
    if ((vertices[i].x == x0) == (vertices[i].x == x1) || (vertices[i].y == y0) == (vertices[i].y == y1)) return false;
    for (int32_t j = 0; j < i; ++j) {
      // Vertices sharing an x must share u, and those sharing a y must share v; a texture turned
      // by 90 degrees fails here.
      if (vertices[i].x == vertices[j].x && vertices[i].u != vertices[j].u) return false;
      if (vertices[i].y == vertices[j].y && vertices[i].v != vertices[j].v) return false;
    }
  }
  const auto whole = [](float value) { return fabsf(value - roundf(value)) <= kExactCopyEpsilon; };
  const auto same = [](float a, float b) { return fabsf(a - b) <= kExactCopyEpsilon; };
  // Only the lower corner needs the whole-number test, because equal extents then keep the texels
  // in step with the pixels across the quad.
  return whole(x0) && whole(y0) && whole(u0 * tw) && whole(v0 * th) && same(x1 - x0, (u1 - u0) * tw) &&
         same(y1 - y0, (v1 - v0) * th);
}

// From AllocCall on, each failure must drop the call again, or Flush would meet one that is only
// partly filled in.
void CanvasRender::DrawRenderTarget(int32_t dst_id, int32_t src_id, const CanvasBrush& brush,
                                    const RenderCompositeOperationState& composite, const RenderVertex* vertices,
                                    int32_t count) {
  if (targets_.find(src_id) == targets_.end() || count < 0 || (count > 0 && vertices == nullptr)) return;
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  VITREL_LOGI(kLogTag, "DrawRenderTarget dst=%d, src=%d, ptr=%p", dst_id, src_id,
              static_cast<void*>(targets_[src_id].target.Get()));
  call->type = kCallRenderTarget;
  call->composite = composite;
  call->image_count = 1;
  // For this call type the image slot holds a target id, not an id of the texture table.
  call->image_ids[0] = src_id;
  call->target_id = dst_id;
  SetCallScissor(call, brush);
  if (!StoreCallStrip(call, vertices, count)) return DropCall();
  call->exact_copy = IsExactCopy(src_id, vertices, count) ? 1 : 0;
  call->technique_a = CANVAS_TECH_IMG;
  const int32_t at = AllocUniforms(kTargetImageBlockBytes);
  if (at < 0) return DropCall();
  const CanvasColor& c = brush.inner;
  // The colour is multiplied by its alpha here: red 1 at alpha 0.5 is stored as 0.5, 0, 0, 0.5.
  const float block[kTargetImageBlockBytes / sizeof(float)] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a, 0.0f};
  memcpy(uniforms_ + at, block, sizeof block);
  call->uniform_offset_a = at;
  call->uniform_size_a = kTargetImageBlockBytes;
}

// The callback runs before this returns and gets the clamped size, which can be smaller than
// requested. Its pixels live in a local buffer, so it must copy what it wants to keep.
bool CanvasRender::GetRenderTargetData(CanvasPixelCallback callback, void* user_data, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height) {
  auto it = targets_.find(id);
  if (callback == nullptr || it == targets_.end() || !it->second.target) return false;
  float tw = 0.0f, th = 0.0f;
  GetRenderTargetSize(id, &tw, &th);
  const int64_t target_w = static_cast<int64_t>(tw), target_h = static_cast<int64_t>(th);
  // Clamped to the target; nothing left, or more than a side can hold, is
  // refused.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // The sum is made in 64 bits so a large x plus width cannot overflow. With x -5 and width 20 the
  // range becomes 0 to 15, so 15 columns are read.
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, target_w);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, target_h);
  // The side limit applies to the requested size, before clamping, so an oversized request fails
  // even on a small target.
  if (width <= 0 || height <= 0 || width > kMaxReadSide || height > kMaxReadSide || x1 <= x0 || y1 <= y0) {
    return false;
  }
  const int32_t w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
  vitrel::RenderTarget* target = it->second.target.Get();
  // The canvas's own binding is ended before the target is pushed for reading, and the id is reset
  // so that the next draw binds afresh.
  if (bound_entry_ != nullptr) UnbindTarget();
  bound_target_id_ = kNoTargetBound;
  if (!rs_->PushRenderTarget(target)) return false;
  vitrel::ReadPixelResult result;
  // GL rows run up: canvas row y0 is GL row target_h - y0 - 1.
  const bool ok = target->ReadPixels(result, static_cast<int32_t>(x0), static_cast<int32_t>(target_h - y1), w, h, 0,
                                     vitrel::kPixelFormatRGBA8);
  rs_->PopRenderTarget(target);
  if (!ok || !result.ok || result.bytes_per_pixel != 4 || result.width != w || result.height != h) return false;
  const size_t row = static_cast<size_t>(w) * 4;
  const size_t stride = result.stride > 0 ? static_cast<size_t>(result.stride) : row;
  // The last row needs no padding after it: with 40-byte rows, a stride of 64 and 3 rows, 2 * 64 +
  // 40 = 168 bytes are enough.
  if (stride < row || result.pixels.size() < stride * static_cast<size_t>(h - 1) + row) return false;
  std::vector<uint8_t> top_first(row * static_cast<size_t>(h));
  for (int32_t r = 0; r < h; ++r) {
    // Flips the rows and drops the padding. For a target 100 high, canvas rows 10 to 29 are read
    // from GL row 70 up, so canvas row 10 is the last of the 20 rows, index 19.
    memcpy(&top_first[static_cast<size_t>(r) * row], &result.pixels[static_cast<size_t>(h - 1 - r) * stride], row);
  }
  callback(top_first.data(), w, h, user_data);
  return true;
}

}  // namespace canvas_2d
