/*
 * Turns the collected records of a ribbon or track group into vertices in the renderer's batch.
 * BeginBuild reserves quads for the whole build and sets cursor_; BuildInstance gathers records
 * until a group's last one arrives, then BuildGroup samples the points, through CubicSpline when
 * the division is 2 or more, and writes them at cursor_. The groups of one build share cursor_,
 * written_ and reserved_, so each continues where the one before it stopped. BeginBuild must
 * therefore come first, and a group's records must arrive in index order starting at 0.
 */
#include "particle/render/strip_builders.h"

#include <math.h>

#include <algorithm>

#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_texture.h"
#include "particle/render/particle_vectors.h"
#include "particle/render/sprite_builder.h"
#include "particle/runtime/effect.h"
#include "render/framework/layout/layout_parameter.h"

namespace particle {

namespace {

// Compares axis by axis against the tolerance rather than by distance. AddVertex uses it to mark
// segments that have practically no length.
bool Equal(const Vector3& a, const Vector3& b) {
  return fabsf(a.x - b.x) <= kParticleEpsilon && fabsf(a.y - b.y) <= kParticleEpsilon &&
         fabsf(a.z - b.z) <= kParticleEpsilon;
}

// Channel by channel x + g (y - x), clamped to 0..255 and truncated.
uint32_t ShapeColour(uint32_t x, uint32_t y, float g) {
  uint8_t out[4];
  for (int c = 0; c < 4; ++c) {
    const float a = ColourChannel(x, c);
    const float b = ColourChannel(y, c);
    // The clamp comes before the cast because casting a float outside a uint8_t's range is
    // undefined. Channels 10 and 21 at g = 0.5 give 15.5, which is stored as 15.
    out[c] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, a + g * (b - a))));
  }
  return PackColour(out[0], out[1], out[2], out[3]);
}

// Reserves `quads` quads of the node's state in the batch with a written
// counter, so that only what the strip writes is drawn.
bool ReserveQuads(EffectRenderer* renderer, vitrel::LayoutParameter* context, const NodeRenderParams& params,
                  int32_t quads, int32_t* offset, uint8_t** cursor, int32_t** written) {
  *cursor = nullptr;
  *written = nullptr;
  // With nothing to reserve the batch is left untouched and the cursor stays null, which makes
  // BuildInstance ignore the build's records.
  if (quads <= 0) return false;
  ParticleBatch& batch = renderer->GetBatch();
  batch.Begin(context, StripBatchState(params));
  // Each quad has four vertices of its own, so the request is in vertices. On failure both
  // pointers are nulled again, whatever the call left in them.
  if (!batch.Reserve(context, 4 * quads, offset, cursor, written)) {
    *cursor = nullptr;
    *written = nullptr;
    return false;
  }
  return true;
}

// Takes one record of a strip's group (the first starts the group over and
// keeps its parameters); true once the group's last record is in.
template <typename Params, typename Record>
bool CollectGroupRecord(const Params& params, const Record& record, Params* kept, std::vector<Record>* records) {
  // Index 0 also discards the leftovers of a group that never reached its last record.
  if (record.index == 0) {
    records->clear();
    records->reserve(static_cast<size_t>(record.instanceCount));
    *kept = params;
  }
  records->push_back(record);
  // Completion is judged by this record's index, not by how many were kept. Indices 0 and 2 of a
  // group of 3 return true with two records, and BuildGroup then rejects the group by its size.
  return record.index + 1 == record.instanceCount;
}

}  // namespace

// --- spline --------------------------------------------------------------------------------

void CubicSpline::Clear() {
  a_.clear();
  b_.clear();
  c_.clear();
  d_.clear();
  w_.clear();
  equal_.clear();
}

void CubicSpline::AddVertex(const Vector3& p) {
  // equal_[i] describes the segment from point i to point i + 1, so the vector is one shorter than
  // a_. Clear must empty both together or the flags would belong to other segments.
  if (!a_.empty()) equal_.push_back(Equal(p, a_.back()));
  a_.push_back(p);
}

