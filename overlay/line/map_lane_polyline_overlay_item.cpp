/*
 * Draws a lane as a textured band between two edges, with the first half of the vertices forming
 * one edge and the second half the other. The setters copy geometry, mode and animation settings
 * into the item under its lock. recalculate stamps the animation's start time when a request first
 * appears, and Layout turns the time elapsed since then into shader values. The uploaded mesh is
 * built on demand in Layout and kept until new vertex data or a different index layout drops it.
 * Positions stay relative to an anchor point, which is added back in the matrix or in the getters.
 */
#include "overlay/line/map_lane_polyline_overlay_item.h"

#include <math.h>
#include <string.h>

#include <chrono>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/clock.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/material_param.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

// The guard is a local variable, so the lock lasts to the end of the enclosing scope, and
// statements placed before the macro run without it.
#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {

// The lane technique's parameters: the matrix (vertex block) and the
// three fragment values.
class LanePolylineParamBlock : public maco::MaterialParam {
 public:
  float blend_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float guid_polygon = 0.0f;
};

vitrel::MaterialKind LanePolylineKind() {
  return vitrel::StreamKind(3, &vitrel::renderer_tech::TECH_LANELINE_GRADIENT);
}

class LanePolylineRenderer : public vitrel::ParamMaterialRenderer<LanePolylineParamBlock> {
 public:
  LanePolylineRenderer() : ParamMaterialRenderer(LanePolylineKind(), nullptr) {}
  LanePolylineParamBlock* GetParam() { return TypedParam(); }

 protected:
  // The matrix goes into block 0 and the fragment values into block 1 at entries 0 to 2. These
  // positions must agree with the technique's own parameter order.
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    auto* p = static_cast<LanePolylineParamBlock*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->mvp_matrix);
    vitrel::MaterialSetVector(pass, 1, 0, p->blend_color);
    vitrel::MaterialSetVector(pass, 1, 1, p->param);
    vitrel::MaterialSetFloat(pass, 1, 2, &p->guid_polygon);
  }
};

}  // namespace

// Vertex i of the first edge pairs with vertex h + i of the second. With 8 vertices h is 4, and
// the first quad gives the triangles 0,4,5 and 0,5,1. With an odd count the last vertex is not
// referenced. A count out of range or mode None gives an empty list, which Layout takes as nothing
// to draw.
std::vector<uint16_t> LanePolylineIndexes(int32_t vertexCount, int32_t mode) {
  std::vector<uint16_t> out;
  if (vertexCount < kLaneMinVertices || vertexCount > kLaneMaxVertices || mode == kLanePolylineModeNone) return out;
  const int32_t h = vertexCount / 2;
  auto quad = [&](int32_t i) {
    const uint16_t a = static_cast<uint16_t>(i);
    const uint16_t b = static_cast<uint16_t>(h + i);
    const uint16_t c = static_cast<uint16_t>(h + i + 1);
    const uint16_t d = static_cast<uint16_t>(i + 1);
    const uint16_t tri[kLaneIndexesPerQuad] = {a, b, c, a, c, d};
    out.insert(out.end(), tri, tri + kLaneIndexesPerQuad);
  };
  // Dashed mode fills every second quad and leaves the ones between as gaps. With 8 vertices it
  // emits quads 0 and 2 (12 indexes), where the solid layout emits quads 0, 1 and 2 (18 indexes).
  if (mode == kLanePolylineModeDashed) {
    const int32_t quads = vertexCount / 4;
    out.reserve(static_cast<size_t>(quads) * kLaneIndexesPerQuad);
    // Quad i joins i + 1 and h + i + 1: only quads below h - 1 exist.
    for (int32_t i = 0; i < 2 * quads && i + 1 < h; i += 2) quad(i);
  } else {
    out.reserve(static_cast<size_t>(h - 1) * kLaneIndexesPerQuad);
    for (int32_t i = 0; i + 1 < h; ++i) quad(i);
  }
  return out;
}

