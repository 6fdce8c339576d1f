#include "overlay/core/render/icon_quad.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "canvas/canvas_context.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/render/icon_anchor_shift.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr double kIconDegToRad = 0.017453292519943;
constexpr double kAngleEpsilon = 1e-8;
constexpr double kExtentEpsilon = 1e-6;
// Vertex layout of an icon quad.
constexpr uint32_t kIconVertexBytes = 20;
constexpr uint32_t kIconTexcoordOffset = 12;
constexpr uint8_t kIndexSize16 = 2;
// Blend factors and stencil codes of the render engine.
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendSrcAlpha = 4;
constexpr uint32_t kBlendOneMinusSrcAlpha = 5;
constexpr uint32_t kStencilAlways = 7;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilReplace = 2;

float ClampRatio(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Column-major 4x4 matrices of doubles.
struct Mat4 {
  double m[16];
  static Mat4 Identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
  }
  static Mat4 Translation(double x, double y, double z) {
    Mat4 r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
  }
  // A turn by `radians` that takes axis i towards axis j.
  static Mat4 PlaneRotation(int i, int j, double radians) {
    Mat4 r = Identity();
    const double c = cos(radians), s = sin(radians);
    r.m[i * 4 + i] = c;
    r.m[i * 4 + j] = s;
    r.m[j * 4 + i] = -s;
    r.m[j * 4 + j] = c;
    return r;
  }
  static Mat4 RotationX(double radians) { return PlaneRotation(1, 2, radians); }
  static Mat4 RotationZ(double radians) { return PlaneRotation(0, 1, radians); }
  Mat4 operator*(const Mat4& b) const {
    Mat4 r{};
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k) v += m[k * 4 + row] * b.m[col * 4 + k];
        r.m[col * 4 + row] = v;
      }
    }
    return r;
  }
  void Apply(const double in[3], double out[3]) const {
    for (int row = 0; row < 3; ++row) {
      out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
    }
  }
};

// Appends steps to a chain applied in order: chain = step x chain.
class StepChain {
 public:
  StepChain() = default;
  explicit StepChain(const Mat4& m) : m_(m) {}
  const Mat4& matrix() const { return m_; }
  void Then(const Mat4& step) { m_ = step * m_; }
  void RotateX(double degrees) {
    if (fabs(degrees) > kAngleEpsilon) Then(Mat4::RotationX(degrees * kIconDegToRad));
  }
  void RotateZ(double degrees) {
    if (fabs(degrees) > kAngleEpsilon) Then(Mat4::RotationZ(degrees * kIconDegToRad));
  }
  void Shift(double x, double y) {
    if (fabs(x) > kExtentEpsilon || fabs(y) > kExtentEpsilon) Then(Mat4::Translation(x, y, 0.0));
  }
  // The chain taken about `p`: subtract p, apply, add p back.
  Mat4 About(const double p[3]) const {
    return Mat4::Translation(p[0], p[1], p[2]) * m_ * Mat4::Translation(-p[0], -p[1], -p[2]);
  }

 private:
  Mat4 m_ = Mat4::Identity();
};

// The turn of a billboard facing the camera: the pitch, then the map's
// angle. It depends on the camera alone, so the icons of one frame share
// it: kept for the last camera of the thread, worked out the same way.
const StepChain& FacingTurn(float mapAngle, float pitch) {
  struct Kept {
    bool known = false;
    float mapAngle = 0.0f;
    float pitch = 0.0f;
    StepChain turn;
  };
  thread_local Kept kept;
  if (!kept.known || kept.mapAngle != mapAngle || kept.pitch != pitch) {
    StepChain turn;
    turn.RotateX(-pitch);
    turn.RotateZ(mapAngle);
    kept.turn = turn;
    kept.mapAngle = mapAngle;
    kept.pitch = pitch;
    kept.known = true;
  }
  return kept.turn;
}

// The anchor steps of billboard types 2 to 5 after their own first turn.
void TiltSteps(StepChain* chain, const IconDrawParam& p, float mapAngle, double ex, double ey) {
  chain->RotateZ(-mapAngle);
  chain->Shift(-ex, -ey);
  chain->RotateX(p.tiltAngle);
  chain->Shift(ex, ey);
  chain->RotateZ(mapAngle);
}

// Corner offsets from the anchor (top-left, top-right, bottom-right,
// bottom-left) and the texture-coordinate changes of the anchor table.
bool PlaceCorners(IconDrawParam* p, double w, double h, double offsets[8], float uv[8]) {
  double l = 0, t = 0;
  if (FixedIconAnchorShift(p->anchorType, w, h, &l, &t)) {
    l = -l;
    t = -t;
  } else if (p->anchorType == kMapOverlayIconAnchorCustom) {
    p->anchorRatio[0] = ClampRatio(p->anchorRatio[0]);
    p->anchorRatio[1] = ClampRatio(p->anchorRatio[1]);
    l = -w * p->anchorRatio[0];
    t = -h * p->anchorRatio[1];
  } else {
    memset(offsets, 0, 8 * sizeof(double));
    return true;
  }
  const double r = l + w, b = t + h;
  const double placed[8] = {l, t, r, t, r, b, l, b};
  memcpy(offsets, placed, sizeof placed);
  switch (p->anchorType) {
    case kMapOverlayIconAnchorTopLeft:
    case kMapOverlayIconAnchorBottomLeft:
      uv[2] = uv[4] = 1.0f;
      break;
    case kMapOverlayIconAnchorTopRight:
    case kMapOverlayIconAnchorBottomRight:
      uv[0] = uv[6] = 0.0f;
      break;
    default:
      break;
  }
  return true;
}

void FillUv(const IconDrawParam& p, float uv[8]) {
  const float filled[8] = {p.uvRect[0], p.uvRect[1], p.uvRect[2], p.uvRect[1],
                           p.uvRect[2], p.uvRect[3], p.uvRect[0], p.uvRect[3]};
  memcpy(uv, filled, sizeof filled);
}

// Stream 0 and stream 1 (stride, offset) over one vertex buffer.
struct QuadStreams {
  uint32_t stride0, offset0, stride1, offset1;
};

// The contents of that buffer: one block, or two blocks one after the
// other (positions, then texture coordinates).
struct VertexBlocks {
  const void* data0;
  uint32_t bytes0;
  const void* data1;
  uint32_t bytes1;
};