// Finds the coefficients of a + b u + c u^2 + d u^3 for each segment by solving the spline's
// tridiagonal system one component at a time. It must run after the last AddVertex. For values 0,
// 1, 0: c_[1] = 3 (0 - 2 + 0) / 4 = -1.5, d_[0] = -0.5 and b_[0] = 1.5, so u = 0.5 gives 0.6875.
void CubicSpline::Calculate() {
  const size_t n = a_.size();
  b_.assign(n, Vector3{});
  c_.assign(n, Vector3{});
  d_.assign(n, Vector3{});
  w_.assign(n, Vector3{});
  // Fewer than two points have no segment. The return also protects the unsigned n - 2 below from
  // wrapping round.
  if (n < 2) return;
  for (size_t i = 1; i + 1 < n; ++i) c_[i] = Scale3(Add3(Sub3(a_[i - 1], Scale3(a_[i], 2.0f)), a_[i + 1]), 3.0f);
  for (size_t i = 1; i + 1 < n; ++i) {
    // w_ starts at 0 and stays below 1/3, so the divisor stays above 3 and cannot reach zero.
    const Vector3 m{4.0f - w_[i - 1].x, 4.0f - w_[i - 1].y, 4.0f - w_[i - 1].z};
    const Vector3 diff = Sub3(c_[i], c_[i - 1]);
    c_[i] = Vector3{diff.x / m.x, diff.y / m.y, diff.z / m.z};
    w_[i] = Vector3{1.0f / m.x, 1.0f / m.y, 1.0f / m.z};
  }
  // Back substitution runs from the end because each c_ needs the finished one after it. c_[0] and
  // c_[n - 1] stay zero, which is the natural end condition.
  for (size_t i = n - 2; i >= 1; --i) {
    c_[i] = Vector3{c_[i].x - c_[i + 1].x * w_[i].x, c_[i].y - c_[i + 1].y * w_[i].y, c_[i].z - c_[i + 1].z * w_[i].z};
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    d_[i] = Scale3(Sub3(c_[i + 1], c_[i]), 1.0f / 3.0f);
    b_[i] = Sub3(Sub3(Sub3(a_[i + 1], a_[i]), c_[i]), d_[i]);
  }
}

Vector3 CubicSpline::GetValue(float t) const {
  if (a_.empty()) return Vector3{};
  const int64_t last = static_cast<int64_t>(a_.size()) - 1;
  int64_t i = t > 0.0f ? static_cast<int64_t>(t) : 0;
  // At the last point b_, c_ and d_ are still zero, so a t at or past the end gives exactly that
  // point.
  if (i > last) i = last;
  const size_t k = static_cast<size_t>(i);
  // Without this the curve could bulge out and back between two coinciding points, since the
  // neighbours' slopes still act on it.
  if (k < equal_.size() && equal_[k]) return a_[k];
  // Vertices added without a following Calculate have no coefficients yet; their own position is
  // returned.
  if (k >= b_.size()) return a_[k];
  const float u = t - static_cast<float>(i);
  const Vector3& a = a_[k];
  const Vector3& b = b_[k];
  const Vector3& c = c_[k];
  const Vector3& d = d_[k];
  return Vector3{((d.x * u + c.x) * u + b.x) * u + a.x, ((d.y * u + c.y) * u + b.y) * u + a.y,
                 ((d.z * u + c.z) * u + b.z) * u + a.z};
}

// --- both strips ----------------------------------------------------------------------------

template <typename Params, typename Record>
void StripRenderer<Params, Record>::BeginBuild(void* drawContext, const Params& params, int32_t count, void* userData) {
  (void)userData;
  quads_ = 0;
  records_.clear();
  // Worked out in 64 bits so that a large division times count cannot overflow; a count of 0 would
  // go negative and is raised to 0. Division 4 with 5 instances gives 16 segments: 16 quads for a
  // ribbon, 32 for a track.
  const int64_t segments = std::max<int64_t>(static_cast<int64_t>(params.splineDivision) * (count - 1), 0);
  // The cap of INT32_MAX / 4 keeps the vertex count, 4 x quads, within int32_t.
  ReserveQuads(renderer_, static_cast<vitrel::LayoutParameter*>(drawContext), params,
               static_cast<int32_t>(std::min<int64_t>(quadsPerSegment_ * segments, INT32_MAX / 4)), &offset_, &cursor_,
               &written_);
  reserved_ = static_cast<int32_t>(std::min<int64_t>(segments, INT32_MAX));
}