// Gives the position within the current cycle, from 0 up to 1. When it returns false, *phase is
// left untouched, so callers set it beforehand to the value they want for an idle or ended
// animation.
bool LaneAnimationPhase(double elapsedMs, float periodMs, int32_t repeatCount, float* phase) {
  if (!(periodMs > 0.0f)) return false;
  // A finite animation ends once elapsed time reaches period times count. With period 1000 and
  // count 3, 2999 ms still runs and 3000 ms returns false. A count of 0 does not run once the
  // start time is reached.
  if (repeatCount != kLaneRepeatEndless && !(static_cast<double>(periodMs) * repeatCount > elapsedMs)) return false;
  // An elapsed time below zero, as after the clock is set back, counts as the start of the cycle.
  // For example, 2250 ms with a period of 1000 is 2.25 cycles, so the phase is 0.25.
  const double cycles = std::max(elapsedMs, 0.0) / periodMs;
  *phase = static_cast<float>(cycles - floor(cycles));
  return true;
}

MapLanePolylineOverlayItem::MapLanePolylineOverlayItem(int32_t code, bool threadSafe)
    : MapBaseOverlayItem(code, threadSafe) {
  addItemType(kMapOverlayItemTypeLanePolyline);
}

MapLanePolylineOverlayItem::~MapLanePolylineOverlayItem() {
  ITEM_LOCKED();
  m_positions.reset();
  m_texcoords.reset();
  m_distances.reset();
  m_indexes.clear();
  m_mesh.reset();
}

IMapView* MapLanePolylineOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// A function stored in m_clock replaces the wall clock. The animation start and the later elapsed
// time both come from here, so their difference is meaningful only while the source stays the
// same.
int64_t MapLanePolylineOverlayItem::nowMs() const {
  Clock clock = m_clock.load();
  return clock != nullptr ? clock() : qtk::WallClockMillis();
}

// All checks come before the first write, so rejected data leaves the previous geometry and any
// running animation as they were.
bool MapLanePolylineOverlayItem::setLanePolylineVertexData(const LanePolylineVertexData& data) {
  ITEM_LOCKED();
  const size_t v = data.positions.size();
  if (v < static_cast<size_t>(kLaneMinVertices) || v > static_cast<size_t>(kLaneMaxVertices) ||
      data.texcoords.size() != v || data.distances.size() != v) {
    // The size is clamped before the cast so that a huge vector is not logged as a negative
    // number.
    VELD_LOGI(kLanePolylineLogTag, "[this=%p]VertexData is error vertexNum:%d!!!", static_cast<void*>(this),
              static_cast<int32_t>(std::min(v, static_cast<size_t>(INT32_MAX))));
    return false;
  }
  const int32_t count = static_cast<int32_t>(v);
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]anchorPoint[%f,%f,%f], vertexNum:%d, distance[%f,%f] ",
            static_cast<void*>(this), data.anchor[0], data.anchor[1], data.anchor[2], count,
            static_cast<double>(data.distancePair[0]), static_cast<double>(data.distancePair[1]));
  // New geometry ends any requested animation. Clearing both flags lets the next start request
  // count as a fresh one in recalculate and get its own start time.
  m_animationRequested = false;
  m_animationRequestedBefore = false;
  // Indexes depend on the vertex count and layout, not on the coordinates, so data with the same
  // count reuses the arrays and the index list.
  if (count != m_vertexCount) {
    m_positions = std::make_unique<vitrel::Vector3f[]>(v);
    m_texcoords = std::make_unique<vitrel::Vector2f[]>(v);
    m_distances = std::make_unique<float[]>(v);
    m_indexes.clear();
    m_indexMode = -1;
    m_vertexCount = count;
  }
  memcpy(m_positions.get(), data.positions.data(), sizeof(vitrel::Vector3f) * v);
  memcpy(m_texcoords.get(), data.texcoords.data(), sizeof(vitrel::Vector2f) * v);
  memcpy(m_distances.get(), data.distances.data(), sizeof(float) * v);
  memcpy(m_anchor, data.anchor, sizeof m_anchor);
  m_window = data.distancePair[0];
  m_currentDistance = data.distancePair[1];
  // The mesh holds a copy of the old vertices. It must be dropped here because ensureIndexes
  // returns early, without touching it, when the count and layout are unchanged.
  m_mesh.reset();
  ensureIndexes();
  const size_t h = v / 2;
  // Each centre point is the midpoint of a vertex pair plus the anchor, computed in double. Edge x
  // values 2 and 6 with anchor x 100 give 104.
  m_centreLine.resize(h);
  for (size_t i = 0; i < h; ++i) {
    const vitrel::Vector3f& a = data.positions[i];
    const vitrel::Vector3f& b = data.positions[h + i];
    m_centreLine[i] = {m_anchor[0] + (static_cast<double>(a.x) + b.x) / 2.0,
                       m_anchor[1] + (static_cast<double>(a.y) + b.y) / 2.0,
                       m_anchor[2] + (static_cast<double>(a.z) + b.z) / 2.0};
  }
  return true;
}

