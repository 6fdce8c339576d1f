#include "particle/render/sprite_builder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_texture.h"
#include "particle/runtime/effect.h"
#include "render/framework/layout/layout_parameter.h"

namespace particle {

namespace {

// Roll of a rotated billboard below this |k| is left out.
constexpr float kRollLimit = 0.05f;

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Scale(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector whose squared length is not above 1e-8 stays as it is.
Vector3 KeepNormalize(const Vector3& v) {
  const float l2 = Dot(v, v);
  if (l2 <= kParticleEpsilon) return v;
  return Scale(v, 1.0f / sqrtf(l2));
}
Vector3 Row(const Affine43& m, int r) { return Vector3{m.m[r][0], m.m[r][1], m.m[r][2]}; }
void SetRow(Affine43& m, int r, const Vector3& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}

}  // namespace

void ApplyDepthOffset(float d, Affine43& m, const Vector3& p, const Vector3& s, bool byDistance, bool byScale) {
  if (fabsf(d) <= kParticleEpsilon) return;
  if (byScale) d *= (s.x + s.y + s.z) / 3.0f;
  const Vector3 t = GetTranslation(m);
  const Vector3 toCamera = Sub(p, t);
  if (byDistance) {
    const float l = sqrtf(Dot(toCamera, toCamera));
    if (l > kParticleEpsilon) {
      const float k = (l - d) / l;
      for (int r = 0; r < 3; ++r) SetRow(m, r, Scale(Row(m, r), k));
    }
  }
  SetRow(m, 3, Add(t, Scale(KeepNormalize(toCamera), d)));
}

void ApplyDepthOffsetFixed(float d, Affine43& m, const Vector3& p, bool byDistance, bool byScale) {
  const Vector3 s{sqrtf(Dot(Row(m, 0), Row(m, 0))), sqrtf(Dot(Row(m, 1), Row(m, 1))), sqrtf(Dot(Row(m, 2), Row(m, 2)))};
  ApplyDepthOffset(d, m, p, s, byDistance, byScale);
}

void BillboardAxes(int32_t type, const Vector3& front, const Vector3& up, const Affine43& r, Vector3* x, Vector3* y,
                   Vector3* z) {
  *z = KeepNormalize(Scale(front, -1.0f));
  if (type == kBillboardYAxisFixed) {
    *y = Row(r, 1);
    *x = KeepNormalize(Cross(*y, *z));
    *z = KeepNormalize(Cross(*x, *y));
    return;
  }
  *x = KeepNormalize(Cross(up, *z));
  *y = KeepNormalize(Cross(*z, *x));
  if (type != kBillboardRotated) return;
  const float r2y = r.m[2][1];
  const float k = sqrtf(std::max(0.0f, 1.0f - r2y * r2y));
  float sine = 0.0f;
  float cosine = 1.0f;
  if (fabsf(k) > kRollLimit) {
    sine = std::min(1.0f, std::max(-1.0f, -r.m[0][1] / k));
    cosine = sqrtf(std::max(0.0f, 1.0f - sine * sine));
    if (r.m[1][1] < 0.0f) cosine = -cosine;
  }
  const Vector3 rx = Add(Scale(*x, cosine), Scale(*y, sine));
  const Vector3 ry = Add(Scale(*x, -sine), Scale(*y, cosine));
  *x = rx;
  *y = ry;
}

SpriteRenderer::SpriteRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::BeginBuild(void* drawContext, const SpriteNodeParams& params, int32_t count, void* userData) {
  (void)userData;
  auto* context = static_cast<vitrel::LayoutParameter*>(drawContext);
  BatchState state;
  state.depthTest = params.depthTest;
  state.depthWrite = params.depthWrite;
  state.distortion = params.distortion;
  state.distortionIntensity = params.distortionIntensity;
  state.alphaBlend = params.alphaBlend;
  state.cullType = kCullNone;
  state.textureFilter = params.filterMode;
  state.textureWrap = params.wrapMode;
  if (params.effect != nullptr && params.textureIndex >= 0) {
    state.texture = TextureOf(params.distortion != 0 ? params.effect->GetDistortionImage(params.textureIndex)
                                                     : params.effect->GetColourImage(params.textureIndex));
  }
  ParticleBatch& batch = renderer_->GetBatch();
  batch.Begin(context, state);
  cursor_ = nullptr;
  written_ = nullptr;
  const int32_t quads = std::min(std::max(count, 0), renderer_->GetMaxQuads());
  if (!batch.Reserve(context, 4 * quads, &offset_, &cursor_, &written_)) {
    cursor_ = nullptr;
    written_ = nullptr;
  }
  built_ = 0;
  sorted_.clear();
  reserved_ = quads;
}

void SpriteRenderer::BuildInstance(const SpriteNodeParams& params, const SpriteInstanceParams& instance,
                                   void* userData) {
  (void)userData;
  if (built_ + static_cast<int32_t>(sorted_.size()) >= reserved_) return;
  if (params.sortMode == kSortNone) {
    BuildQuad(params, instance);
  } else {
    // The record of EndBuild carries no up vector: the sorted quads are
    // built with the one of their instances.
    if (sorted_.empty()) sortParams_ = params;
    sorted_.push_back(SortEntry{0.0f, instance});
  }
}

void SpriteRenderer::EndBuild(void* drawContext, const SpriteNodeParams& params, void* userData) {
  (void)drawContext;
  (void)userData;
  if (params.sortMode == kSortNone || sorted_.empty()) return;
  const Vector3& f = renderer_->GetViewDirection();
  const float fz = params.rightHanded != 0 ? f.z : -f.z;
  for (SortEntry& e : sorted_) {
    const Vector3 t = GetTranslation(e.instance.world);
    e.key = t.x * f.x + t.y * f.y + t.z * fz;
  }
  if (params.sortMode == kSortAscending) {
    std::sort(sorted_.begin(), sorted_.end(), [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
  } else {
    std::sort(sorted_.begin(), sorted_.end(), [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
  }
  for (const SortEntry& e : sorted_) BuildQuad(sortParams_, e.instance);
  sorted_.clear();
}

void SpriteRenderer::BuildQuad(const SpriteNodeParams& params, const SpriteInstanceParams& instance) {
  if (cursor_ == nullptr) return;
  const bool distortion = params.distortion != 0;
  Vector3 corners[4];
  for (int k = 0; k < 4; ++k) corners[k] = Vector3{instance.cornerPositions[k].x, instance.cornerPositions[k].y, 0};
  const UvRect& uv = instance.uv;
  const float uvs[4][2] = {
      {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x, uv.y}, {uv.x + uv.width, uv.y}};
  Vector3 binormal{1.0f, 0.0f, 0.0f};
  Vector3 tangent{1.0f, 0.0f, 0.0f};
  const int32_t type = params.billboard;
  if (type == kBillboardFacing || type == kBillboardYAxisFixed || type == kBillboardRotated) {
    Vector3 s;
    Affine43 r;
    Vector3 t;
    Decompose(instance.world, s, r, t);
    for (Vector3& c : corners) {
      c.x *= s.x;
      c.y *= s.y;
    }
    Vector3 x;
    Vector3 y;
    Vector3 z;
    BillboardAxes(type, renderer_->GetViewDirection(), params.up, r, &x, &y, &z);
    Affine43 b;
    SetRow(b, 0, Scale(x, -1.0f));
    SetRow(b, 1, y);
    SetRow(b, 2, z);
    SetRow(b, 3, t);
    ApplyDepthOffset(params.depthOffset, b, renderer_->GetCameraPosition(), s, params.depthOffsetScaledByCamera != 0,
                     params.depthOffsetScaledByParticle != 0);
    for (Vector3& c : corners) c = TransformPoint(c, b);
  } else if (type == kBillboardFixed) {
    Affine43 m = instance.world;
    ApplyDepthOffsetFixed(params.depthOffset, m, renderer_->GetCameraPosition(), params.depthOffsetScaledByCamera != 0,
                          params.depthOffsetScaledByParticle != 0);
    for (Vector3& c : corners) c = TransformPoint(c, m);
    if (distortion) {
      const Vector3 origin = TransformPoint(Vector3{}, m);
      binormal = KeepNormalize(Sub(TransformPoint(binormal, m), origin));
      tangent = KeepNormalize(Sub(TransformPoint(tangent, m), origin));
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (distortion) {
      DistortionVertex v{{corners[k].x, corners[k].y, corners[k].z},
                         instance.cornerColours[k],
                         {uvs[k][0], uvs[k][1]},
                         {binormal.x, binormal.y, binormal.z},
                         {tangent.x, tangent.y, tangent.z}};
      memcpy(cursor_, &v, sizeof v);
      cursor_ += sizeof v;
    } else {
      SpriteVertex v{{corners[k].x, corners[k].y, corners[k].z}, instance.cornerColours[k], {uvs[k][0], uvs[k][1]}};
      memcpy(cursor_, &v, sizeof v);
      cursor_ += sizeof v;
    }
  }
  if (written_ != nullptr) *written_ += distortion ? kDistortionQuadBytes : kQuadBytes;
  ++built_;
}

}  // namespace particle
