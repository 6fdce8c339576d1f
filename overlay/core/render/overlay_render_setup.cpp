/*
 * Supplies overlay drawing with quad renderers and the helpers that fill them. A layout's renderer
 * table keeps one pool under kIconQuadRendererId, and the pool hands out renderers whose reference
 * count shows no outside holder. A renderer therefore comes back into circulation when its last
 * outside reference is dropped, with no return call. The geometry setters reach the renderer's
 * command through GetOrCreateRenderGeometry and silently do nothing without one, so a renderer has
 * to be initialized before they are used.
 */
#include "overlay/core/render/overlay_render_setup.h"

#include <string.h>

#include <atomic>

#include "map_modules/base_api/i_map_view.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"

namespace veld {
namespace {

vitrel::MaterialKind IconQuadKind() { return vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_TEX_COMMON); }

// The counter starts at 0 and the result is one more than the value before the add, so the first
// pool gets 1 and 0 stays free to mean no pool. Relaxed ordering is enough because the number only
// has to be unique and no other data is published through it.
uint64_t NextPoolSerial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

IconQuadParam::IconQuadParam() {}
IconQuadParam::~IconQuadParam() {}

IconQuadRenderer::IconQuadRenderer() : MaterialRendererBase(IconQuadKind(), nullptr) {}
IconQuadRenderer::~IconQuadRenderer() {}

maco::MaterialParam* IconQuadRenderer::CreateRenderState() { return new IconQuadParam(); }

IconQuadParam* IconQuadRenderer::GetQuadParam() { return static_cast<IconQuadParam*>(GetOrCreateRenderState()); }

// The cast relies on `param` being the record CreateRenderState made. The offset goes to index 1
// and the scale to index 2, the reverse of their declaration order in IconQuadParam, so the
// indexes cannot be read off the class.
void IconQuadRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  IconQuadParam* quad = static_cast<IconQuadParam*>(param);
  vitrel::MaterialSetMatrix4(pass, 0, 0, quad->mvp_matrix);
  vitrel::MaterialSetVector2(pass, 0, 1, quad->texture_offset);
  vitrel::MaterialSetVector2(pass, 0, 2, quad->texture_scale);
  vitrel::MaterialSetVector(pass, 1, 0, quad->color);
  vitrel::MaterialSetFloat(pass, 1, 1, &quad->discard_alpha);
}

IconQuadRendererPool::IconQuadRendererPool(vitrel::RenderSystem* renderSystem)
    : m_renderSystem(renderSystem), m_serial(NextPoolSerial()) {}
// A pool pointer left in a surviving renderer would dangle, and the ownership test in Acquire
// could then match a later pool made at the same address.
IconQuadRendererPool::~IconQuadRendererPool() {
  // Renderers that outlive the pool (held by a frame or a cache) are
  // unpooled from now on.
  for (const vitrel::SmartPtr<IconQuadRenderer>& renderer : m_renderers) renderer->m_pool = nullptr;
}

// Values are compared exactly and only the last camera is remembered, so the cameras A, A, B, A
// give the serials 1, 1, 2, 3. A stored serial of 0 means no camera has been seen, which makes the
// first call store its values even when they equal the zeros the members start with.
uint64_t IconQuadRendererPool::CameraSerial(const double camera[3], float mapAngle, float pitch,
                                            const float viewProjection[16]) {
  bool same = m_cameraSerial != 0 && mapAngle == m_mapAngle && pitch == m_pitch;
  for (int i = 0; same && i < 3; ++i) same = camera[i] == m_camera[i];
  for (int i = 0; same && i < 16; ++i) same = viewProjection[i] == m_viewProjection[i];
  if (same) return m_cameraSerial;
  for (int i = 0; i < 3; ++i) m_camera[i] = camera[i];
  for (int i = 0; i < 16; ++i) m_viewProjection[i] = viewProjection[i];
  m_mapAngle = mapAngle;
  m_pitch = pitch;
  return ++m_cameraSerial;
}

// The two triangles share the edge 1-2, so a quad's four vertices must be laid out in strip order.
// The pool keeps the reference and the caller borrows the pointer. After a failed creation the
// member stays null and the next call tries again.
vitrel::IndexBuffer* IconQuadRendererPool::GetQuadIndices() {
  if (!m_indices && m_renderSystem != nullptr) {
    static const uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};
    m_indices = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        m_renderSystem, kIndices, sizeof kIndices, kIconQuadBufferUsage, 2, kIconQuadBufferTraceId));
  }
  return m_indices.Get();
}

// Only these three properties are put back. The quad parameters, such as texture_scale, color and
// discard_alpha, keep the values of the previous draw, so whoever acquires a renderer must set
// those its draw depends on.
void IconQuadRendererPool::ResetForReuse(IconQuadRenderer* renderer) {
  renderer->SetFlagWord(vitrel::RenderObj::kDefaultFlagWord);
  renderer->SetDepth(vitrel::RenderObj::kDefaultDepth);
  renderer->SetBoundingBox(vitrel::AABBox3d());
}