// A renderer of id 42 for `layout`, initialised for `rs`; `*out` is null
// when there is none. With a pool, `preferred` (a renderer of it, or null)
// is asked for first.
vitrel::SmartPtr<vitrel::Renderer> IconRenderer(vitrel::LayoutParameter* layout, vitrel::RenderSystem* rs,
                                                IconQuadRenderer** out, IconQuadRendererPool* pool = nullptr,
                                                IconQuadRenderer* preferred = nullptr) {
  *out = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> base = pool != nullptr
                                                ? vitrel::SmartPtr<vitrel::Renderer>(pool->Acquire(preferred))
                                                : GetOrCreateRenderer(layout, kIconQuadRendererId);
  IconQuadRenderer* renderer = static_cast<IconQuadRenderer*>(base.Get());
  if (renderer == nullptr || !renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return nullptr;
  *out = renderer;
  return base;
}

// The buffer bound to stream 0 of a renderer handed out again when it has
// `bytes` of the icon usage, so that its contents are rewritten instead of
// a new buffer being made; null otherwise. Only for renderers nobody but
// the pool held.
vitrel::VertexBuffer* ReusableVertices(vitrel::Renderer* renderer, uint32_t bytes) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr || geometry->Streams().Count() == 0) return nullptr;
  vitrel::VertexBuffer* buffer = geometry->Streams().Get(0).buffer;
  // The renderer came back to the pool, so the frame that drew from the
  // buffer is done; what the render system still keeps of it (bindings,
  // uploads) follows the new contents.
  if (buffer == nullptr || buffer->GetSize() != bytes || buffer->GetUsage() != kIconQuadBufferUsage) return nullptr;
  return buffer;
}

vitrel::IndexBuffer* ReusableIndices(vitrel::Renderer* renderer, uint32_t bytes, vitrel::IndexBuffer* shared) {
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  vitrel::IndexBuffer* buffer = geometry != nullptr ? geometry->Indices().GetBuffer() : nullptr;
  if (buffer == nullptr || buffer == shared || buffer->GetSize() != bytes ||
      buffer->GetUsage() != kIconQuadBufferUsage || buffer->GetIndexSize() != kIndexSize16)
    return nullptr;
  return buffer;
}

// Gives the renderer its geometry: `vertexBytes` of vertices over the two
// streams, 16-bit indexes (null: the shared two-triangle quad of the
// renderer table), one indexed draw part of `triangles` triangles and the
// textures as its resources. Buffers of a renderer handed out again are
// rewritten in place; new ones are released right after binding (the
// geometry keeps its own references).
bool BindQuad(vitrel::Renderer* renderer, vitrel::LayoutParameter* layout, vitrel::RenderSystem* rs,
              const VertexBlocks& vertices, const QuadStreams& streams, const uint16_t* indices, uint32_t indexCount,
              uint32_t triangles, vitrel::Texture* const* textures, int32_t textureCount) {
  const uint32_t vertexBytes = vertices.bytes0 + vertices.bytes1;
  vitrel::SmartPtr<vitrel::VertexBuffer> vb(ReusableVertices(renderer, vertexBytes));
  if (!vb) {
    vb = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertexBytes, kIconQuadBufferUsage, kIconQuadBufferTraceId));
  }
  if (!vb || vb->Write(0, vertices.data0, vertices.bytes0) != 0) return false;
  if (vertices.bytes1 != 0 && vb->Write(vertices.bytes0, vertices.data1, vertices.bytes1) != 0) return false;
  IconQuadRendererPool* pool = GetIconQuadRendererPool(layout);
  vitrel::SmartPtr<vitrel::IndexBuffer> ib;
  if (indices == nullptr) {
    static const uint16_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};
    if (pool != nullptr) ib = pool->GetQuadIndices();
    indices = kQuadIndices;
    indexCount = 6;
  }
  const uint32_t indexBytes = indexCount * sizeof(uint16_t);
  if (!ib) {
    ib = ReusableIndices(renderer, indexBytes, pool != nullptr ? pool->GetQuadIndices() : nullptr);
    if (ib && ib->Write(0, indices, indexBytes) != 0) ib = nullptr;
  }
  if (!ib) {
    ib = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        rs, indices, indexBytes, kIconQuadBufferUsage, kIndexSize16, kIconQuadBufferTraceId));
  }
  if (!ib) return false;
  SetVertexStream0(renderer, vb.Get(), streams.stride0, streams.offset0);
  SetVertexStream1(renderer, vb.Get(), streams.stride1, streams.offset1);
  SetIndexBuffer(renderer, ib.Get());
  SetDrawElements(renderer, vitrel::kPrimitiveTriangles, 0, triangles, 0);
  SetPartResources(renderer, textures, textureCount);
  return true;
}

// The render texture of the param: its texture's, else the alternative.
vitrel::SmartPtr<vitrel::Texture> RenderTexture(const IconDrawParam& d) {
  if (d.texture != nullptr) return d.texture->GetTexture();
  return vitrel::SmartPtr<vitrel::Texture>(d.altTexture);
}

// The blend, depth and stencil states of an icon.
void SetIconStates(vitrel::Renderer* renderer, bool preMulAlpha, int32_t flags) {
  const bool mark = (flags & kIconFlagStencilMark) != 0;
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  blend.src = preMulAlpha ? kBlendOne : kBlendSrcAlpha;
  blend.dst = kBlendOneMinusSrcAlpha;
  if (mark) blend.write_red = blend.write_green = blend.write_blue = 0;
  renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 0;
  depth.depth_write = (flags & kIconFlagDepthWrite) != 0 ? 1 : 0;
  for (vitrel::StencilFaceDesc* face : {&depth.front, &depth.back}) {
    face->enable = 1;
    face->compare = kStencilAlways;
    face->stencil_fail_op = kStencilKeep;
    face->depth_fail_op = kStencilKeep;
    if (mark) {
      face->reference = 1;
      face->read_mask = 15;
      face->write_mask = 255;
      face->pass_op = kStencilReplace;
    } else {
      face->reference = 0;
      face->read_mask = 0;
      face->write_mask = 0xFFFF;
      face->pass_op = kStencilKeep;
    }
  }
  renderer->GetStateDescr().SetDepthStencilDesc(depth);
  renderer->SetBlended(true);
}

// The colour constant: `alpha` in r, g and b for premultiplied textures,
// else `color` (white for -1, or always white when `useColor` is clear);
// a = `alpha`.
void IconColor(const IconDrawParam& d, bool useColor, float out[4]) {
  if (d.preMulAlpha) {
    out[0] = out[1] = out[2] = d.alpha;
  } else if (!useColor || d.color == -1) {
    out[0] = out[1] = out[2] = 1.0f;
  } else {
    ColorARGBToVector4f(d.color, out);
  }
  out[3] = d.alpha;
}