void MapLanePolylineOverlayItem::setLanePolylineMode(LanePolylineMode mode) {
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]mode:%d", static_cast<void*>(this), static_cast<int32_t>(mode));
  ITEM_LOCKED();
  m_mode = mode;
  // Switching between Solid and Progress keeps the uploaded mesh, as both use the same index
  // layout; switching to or from Dashed rebuilds it.
  ensureIndexes();
}

void MapLanePolylineOverlayItem::setLanePolylineTextureId(int32_t textureId) {
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]lanePolylineTextureId:%d", static_cast<void*>(this), textureId);
  ITEM_LOCKED();
  m_textureId = textureId;
}

// Calling this while an animation is already requested swaps in the new settings but keeps the
// running start time, since recalculate stamps the time only when the request flag goes from false
// to true.
bool MapLanePolylineOverlayItem::startBlendAnimation(const LaneBlendAnimationDesc& desc) {
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]blendAnimationDesc:[%f,%x,%d]", static_cast<void*>(this),
            static_cast<double>(desc.durationMs), desc.color, desc.repeatCount);
  // The negated comparison also rejects NaN, and the second test rejects infinity, so the later
  // division by the duration gets a usable number.
  if (!(desc.durationMs > 0.0f) || !std::isfinite(desc.durationMs)) return false;
  ITEM_LOCKED();
  m_blend = desc;
  m_animationRequested = true;
  return true;
}

// Raises the same request flag as startBlendAnimation, so both animations share one start time.
// The mode decides which one supplies the phase: Dashed uses this one, Progress the blend.
bool MapLanePolylineOverlayItem::setFlowAlphaAnimationDesc(const LaneFlowAlphaAnimationDesc& desc) {
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]flowAlphaDesc:[%f,%f,%f,%d]", static_cast<void*>(this),
            static_cast<double>(desc.periodMs), static_cast<double>(desc.params[0]),
            static_cast<double>(desc.params[1]), desc.repeatCount);
  if (!(desc.periodMs > 0.0f) || !std::isfinite(desc.periodMs)) return false;
  ITEM_LOCKED();
  m_flow = desc;
  m_animationRequested = true;
  return true;
}

// The distance reaches the shader as a parameter on the next Layout, so moving along the lane
// needs no new vertices or upload.
void MapLanePolylineOverlayItem::updateCurrentDis(float distance) {
  VELD_LOGI(kLanePolylineLogTag, "[this=%p]curDistance:%f", static_cast<void*>(this), static_cast<double>(distance));
  ITEM_LOCKED();
  m_currentDistance = distance;
  setNeedUpdate(true);
}