vitrel::SmartPtr<IconQuadRenderer> IconQuadRendererPool::Acquire(IconQuadRenderer* preferred) {
  // `preferred` is dereferenced here, so it must still be alive; for a renderer of this pool the
  // pool's own reference ensures that. A count equal to kRefCountBias is taken to mean that the
  // pool is the one holder.
  if (preferred != nullptr && preferred->m_pool == this && preferred->GetRefCount() == vitrel::kRefCountBias) {
    ResetForReuse(preferred);
    return vitrel::SmartPtr<IconQuadRenderer>(preferred);
  }
  // A few probes from where the last one was found: in a steady frame the
  // next renderer is free; a busy run only grows the pool.
  constexpr size_t kProbes = 8;
  const size_t n = m_renderers.size();
  // The search wraps round the end: with 10 renderers and the cursor at 9 it looks at 9, 0, 1 and
  // so on up to 6, then gives up. The limit keeps the cost of a call constant however large the
  // pool has grown.
  for (size_t probe = 0; probe < kProbes && probe < n; ++probe) {
    const size_t i = (m_cursor + probe) % n;
    IconQuadRenderer* r = m_renderers[i].Get();
    if (r->GetRefCount() != vitrel::kRefCountBias) continue;
    // This may equal the size of the pool; the modulo in the probe brings it back to 0.
    m_cursor = i + 1;
    ResetForReuse(r);
    return m_renderers[i];
  }
  vitrel::SmartPtr<IconQuadRenderer> fresh = vitrel::MakeSmart<IconQuadRenderer>();
  // A renderer made while the pool is full keeps a null m_pool and goes away with its last outside
  // holder. Otherwise the cursor lands one past the new entry, so the next search begins at index
  // 0, the oldest renderer.
  if (n < kMaxPooled) {
    fresh->m_pool = this;
    m_renderers.push_back(fresh);
    m_cursor = n + 1;
  }
  return fresh;
}

IconQuadRendererPool* GetIconQuadRendererPool(vitrel::LayoutParameter* layout) {
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr) return nullptr;
  auto* pool = static_cast<IconQuadRendererPool*>(layout->FindRendererEntry(kIconQuadRendererId));
  // The pool's index buffer was made for one render system, so an entry for another one is
  // replaced instead of reused.
  if (pool != nullptr && pool->GetRenderSystem() == rs) return pool;
  vitrel::SmartPtr<IconQuadRendererPool> fresh = vitrel::MakeSmart<IconQuadRendererPool>(rs);
  layout->SetRendererEntry(kIconQuadRendererId, fresh.Get());
  layout->FindRendererEntry(kIconQuadRendererId);
  // The local reference ends on return, so the caller borrows a pool that the table entry has to
  // keep alive.
  return fresh.Get();
}

vitrel::SmartPtr<vitrel::Renderer> GetOrCreateRenderer(vitrel::LayoutParameter* layout, int32_t id) {
  if (id != kIconQuadRendererId) return nullptr;
  if (IconQuadRendererPool* pool = GetIconQuadRendererPool(layout)) return pool->Acquire();
  return vitrel::MakeSmart<IconQuadRenderer>();
}

vitrel::RenderGeometry* GetOrCreateRenderGeometry(vitrel::Renderer* renderer) {
  vitrel::RenderCommand* command = renderer != nullptr ? renderer->GetRenderCommand() : nullptr;
  return command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
}

namespace {

// The stream table is grown but never shrunk: setting stream 1 on a table of one resizes it to
// two, while setting stream 0 on a reused geometry with two streams leaves the second bound.
void SetVertexStream(vitrel::Renderer* renderer, uint8_t stream, vitrel::VertexBuffer* buffer, uint32_t stride,
                     uint32_t offset) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr) return;
  if (geometry->Streams().Count() <= stream) geometry->Streams().Resize(static_cast<uint8_t>(stream + 1));
  geometry->Streams().SetStream(buffer, stride, offset, stream);
}

}  // namespace

void SetVertexStream0(vitrel::Renderer* renderer, vitrel::VertexBuffer* buffer, uint32_t stride, uint32_t offset) {
  SetVertexStream(renderer, 0, buffer, stride, offset);
}

void SetVertexStream1(vitrel::Renderer* renderer, vitrel::VertexBuffer* buffer, uint32_t stride, uint32_t offset) {
  SetVertexStream(renderer, 1, buffer, stride, offset);
}

void SetIndexBuffer(vitrel::Renderer* renderer, vitrel::IndexBuffer* buffer) {
  if (vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer))
    geometry->Indices().SetIndexBuffer(buffer);
}

// Parts are not added here; a part number at or past PartCount is ignored without notice.
void SetDrawArrays(vitrel::Renderer* renderer, int32_t mode, uint32_t first, uint32_t count, uint16_t part) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry != nullptr && part < geometry->PartCount()) geometry->SetArrayRange(mode, first, count, part);
}