bool SameValues(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

bool SameValues(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// Every field a quad is built from (the cache slot is not one of them).
bool SameIconParam(const IconDrawParam& a, const IconDrawParam& b) {
  return a.kind == b.kind && SameValues(a.position, b.position, 3) && SameValues(a.origin, b.origin, 3) &&
         SameValues(a.extent, b.extent, 2) && a.rotateAngle == b.rotateAngle && a.rotateAngle2 == b.rotateAngle2 &&
         a.tiltAngle == b.tiltAngle && a.tiltAngle2 == b.tiltAngle2 && a.billboardType == b.billboardType &&
         a.anchorType == b.anchorType && SameValues(a.anchorRatio, b.anchorRatio, 2) && a.texture == b.texture &&
         SameValues(a.size, b.size, 2) && a.color == b.color && a.alpha == b.alpha && a.renderScale == b.renderScale &&
         a.flags == b.flags && SameValues(a.uvRect, b.uvRect, 4) && a.uvScale == b.uvScale &&
         SameValues(a.explicitSize, b.explicitSize, 2) && a.preMulAlpha == b.preMulAlpha &&
         a.altTexture == b.altTexture && a.renderKey.key == b.renderKey.key && a.renderKey.order == b.renderKey.order &&
         a.renderKey.flags == b.renderKey.flags && a.onGlobe == b.onGlobe;
}

// The cache inputs of a quad of `d` (sizes in world units) drawn with
// `texture` under `posture`.
void FillQuadInputs(const IIconPosture* posture, const IconDrawParam& d, vitrel::Texture* texture,
                    IconQuadRendererPool* pool, IconQuadCache::Inputs* inputs) {
  inputs->param = d;
  inputs->param.cache = nullptr;
  inputs->texture = texture;
  posture->getCameraPosition(inputs->camera[0], inputs->camera[1], inputs->camera[2]);
  inputs->mapAngle = posture->getMapAngle();
  inputs->pitch = posture->getCameraPitch();
  posture->getViewProjectionMatrix(inputs->viewProjection);
  inputs->cameraSerial =
      pool != nullptr ? pool->CameraSerial(inputs->camera, inputs->mapAngle, inputs->pitch, inputs->viewProjection) : 0;
}

}  // namespace

IconQuadCache::IconQuadCache() {}
IconQuadCache::~IconQuadCache() {}

IconQuadRenderer* IconQuadCache::find(const IconQuadRendererPool* pool, const Inputs& inputs) const {
  if (!m_renderer || pool == nullptr || m_poolSerial != pool->GetSerial()) return nullptr;
  const Inputs& kept = m_inputs;
  // The camera by the pool's serial of it: equal serials, equal camera.
  if (inputs.cameraSerial == 0 || kept.cameraSerial != inputs.cameraSerial || kept.texture != inputs.texture ||
      !SameIconParam(kept.param, inputs.param))
    return nullptr;
  return m_renderer.Get();
}

IconQuadRenderer* IconQuadCache::release(const IconQuadRendererPool* pool) {
  IconQuadRenderer* own = m_renderer.Get();
  const bool ofPool = own != nullptr && pool != nullptr && own->GetPool() == pool;
  m_renderer = nullptr;
  // Still alive when it is the pool's: the pool holds it.
  return ofPool ? own : nullptr;
}

void IconQuadCache::store(IconQuadRenderer* renderer, const Inputs& inputs, const float anchorRatio[2]) {
  if (renderer == nullptr || renderer->GetPool() == nullptr) {
    clear();
    return;
  }
  m_renderer = vitrel::SmartPtr<IconQuadRenderer>(renderer);
  m_poolSerial = renderer->GetPool()->GetSerial();
  m_inputs = inputs;
  m_anchorRatio[0] = anchorRatio[0];
  m_anchorRatio[1] = anchorRatio[1];
}

void IconQuadCache::clear() { m_renderer = nullptr; }

float MapViewIconPosture::getMapAngle() const { return m_posture->getRollAngle(); }
float MapViewIconPosture::getCameraPitch() const { return m_posture->getPitchAngle(); }
void MapViewIconPosture::getCameraPosition(double& x, double& y, double& z) const {
  if (!m_posture->getMapCenter(x, y, z)) x = y = z = 0.0;
}
bool MapViewIconPosture::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  return m_posture->p20ToScreen3D(x, y, z, sx, sy);
}
float MapViewIconPosture::pixelsToWorld(float pixels) const { return m_posture->getPixelUnitLength(pixels); }
float MapViewIconPosture::pixelsToWorldAt(float pixels, float screenY) const {
  return m_posture->getPixelUnitLengthAtRow(pixels, screenY);
}
void MapViewIconPosture::getViewProjectionMatrix(float out[16]) const { m_posture->getViewProjectionMatrix(out); }
void MapViewIconPosture::getScreenSize(float& width, float& height) const { m_posture->getScreenSize(width, height); }

void InitIconDrawParam(IconDrawParam* param) {
  if (param != nullptr) *param = IconDrawParam();
}

void SetIconTexture(IconDrawParam* param, IOverlayTexture* texture) {
  param->anchorType = texture->getAnchorType();
  texture->getAnchorRatio(param->anchorRatio[0], param->anchorRatio[1]);
  param->texture = texture;
}

