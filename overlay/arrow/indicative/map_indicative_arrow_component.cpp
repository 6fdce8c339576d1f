/*
 * Draws a straight textured arrow between two geographic points as three quads: tail, body and
 * head. The mesh is built once, at creation, with positions relative to the start and with the
 * thickness and cap lengths kept apart as extrusions. Layout can therefore choose a new width
 * through a single scale, without touching the buffers. Layout also uploads the mesh when first
 * needed and places it relative to the camera. An override position moves the anchor while the
 * arrow's direction and length stay as built.
 */
#include "overlay/arrow/indicative/map_indicative_arrow_component.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/material_param.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {

// Serves both as the shortest accepted arrow, in world units, and as the tolerance for telling an
// override position from its unset value.
constexpr double kArrowMeshEps = 1e-8;
constexpr int32_t kArrowTriangles = vitrel::kPrimitiveTriangles;
// Offsets of format 4 within a vertex.
constexpr uint32_t kArrowPositionOffset = 0;
// Three position floats take 12 bytes and three extrusion floats another 12, so the texture
// coordinates start at 24. These offsets must change together with ArrowVertex.
constexpr uint32_t kIndicativeExtrusionOffset = 12;
constexpr uint32_t kArrowTexcoordOffset = 24;

// Parameters of the arrow technique: the matrix, the width scale and the
// two constant vectors (colour; alpha, texture scale u and v, alpha
// threshold).
class IndicativeArrowParamBlock : public maco::MaterialParam {
 public:
  float width_scale = 1.0f;
  float params[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
};

vitrel::MaterialKind IndicativeArrowKind() {
  return vitrel::StreamKind(3, &vitrel::renderer_tech::TECH_INDICATIVE_ARROW);
}

class IndicativeArrowRenderer : public vitrel::ParamMaterialRenderer<IndicativeArrowParamBlock> {
 public:
  IndicativeArrowRenderer() : ParamMaterialRenderer(IndicativeArrowKind(), nullptr) {}
  IndicativeArrowParamBlock* GetParam() { return TypedParam(); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    auto* p = static_cast<IndicativeArrowParamBlock*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->mvp_matrix);
    vitrel::MaterialSetFloat(pass, 0, 1, &p->width_scale);
    // The same eight floats are bound twice: here as one array, and below as two vectors of four.
    // A change to their layout affects both bindings.
    vitrel::MaterialSetArray(pass, 0, 2, p->params, sizeof p->params);
    vitrel::MaterialSetVector(pass, 1, 0, p->params);
    vitrel::MaterialSetVector(pass, 1, 1, p->params + 4);
  }
};

struct ArrowVertex {
  float position[3];
  float extrusion[3];
  float uv[2];
};
static_assert(sizeof(ArrowVertex) == MapIndicativeArrowComponent::kVertexStride, "vertex layout of format 4");

// Corner order of every piece: left-top, right-top, left-bottom, right-bottom.
void PieceUv(const float* rect, int corner, float uv[2]) {
  // The rectangle is read as left, top, right, bottom. Bit 0 of the corner picks the right side
  // and bit 1 the bottom, so corner 2 gives rect[0], rect[3].
  uv[0] = (corner & 1) == 0 ? rect[0] : rect[2];
  uv[1] = (corner & 2) == 0 ? rect[1] : rect[3];
}