void SetDrawElements(vitrel::Renderer* renderer, int32_t mode, uint32_t first, uint32_t count, uint16_t part) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry != nullptr && part < geometry->PartCount()) geometry->SetIndexRange(mode, 0, first, count, part);
}

// A null texture is passed on as a count of 0, not as an array holding a null.
void SetPartResource(vitrel::Renderer* renderer, vitrel::Texture* texture, uint16_t part) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr || part >= geometry->PartCount()) return;
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, texture != nullptr ? 1 : 0, part);
}

void SetPartResources(vitrel::Renderer* renderer, vitrel::Texture* const* textures, int32_t count) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr) return;
  geometry->SetPartTextures(textures, textures != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0, 0);
}

// With the default factor, a source alpha of 0.25 gives a quarter of the source plus three
// quarters of the target. kOverlayBlendOne suits colours already multiplied by their alpha. Unlike
// the geometry setters, this needs a renderer that is not null.
void SetBlendedOverScene(vitrel::Renderer* renderer, uint32_t src) {
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  blend.src = src;
  blend.dst = kOverlayBlendOneMinusSrcAlpha;
  renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 0;
  depth.depth_write = 0;
  renderer->GetStateDescr().SetDepthStencilDesc(depth);
  renderer->SetBlended(true);
}

vitrel::CommandToken OverlayKeyToken(uint64_t key) {
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(key);
  token.order = 0;
  token.flags = 0;
  return token;
}

void SetCoordinateMode(vitrel::Renderer* renderer, int32_t mode) {
  if (vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer))
    geometry->SetField(static_cast<uint32_t>(mode));
}

int32_t GetCoordinateMode(vitrel::Renderer* renderer) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  return geometry != nullptr ? static_cast<int32_t>(geometry->GetField()) : 0;
}

// The factor is slightly under 1/255, so a full channel gives 0.9996 and not 1: 0x80FF0000 becomes
// about 0.9996, 0, 0, 0.5018.
void ColorARGBToVector4f(int32_t argb, float out[4]) {
  const uint32_t c = static_cast<uint32_t>(argb);
  out[0] = static_cast<float>((c >> 16) & 0xFF) * 0.00392f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) * 0.00392f;
  out[2] = static_cast<float>(c & 0xFF) * 0.00392f;
  out[3] = static_cast<float>((c >> 24) & 0xFF) * 0.00392f;
}

// Opposite bounds must differ, since their differences are divisors. With left 0 and right 200, x
// = 0 maps to -1 and x = 200 to 1. The view looks down negative z: z = -nearZ maps to depth 0 and
// z = -farZ to 1.
void MakeOrthoMatrix(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  m[10] = -1.0f / (farZ - nearZ);
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[14] = -nearZ / (farZ - nearZ);
  m[15] = 1.0f;
}

// The kind is the index into the table, so the order of the entries is part of the contract: kind
// 4 yields triangles.
int32_t MapRenderPrimitive(int32_t kind) {
  static const int32_t kCodes[6] = {vitrel::kPrimitivePoints,    vitrel::kPrimitiveLines,
                                    vitrel::kPrimitiveLineLoop,  vitrel::kPrimitiveLineStrip,
                                    vitrel::kPrimitiveTriangles, vitrel::kPrimitiveTriangleStrip};
  return kind >= 0 && kind < 6 ? kCodes[kind] : 0;
}

void AssignRecycleObject(vitrel::RecycleObject** slot, vitrel::RecycleObject* object) {
  if (slot == nullptr || *slot == object) return;
  // The new object is retained before the old one is released, because the old one may hold the
  // last other reference to it. The slot is updated in between, so nothing run by the release
  // finds the old pointer there.
  if (object != nullptr) object->AddRef();
  vitrel::RecycleObject* old = *slot;
  *slot = object;
  if (old != nullptr) old->Release();
}

// The slot still holds its pointer afterwards. The caller must overwrite or abandon it, as another
// release through the same slot would drop a reference it no longer owns.
void ReleaseRecycleObject(vitrel::RecycleObject** slot) {
  if (slot != nullptr && *slot != nullptr) (*slot)->Release();
}

void ReleaseRefObject(const vitrel::RefCounted* object) {
  if (object != nullptr) object->Release();
}

vitrel::RenderSystem* LayoutRenderSystem(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return nullptr;
  if (layout->GetRenderSystem() != nullptr) return layout->GetRenderSystem();
  vitrel::Framework* framework = layout->GetFramework();
  return framework != nullptr ? framework->GetRenderSystem() : nullptr;
}

float LayoutExposureGain(IMapView* view, vitrel::LayoutParameter* layout) {
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  // The view is asked only when the layout gives no framework; a framework without a state machine
  // does not fall back to it.
  if (framework == nullptr && view != nullptr) framework = view->GetMapEnv();
  return vitrel::ParameterTable(framework != nullptr ? framework->GetStateMachine() : nullptr)
      .GetFloat(vitrel::kFloatStateExposureGain);
}

}  // namespace veld