void CalcBillboardMatrix(const IconDrawParam& p, float mapAngle, float pitch, const double pos[3],
                         const double origin[3], double out[16]) {
  const double ex = p.extent[0] / 2.0;
  const double ey = p.extent[1] / 2.0;
  Mat4 m = Mat4::Identity();
  StepChain anchor;
  switch (p.billboardType) {
    case kIconBillboardFacing:
      m = FacingTurn(mapAngle, pitch).About(pos);
      break;
    case kIconBillboardFlat:
      break;
    case kIconBillboardTilted:
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardFlatTurned:
      anchor.Shift(-ex, -ey);
      anchor.RotateZ(p.rotateAngle);
      anchor.Shift(ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardTurnedTilted:
      anchor.RotateZ(p.rotateAngle);
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardSwung: {
      StepChain swing;
      swing.RotateX(p.tiltAngle2);
      swing.RotateZ(p.rotateAngle2);
      anchor.RotateZ(p.rotateAngle);
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      m = anchor.About(pos) * swing.About(origin);
      break;
    }
    default:
      break;
  }
  memcpy(out, m.m, sizeof m.m);
}

bool CalcIconCorners(const IIconPosture* posture, IconDrawParam* p, double corners[12], float uv[8]) {
  if (posture == nullptr || p == nullptr || p->onGlobe) return false;
  double cx = 0, cy = 0, cz = 0;
  if (p->kind != 0) posture->getCameraPosition(cx, cy, cz);
  const double pos[3] = {p->position[0] - cx, p->position[1] - cy, p->position[2] - cz};
  const double origin[3] = {p->origin[0] - cx, p->origin[1] - cy, p->origin[2] - cz};
  FillUv(*p, uv);
  double offsets[8];
  PlaceCorners(p, p->size[0], p->size[1], offsets, uv);
  double m[16];
  CalcBillboardMatrix(*p, posture->getMapAngle(), posture->getCameraPitch(), pos, origin, m);
  Mat4 matrix;
  memcpy(matrix.m, m, sizeof m);
  for (int i = 0; i < 4; ++i) {
    const double corner[3] = {pos[0] + offsets[i * 2], pos[1] + offsets[i * 2 + 1], pos[2]};
    matrix.Apply(corner, &corners[i * 3]);
  }
  return true;
}

namespace {

// The earth sphere of globe positions, in metres.
constexpr double kGlobeRadius = 6378137.0;

// Quad corners go out top-left, top-right, bottom-left, bottom-right.
constexpr int kQuadOrder[4] = {0, 1, 3, 2};

// The corners and texture coordinates of the scaled icon `d`, the anchor
// they land on written back to the caller's `param`.
bool PlaceIconCorners(const IIconPosture* posture, IconDrawParam* d, double corners[12], float uv[8],
                      IconDrawParam* param) {
  if (!CalcIconCorners(posture, d, corners, uv)) return false;
  param->anchorRatio[0] = d->anchorRatio[0];
  param->anchorRatio[1] = d->anchorRatio[1];
  return true;
}

// The scaled icon's texture, then its corners as PlaceIconCorners gives
// them; null where either fails.
vitrel::SmartPtr<vitrel::Texture> IconTextureAndCorners(const IIconPosture* posture, IconDrawParam* d,
                                                        double corners[12], float uv[8], IconDrawParam* param) {
  vitrel::SmartPtr<vitrel::Texture> texture = RenderTexture(*d);
  if (!texture || !PlaceIconCorners(posture, d, corners, uv, param)) return nullptr;
  return texture;
}

void ScaleIconSize(IconDrawParam* d, float factor) {
  for (int i = 0; i < 2; ++i) {
    d->size[i] *= factor;
    d->extent[i] *= factor;
  }
}

// The icon's pixel size and extent in world units: at the current zoom for
// icons sized at zoom, else at the icon's place on screen.
bool ScaleIconToWorld(const IIconPosture* posture, IconDrawParam* d) {
  if ((d->flags & kIconFlagSizeAtZoom) != 0) {
    for (int i = 0; i < 2; ++i) {
      d->size[i] = posture->pixelsToWorld(d->size[i]);
      d->extent[i] = posture->pixelsToWorld(static_cast<float>(d->extent[i]));
    }
    return true;
  }
  float sx = 0, sy = 0;
  if (!posture->worldToScreen(d->position[0], d->position[1], d->position[2], sx, sy)) return false;
  ScaleIconSize(d, posture->pixelsToWorldAt(1.0f, sy));
  return true;
}

// Position and texture coordinate of each corner in one stream, 5 floats a vertex.
void InterleaveQuad(const double corners[12], const float uv[8], float vertices[4 * 5]) {
  for (int v = 0; v < 4; ++v) {
    const int c = kQuadOrder[v];
    for (int k = 0; k < 3; ++k) vertices[v * 5 + k] = static_cast<float>(corners[c * 3 + k]);
    vertices[v * 5 + 3] = uv[c * 2];
    vertices[v * 5 + 4] = uv[c * 2 + 1];
  }
}

// Positions and texture coordinates of the corners in two streams.
void SplitQuad(const double corners[12], const float uv[8], float positions[4 * 3], float texcoords[4 * 2]) {
  for (int v = 0; v < 4; ++v) {
    const int c = kQuadOrder[v];
    for (int k = 0; k < 3; ++k) positions[v * 3 + k] = static_cast<float>(corners[c * 3 + k]);
    texcoords[v * 2] = uv[c * 2];
    texcoords[v * 2 + 1] = uv[c * 2 + 1];
  }
}

// The shared tail of an icon quad: states, colour and matrices, then queued.
void SubmitIconQuad(IconQuadRenderer* renderer, vitrel::LayoutParameter* layout, const IconDrawParam& d,
                    bool premultiplied, const float mvp[16]) {
  SetIconStates(renderer, d.preMulAlpha, d.flags);
  IconQuadParam* param = renderer->GetQuadParam();
  IconColor(d, premultiplied, param->color);
  param->discard_alpha = 0.01f;
  memcpy(param->mvp_matrix, mvp, sizeof param->mvp_matrix);
  memcpy(param->world_matrix, mvp, sizeof param->world_matrix);
  renderer->SetCommandToken(d.renderKey);
  layout->AddRenderer(renderer);
}

double Dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Normalize3(double v[3]) {
  const double n = sqrt(Dot3(v, v));
  if (n < 1e-12) return false;
  for (int i = 0; i < 3; ++i) v[i] /= n;
  return true;
}

// Clip space of a column-major matrix to screen pixels (y down); false
// behind the camera.
bool ClipToScreen(const float m[16], const double p[3], float width, float height, float& sx, float& sy) {
  const double cx = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  const double cy = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  const double cw = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  if (!(cw > 1e-12)) return false;
  sx = static_cast<float>((cx / cw + 1.0) * 0.5 * width);
  sy = static_cast<float>((1.0 - cy / cw) * 0.5 * height);
  return true;
}

// The quad of a globe position: the four corners (top-left, top-right,
// bottom-right, bottom-left) and the matrix they are drawn with. Billboard
// type 0 gives screen pixels around the projected point with an
// orthographic screen matrix; the other types give points relative to the
// eye, turned into the local surface frame (x east, y south, z up) of the
// point, with the camera's view-projection. False without a globe camera,
// on the far side of the globe or when the point does not project.
bool GlobeQuad(const IIconPosture* posture, IconDrawParam* p, double corners[12], float uv[8], float matrix[16]) {
  IIconPosture::GlobeCamera camera;
  if (!posture->getGlobeCamera(camera)) return false;
  double at[3];
  double origin[3];
  LonLatToSphere(p->position[0], p->position[1], p->position[2], kGlobeRadius, at[0], at[1], at[2]);
  LonLatToSphere(p->origin[0], p->origin[1], p->origin[2], kGlobeRadius, origin[0], origin[1], origin[2]);
  const double rel[3] = {at[0] - camera.eye[0], at[1] - camera.eye[1], at[2] - camera.eye[2]};
  // Beyond the horizon the eye lies below the point's tangent plane.
  const double toEye[3] = {-rel[0], -rel[1], -rel[2]};
  if (!(Dot3(at, toEye) > 0.0)) return false;
  float width = 0.0f, height = 0.0f;
  posture->getScreenSize(width, height);
  float sx = 0.0f, sy = 0.0f;
  if (!ClipToScreen(camera.viewProjection, rel, width, height, sx, sy)) return false;
  FillUv(*p, uv);
  double offsets[8];
  if (p->billboardType == kIconBillboardFacing) {
    PlaceCorners(p, p->size[0], p->size[1], offsets, uv);
    for (int i = 0; i < 4; ++i) {
      corners[i * 3] = sx + offsets[i * 2];
      corners[i * 3 + 1] = sy + offsets[i * 2 + 1];
      corners[i * 3 + 2] = 0.0;
    }
    MakeOrthoMatrix(matrix, 0.0f, width, height, 0.0f, -1.0f, 1.0f);
    return true;
  }
  // A world-placed quad needs the size of a pixel on the globe.
  if (!(camera.sizeFactor > 0.0f)) return false;
  IconDrawParam d = *p;
  ScaleIconSize(&d, posture->pixelsToWorldAt(1.0f, sy) * camera.sizeFactor);
  PlaceCorners(&d, d.size[0], d.size[1], offsets, uv);
  p->anchorRatio[0] = d.anchorRatio[0];
  p->anchorRatio[1] = d.anchorRatio[1];
  // The local surface frame: up from the centre, north along the earth's
  // axis (the y axis where the point lies on the axis).
  double up[3] = {at[0], at[1], at[2]};
  if (!Normalize3(up)) return false;
  double axis[3] = {0.0, 0.0, 1.0};
  if (fabs(Dot3(axis, up)) > 1.0 - 1e-9) {
    axis[2] = 0.0;
    axis[1] = 1.0;
  }
  const double along = Dot3(axis, up);
  double north[3] = {axis[0] - along * up[0], axis[1] - along * up[1], axis[2] - along * up[2]};
  if (!Normalize3(north)) return false;
  const double east[3] = {up[1] * north[2] - up[2] * north[1], up[2] * north[0] - up[0] * north[2],
                          up[0] * north[1] - up[1] * north[0]};
  // The origin in that frame, for the swing of billboard type 5.
  const double fromAt[3] = {origin[0] - at[0], origin[1] - at[1], origin[2] - at[2]};
  const double localOrigin[3] = {Dot3(fromAt, east), -Dot3(fromAt, north), Dot3(fromAt, up)};
  const double localAt[3] = {0.0, 0.0, 0.0};
  double m[16];
  CalcBillboardMatrix(d, 0.0f, 0.0f, localAt, localOrigin, m);
  Mat4 turn;
  memcpy(turn.m, m, sizeof m);
  for (int i = 0; i < 4; ++i) {
    const double corner[3] = {offsets[i * 2], offsets[i * 2 + 1], 0.0};
    double local[3];
    turn.Apply(corner, local);
    for (int k = 0; k < 3; ++k) {
      corners[i * 3 + k] = rel[k] + east[k] * local[0] - north[k] * local[1] + up[k] * local[2];
    }
  }
  memcpy(matrix, camera.viewProjection, sizeof camera.viewProjection);
  return true;
}

// DrawIcon for a globe position.
bool DrawGlobeIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, vitrel::RenderSystem* rs,
                   IconDrawParam* p) {
  vitrel::SmartPtr<vitrel::Texture> texture = RenderTexture(*p);
  if (!texture) return false;
  double corners[12];
  float uv[8];
  float matrix[16];
  if (!GlobeQuad(posture, p, corners, uv, matrix)) return false;
  float vertices[4 * 5];
  InterleaveQuad(corners, uv, vertices);
  IconQuadRenderer* renderer = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> held = IconRenderer(layout, rs, &renderer);
  if (renderer == nullptr) return false;
  const QuadStreams streams = {kIconVertexBytes, 0, kIconVertexBytes, kIconTexcoordOffset};
  vitrel::Texture* textures[1] = {texture.Get()};
  const VertexBlocks blocks = {vertices, sizeof vertices, nullptr, 0};
  if (!BindQuad(renderer, layout, rs, blocks, streams, nullptr, 0, 2, textures, 1)) return false;
  SubmitIconQuad(renderer, layout, *p, true, matrix);
  return true;
}

}  // namespace