bool ArrowSegmentsCross(const float a0[2], const float a1[2], const float b0[2], const float b1[2]) {
  auto side = [](const float* p, const float* q, const float* r) {
    return (static_cast<double>(q[0]) - p[0]) * (static_cast<double>(r[1]) - p[1]) -
           (static_cast<double>(q[1]) - p[1]) * (static_cast<double>(r[0]) - p[0]);
  };
  // Each product tells on which side of one segment an end of the other lies. They are computed in
  // double because differences of float coordinates are multiplied and then subtracted.
  const double d1 = side(a0, a1, b0), d2 = side(a0, a1, b1);
  const double d3 = side(b0, b1, a0), d4 = side(b0, b1, a1);
  // Touching counts as crossing. Segments on one line give four zeros and pass both side tests, so
  // the box comparison has to decide: (0,0)-(2,0) and (3,0)-(5,0) are rejected because 2 < 3.
  return ((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0) &&
         std::max(a0[0], a1[0]) >= std::min(b0[0], b1[0]) && std::max(b0[0], b1[0]) >= std::min(a0[0], a1[0]) &&
         std::max(a0[1], a1[1]) >= std::min(b0[1], b1[1]) && std::max(b0[1], b1[1]) >= std::min(a0[1], a1[1]);
}

float ArrowDensity(IMapPosture* posture) {
  const float d = posture != nullptr ? posture->getScreenLogicalScale() : 1.0f;
  // A density that is zero, negative or NaN becomes 1, so it cannot turn the width limit into zero
  // or flip it.
  return d > 0.0f ? d : 1.0f;
}

}  // namespace

IndicativeArrowData::IndicativeArrowData() : MapData(kDataType) {}
IndicativeArrowData::~IndicativeArrowData() = default;

void IndicativeArrowData::setParam(const IndicativeArrowParam& param) {
  memcpy(start, param.start, sizeof start);
  memcpy(end, param.end, sizeof end);
  // The rectangles are packed as tail, body, head, the order of the pieces in BuildMesh, which
  // finds them by piece number times four.
  memcpy(texRects, param.tailRect, sizeof param.tailRect);
  memcpy(texRects + 4, param.bodyRect, sizeof param.bodyRect);
  memcpy(texRects + 8, param.headRect, sizeof param.headRect);
  capLength = param.capLength;
  maxCapShare = param.maxCapShare;
  maxWidth = param.maxWidth;
}

bool IndicativeArrowData::hasOverridePosition() const {
  // A difference in x or y is enough; the height is not looked at.
  return fabs(overridePosition[0] - kNoOverride) > kArrowMeshEps ||
         fabs(overridePosition[1] - kNoOverride) > kArrowMeshEps;
}

bool MapIndicativeArrowComponent::BuildMesh(const IndicativeArrowData& data, ComponentMesh* mesh, double startWorld[3],
                                            double direction[3]) {
  double s[3], e[3];
  LonLatToP20(data.start[0], data.start[1], data.start[2], 20, s[0], s[1], s[2]);
  LonLatToP20(data.end[0], data.end[1], data.end[2], 20, e[0], e[1], e[2]);
  const double d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  const double length = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // An arrow without length has no direction, one without caps no pieces.
  if (!(length >= kArrowMeshEps) || !(data.capLength > 0.0f)) return false;
  const double u[3] = {d[0] / length, d[1] / length, d[2] / length};
  const float h = 0.5f;
  // The direction turned a quarter to the left in the ground plane and halved, so a level arrow is
  // one unit wide before scaling. An arrow along +x gets (0, 0.5, 0).
  const float side[3] = {static_cast<float>(-u[1] * h), static_cast<float>(u[0] * h), 0.0f};
  const float cap[3] = {static_cast<float>(u[0] * data.capLength), static_cast<float>(u[1] * data.capLength),
                        static_cast<float>(u[2] * data.capLength)};
  // Relative to the start, the end is small enough to keep its precision as float; the large world
  // position goes out separately through startWorld.
  const float endRel[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
  const float zero[3] = {0.0f, 0.0f, 0.0f};

  ArrowVertex v[kVertexCount];
  // Per vertex: its position (start or end), signs of the cap and side
  // parts of its extrusion, and the piece it belongs to.
  struct Spec {
    bool atEnd;
    float capSign;
    float sideSign;
  };
  // Every vertex sits at one end of the arrow and reaches its place through the extrusion. For
  // length 10, capLength 2 and a width scale of 1.5, the caps are 3 long: the tail covers 0 to 3,
  // the body 3 to 7, the head 7 to 10. Vertices at the seams are doubled because the pieces take
  // their texture from different rectangles.
  static const Spec kSpecs[kVertexCount] = {
      {false, 0, 1}, {false, 0, -1}, {false, 1, 1}, {false, 1, -1},  // tail
      {false, 1, 1}, {false, 1, -1}, {true, -1, 1}, {true, -1, -1},  // body
      {true, -1, 1}, {true, -1, -1}, {true, 0, 1},  {true, 0, -1},   // head
  };
  for (int i = 0; i < kVertexCount; ++i) {
    const Spec& spec = kSpecs[i];
    const float* p = spec.atEnd ? endRel : zero;
    for (int k = 0; k < 3; ++k) {
      v[i].position[k] = p[k];
      v[i].extrusion[k] = spec.capSign * cap[k] + spec.sideSign * side[k];
    }
    // Vertex 6 is corner 2 of piece 1, so it reads the left and bottom of the body rectangle.
    PieceUv(data.texRects + 4 * (i / 4), i % 4, v[i].uv);
  }
  // Two triangles for each quad, sharing its middle edge and wound the same way.
  static const uint16_t kIndexes[kIndexCount] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11};
  if (!mesh->appendVertices(v, kVertexCount, kVertexStride)) return false;
  if (!mesh->appendIndexes(kIndexes, kIndexCount, 0, ComponentMesh::kIndexModeOffset)) return false;
  // Both outputs are written last, so they stay untouched on failure. The mesh may by then already
  // hold the vertices, so it should not be used after a false.
  memcpy(startWorld, s, sizeof s);
  memcpy(direction, d, sizeof d);
  return true;
}