// Returns absolute positions with the anchor added. In Progress mode it keeps just the vertices
// inside the visible window, both ends included: a current distance of 50 and a window of 20 keep
// distances 50 to 70.
void MapLanePolylineOverlayItem::getLanePolylineVertices(std::vector<vitrel::Vector3d>& out) const {
  ITEM_LOCKED_READ();
  out.clear();
  if (!m_positions || m_vertexCount < 1 || m_mode == kLanePolylineModeNone) return;
  for (int32_t i = 0; i < m_vertexCount; ++i) {
    if (m_mode == kLanePolylineModeProgress) {
      const float d = m_distances[static_cast<size_t>(i)] - m_currentDistance;
      if (!(d >= 0.0f && d <= m_window)) continue;
    }
    const vitrel::Vector3f& p = m_positions[static_cast<size_t>(i)];
    out.push_back(vitrel::Vector3d{p.x + m_anchor[0], p.y + m_anchor[1], p.z + m_anchor[2]});
  }
}

// The pointer refers to the item's own centre line, so it must not be kept across a call to
// setLanePolylineVertexData, which may reallocate it. Before any data is set, the result is null
// with count 0.
const vitrel::Vector3d* MapLanePolylineOverlayItem::getPoints(int32_t& count) const {
  count = static_cast<int32_t>(m_centreLine.size());
  return m_centreLine.empty() ? nullptr : m_centreLine.data();
}

LanePolylineMode MapLanePolylineOverlayItem::getLanePolylineMode() const {
  ITEM_LOCKED_READ();
  return m_mode;
}

int32_t MapLanePolylineOverlayItem::getVertexCount() const {
  ITEM_LOCKED_READ();
  return m_vertexCount;
}

std::vector<uint16_t> MapLanePolylineOverlayItem::getIndexes() const {
  ITEM_LOCKED_READ();
  return m_indexes;
}

bool MapLanePolylineOverlayItem::isAnimationRequested() const {
  ITEM_LOCKED_READ();
  return m_animationRequested;
}

int64_t MapLanePolylineOverlayItem::getAnimationStartMs() const {
  ITEM_LOCKED_READ();
  return m_animationStartMs;
}

bool MapLanePolylineOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (view == nullptr || !isItemVisible()) return false;
  OverlayAnimationWrap animation = getAnimation();
  if (animation && animation->isRunning()) {
    const bool changed = animation->stepItem(0, getProxy());
    // The animation is cleared only if it is still the one just stepped, so one installed in the
    // meantime is not thrown away.
    if ((!changed || animation->hasEnded()) && getAnimation() == animation) setAnimationForce(OverlayAnimationWrap());
  }
  ITEM_LOCKED();
  // Only the first pass after a request stamps the time. Stamping on every pass would hold the
  // elapsed time near zero and the phase would not advance.
  if (m_animationRequested && !m_animationRequestedBefore) {
    m_animationStartMs = nowMs();
    VELD_LOGI(kLanePolylineLogTag, "[this=%p]mode:%d, animationStart !!!", static_cast<void*>(this),
              static_cast<int32_t>(m_mode));
  }
  m_animationRequestedBefore = m_animationRequested;
  return true;
}

// Expects the caller to hold the item lock. Progress and None use the solid layout, so None keeps
// valid indexes and is stopped by Layout's own mode test.
void MapLanePolylineOverlayItem::ensureIndexes() {
  // The dashed layout differs from the solid one: rebuild on a switch.
  const int32_t layoutMode = m_mode == kLanePolylineModeDashed ? kLanePolylineModeDashed : kLanePolylineModeSolid;
  if (m_vertexCount < kLaneMinVertices) return;
  if (m_indexMode == layoutMode && !m_indexes.empty()) return;
  m_indexes = LanePolylineIndexes(m_vertexCount, layoutMode);
  m_indexMode = layoutMode;
  // The uploaded mesh contains the old indexes, so it has to go with them; Layout uploads a new
  // one.
  m_mesh.reset();
}