bool CalcGlobeIconScreenCorners(const IIconPosture* posture, IconDrawParam* param, double corners[8]) {
  if (posture == nullptr || param == nullptr || corners == nullptr || !param->onGlobe) return false;
  double quad[12];
  float uv[8];
  float matrix[16];
  if (!GlobeQuad(posture, param, quad, uv, matrix)) return false;
  if (param->billboardType == kIconBillboardFacing) {
    for (int i = 0; i < 4; ++i) {
      corners[i * 2] = quad[i * 3];
      corners[i * 2 + 1] = quad[i * 3 + 1];
    }
    return true;
  }
  float width = 0.0f, height = 0.0f;
  posture->getScreenSize(width, height);
  for (int i = 0; i < 4; ++i) {
    float sx = 0.0f, sy = 0.0f;
    if (!ClipToScreen(matrix, &quad[i * 3], width, height, sx, sy)) return false;
    corners[i * 2] = sx;
    corners[i * 2 + 1] = sy;
  }
  return true;
}

bool MapViewIconPosture::getGlobeCamera(GlobeCamera& out) const {
  // On the globe the camera's view matrix [R | t] is taken about its
  // target, the earth-centred camera centre: the eye lies at the centre
  // plus -R^T t. Points taken relative to the eye need the rotation alone,
  // which keeps the earth-sized coordinates out of the single-precision
  // matrix.
  double origin[3];
  if (!m_posture->getCameraEcef(origin)) return false;
  float view[16];
  float projection[16];
  // Brings the camera's matrices up to date first.
  m_posture->getViewProjectionMatrix(view);
  m_posture->getViewMatrix(view);
  m_posture->getProjectionMatrix(projection);
  double eye[3];
  for (int c = 0; c < 3; ++c) {
    // Column c of R is row c of R^T; element (r, c) is view[c * 4 + r].
    eye[c] =
        origin[c] - (static_cast<double>(view[c * 4 + 0]) * view[12] + static_cast<double>(view[c * 4 + 1]) * view[13] +
                     static_cast<double>(view[c * 4 + 2]) * view[14]);
    if (!isfinite(eye[c])) return false;
  }
  double rotation[16];
  for (int i = 0; i < 16; ++i) rotation[i] = view[i];
  rotation[12] = rotation[13] = rotation[14] = 0.0;
  float viewProjection[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(projection[k * 4 + r]) * rotation[c * 4 + k];
      if (!isfinite(sum)) return false;
      viewProjection[c * 4 + r] = static_cast<float>(sum);
    }
  }
  // The size factor: what turns the posture's world units of a pixel into
  // the ground metres of a pixel at the camera's target (its depth over the
  // focal length in pixels), so that a world-placed icon keeps the pixel
  // size it has on the plane.
  const double target[3] = {origin[0] - eye[0], origin[1] - eye[1], origin[2] - eye[2]};
  const float* m = viewProjection;
  const double cy = m[1] * target[0] + m[5] * target[1] + m[9] * target[2] + m[13];
  const double cw = m[3] * target[0] + m[7] * target[1] + m[11] * target[2] + m[15];
  // Without a usable size of a pixel both stay 0: world-placed globe icons
  // are then not drawn, the eye and the projection still serve.
  float width = 0.0f, height = 0.0f;
  m_posture->getScreenSize(width, height);
  const double focal = 0.5 * static_cast<double>(height) * static_cast<double>(projection[5]);
  double factor = 0.0;
  double metres = 0.0;
  if (cw > 0.0 && focal > 0.0) {
    const float row = static_cast<float>((1.0 - cy / cw) * 0.5 * static_cast<double>(height));
    const double units = static_cast<double>(m_posture->getPixelUnitLengthAtRow(1.0f, row));
    metres = cw / focal;
    factor = units > 0.0 ? metres / units : 0.0;
    if (!isfinite(factor) || !(factor > 0.0) || !isfinite(metres)) factor = metres = 0.0;
  }
  memcpy(out.eye, eye, sizeof out.eye);
  memcpy(out.viewProjection, viewProjection, sizeof out.viewProjection);
  out.sizeFactor = static_cast<float>(factor);
  out.metresPerPixel = metres;
  return true;
}

