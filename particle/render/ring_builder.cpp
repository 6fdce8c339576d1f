/*
 * Writes ring geometry into the shared particle batch through three calls per node. BeginBuild
 * reserves room for every division of every instance, BuildInstance walks each arc and writes
 * eight vertices per division, and EndBuild submits a lone ring with its own matrix. The calls
 * share a write cursor, a running quad count and the node's instance count; a null cursor means
 * nothing was reserved and makes the later calls return at once. Both BeginBuild and BuildInstance
 * derive their sizes from the same clamped division count, so the two clamps have to stay equal.
 */
#include "particle/render/ring_builder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_vectors.h"
#include "particle/render/sprite_builder.h"
#include "particle/render/strip_builders.h"
#include "render/framework/layout/layout_parameter.h"

namespace particle {

namespace {

// The value of pi of the ring's angles.
constexpr float kRingPi = 3.141592f;
// Divisions of one ring at most (8 vertices each).
constexpr int32_t kMaxRingDivisions = 4096;

// The affine matrix as a 4 x 4 one for row vectors (fourth column 0 0 0 1).
void ToMatrix4(const Affine43& m, float out[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = m.m[r][c];
    out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

// Product a x b of row-major 4 x 4 matrices; for row vectors a acts first. The result is gathered
// in a local array, so r may be the same memory as a or b.
void RingMultiply4(const float* a, const float* b, float* r) {
  float out[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    }
  }
  memcpy(r, out, sizeof out);
}

}  // namespace

RingRenderer::RingRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

void RingRenderer::BeginBuild(void* drawContext, const RingNodeParams& params, int32_t count, void* userData) {
  (void)userData;
  auto* context = static_cast<vitrel::LayoutParameter*>(drawContext);
  quads_ = 0;
  count_ = count;
  cursor_ = nullptr;
  written_ = nullptr;
  ParticleBatch& batch = renderer_->GetBatch();
  // A lone ring is later drawn with its own model-view matrix. Vertices already pending belong to
  // other nodes and would be drawn with that matrix too, so they go out first.
  if (count == 1) {
    batch.Flush(context);
    batch.ClearTexture();
  }
  const int32_t divisions = std::min(std::max(params.divisionCount, 0), kMaxRingDivisions);
  // Computed in 64 bits because divisions times count can pass the 32-bit range. The cap of
  // INT32_MAX / 8 keeps 4 * quads, the vertex count asked for below, within int32_t.
  const int64_t quads = std::min<int64_t>(2LL * divisions * std::max(count, 0), INT32_MAX / 8);
  reservedQuads_ = static_cast<int32_t>(quads);
  if (quads <= 0) return;
  batch.Begin(context, StripBatchState(params));
  if (!batch.Reserve(context, static_cast<int32_t>(4 * quads), &offset_, &cursor_, &written_)) {
    cursor_ = nullptr;
    written_ = nullptr;
  }
}

void RingRenderer::BuildInstance(const RingNodeParams& params, const RingInstanceRecord& record, void* userData) {
  (void)userData;
  const int32_t n = std::min(std::max(params.divisionCount, 0), kMaxRingDivisions);
  // A ring is written whole or not at all. With 16 divisions and a count of 3, 96 quads are
  // reserved and each ring takes 32, so a fourth call would need 128 and is dropped.
  if (cursor_ == nullptr || n <= 0 || quads_ == renderer_->GetMaxQuads() || quads_ + 2 * n > reservedQuads_) return;
  const bool distortion = params.distortion != 0;
  const float ro = record.outerLocation.x;
  const float ho = record.outerLocation.y;
  const float ri = record.innerLocation.x;
  const float hi = record.innerLocation.y;
  // The centre edge lies between inner and outer in both radius and height: radii 1 and 3 with a
  // ratio of 0.25 give 1.5.
  const float rc = ri + record.centreRatio * (ro - ri);
  const float hc = hi + record.centreRatio * (ho - hi);
  const float a = record.viewingAngle / 180.0f * kRingPi;
  // The arc is centred on the local +x axis. A viewing angle of 180 with 4 divisions runs from -90
  // to 90 degrees in steps of 45.
  const float step = a / static_cast<float>(n);
  float cosStep = 0.0f;
  float sinStep = 0.0f;
  sincosf(step, &sinStep, &cosStep);
  float c0 = 0.0f;
  float s0 = 0.0f;
  sincosf(-a / 2.0f, &s0, &c0);

  // The placement matrix: billboard frame with the scale applied first, the
  // adjusted world matrix, or none.
  Affine43 placement;
  const int32_t type = params.billboard;
  if (type == kBillboardFacing || type == kBillboardYAxisFixed || type == kBillboardRotated) {
    Vector3 s;
    Affine43 r;
    Vector3 t;
    Decompose(record.world, s, r, t);
    Vector3 x;
    Vector3 y;
    Vector3 z;
    BillboardAxes(type, renderer_->GetViewDirection(), Vector3{0.0f, 1.0f, 0.0f}, r, &x, &y, &z);
    Affine43 b;
    SetRow3(b, 0, Scale3(x, -1.0f));
    SetRow3(b, 1, y);
    SetRow3(b, 2, z);
    SetRow3(b, 3, t);
    ApplyDepthOffset(params.depthOffset, b, renderer_->GetCameraPosition(), s, params.depthOffsetScaledByCamera != 0,
                     params.depthOffsetScaledByParticle != 0);
    Multiply(placement, Affine43::Scaling(s.x, s.y, s.z), b);
  } else if (type == kBillboardFixed) {
    placement = record.world;
    ApplyDepthOffsetFixed(params.depthOffset, placement, renderer_->GetCameraPosition(),
                          params.depthOffsetScaledByCamera != 0, params.depthOffsetScaledByParticle != 0);
  }
  // With one instance the vertices stay in the ring's frame and the placement is kept for
  // EndBuild. A count of zero reserves nothing, so it has already returned above.
  const bool local = count_ < 2;
  if (local) ToMatrix4(placement, kept_);

  const UvRect& uv = record.uv;
  const float du = uv.width / static_cast<float>(n);
  // Outer edge direction at angle index k (for distortion binormals).
  auto outer = [&](float c, float s) { return Vector3{ro * c, ro * s, 0.0f}; };
  float ci = c0;
  float si = s0;
  // The angle before the first, for the first binormal.
  float cPrev = ci * cosStep + si * sinStep;
  float sPrev = si * cosStep - ci * sinStep;
  for (int32_t i = 0; i < n; ++i) {
    // The angle addition formulas turn the direction by one step, so sine and cosine are evaluated
    // only before the loop. The next angle is needed as well, for the binormal at the far side of
    // the division.
    const float cn = ci * cosStep - si * sinStep;
    const float sn = si * cosStep + ci * sinStep;
    const float cNext = cn * cosStep - sn * sinStep;
    const float sNext = sn * cosStep + cn * sinStep;
    const float ui = uv.x + du * static_cast<float>(i);
    const float un = ui + du;
    const Vector3 pos[8] = {{ro * ci, ro * si, ho}, {rc * ci, rc * si, hc}, {ro * cn, ro * sn, ho},
                            {rc * cn, rc * sn, hc}, {rc * ci, rc * si, hc}, {ri * ci, ri * si, hi},
                            {rc * cn, rc * sn, hc}, {ri * cn, ri * sn, hi}};
    const uint32_t colours[8] = {record.outerColour,  record.centreColour, record.outerColour,  record.centreColour,
                                 record.centreColour, record.innerColour,  record.centreColour, record.innerColour};
    // U follows the angle and V runs from outer to inner edge. The centre edge sits at half the
    // height whatever the centre ratio is.
    const float us[8] = {ui, ui, un, un, ui, ui, un, un};
    const float vs[8] = {uv.y,
                         uv.y + uv.height / 2,
                         uv.y,
                         uv.y + uv.height / 2,
                         uv.y + uv.height / 2,
                         uv.y + uv.height,
                         uv.y + uv.height / 2,
                         uv.y + uv.height};
    // Binormal and tangent at this angle (i) and the next (i + 1).
    Vector3 binormal[2];
    Vector3 tangent[2];
    if (distortion) {
      // The mean of the unit chords before and after the angle, which neighbouring divisions
      // share, so the direction does not jump between them. It is not normalised again: steps of
      // 90 degrees give a length of about 0.71.
      binormal[0] = Scale3(Add3(KeepNormalize(Sub3(outer(ci, si), outer(cPrev, sPrev))),
                                KeepNormalize(Sub3(outer(cn, sn), outer(ci, si)))),
                           0.5f);
      binormal[1] = Scale3(Add3(KeepNormalize(Sub3(outer(cn, sn), outer(ci, si))),
                                KeepNormalize(Sub3(outer(cNext, sNext), outer(cn, sn)))),
                           0.5f);
      tangent[0] = Vector3{(ri - ro) * ci, (ri - ro) * si, hi - ho};
      tangent[1] = Vector3{(ri - ro) * cn, (ri - ro) * sn, hi - ho};
    }
    for (int v = 0; v < 8; ++v) {
      const Vector3 p = local ? pos[v] : TransformPoint(pos[v], placement);
      // Vertices 2, 3, 6 and 7 lie at the next angle and take the second frame.
      const int at = v == 2 || v == 3 || v == 6 || v == 7 ? 1 : 0;
      cursor_ = WriteBatchVertex(cursor_, distortion, p, colours[v], us[v], vs[v], binormal[at], tangent[at]);
    }
    cPrev = ci;
    sPrev = si;
    ci = cn;
    si = sn;
  }
  quads_ += 2 * n;
  if (written_ != nullptr) *written_ += 2 * n * (distortion ? kDistortionQuadBytes : kQuadBytes);
}

void RingRenderer::EndBuild(void* drawContext, const RingNodeParams& params, void* userData) {
  (void)params;
  (void)userData;
  // Rings of larger nodes are already in world space and stay in the batch; only a lone ring is
  // flushed here.
  if (cursor_ == nullptr || quads_ == 0 || count_ != 1) return;
  float modelView[16];
  // Ring to world first, then the camera, in row-vector order.
  RingMultiply4(kept_, renderer_->GetCameraMatrix(), modelView);
  renderer_->GetBatch().Flush(static_cast<vitrel::LayoutParameter*>(drawContext), modelView);
}

}  // namespace particle