template <typename Params, typename Record>
void StripRenderer<Params, Record>::BuildInstance(const Params& params, const Record& record, void* userData) {
  (void)userData;
  // A null cursor means the reservation failed or was empty. A group of one instance has no
  // segment to draw.
  if (cursor_ == nullptr || record.instanceCount < 2) return;
  if (CollectGroupRecord(params, record, &params_, &records_)) BuildGroup();
}

// The member bodies are defined in this source file, so the two instantiations other code links
// against have to be made here.
template class StripRenderer<RibbonNodeParams, RibbonInstanceRecord>;
template class StripRenderer<TrackNodeParams, TrackInstanceRecord>;

// --- ribbons --------------------------------------------------------------------------------

Vector3 RibbonRenderer::ToWorld(const RibbonInstanceRecord& r, float x) const {
  if (params_.viewDependent == 0) return TransformPoint(Vector3{x, 0.0f, 0.0f}, r.world);
  Vector3 s;
  Affine43 rotation;
  Vector3 t;
  Decompose(r.world, s, rotation, t);
  // The instance keeps its own Y axis and is turned about it: the width axis becomes perpendicular
  // to both Y and the view direction.
  const Vector3 y = Row3(rotation, 1);
  const Vector3 z0 = KeepNormalize(Scale3(renderer_->GetViewDirection(), -1.0f));
  const Vector3 ax = KeepNormalize(CrossProduct(y, z0));
  const Vector3 az = KeepNormalize(CrossProduct(ax, y));
  Affine43 m;
  for (int c = 0; c < 3; ++c) {
    m.m[0][c] = -(&ax.x)[c];
    m.m[1][c] = (&y.x)[c];
    m.m[2][c] = (&az.x)[c];
    m.m[3][c] = (&t.x)[c];
  }
  // The rebuilt axes carry no scale, so the instance's X scale is applied to the point itself. Y
  // and Z scale don't matter because those coordinates are zero.
  return TransformPoint(Vector3{x * s.x, 0.0f, 0.0f}, m);
}