bool DrawIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* p, void* canvas) {
  if (posture == nullptr || layout == nullptr || p == nullptr) return false;
  if (canvas != nullptr) return DrawIconOnCanvas(posture, p, false, canvas, 1.0f);
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  if (p->onGlobe) return DrawGlobeIcon(posture, layout, rs, p);
  IconDrawParam d = *p;
  if (!ScaleIconToWorld(posture, &d)) return false;
  vitrel::SmartPtr<vitrel::Texture> texture = RenderTexture(d);
  if (!texture) return false;

  // The icon drawn from the same inputs last time: its renderer again.
  IconQuadCache* cache = p->cache;
  IconQuadRendererPool* pool = cache != nullptr ? GetIconQuadRendererPool(layout) : nullptr;
  IconQuadCache::Inputs inputs;
  if (cache != nullptr) {
    FillQuadInputs(posture, d, texture.Get(), pool, &inputs);
    if (IconQuadRenderer* cached = cache->find(pool, inputs)) {
      p->anchorRatio[0] = cache->anchorRatio()[0];
      p->anchorRatio[1] = cache->anchorRatio()[1];
      layout->AddRenderer(cached);
      return true;
    }
  }

  double corners[12];
  float uv[8];
  if (!PlaceIconCorners(posture, &d, corners, uv, p)) return false;
  float vertices[4 * 5];
  InterleaveQuad(corners, uv, vertices);

  IconQuadRenderer* renderer = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> held =
      IconRenderer(layout, rs, &renderer, pool, cache != nullptr ? cache->release(pool) : nullptr);
  if (renderer == nullptr) return false;
  const QuadStreams streams = {kIconVertexBytes, 0, kIconVertexBytes, kIconTexcoordOffset};
  vitrel::Texture* textures[1] = {texture.Get()};
  const VertexBlocks blocks = {vertices, sizeof vertices, nullptr, 0};
  if (!BindQuad(renderer, layout, rs, blocks, streams, nullptr, 0, 2, textures, 1)) return false;
  float mvp[16];
  if (cache != nullptr) {
    memcpy(mvp, inputs.viewProjection, sizeof mvp);
  } else {
    posture->getViewProjectionMatrix(mvp);
  }
  SubmitIconQuad(renderer, layout, d, true, mvp);
  if (cache != nullptr) cache->store(renderer, inputs, d.anchorRatio);
  return true;
}

bool DrawIcon(IMapView* view, vitrel::LayoutParameter* layout, IconDrawParam* param, void* canvas) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  MapViewIconPosture adapter(posture);
  return DrawIcon(&adapter, layout, param, canvas);
}

bool DrawIconOnCanvas(const IIconPosture* posture, IconDrawParam* p, bool fromIcon3D, void* canvas, float scale) {
  if (posture == nullptr || p == nullptr || canvas == nullptr || p->onGlobe) return false;
  auto* context = static_cast<canvas_2d::ICanvasContext*>(canvas);
  IconDrawParam d = *p;
  if (!fromIcon3D && (d.flags & kIconFlagSizeAtZoom) != 0) {
    for (int i = 0; i < 2; ++i) {
      d.size[i] = posture->pixelsToWorld(d.size[i]) * scale;
      d.extent[i] = posture->pixelsToWorld(static_cast<float>(d.extent[i])) * scale;
    }
  } else {
    // The world units of a pixel at the icon's depth: at its height above
    // the camera for map icons, at the map plane for 3D points.
    double cx = 0, cy = 0, cz = 0;
    posture->getCameraPosition(cx, cy, cz);
    const double z = fromIcon3D ? 0.0 : d.position[2] - cz;
    float sx = 0, sy = 0;
    if (!posture->worldToScreen(d.position[0], d.position[1], z, sx, sy)) return false;
    ScaleIconSize(&d, posture->pixelsToWorldAt(1.0f, sy) * scale);
  }
  double corners[12];
  float uv[8];
  vitrel::SmartPtr<vitrel::Texture> texture = IconTextureAndCorners(posture, &d, corners, uv, p);
  if (!texture) return false;
  // Each corner through the view-projection to canvas pixels (y down).
  float matrix[16];
  posture->getViewProjectionMatrix(matrix);
  float width = 0, height = 0;
  posture->getScreenSize(width, height);
  float vertices[16];
  for (int c = 0; c < 4; ++c) {
    const double* v = corners + c * 3;
    double clip[4];
    for (int r = 0; r < 4; ++r) {
      clip[r] = matrix[r] * v[0] + matrix[4 + r] * v[1] + matrix[8 + r] * v[2] + matrix[12 + r];
    }
    if (!(clip[3] > 1e-9)) return false;
    const double x = (clip[0] / clip[3] * 0.5 + 0.5) * width;
    const double y = (0.5 - clip[1] / clip[3] * 0.5) * height;
    if (!isfinite(x) || !isfinite(y)) return false;
    // Fan order: the corners go round top-left, top-right, bottom-right,
    // bottom-left.
    vertices[c * 4] = static_cast<float>(x);
    vertices[c * 4 + 1] = static_cast<float>(y);
    vertices[c * 4 + 2] = uv[c * 2];
    vertices[c * 4 + 3] = uv[c * 2 + 1];
  }
  // The canvas takes a straight colour and premultiplies it itself.
  float colour[4] = {1.0f, 1.0f, 1.0f, d.alpha};
  if (!d.preMulAlpha && d.color != -1) IconColor(d, true, colour);
  return context->drawTexturedQuad(texture.Get(), d.preMulAlpha, vertices, colour);
}