float MapIndicativeArrowComponent::WidthScale(const IndicativeArrowData& data, double length, float density) {
  const float limit = density * static_cast<float>(data.maxWidth);
  if (!(data.capLength > 0.0f)) return limit;
  // The second term keeps a cap within maxCapShare of the arrow. With density 2 and maxWidth 20
  // the limit is 40, but length 100, share 0.4 and capLength 2 give 20; the cap is then 2 * 20 =
  // 40, exactly 0.4 of the length. Short arrows thus become thinner instead of having their caps
  // run into each other.
  return std::min(limit, static_cast<float>(length * data.maxCapShare / data.capLength));
}

std::shared_ptr<MapIndicativeArrowComponent> MapIndicativeArrowComponent::Create(
    const vitrel::SmartPtr<IndicativeArrowData>& data, IMapView* view) {
  if (!data || !data->renderTexture) return nullptr;
  std::shared_ptr<MapIndicativeArrowComponent> component(new MapIndicativeArrowComponent(data, view));
  // A refused mesh drops the whole component, so one that is returned always has its start and
  // direction set.
  if (!BuildMesh(*data, &component->m_mesh, component->m_start, component->m_direction)) return nullptr;
  return component;
}

MapIndicativeArrowComponent::MapIndicativeArrowComponent(const vitrel::SmartPtr<IndicativeArrowData>& data,
                                                         IMapView* view)
    : MapComponent(data), m_view(view) {}

MapIndicativeArrowComponent::~MapIndicativeArrowComponent() = default;

double MapIndicativeArrowComponent::getLength() const {
  return sqrt(m_direction[0] * m_direction[0] + m_direction[1] * m_direction[1] + m_direction[2] * m_direction[2]);
}

void MapIndicativeArrowComponent::getAnchor(double out[3]) const {
  const IndicativeArrowData* data = arrowData();
  if (data != nullptr && data->hasOverridePosition()) {
    // The override stands in for m_start directly, so it has to be in the same level-20 world
    // units, not in degrees.
    memcpy(out, data->overridePosition, 3 * sizeof(double));
  } else {
    memcpy(out, m_start, 3 * sizeof(double));
  }
}

