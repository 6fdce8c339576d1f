/*
 * Turns sprite instances into four-vertex quads written straight into memory reserved from the
 * renderer's batch. BeginBuild sets the batch state and reserves the quads, BuildInstance writes
 * an instance at once or queues it when the node is sorted, and EndBuild keys, sorts and writes
 * the queue. Both ways end in BuildQuad, which picks the orientation and advances the shared
 * cursor. Cursor, built count and queue belong to one node at a time, so its three calls must
 * finish before the next BeginBuild resets them. The free functions for axes, depth offset and
 * vertex writing also serve the ring builder.
 */
#include "particle/render/sprite_builder.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_texture.h"
#include "particle/render/particle_vectors.h"
#include "particle/runtime/effect.h"
#include "render/framework/layout/layout_parameter.h"

namespace particle {

namespace {

// Roll of a rotated billboard below this |k| is left out.
constexpr float kRollLimit = 0.05f;

// BuildQuad writes a distortion vertex's leading fields as a sprite vertex's
// and its frame as six floats.
static_assert(offsetof(DistortionVertex, colour) == offsetof(SpriteVertex, colour) &&
                  offsetof(DistortionVertex, uv) == offsetof(SpriteVertex, uv) &&
                  offsetof(DistortionVertex, tangent) == offsetof(DistortionVertex, binormal) + 3 * sizeof(float),
              "distortion vertex layout");

}  // namespace

Vector3 CrossProduct(const Vector3& a, const Vector3& b) { return Cross3(a, b); }

// The caller must have room for the full vertex, as nothing is checked here. Without distortion
// the binormal and tangent are ignored. Copying with memcpy puts no alignment demand on the
// cursor.
uint8_t* WriteBatchVertex(uint8_t* cursor, bool distortion, const Vector3& position, uint32_t colour, float u, float v,
                          const Vector3& binormal, const Vector3& tangent) {
  if (distortion) {
    DistortionVertex d{{position.x, position.y, position.z},
                       colour,
                       {u, v},
                       {binormal.x, binormal.y, binormal.z},
                       {tangent.x, tangent.y, tangent.z}};
    memcpy(cursor, &d, sizeof d);
    return cursor + sizeof d;
  }
  SpriteVertex s{{position.x, position.y, position.z}, colour, {u, v}};
  memcpy(cursor, &s, sizeof s);
  return cursor + sizeof s;
}

void ApplyDepthOffset(float d, Affine43& m, const Vector3& p, const Vector3& s, bool byDistance, bool byScale) {
  if (fabsf(d) <= kParticleEpsilon) return;
  // Scaled before the distance step, so that the shrink factor uses the final offset: a scale of
  // (1, 2, 3) turns 0.5 into 1.
  if (byScale) d *= (s.x + s.y + s.z) / 3.0f;
  const Vector3 t = GetTranslation(m);
  const Vector3 toCamera = Sub3(p, t);
  if (byDistance) {
    const float l = sqrtf(Dot3(toCamera, toCamera));
    if (l > kParticleEpsilon) {
      // At distance 10 an offset of 2 leaves 8, and axes scaled by 0.8 cover the same angle on
      // screen. The length test above avoids dividing by zero when the camera sits on the sprite.
      const float k = (l - d) / l;
      for (int r = 0; r < 3; ++r) SetRow3(m, r, Scale3(Row3(m, r), k));
    }
  }
  // Uses the translation read before any change. A negative offset moves away from the camera.
  SetRow3(m, 3, Add3(t, Scale3(KeepNormalize(toCamera), d)));
}

void ApplyDepthOffsetFixed(float d, Affine43& m, const Vector3& p, bool byDistance, bool byScale) {
  // The lengths of the axis rows stand for the scale, which is only read when byScale is set.
  const Vector3 s{sqrtf(Dot3(Row3(m, 0), Row3(m, 0))), sqrtf(Dot3(Row3(m, 1), Row3(m, 1))),
                  sqrtf(Dot3(Row3(m, 2), Row3(m, 2)))};
  ApplyDepthOffset(d, m, p, s, byDistance, byScale);
}

// For front (0, 0, -1) and up (0, 1, 0) this gives z = (0, 0, 1), x = (1, 0, 0) and y = (0, 1, 0).
// If up is parallel to front, the cross product is about zero and KeepNormalize passes it through
// instead of dividing by zero.
void FacingAxes(const Vector3& front, const Vector3& up, Vector3* x, Vector3* y, Vector3* z) {
  *z = KeepNormalize(Scale3(front, -1.0f));
  *x = KeepNormalize(Cross3(up, *z));
  *y = KeepNormalize(Cross3(*z, *x));
}

void RollAxes(const Affine43& r, Vector3* x, Vector3* y) {
  // k is the length of the part of row 2 perpendicular to the vertical axis. Rounding can push the
  // squared term just past 1, hence the clamp before the root.
  const float r2y = r.m[2][1];
  const float k = sqrtf(std::max(0.0f, 1.0f - r2y * r2y));
  float sine = 0.0f;
  float cosine = 1.0f;
  // When row 2 is nearly vertical (k at most 0.05) the division by k would be ill-conditioned, so
  // the axes keep their direction. Otherwise rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) give k = 1,
  // sine = -1 and cosine = 0, turning x into -y and y into x.
  if (fabsf(k) > kRollLimit) {
    sine = std::min(1.0f, std::max(-1.0f, -r.m[0][1] / k));
    cosine = sqrtf(std::max(0.0f, 1.0f - sine * sine));
    // The root only gives the size of the cosine; the sign of row 1's y component tells rolls
    // beyond a quarter turn apart.
    if (r.m[1][1] < 0.0f) cosine = -cosine;
  }
  // Both results are computed before either is stored, because the second still needs the old x.
  const Vector3 rx = Add3(Scale3(*x, cosine), Scale3(*y, sine));
  const Vector3 ry = Add3(Scale3(*x, -sine), Scale3(*y, cosine));
  *x = rx;
  *y = ry;
}

void BillboardAxes(int32_t type, const Vector3& front, const Vector3& up, const Affine43& r, Vector3* x, Vector3* y,
                   Vector3* z) {
  // The sprite keeps the instance's own y axis and turns only around it. z starts as the direction
  // against the view and is rebuilt from x and y, which makes it perpendicular to y. The up
  // argument plays no part here.
  if (type == kBillboardYAxisFixed) {
    *z = KeepNormalize(Scale3(front, -1.0f));
    *y = Row3(r, 1);
    *x = KeepNormalize(Cross3(*y, *z));
    *z = KeepNormalize(Cross3(*x, *y));
    return;
  }
  FacingAxes(front, up, x, y, z);
  if (type == kBillboardRotated) RollAxes(r, x, y);
}

SpriteRenderer::SpriteRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::BeginBuild(void* drawContext, const SpriteNodeParams& params, int32_t count, void* userData) {
  (void)userData;
  auto* context = static_cast<vitrel::LayoutParameter*>(drawContext);
  ParticleBatch& batch = renderer_->GetBatch();
  batch.Begin(context, StripBatchState(params));
  cursor_ = nullptr;
  written_ = nullptr;
  // A node with more instances than the renderer's quad limit is cut to that limit; BuildInstance
  // drops the surplus.
  const int32_t quads = std::min(std::max(count, 0), renderer_->GetMaxQuads());
  // On failure the null cursor makes BuildQuad return without writing, so the node's remaining
  // calls stay harmless.
  if (!batch.Reserve(context, 4 * quads, &offset_, &cursor_, &written_)) {
    cursor_ = nullptr;
    written_ = nullptr;
  }
  built_ = 0;
  sorted_.clear();
  reserved_ = quads;
}

inline void SpriteRenderer::FacingAxesFor(const Vector3& front, const Vector3& up, Vector3* x, Vector3* y, Vector3* z) {
  FacingFrame& f = facing_;
  // The cached axes outlive the node, since BeginBuild does not reset them. The comparison is
  // bitwise: 0.0 against -0.0 counts as a change and merely costs a recomputation.
  if (!f.made || memcmp(&f.front, &front, sizeof front) != 0 || memcmp(&f.up, &up, sizeof up) != 0) {
    FacingAxes(front, up, &f.x, &f.y, &f.z);
    f.front = front;
    f.up = up;
    f.made = true;
  }
  *x = f.x;
  *y = f.y;
  *z = f.z;
}

inline void SpriteRenderer::BuildFacingQuad(const Vector3& up, const SpriteInstanceParams& instance) {
  // The corners scaled by the instance's row lengths on the camera's axes
  // at its translation: the billboard frame's product with a zero corner
  // depth and without a depth offset, written out.
  Vector3 x;
  Vector3 y;
  Vector3 z;
  FacingAxesFor(renderer_->GetViewDirection(), up, &x, &y, &z);
  const float nx[3] = {-x.x, -x.y, -x.z};
  const float(*m)[3] = instance.world.m;
  // Only the lengths of rows 0 and 1 are used, so the instance's rotation has no effect on a
  // facing sprite. Row 2 would scale a corner depth that is zero.
  const float sx = sqrtf(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
  const float sy = sqrtf(m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2]);
  const UvRect& uv = instance.uv;
  // Corners 0 and 1 take the far V edge, 2 and 3 the near one: a full texture rectangle gives (0,
  // 1), (1, 1), (0, 0), (1, 0).
  const float uvs[4][2] = {
      {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x, uv.y}, {uv.x + uv.width, uv.y}};
  uint8_t* cursor = cursor_;
  for (int k = 0; k < 4; ++k) {
    const float cx = instance.cornerPositions[k].x * sx;
    const float cy = instance.cornerPositions[k].y * sy;
    const float position[3] = {cx * nx[0] + cy * y.x + m[3][0], cx * nx[1] + cy * y.y + m[3][1],
                               cx * nx[2] + cy * y.z + m[3][2]};
    memcpy(cursor + offsetof(SpriteVertex, position), position, sizeof position);
    memcpy(cursor + offsetof(SpriteVertex, colour), &instance.cornerColours[k], sizeof(uint32_t));
    memcpy(cursor + offsetof(SpriteVertex, uv), uvs[k], sizeof uvs[k]);
    cursor += sizeof(SpriteVertex);
  }
  cursor_ = cursor;
}

inline void SpriteRenderer::BuildQuad(const SpriteNodeParams& params, const SpriteInstanceParams& instance) {
  if (cursor_ == nullptr) return;
  const bool distortion = params.distortion != 0;
  // Shortcut for plain facing sprites. It has to produce the same vertices as the general path
  // below, so a change to the frame, the scale or the UV order belongs in both.
  if (!distortion && params.billboard == kBillboardFacing && fabsf(params.depthOffset) <= kParticleEpsilon) {
    BuildFacingQuad(params.up, instance);
    if (written_ != nullptr) *written_ += kQuadBytes;
    ++built_;
    return;
  }
  Vector3 corners[4];
  for (int k = 0; k < 4; ++k) corners[k] = Vector3{instance.cornerPositions[k].x, instance.cornerPositions[k].y, 0};
  const UvRect& uv = instance.uv;
  const float uvs[4][2] = {
      {uv.x, uv.y + uv.height}, {uv.x + uv.width, uv.y + uv.height}, {uv.x, uv.y}, {uv.x + uv.width, uv.y}};
  Vector3 binormal{1.0f, 0.0f, 0.0f};
  Vector3 tangent{1.0f, 0.0f, 0.0f};
  const int32_t type = params.billboard;
  if (type == kBillboardFacing || type == kBillboardYAxisFixed || type == kBillboardRotated) {
    const Affine43& m = instance.world;
    Vector3 s;
    Vector3 t;
    Vector3 x;
    Vector3 y;
    Vector3 z;
    if (type == kBillboardYAxisFixed) {
      Affine43 r;
      Decompose(m, s, r, t);
      BillboardAxes(type, renderer_->GetViewDirection(), params.up, r, &x, &y, &z);
    } else {
      // The camera-facing axes depend on the view and the node's up vector
      // alone: made once while both stay. The roll of a rotated billboard
      // needs the instance's rotation.
      FacingAxesFor(renderer_->GetViewDirection(), params.up, &x, &y, &z);
      if (type == kBillboardRotated) {
        Affine43 r;
        Decompose(m, s, r, t);
        RollAxes(r, &x, &y);
      } else {
        // Decompose's scale and translation without its rotation; the
        // depth scale only where a depth offset reads it.
        const auto length = [&m](int row) {
          return sqrtf(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
        };
        // Written as a negated comparison so that a NaN offset takes the same way as in
        // ApplyDepthOffset, whose early return it does not meet either.
        const bool offsets =
            !(fabsf(params.depthOffset) <= kParticleEpsilon) && params.depthOffsetScaledByParticle != 0;
        s = Vector3{length(0), length(1), offsets ? length(2) : 0.0f};
        t = GetTranslation(m);
      }
    }
    // The frame's axes carry no instance scale, so it goes into the corners first; their z is zero
    // and needs none.
    for (Vector3& c : corners) {
      c.x *= s.x;
      c.y *= s.y;
    }
    Affine43 b;
    SetRow3(b, 0, Scale3(x, -1.0f));
    SetRow3(b, 1, y);
    SetRow3(b, 2, z);
    SetRow3(b, 3, t);
    // (ApplyDepthOffset leaves the frame alone for an offset of about 0.)
    if (!(fabsf(params.depthOffset) <= kParticleEpsilon)) {
      ApplyDepthOffset(params.depthOffset, b, renderer_->GetCameraPosition(), s, params.depthOffsetScaledByCamera != 0,
                       params.depthOffsetScaledByParticle != 0);
    }
    for (Vector3& c : corners) c = TransformPoint(c, b);
  } else if (type == kBillboardFixed) {
    // A copy, because the depth offset changes the matrix and the instance is const. The world
    // matrix already holds rotation and scale, so the corners need no separate scaling.
    Affine43 m = instance.world;
    ApplyDepthOffsetFixed(params.depthOffset, m, renderer_->GetCameraPosition(), params.depthOffsetScaledByCamera != 0,
                          params.depthOffsetScaledByParticle != 0);
    for (Vector3& c : corners) c = TransformPoint(c, m);
    if (distortion) {
      // Subtracting the transformed origin removes the translation and leaves a pure direction;
      // normalising then removes the scale.
      const Vector3 origin = TransformPoint(Vector3{}, m);
      binormal = KeepNormalize(Sub3(TransformPoint(binormal, m), origin));
      tangent = KeepNormalize(Sub3(TransformPoint(tangent, m), origin));
    }
  }
  // Each field goes straight to the staging memory: a quad built on the
  // stack and copied over reads back its halves as they are being stored.
  uint8_t* cursor = cursor_;
  // The distortion vertex begins with the same fields as the sprite vertex, so the sprite offsets
  // below serve both and only the stride differs.
  const size_t stride = distortion ? sizeof(DistortionVertex) : sizeof(SpriteVertex);
  for (int k = 0; k < 4; ++k) {
    const float position[3] = {corners[k].x, corners[k].y, corners[k].z};
    memcpy(cursor + offsetof(SpriteVertex, position), position, sizeof position);
    memcpy(cursor + offsetof(SpriteVertex, colour), &instance.cornerColours[k], sizeof(uint32_t));
    memcpy(cursor + offsetof(SpriteVertex, uv), uvs[k], sizeof uvs[k]);
    if (distortion) {
      const float frame[6] = {binormal.x, binormal.y, binormal.z, tangent.x, tangent.y, tangent.z};
      memcpy(cursor + offsetof(DistortionVertex, binormal), frame, sizeof frame);
    }
    cursor += stride;
  }
  cursor_ = cursor;
  if (written_ != nullptr) *written_ += distortion ? kDistortionQuadBytes : kQuadBytes;
  ++built_;
}

void SpriteRenderer::BuildInstance(const SpriteNodeParams& params, const SpriteInstanceParams& instance,
                                   void* userData) {
  (void)userData;
  // Queued instances count against the reservation too, because built_ does not grow until
  // EndBuild writes them. With 2 quads reserved, a third sorted instance is refused at 0 + 2.
  if (built_ + static_cast<int32_t>(sorted_.size()) >= reserved_) return;
  if (params.sortMode == kSortNone) {
    BuildQuad(params, instance);
  } else {
    // The record of EndBuild carries no up vector: the sorted quads are
    // built with the one of their instances.
    if (sorted_.empty()) sortParams_ = params;
    // The instance is stored by value, since it is read again in EndBuild. The key is a
    // placeholder until then.
    sorted_.push_back(SortEntry{0.0f, instance});
  }
}

void SpriteRenderer::EndBuild(void* drawContext, const SpriteNodeParams& params, void* userData) {
  (void)drawContext;
  (void)userData;
  if (params.sortMode == kSortNone || sorted_.empty()) return;
  const Vector3& f = renderer_->GetViewDirection();
  // The key is the translation's component along the view direction, with z mirrored for
  // left-handed nodes. Direction (0, 0, -1) gives key 5 to a sprite at z = -5 when right-handed
  // and at z = 5 when left-handed.
  const float fz = params.rightHanded != 0 ? f.z : -f.z;
  for (SortEntry& e : sorted_) {
    const Vector3 t = GetTranslation(e.instance.world);
    e.key = t.x * f.x + t.y * f.y + t.z * fz;
  }
  if (params.sortMode == kSortAscending) {
    // std::sort is not stable, so sprites with equal keys may come out in either order.
    std::sort(sorted_.begin(), sorted_.end(), [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
  } else {
    std::sort(sorted_.begin(), sorted_.end(), [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
  }
  // No limit is checked again here: BuildInstance already held the queue within the reserved
  // quads.
  for (const SortEntry& e : sorted_) BuildQuad(sortParams_, e.instance);
  sorted_.clear();
}

}  // namespace particle