bool DrawIcon3D(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* p, void* canvas,
                float scale) {
  if (posture == nullptr || layout == nullptr || p == nullptr) return false;
  if (canvas != nullptr) return DrawIconOnCanvas(posture, p, true, canvas, scale);
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr || p->onGlobe) return false;
  double cx = 0, cy = 0, cz = 0;
  posture->getCameraPosition(cx, cy, cz);
  float sx = 0, sy = 0;
  if (!posture->worldToScreen(p->position[0], p->position[1], p->position[2] - cz, sx, sy)) return false;
  IconDrawParam d = *p;
  ScaleIconSize(&d, posture->pixelsToWorldAt(1.0f, sy) * scale);
  double corners[12];
  float uv[8];
  vitrel::SmartPtr<vitrel::Texture> texture = IconTextureAndCorners(posture, &d, corners, uv, p);
  if (!texture) return false;
  float positions[4 * 3];
  float texcoords[4 * 2];
  SplitQuad(corners, uv, positions, texcoords);
  IconQuadRenderer* renderer = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> held = IconRenderer(layout, rs, &renderer);
  if (renderer == nullptr) return false;
  const QuadStreams streams = {12, 0, 8, sizeof positions};
  const VertexBlocks blocks = {positions, sizeof positions, texcoords, sizeof texcoords};
  vitrel::Texture* textures[1] = {texture.Get()};
  if (!BindQuad(renderer, layout, rs, blocks, streams, nullptr, 0, 2, textures, 1)) return false;
  float mvp[16];
  posture->getViewProjectionMatrix(mvp);
  SubmitIconQuad(renderer, layout, d, false, mvp);
  return true;
}

bool DrawTexturedMesh(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* p, int32_t quads,
                      const float* positions, uint32_t positionBytes, const float* texcoords, uint32_t texcoordBytes,
                      const uint16_t* indexes, double originX, double originY) {
  if (posture == nullptr || layout == nullptr || p == nullptr || positions == nullptr || texcoords == nullptr ||
      indexes == nullptr || quads <= 0 || quads > 65536 / 6)
    return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  // Every index must name a vertex both arrays hold.
  const uint32_t vertexCount = std::min(positionBytes / 12, texcoordBytes / 8);
  const uint32_t indexCount = static_cast<uint32_t>(quads) * 6;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indexes[i] >= vertexCount) return false;
  }
  vitrel::SmartPtr<vitrel::Texture> texture = RenderTexture(*p);
  if (!texture) return false;
  IconQuadRenderer* renderer = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> held = IconRenderer(layout, rs, &renderer);
  if (renderer == nullptr) return false;
  const uint32_t posBytes = vertexCount * 12;
  const QuadStreams streams = {12, 0, 8, posBytes};
  const VertexBlocks blocks = {positions, posBytes, texcoords, vertexCount * 8};
  vitrel::Texture* textures[1] = {texture.Get()};
  if (!BindQuad(renderer, layout, rs, blocks, streams, indexes, indexCount, static_cast<uint32_t>(quads) * 2, textures,
                1))
    return false;
  SetIconStates(renderer, p->preMulAlpha, p->flags);
  IconQuadParam* param = renderer->GetQuadParam();
  IconColor(*p, false, param->color);
  param->discard_alpha = 0.01f;
  // The view-projection maps positions relative to the camera; the mesh's
  // are relative to its origin.
  double cx = 0, cy = 0, cz = 0;
  posture->getCameraPosition(cx, cy, cz);
  vitrel::Matrix4x4f viewProjection;
  posture->getViewProjectionMatrix(viewProjection.m);
  const vitrel::Matrix4x4f shift = vitrel::Matrix4x4f::Translation(originX - cx, originY - cy, -cz);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, shift, viewProjection);
  memcpy(param->mvp_matrix, mvp.m, sizeof mvp.m);
  memcpy(param->world_matrix, mvp.m, sizeof mvp.m);
  renderer->SetCommandToken(p->renderKey);
  layout->AddRenderer(renderer);
  return true;
}

bool DrawStretchedImage(vitrel::LayoutParameter* layout, const vitrel::CommandToken& renderKey, float boxWidth,
                        float boxHeight, float imageWidth, float imageHeight, float scale, vitrel::Texture* texture,
                        bool preMulAlpha) {
  if (layout == nullptr || texture == nullptr || !(boxWidth > 0.0f) || !(boxHeight > 0.0f)) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  const float iw = imageWidth * scale, ih = imageHeight * scale;
  // Box pixels from the box origin to normalized device coordinates.
  auto ndcX = [&](float x) { return x * 2.0f / boxWidth - 1.0f; };
  auto ndcY = [&](float y) { return y * 2.0f / boxHeight - 1.0f; };
  float vertices[16 * 5];
  uint32_t vertexCount = 0;
  uint32_t triangles = 0;
  const uint16_t* indexes = nullptr;
  uint32_t indexCount = 0;
  // Nine quads of a 4 x 4 grid, two triangles each.
  static const uint16_t kGridIndexes[54] = {0, 1, 4,  1, 4,  5,  1, 2,  5,  2,  5,  6,  2,  3,  6,  3,  6,  7,
                                            4, 5, 8,  5, 8,  9,  5, 6,  9,  6,  9,  10, 6,  7,  10, 7,  10, 11,
                                            8, 9, 12, 9, 12, 13, 9, 10, 13, 10, 13, 14, 10, 11, 14, 11, 14, 15};
  if (iw > 0.0f && ih > 0.0f && boxWidth >= iw && boxHeight >= ih) {
    const float xs[4] = {0.0f, iw / 2, boxWidth - iw / 2, boxWidth};
    const float ys[4] = {0.0f, ih / 2, boxHeight - ih / 2, boxHeight};
    const float us[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        float* v = &vertices[vertexCount++ * 5];
        v[0] = ndcX(xs[col]);
        v[1] = ndcY(ys[row]);
        v[2] = 0.0f;
        v[3] = us[col];
        v[4] = us[row];
      }
    }
    triangles = 18;
    indexes = kGridIndexes;
    indexCount = 54;
  } else {
    const float corners[4][4] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                 {boxWidth, 0.0f, 1.0f, 0.0f},
                                 {0.0f, boxHeight, 0.0f, 1.0f},
                                 {boxWidth, boxHeight, 1.0f, 1.0f}};
    for (const auto& c : corners) {
      float* v = &vertices[vertexCount++ * 5];
      v[0] = ndcX(c[0]);
      v[1] = ndcY(c[1]);
      v[2] = 0.0f;
      v[3] = c[2];
      v[4] = c[3];
    }
    triangles = 2;
  }
  IconQuadRenderer* renderer = nullptr;
  vitrel::SmartPtr<vitrel::Renderer> held = IconRenderer(layout, rs, &renderer);
  if (renderer == nullptr) return false;
  const QuadStreams streams = {kIconVertexBytes, 0, kIconVertexBytes, kIconTexcoordOffset};
  const VertexBlocks blocks = {vertices, vertexCount * kIconVertexBytes, nullptr, 0};
  vitrel::Texture* textures[1] = {texture};
  if (!BindQuad(renderer, layout, rs, blocks, streams, indexes, indexCount, triangles, textures, 1)) return false;
  SetIconStates(renderer, preMulAlpha, 0);
  IconQuadParam* param = renderer->GetQuadParam();
  param->color[0] = param->color[1] = param->color[2] = param->color[3] = 1.0f;
  param->discard_alpha = 0.01f;
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  memcpy(param->mvp_matrix, identity.m, sizeof identity.m);
  memcpy(param->world_matrix, identity.m, sizeof identity.m);
  renderer->SetCommandToken(renderKey);
  layout->AddRenderer(renderer);
  return true;
}