bool MapIndicativeArrowComponent::isVisible(IMapView* view) const {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  const IndicativeArrowData* data = arrowData();
  if (posture == nullptr || data == nullptr) return false;
  const float zoom = posture->getZoomLevel();
  // Both ends of the zoom range are included.
  if (zoom < static_cast<float>(data->getMinZoom()) || zoom > static_cast<float>(data->getMaxZoom())) return false;
  float w = 0.0f, h = 0.0f;
  posture->getScreenSize(w, h);
  double anchor[3];
  getAnchor(anchor);
  float a[2], b[2];
  if (!posture->worldToScreen(anchor[0], anchor[1], anchor[2], a[0], a[1])) return false;
  const double screen[4] = {0.0, 0.0, w, h};
  // An arrow lying wholly inside the screen crosses none of its edges, so the anchor must be
  // tested before the edge tests. It also saves projecting the far end.
  if (IsPointInRectWithTolerance(screen, a[0], a[1], 1e-7)) return true;
  if (!posture->worldToScreen(anchor[0] + m_direction[0], anchor[1] + m_direction[1], anchor[2] + m_direction[2], b[0],
                              b[1])) {
    return false;
  }
  const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
  for (int i = 0; i < 4; ++i) {
    // With the anchor outside, an arrow that reaches the screen must cross an edge. The test
    // follows the centre line alone and ignores the arrow's width.
    if (ArrowSegmentsCross(a, b, corners[i], corners[(i + 1) % 4])) return true;
  }
  return false;
}

void MapIndicativeArrowComponent::layout(vitrel::LayoutParameter* layout) {
  IndicativeArrowData* data = arrowData();
  IMapPosture* posture = m_view != nullptr ? m_view->getPosture() : nullptr;
  if (layout == nullptr || data == nullptr || !data->renderTexture || posture == nullptr) return;
  // The counts matter just before the upload; an uploaded mesh goes on with its buffers.
  if (!m_mesh.isUploaded() && (m_mesh.getVertexCount() == 0 || m_mesh.getIndexCount() == 0)) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return;
  vitrel::SmartPtr<IndicativeArrowRenderer> renderer = vitrel::MakeSmart<IndicativeArrowRenderer>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return;
  // The upload happens once. The renderer, by contrast, is made anew for every layout, so its
  // state has to be set in full below.
  if (!m_mesh.isUploaded() && !m_mesh.upload(rs)) return;
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer.Get());
  if (geometry == nullptr) return;
  geometry->Streams().Resize(3);
  const uint32_t offsets[3] = {kArrowPositionOffset, kIndicativeExtrusionOffset, kArrowTexcoordOffset};
  // All three streams read the same interleaved buffer with the same stride and differ in their
  // offset alone.
  for (uint8_t s = 0; s < 3; ++s) geometry->Streams().SetStream(m_mesh.getVertexBuffer(), kVertexStride, offsets[s], s);
  SetIndexBuffer(renderer.Get(), m_mesh.getIndexBuffer());
  // The count is in triangles, not indexes: 18 indexes make 6.
  SetDrawElements(renderer.Get(), kArrowTriangles, 0, m_mesh.getIndexCount() / 3, 0);
  SetPartResource(renderer.Get(), data->renderTexture.Get(), 0);

  SetBlendedOverScene(renderer.Get());

  MapViewIconPosture camera(posture);
  float vp[16];
  camera.getViewProjectionMatrix(vp);
  double cx = 0.0, cy = 0.0, cz = 0.0;
  camera.getCameraPosition(cx, cy, cz);
  double anchor[3];
  getAnchor(anchor);
  // Subtracting in double before narrowing keeps the arrow steady: near the far side of the
  // level-20 world, at about 2^28 units, neighbouring floats are 16 units apart.
  const float t[3] = {static_cast<float>(anchor[0] - cx), static_cast<float>(anchor[1] - cy), static_cast<float>(-cz)};
  IndicativeArrowParamBlock* param = renderer->GetParam();
  memcpy(param->mvp_matrix, vp, sizeof vp);
  // Multiplying by a translation changes just the fourth column, so the other twelve values stay
  // as copied.
  for (int i = 0; i < 4; ++i)
    param->mvp_matrix[12 + i] = vp[i] * t[0] + vp[4 + i] * t[1] + vp[8 + i] * t[2] + vp[12 + i];
  memcpy(param->world_matrix, param->mvp_matrix, sizeof vp);
  // Computed at every layout, so a change of screen density or of the width limits shows without
  // rebuilding the mesh.
  param->width_scale = WidthScale(*data, getLength(), ArrowDensity(posture));
  renderer->SetCommandToken(vitrel::CommandToken(kDrawOrderKey));
  layout->AddRenderer(renderer.Get());
}

}  // namespace veld