// The same four param slots carry different values by mode. Progress sends window start, window
// end, opacity and phase; the other modes send the band's end distance, two flow values and the
// phase.
LanePolylineUniforms MapLanePolylineOverlayItem::computeUniforms(int64_t now, bool premultiplied) const {
  LanePolylineUniforms u;
  const double elapsed = static_cast<double>(now - m_animationStartMs);
  const float opacity = static_cast<float>(getAlpha());
  const int32_t h = m_vertexCount / 2;
  if (m_mode == kLanePolylineModeProgress) {
    float phase = 0.0f;
    // The result can be ignored because phase stays 0 when the animation has ended or was not
    // requested.
    if (m_animationRequested) LaneAnimationPhase(elapsed, m_blend.durationMs, m_blend.repeatCount, &phase);
    u.guidPolygon = 1.0f;
    u.param[0] = m_currentDistance;
    u.param[1] = m_currentDistance + m_window;
    u.param[2] = opacity;
    u.param[3] = phase;
    // The colour is packed as 0xAARRGGBB and unpacked to r, g, b, a. The scale takes 255 to
    // 0.9996, just under 1.
    const uint32_t c = m_blend.color;
    u.blendColor[0] = static_cast<float>((c >> 16) & 0xFF) * kLaneColorScale;
    u.blendColor[1] = static_cast<float>((c >> 8) & 0xFF) * kLaneColorScale;
    u.blendColor[2] = static_cast<float>(c & 0xFF) * kLaneColorScale;
    u.blendColor[3] = static_cast<float>((c >> 24) & 0xFF) * kLaneColorScale;
    u.orderFlag = kLaneProgressFlag;
    u.order = kLaneProgressOrder;
    return u;
  }
  float phase = 0.0f;
  if (m_mode == kLanePolylineModeDashed && m_animationRequested)
    LaneAnimationPhase(elapsed, m_flow.periodMs, m_flow.repeatCount, &phase);
  u.guidPolygon = 0.0f;
  // Index h - 1 is the last vertex of the first edge; with 8 vertices that is index 3.
  u.param[0] = h >= 1 && m_distances ? m_distances[static_cast<size_t>(h - 1)] : 0.0f;
  u.param[1] = m_mode == kLanePolylineModeSolid ? kLaneSolidFirstParam : m_flow.params[0];
  u.param[2] = m_flow.params[1];
  u.param[3] = m_mode == kLanePolylineModeDashed ? phase : 0.0f;
  // Outside Progress mode these two slots are not colour channels: one tells the shader whether
  // the texture is premultiplied, the other carries the item's opacity.
  u.blendColor[2] = premultiplied ? 1.0f : 0.0f;
  u.blendColor[3] = opacity;
  u.order = kLaneBandOrder;
  return u;
}

void MapLanePolylineOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (view == nullptr || layout == nullptr || !isItemVisible()) return;
  ITEM_LOCKED();
  if (m_vertexCount < kLaneMinVertices || !m_positions || !m_texcoords || !m_distances) {
    VELD_LOGI(kLanePolylineLogTag, "[this=%p]return false [%d,%p,%p,%p]", static_cast<void*>(this), m_vertexCount,
              static_cast<void*>(m_positions.get()), static_cast<void*>(m_texcoords.get()),
              static_cast<void*>(m_distances.get()));
    return;
  }
  if (m_mode == kLanePolylineModeNone) return;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures) return;
  vitrel::SmartPtr<IOverlayTexture> overlayTexture = textures->findTexture(m_textureId);
  // A texture that is not found or fails to upload skips the item for this pass; the next Layout
  // call tries again.
  if (!overlayTexture || !overlayTexture->uploadTexture(view)) return;
  vitrel::SmartPtr<vitrel::Texture> texture = overlayTexture->GetTexture();
  IMapPosture* posture = view->getPosture();
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (!texture || posture == nullptr || rs == nullptr) return;

  ensureIndexes();
  if (m_indexes.empty()) return;
  if (!m_mesh) {
    // One interleaved upload: position, texture coordinate, distance.
    std::vector<uint8_t> vertices(static_cast<size_t>(m_vertexCount) * kLaneVertexStride);
    // Each vertex takes 24 bytes: 12 for the position, 8 for the texture coordinate and 4 for the
    // distance. The offsets used here must match the streams bound below.
    for (int32_t i = 0; i < m_vertexCount; ++i) {
      uint8_t* v = vertices.data() + static_cast<size_t>(i) * kLaneVertexStride;
      memcpy(v + kLaneOffsetPosition, &m_positions[static_cast<size_t>(i)], sizeof(vitrel::Vector3f));
      memcpy(v + kLaneOffsetTexcoord, &m_texcoords[static_cast<size_t>(i)], sizeof(vitrel::Vector2f));
      memcpy(v + kLaneOffsetDistance, &m_distances[static_cast<size_t>(i)], sizeof(float));
    }
    auto mesh = std::make_unique<ComponentMesh>();
    // The mesh is stored in m_mesh only after the upload succeeds, so a failure leaves it empty
    // and the next Layout starts over.
    if (!mesh->appendVertices(vertices.data(), static_cast<uint32_t>(m_vertexCount), kLaneVertexStride) ||
        !mesh->appendIndexes(m_indexes.data(), static_cast<uint32_t>(m_indexes.size()), 0, 0) || !mesh->upload(rs)) {
      return;
    }
    m_mesh = std::move(mesh);
  }

  vitrel::SmartPtr<LanePolylineRenderer> renderer = vitrel::MakeSmart<LanePolylineRenderer>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return;
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer.Get());
  if (geometry == nullptr) return;
  // The three streams read the same buffer with the same stride and differ only in their starting
  // offset.
  geometry->Streams().Resize(3);
  const uint32_t offsets[3] = {kLaneOffsetPosition, kLaneOffsetTexcoord, kLaneOffsetDistance};
  for (uint8_t s = 0; s < 3; ++s)
    geometry->Streams().SetStream(m_mesh->getVertexBuffer(), kLaneVertexStride, offsets[s], s);
  SetIndexBuffer(renderer.Get(), m_mesh->getIndexBuffer());
  // The draw call takes a count of triangles, not indexes: 18 indexes make 6 triangles.
  SetDrawElements(renderer.Get(), vitrel::kPrimitiveTriangles, 0, m_mesh->getIndexCount() / 3, 0);
  SetPartResource(renderer.Get(), texture.Get(), 0);

  const bool premultiplied = overlayTexture->isPreMulAlpha();
  // A premultiplied texture gets the One factor in Dashed mode only; every other combination
  // blends by source alpha.
  SetBlendedOverScene(renderer.Get(),
                      premultiplied && m_mode == kLanePolylineModeDashed ? kOverlayBlendOne : kOverlayBlendSrcAlpha);

  float vp[16];
  posture->getViewProjectionMatrix(vp);
  double cx = 0.0, cy = 0.0, cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  // The subtraction is done in double before narrowing. Near 200,000,000 a float moves in steps of
  // 16, so narrowing the anchor and centre first would make the lane jump.
  const float t[3] = {static_cast<float>(m_anchor[0] - cx), static_cast<float>(m_anchor[1] - cy),
                      static_cast<float>(m_anchor[2] - cz)};
  LanePolylineParamBlock* param = renderer->GetParam();
  memcpy(param->mvp_matrix, vp, sizeof vp);
  // Multiplies the view-projection matrix by a translation to the anchor. Only the last column
  // (elements 12 to 15) changes, so the other twelve elements are copied as they are.
  for (int i = 0; i < 4; ++i)
    param->mvp_matrix[12 + i] = vp[i] * t[0] + vp[4 + i] * t[1] + vp[8 + i] * t[2] + vp[12 + i];
  memcpy(param->world_matrix, param->mvp_matrix, sizeof vp);
  const LanePolylineUniforms u = computeUniforms(nowMs(), premultiplied);
  memcpy(param->param, u.param, sizeof u.param);
  memcpy(param->blend_color, u.blendColor, sizeof u.blendColor);
  param->guid_polygon = u.guidPolygon;
  renderer->SetCommandToken(TileCoordKey(kLaneOrderGroup, u.orderFlag, u.order));
  layout->AddRenderer(renderer.Get());
}

}  // namespace veld