namespace {

// A renderer of one technique whose parameters are `Param`: Param::Kind()
// names the technique and Param::Bind sets the parameters on its pass.
template <typename Param>
class OwnParamRenderer : public vitrel::MaterialRendererBase {
 public:
  OwnParamRenderer() : MaterialRendererBase(Param::Kind(), nullptr) {}
  maco::MaterialParam* CreateRenderState() override { return new Param(); }
  Param* GetParam() { return static_cast<Param*>(GetOrCreateRenderState()); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    static_cast<Param*>(param)->Bind(pass);
  }
};

// Parameters of the plane image's technique: the matrix, the background
// scale of its planar coordinate and the three switches of its fragment
// stage (all off: the background read at the quad's coordinate, the
// foreground's alpha as the mix factor).
class PlaneImageParam : public maco::ColorMaterialParam {
 public:
  static vitrel::MaterialKind Kind() { return vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_DOUBLE_TEX_COMMON); }
  void Bind(vitrel::TechniquePass* pass) {
    vitrel::MaterialSetMatrix4(pass, 0, 0, mvp_matrix);
    vitrel::MaterialSetVector2(pass, 0, 1, background_scale);
    vitrel::MaterialSetFloat(pass, 1, 0, &gradient_alpha);
    vitrel::MaterialSetFloat(pass, 1, 1, &use_extra_coord);
    vitrel::MaterialSetFloat(pass, 1, 2, &use_extra_mix);
  }

  float background_scale[2] = {1.0f, 1.0f};
  float gradient_alpha = 0.0f;
  float use_extra_coord = 0.0f;
  float use_extra_mix = 0.0f;
};
using PlaneImageRenderer = OwnParamRenderer<PlaneImageParam>;

// Parameters of the sector-mask technique: the matrix, the 2 x 2 map of the
// highlight coordinate and the sector (heading, opening, soft edge, unused)
// from the caller's eight values, the colour constant and the alpha.
class SectorMaskParam : public maco::ColorMaterialParam {
 public:
  static vitrel::MaterialKind Kind() { return vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_DOUBLE_TXT_MASK); }
  void Bind(vitrel::TechniquePass* pass) {
    vitrel::MaterialSetMatrix4(pass, 0, 0, mvp_matrix);
    vitrel::MaterialSetVector(pass, 1, 0, rotate);
    vitrel::MaterialSetVector(pass, 1, 1, mask);
    vitrel::MaterialSetVector(pass, 1, 2, color);
    vitrel::MaterialSetFloat(pass, 1, 3, &alpha);
  }

  float rotate[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float mask[4] = {0.0f, 360.0f, 0.0f, 0.0f};
  float alpha = 1.0f;
};
using SectorMaskRenderer = OwnParamRenderer<SectorMaskParam>;

// A new renderer of its own technique, initialised for `rs`; null when it
// cannot be.
template <class R>
vitrel::SmartPtr<R> OwnRenderer(vitrel::RenderSystem* rs) {
  vitrel::SmartPtr<R> renderer = vitrel::MakeSmart<R>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return nullptr;
  return renderer;
}

}  // namespace

bool DrawPlaneImage(vitrel::LayoutParameter* layout, const vitrel::CommandToken& renderKey, vitrel::Texture* background,
                    vitrel::Texture* foreground) {
  if (layout == nullptr || background == nullptr || foreground == nullptr) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  // The viewport in clip space.
  static const float kPositions[4 * 3] = {-1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
  static const float kTexcoords[4 * 2] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  vitrel::SmartPtr<PlaneImageRenderer> renderer = OwnRenderer<PlaneImageRenderer>(rs);
  if (!renderer) return false;
  const QuadStreams streams = {12, 0, 8, sizeof kPositions};
  const VertexBlocks blocks = {kPositions, sizeof kPositions, kTexcoords, sizeof kTexcoords};
  vitrel::Texture* textures[2] = {foreground, background};
  if (!BindQuad(renderer.Get(), layout, rs, blocks, streams, nullptr, 0, 2, textures, 2)) return false;
  SetIconStates(renderer.Get(), false, 0);
  PlaneImageParam* param = renderer->GetParam();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  memcpy(param->mvp_matrix, identity.m, sizeof identity.m);
  memcpy(param->world_matrix, identity.m, sizeof identity.m);
  renderer->SetCommandToken(renderKey);
  layout->AddRenderer(renderer.Get());
  return true;
}

bool DrawDualTextureIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, DualTextureIconParam* param) {
  if (posture == nullptr || layout == nullptr || param == nullptr || param->secondTexture == nullptr) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr || param->icon.onGlobe) return false;
  IconDrawParam d = param->icon;
  if (!ScaleIconToWorld(posture, &d)) return false;
  double corners[12];
  float uv[8];
  vitrel::SmartPtr<vitrel::Texture> texture = IconTextureAndCorners(posture, &d, corners, uv, &param->icon);
  if (!texture) return false;
  float positions[4 * 3];
  float texcoords[4 * 2];
  SplitQuad(corners, uv, positions, texcoords);
  vitrel::SmartPtr<SectorMaskRenderer> renderer = OwnRenderer<SectorMaskRenderer>(rs);
  if (!renderer) return false;
  const QuadStreams streams = {12, 0, 8, sizeof positions};
  const VertexBlocks blocks = {positions, sizeof positions, texcoords, sizeof texcoords};
  vitrel::Texture* textures[2] = {texture.Get(), param->secondTexture};
  if (!BindQuad(renderer.Get(), layout, rs, blocks, streams, nullptr, 0, 2, textures, 2)) return false;
  SetIconStates(renderer.Get(), d.preMulAlpha, d.flags);
  SectorMaskParam* shader = renderer->GetParam();
  IconColor(d, true, shader->color);
  shader->alpha = d.alpha;
  memcpy(shader->rotate, param->shaderValues, sizeof shader->rotate);
  memcpy(shader->mask, param->shaderValues + 4, sizeof shader->mask);
  posture->getViewProjectionMatrix(shader->mvp_matrix);
  memcpy(shader->world_matrix, shader->mvp_matrix, sizeof shader->mvp_matrix);
  renderer->SetCommandToken(d.renderKey);
  layout->AddRenderer(renderer.Get());
  return true;
}

}  // namespace veld