void RibbonRenderer::BuildGroup() {
  const int32_t d = params_.splineDivision;
  const int32_t n = static_cast<int32_t>(records_.size());
  // The group must be whole and fit what BeginBuild reserved.
  if (d <= 0 || n < 2 || n != records_.front().instanceCount || static_cast<int64_t>(d) * (n - 1) > reserved_) {
    return;
  }
  if (d >= 2) {
    left_.Clear();
    right_.Clear();
    // One vertex per record, so spline parameter k + j / d lies in the segment that starts at
    // record k.
    for (const RibbonInstanceRecord& r : records_) {
      left_.AddVertex(ToWorld(r, r.left));
      right_.AddVertex(ToWorld(r, r.right));
    }
    left_.Calculate();
    right_.Calculate();
  }
  lefts_.clear();
  rights_.clear();
  leftColours_.clear();
  rightColours_.clear();
  fs_.clear();
  ks_.clear();
  for (int32_t k = 0; k < n; ++k) {
    const RibbonInstanceRecord& r = records_[static_cast<size_t>(k)];
    // The last record adds only its own point, giving (n - 1) d + 1 points: 3 records at division
    // 4 make 9 points and 8 quads.
    const int32_t steps = k + 1 == n ? 1 : d;
    for (int32_t j = 0; j < steps; ++j) {
      if (d == 1) {
        lefts_.push_back(ToWorld(r, r.left));
        rights_.push_back(ToWorld(r, r.right));
        leftColours_.push_back(r.colours[0]);
        rightColours_.push_back(r.colours[1]);
      } else {
        const float t = static_cast<float>(k) + static_cast<float>(j) / static_cast<float>(d);
        lefts_.push_back(left_.GetValue(t));
        rights_.push_back(right_.GetValue(t));
        const float u = static_cast<float>(j) / static_cast<float>(d);
        // Colours 0 and 1 belong to the segment's start, 2 and 3 to the end it blends towards. u
        // stops short of 1, where the next record's own colours take over.
        leftColours_.push_back(LerpColours(r.colours[0], r.colours[2], u));
        rightColours_.push_back(LerpColours(r.colours[1], r.colours[3], u));
      }
      // Runs from 0 to 1 over the whole strip. With n = 3 and d = 4, k = 1 and j = 2 give 6 / 8 =
      // 0.75.
      fs_.push_back(static_cast<float>(j + d * k) / static_cast<float>((n - 1) * d));
      ks_.push_back(static_cast<size_t>(k));
    }
  }
  const bool distortion = params_.distortion != 0;
  const size_t points = lefts_.size();
  for (size_t p = 0; p < points; ++p) {
    Vector3 binormal{1.0f, 0.0f, 0.0f};
    Vector3 tangent{1.0f, 0.0f, 0.0f};
    if (distortion) {
      binormal = KeepNormalize(Sub3(rights_[p], lefts_[p]));
      auto dir = [&](size_t from) { return KeepNormalize(Sub3(rights_[from + 1], rights_[from])); };
      // An end point has one adjoining segment and uses its direction; an inner point averages its
      // two. The indices hold because the check above guarantees at least two points.
      tangent = p == 0 ? dir(0) : p + 1 == points ? dir(points - 2) : Scale3(Add3(dir(p - 1), dir(p)), 0.5f);
      if (p != 0 && p + 1 != points) tangent = KeepNormalize(tangent);
    }
    const UvRect& uv = records_[ks_[p]].uv;
    const float v = uv.y + uv.height * fs_[p];
    // Inner points are written twice, as the end of one quad and the start of the next. Three
    // points make 2 + 4 + 2 = 8 vertices, two quads.
    const int copies = p == 0 || p + 1 == points ? 1 : 2;
    for (int c = 0; c < copies; ++c) {
      cursor_ = WriteBatchVertex(cursor_, distortion, lefts_[p], leftColours_[p], uv.x, v, binormal, tangent);
      cursor_ =
          WriteBatchVertex(cursor_, distortion, rights_[p], rightColours_[p], uv.x + uv.width, v, binormal, tangent);
    }
    if (p > 0) {
      ++quads_;
      if (written_ != nullptr) *written_ += distortion ? kDistortionQuadBytes : kQuadBytes;
    }
  }
  // Takes this group's segments off the reservation, so the next group is checked against what is
  // left.
  reserved_ -= static_cast<int32_t>(points - 1);
}

// --- tracks ---------------------------------------------------------------------------------

void TrackRenderer::BuildGroup() {
  const int32_t d = params_.splineDivision;
  const int32_t n = static_cast<int32_t>(records_.size());
  if (d <= 0 || n < 2 || n != records_.front().instanceCount || static_cast<int64_t>(d) * (n - 1) > reserved_) {
    return;
  }
  if (d >= 2) {
    centre_.Clear();
    for (const TrackInstanceRecord& r : records_) centre_.AddVertex(GetTranslation(r.world));
    centre_.Calculate();
  }
  points_.clear();
  widths_.clear();
  for (int32_t k = 0; k < n; ++k) {
    const TrackInstanceRecord& r = records_[static_cast<size_t>(k)];
    const int32_t steps = k + 1 == n ? 1 : d;
    // The half is chosen by record index with integer division: of 5 records, 0 and 1 are front
    // and 2 to 4 are back.
    const bool front = k < n / 2;
    for (int32_t j = 0; j < steps; ++j) {
      Point p;
      p.record = static_cast<size_t>(k);
      p.f = static_cast<float>(j + d * k) / static_cast<float>((n - 1) * d);
      // g is 0 at either end of the track and 1 at its middle. With 5 records at division 1,
      // record 1 has f = 0.25 and record 3 has f = 0.75, and both get g = 0.5.
      const float g = front ? 2.0f * p.f : 2.0f - 2.0f * p.f;
      const float width =
          front ? r.frontWidth + g * (r.middleWidth - r.frontWidth) : r.backWidth + g * (r.middleWidth - r.backWidth);
      // Kept before the instance's X scale is applied; halfWidth below includes it.
      widths_.push_back(width);
      for (int c = 0; c < 3; ++c) p.colours[c] = ShapeColour(r.edgeColours[c], r.middleColours[c], g);
      Vector3 s;
      Affine43 rotation;
      Vector3 t;
      Decompose(r.world, s, rotation, t);
      p.halfWidth = width * 0.5f * s.x;
      p.centre = d >= 2 ? centre_.GetValue(static_cast<float>(k) + static_cast<float>(j) / static_cast<float>(d))
                        : GetTranslation(r.world);
      points_.push_back(p);
    }
  }
  const bool distortion = params_.distortion != 0;
  const size_t count = points_.size();
  const Vector3 z0 = KeepNormalize(Scale3(renderer_->GetViewDirection(), -1.0f));
  auto segment = [&](size_t from) { return KeepNormalize(Sub3(points_[from + 1].centre, points_[from].centre)); };
  // Left, centre and right vertex of each point, oriented to face the camera.
  struct Oriented {
    Vector3 left, centre, right, binormal, tangent;
  };
  auto orient = [&](size_t p) {
    const Vector3 dir = p == 0           ? segment(0)
                        : p + 1 == count ? segment(count - 2)
                                         : Scale3(Add3(segment(p - 1), segment(p)), 0.5f);
    // The band widens at right angles to both its direction and the view, which turns its flat
    // side to the camera.
    const Vector3 x = KeepNormalize(CrossProduct(dir, z0));
    const Point& pt = points_[p];
    Oriented o;
    o.centre = pt.centre;
    o.left = Add3(pt.centre, Scale3(x, pt.halfWidth));
    o.right = Sub3(pt.centre, Scale3(x, pt.halfWidth));
    o.binormal = KeepNormalize(Sub3(o.right, o.left));
    o.tangent = dir;
    return o;
  };
  Oriented a = orient(0);
  for (size_t p = 0; p + 1 < count; ++p) {
    const Oriented b = orient(p + 1);
    const Point& pa = points_[p];
    const Point& pb = points_[p + 1];
    const UvRect& ua = records_[pa.record].uv;
    const UvRect& ub = records_[pb.record].uv;
    const float va = ua.y + ua.height * pa.f;
    const float vb = ub.y + ub.height * pb.f;
    // Quad (left, centre), then quad (centre, right).
    cursor_ = WriteBatchVertex(cursor_, distortion, a.left, pa.colours[0], ua.x, va, a.binormal, a.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, a.centre, pa.colours[1], ua.x + ua.width * 0.5f, va, a.binormal,
                               a.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, b.left, pb.colours[0], ub.x, vb, b.binormal, b.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, b.centre, pb.colours[1], ub.x + ub.width * 0.5f, vb, b.binormal,
                               b.tangent);
    // The centre points are written again because the second quad needs four vertices of its own.
    cursor_ = WriteBatchVertex(cursor_, distortion, a.centre, pa.colours[1], ua.x + ua.width * 0.5f, va, a.binormal,
                               a.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, a.right, pa.colours[2], ua.x + ua.width, va, a.binormal, a.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, b.centre, pb.colours[1], ub.x + ub.width * 0.5f, vb, b.binormal,
                               b.tangent);
    cursor_ = WriteBatchVertex(cursor_, distortion, b.right, pb.colours[2], ub.x + ub.width, vb, b.binormal, b.tangent);
    // Two quads per segment must match the 2 that TrackRenderer passes as quadsPerSegment, or the
    // reservation would not cover the writes.
    quads_ += 2;
    if (written_ != nullptr) *written_ += 2 * (distortion ? kDistortionQuadBytes : kQuadBytes);
    // The far side becomes the near side of the next segment, so each point is oriented once and
    // neighbouring quads meet exactly.
    a = b;
  }
  reserved_ -= static_cast<int32_t>(count - 1);
}

}  // namespace particle
