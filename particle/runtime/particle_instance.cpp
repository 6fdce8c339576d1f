/*
 * Carries a particle from birth to removal. Init draws the random start values and takes over what
 * the parent passes on; each update then computes the world matrix from the time so far, advances
 * the time and applies the removal rules. Update with UpdateTransform handles the general case,
 * UpdatePlain a simpler one without children, and the two must agree where both apply. While a
 * particle has a slot in the group's rows its running values live there, and LeaveRows brings them
 * back. Random draws come from the shared play state, so their order is part of the result.
 */
#include "particle/runtime/particle_instance.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <new>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/instance_constants.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/particle_values.h"
#include "particle/runtime/play_state.h"

namespace particle {

// A particle lives in one block of the instance pool.
static_assert(sizeof(ParticleInstance) <= kInstanceBlockBytes, "a particle must fit its pool block");
static_assert(alignof(ParticleInstance) <= kCacheLineBytes, "pool blocks are line aligned");

namespace {

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Mul(const Vector3& a, float s) { return Vector3{a.x * s, a.y * s, a.z * s}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& a) { return sqrtf(Dot(a, a)); }
// Order matters: swapping the arguments flips the sign. (0, 1, 0) with (0, 0, 1) gives (1, 0, 0).
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Drawn once per particle and added to the curve at each evaluation, so particles follow the same
// curve shifted by different amounts.
float CurveOffset(PlayState& s, const KeyCurve& c) { return s.RandomRange(c.offsetMin, c.offsetMax); }
// One statement per axis keeps the draws in x, y, z order.
Vector3 CurveOffsets(PlayState& s, const KeyCurveVec3& c) {
  Vector3 v;
  v.x = CurveOffset(s, c.x);
  v.y = CurveOffset(s, c.y);
  v.z = CurveOffset(s, c.z);
  return v;
}
// The starting values of a position-velocity-acceleration parameter, drawn
// in that order (the order fixes the instance's random sequence).
void DrawPva(PlayState& s, const PvaVector& p, Vector3* x, Vector3* v, Vector3* a) {
  *x = Draw(s, p.position);
  *v = Draw(s, p.velocity);
  *a = Draw(s, p.acceleration);
}

void DrawPva(PlayState& s, const PvaFloat& p, float* x, float* v, float* a) {
  *x = Draw(s, p.value);
  *v = Draw(s, p.velocity);
  *a = Draw(s, p.acceleration);
}

// The start and end values of an eased parameter, start first.
template <typename Eased, typename T>
void DrawEnds(PlayState& s, const Eased& e, T* start, T* end) {
  *start = Draw(s, e.start);
  *end = Draw(s, e.end);
}

// Curves are read at whole frames: a time of 3.9 reads frame 3.
Vector3 CurveValues(const KeyCurveVec3& c, const Vector3& offsets, float t) {
  const int32_t frame = static_cast<int32_t>(t);
  return Vector3{offsets.x + c.x.Evaluate(frame), offsets.y + c.y.Evaluate(frame), offsets.z + c.z.Evaluate(frame)};
}

// The division index of a circle or line location.
int32_t Division(PlayState& s, int32_t order, int32_t index, int32_t n) {
  // Needs n of at least 1, which the callers ensure. With n 4, index 5 gives division 1 in order
  // 1, and 4 - 1 - 1 = 2 in order 2; another order draws at random.
  switch (order) {
    case 1:
      return index % n;
    case 2:
      return n - 1 - index % n;
    default: {
      const int32_t d = static_cast<int32_t>(s.Random() * static_cast<float>(n));
      // A product that reaches n, as rounding can cause, is held to the last division.
      return d >= n ? n - 1 : d;
    }
  }
}

// Whole frames of a time, held to the integer range; no number is 0.
int32_t SaturatedFrames(double frames) {
  // NaN is the one value unequal to itself.
  if (!(frames == frames)) return 0;
  // Converting a double outside the integer range is undefined, so the limits are tested first; a
  // double holds both limits exactly.
  if (frames >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (frames <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(frames);
}

}  // namespace

// Only arrays taken from the pool are given back, with the sizes they were allocated with;
// childSlots_ must therefore not change while they are held.
ParticleInstance::~ParticleInstance() {
  if (arraysAllocated_) {
    const size_t n = static_cast<size_t>(childSlots_);
    manager_->pool().Free(emitted_, sizeof(int32_t) * n);
    manager_->pool().Free(nextEmitTime_, sizeof(float) * n);
  }
}

// Notes the slot only; no value is copied into the row here.
void ParticleInstance::EnterRows(PlainRows* rows, int32_t slot) {
  rows_ = rows;
  slot_ = slot;
}

// Copies the running values back so the particle can outlast its row. A value added to the rows
// must be copied here as well, or it is lost on leaving. A second call returns at once.
void ParticleInstance::LeaveRows() {
  if (!rows_) return;
  PlainRows& r = *rows_;
  const int32_t i = slot_;
  lastUpdate_ = r.last[i];
  updatedThisFrame_ = r.updated[i];
  inheritedThisFrame_ = r.inheritedNow[i];
  started_ = r.started[i];
  livingTime_ = r.time[i];
  life_ = r.life[i];
  position_ = r.position[i];
  velocity_ = r.velocity[i];
  t0_ = r.t0[i];
  t1_ = r.t1[i];
  t2_ = r.t2[i];
  locationOffset_ = r.offset[i];
  plainOrigin_ = r.origin[i];
  globalMatrix_ = r.world[i];
  ::new (kindData) ColourState(r.colour[i]);
  for (int c = 0; c < 4; ++c) {
    childColour_[c] = r.child[i].c[c];
    inheritedColour_[c] = r.inherited[i].c[c];
  }
  // Marks the row as vacated; `left` counts such rows.
  r.owner[i] = nullptr;
  ++r.left;
  rows_ = nullptr;
  slot_ = -1;
}

void ParticleInstance::Init(ParticleInstance* parent, int32_t index, int32_t parentTime, const Affine43& matrix) {
  (void)parentTime;
  PlayState& s = *playState();
  // With `started` false the first update adds no time: at one frame per update, a new particle's
  // first two updates end at times 0 and 1.
  updatedThisFrame() = inheritedThisFrame() = started() = false;
  const int32_t children = node_->GetChildCount();
  // Few children fit the inline slots; more need pool arrays, and a particle that already has them
  // keeps them.
  if (children > kInlineChildSlots && !arraysAllocated_) {
    const size_t n = static_cast<size_t>(children);
    int32_t* e = static_cast<int32_t*>(manager_->pool().Allocate(sizeof(int32_t) * n));
    float* t = static_cast<float*>(manager_->pool().Allocate(sizeof(float) * n));
    // Both arrays or neither: if one allocation fails the other is given back, and childSlots_
    // keeps its earlier value.
    if (e && t) {
      emitted_ = e;
      nextEmitTime_ = t;
      arraysAllocated_ = true;
      childSlots_ = children;
    } else {
      manager_->pool().Free(e, sizeof(int32_t) * n);
      manager_->pool().Free(t, sizeof(float) * n);
    }
  } else if (!arraysAllocated_) {
    childSlots_ = children;
  }
  for (int32_t i = 0; i < childSlots_; ++i) {
    emitted_[i] = 0;
    // Each child's first emission time is its own random offset.
    nextEmitTime_[i] = Draw(s, node_->GetChild(i)->params.commonValues.generationOffset);
  }
  state = kParticleActive;
  livingTime() = 0.0f;
  locationMatrix = Affine43::Identity();
  LocationOffset() = Vector3();
  globalMatrix() = matrix;
  // Without a parent the particle is placed by the given matrix and gets the largest float as its
  // life. It returns before any start value or location is drawn.
  if (!parent) {
    life() = std::numeric_limits<float>::max();
    inherited = matrix;
    position() = GetTranslation(matrix);
    PlainOrigin() = GetTranslation(inherited);
    Emit(0.0f);
    return;
  }
  parent_ = parent;
  // The parent's matrix is read for position and inherited rows below, so it must be current. Zero
  // frames keep an attraction force from advancing.
  parent->UpdateTransform(0.0f);
  const NodeParameters& p = node_->params;
  // Cut to whole frames: a drawn life of 12.7 becomes 12.
  life() = static_cast<float>(static_cast<int32_t>(Draw(s, p.commonValues.life)));
  position() = GetTranslation(parent->globalMatrix());
  forceOffset = forceVelocity = Vector3();
  inherited = Affine43::Identity();

  const CommonValues& cv = p.commonValues;
  const Affine43& pm = parent->globalMatrix();
  // What is bound at creation is copied from the parent this once; rows with another binding start
  // as identity.
  if (cv.translationBinding == kBindingAtCreation) SetRow(inherited, 3, Row(pm, 3));
  const bool rotationAtBirth = cv.rotationBinding == kBindingAtCreation;
  const bool scaleAtBirth = cv.scaleBinding == kBindingAtCreation;
  // With both bound, the parent's rows are taken whole. With one, only the rotation or only the
  // scale is separated out, the scale going on the diagonal.
  if (rotationAtBirth && scaleAtBirth) {
    for (int r = 0; r < 3; ++r) SetRow(inherited, r, Row(pm, r));
  } else if (rotationAtBirth) {
    const Affine43 rotation = GetRotation(pm);
    for (int r = 0; r < 3; ++r) SetRow(inherited, r, Row(rotation, r));
  } else if (scaleAtBirth) {
    const Vector3 scale = GetScale(pm);
    inherited.m[0][0] = scale.x;
    inherited.m[1][1] = scale.y;
    inherited.m[2][2] = scale.z;
  }
  const int32_t inherit = p.renderCommon.colourInheritance;
  // Both kinds copy the colour at birth; only kInheritAlways copies it again in later updates.
  if (inherit == kInheritAtCreation || inherit == kInheritAlways) {
    for (int c = 0; c < 4; ++c) inheritedColour()[c] = parent->childColour()[c];
  }

  // Start values, location and UV values are drawn in this order; moving one changes the random
  // values of those after it.
  DrawStartValues();
  DrawLocation(index);
  LocationOffset() = Row(locationMatrix, 3);

  const UvParam& uv = p.renderCommon.uv;
  if (uv.kind == kUvAnimation) {
    // Kept in time units, not cells: start frame 3 with a frame length of 4 gives 12, which
    // GetUvRect divides by the length again.
    uvFrameOffset = SaturatedFrames(static_cast<double>(Draw(s, uv.startFrame)) * uv.frameLength);
  } else if (uv.kind == kUvScroll) {
    const Vector2 start = Draw(s, uv.scrollPosition);
    const Vector2 size = Draw(s, uv.scrollSize);
    const Vector2 speed = Draw(s, uv.scrollSpeed);
    uvStart[0] = start.x;
    uvStart[1] = start.y;
    uvStart[2] = size.x;
    uvStart[3] = size.y;
    uvSpeed[0] = speed.x;
    uvSpeed[1] = speed.y;
  } else if (uv.kind == kUvCurves) {
    // For curves, uvStart holds random offsets, which GetUvRect adds to the curve values.
    uvStart[0] = CurveOffset(s, uv.curvePosition.x);
    uvStart[1] = CurveOffset(s, uv.curvePosition.y);
    uvStart[2] = CurveOffset(s, uv.curveSize.x);
    uvStart[3] = CurveOffset(s, uv.curveSize.y);
  }
  PlainOrigin() = GetTranslation(inherited);
  // Comes once life, inherited colour and start values are set, as the node's step may read them.
  // Emission follows last, so that a child finds its parent complete.
  node_->InitInstance(this, manager_->owner());
  Emit(0.0f);
}

// The same members serve several kinds: T0 and T1 hold position and velocity for one, start and
// end for easing, and T0 alone the curve offsets. Update code must read them by the same kind.
// Fixed kinds draw nothing.
void ParticleInstance::DrawStartValues() {
  PlayState& s = *playState();
  const NodeParameters& p = node_->params;
  switch (p.translation.kind) {
    case kTranslationPva:
      DrawPva(s, p.translation.pva, &T0(), &T1(), &T2());
      break;
    case kTranslationEasing:
      DrawEnds(s, p.translation.easing, &T0(), &T1());
      break;
    case kTranslationCurves:
      T0() = CurveOffsets(s, p.translation.curves);
      break;
    default:
      break;
  }
  const RotationParam& r = p.rotation;
  switch (r.kind) {
    case kRotationPva:
      DrawPva(s, r.pva, &r0_, &r1_, &r2_);
      break;
    case kRotationEasing:
      DrawEnds(s, r.easing, &r0_, &r1_);
      break;
    case kRotationAxisPva:
      DrawPva(s, r.axisPva, &angle0_, &angle1_, &angle2_);
      // The axis is drawn after the angles and made unit length here, once for the particle's
      // life.
      axis_ = Normalize(Draw(s, r.axis));
      break;
    case kRotationAxisEasing:
      DrawEnds(s, r.axisEasing, &angle0_, &angle1_);
      axis_ = Normalize(Draw(s, r.axis));
      break;
    case kRotationCurves:
      r0_ = CurveOffsets(s, r.curves);
      break;
    default:
      break;
  }
  const ScaleParam& c = p.scale;
  switch (c.kind) {
    case kScalePva:
      DrawPva(s, c.pva, &s0_, &s1_, &s2_);
      break;
    case kScaleEasing:
      DrawEnds(s, c.easing, &s0_, &s1_);
      break;
    case kScaleUniformPva:
      DrawPva(s, c.uniformPva, &u0_, &u1_, &u2_);
      break;
    case kScaleUniformEasing:
      DrawEnds(s, c.uniformEasing, &u0_, &u1_);
      break;
    case kScaleCurves:
      s0_ = CurveOffsets(s, c.curves);
      break;
    default:
      break;
  }
}

// Fills locationMatrix, which Init has set to identity; a case that leaves early therefore means
// no offset.
void ParticleInstance::DrawLocation(int32_t index) {
  PlayState& s = *playState();
  const GenerationLocation& g = node_->params.generationLocation;
  switch (g.kind) {
    case kLocationPoint: {
      const Vector3 v = Draw(s, g.point);
      locationMatrix = Affine43::Translation(v.x, v.y, v.z);
      break;
    }
    case kLocationSphere: {
      const float radius = Draw(s, g.sphereRadius);
      const float x = Draw(s, g.sphereRotationX);
      const float y = Draw(s, g.sphereRotationY);
      // Starts at the radius along y, then turns about x and after that about y. With an x angle
      // of 0 the point stays on the y axis whatever the y angle is.
      Affine43 m = Affine43::Translation(0.0f, radius, 0.0f);
      Multiply(m, m, Affine43::RotationX(x));
      Multiply(m, m, Affine43::RotationY(y));
      locationMatrix = m;
      break;
    }
    case kLocationCircle: {
      const int32_t n = std::max(g.divisions, 1);
      const float radius = Draw(s, g.circleRadius);
      const float start = Draw(s, g.circleStart);
      const float end = Draw(s, g.circleEnd);
      const int32_t division = Division(s, g.order, index, n);
      // Divided by n, not n - 1, so a full turn does not place two particles on its seam: 4
      // divisions give 0, a quarter, a half and three quarters of a turn.
      const float angle =
          start + (end - start) * static_cast<float>(division) / static_cast<float>(n) + Draw(s, g.circleNoise);
      Affine43 m;
      // The radius is laid out at right angles to the chosen axis; along the axis the turn would
      // not move it.
      if (g.circleAxis == 0) {
        m = Affine43::Translation(0.0f, 0.0f, radius);
        Multiply(m, m, Affine43::RotationX(angle));
      } else if (g.circleAxis == 1) {
        m = Affine43::Translation(radius, 0.0f, 0.0f);
        Multiply(m, m, Affine43::RotationY(angle));
      } else {
        m = Affine43::Translation(0.0f, radius, 0.0f);
        Multiply(m, m, Affine43::RotationZ(angle));
      }
      locationMatrix = m;
      break;
    }
    case kLocationLine: {
      const Vector3 a = Draw(s, g.lineStart);
      const Vector3 b = Draw(s, g.lineEnd);
      const Vector3 d = Sub(b, a);
      const float lengthSquared = Dot(d, d);
      // A line of almost no length has no direction to divide by. It leaves before the division
      // and noise are drawn.
      if (lengthSquared < kMinLineLengthSquared) break;
      const float length = sqrtf(lengthSquared);
      const Vector3 dir = Mul(d, 1.0f / length);
      const int32_t n = std::max(g.divisions, 1);
      const int32_t division = g.order == 1 ? index % n : Division(s, 0, index, n);
      const float noise = Draw(s, g.lineNoise);
      // Divided by n - 1, so both ends are used: length 10 with 5 divisions gives 0, 2.5, 5, 7.5
      // and 10. A single division stays at the start, which also avoids dividing by zero.
      const float along = noise + (n < 2 ? 0.0f : static_cast<float>(division) * length / static_cast<float>(n - 1));
      const Vector3 point = Add(a, Mul(dir, along));
      if (g.orientToGenerationPoint) {
        // A line close to the y axis would make the cross product with y nearly zero, so another
        // up vector is used there.
        const Vector3 up = fabsf(dir.y) > kSteepLineY ? Vector3{0.0f, 0.0f, -1.0f} : Vector3{0.0f, 1.0f, 0.0f};
        const Vector3 x = Normalize(Cross(up, dir));
        const Vector3 y = Cross(dir, x);
        SetRow(locationMatrix, 0, x);
        SetRow(locationMatrix, 1, y);
        SetRow(locationMatrix, 2, dir);
      }
      SetRow(locationMatrix, 3, point);
      break;
    }
    default:
      // Emission from model points needs a model; without one the offset
      // stays zero.
      break;
  }
}

// Inline: the general update of every particle ends with it.
inline void ParticleInstance::FinishUpdate(float before, float frames) {
  // `before` is the living time ahead of this update. FinishPlain repeats these rules for plain
  // particles, so a change to one belongs in both.
  const NodeParameters& p = node_->params;
  if (parent_) {
    if (p.renderCommon.colourInheritance == kInheritAlways) {
      for (int c = 0; c < 4; ++c) inheritedColour()[c] = parent_->childColour()[c];
    }
    // A parent that is no longer active is read one last time and then let go, so later updates
    // work from the particle's own copy.
    if (!parent_->IsActive()) {
      RefreshInherited();
      parent_ = nullptr;
    }
  }
  const CommonValues& cv = p.commonValues;
  if (started()) {
    livingTime() += frames;
    // The update that crosses the end of life still emits: from 9 with a life of 10 and 2 frames,
    // the time becomes 11 and Emit(11) runs, as 9 is within the life.
    if (childSlots_ > 0 && (before <= life() || !cv.removeWhenLifeEnds)) Emit(livingTime());
  }
  if (IsRootKind()) {
    started() = true;
    return;
  }
  // A parent dropped above counts as removed. The life test is strict: with a life of 10 the
  // particle survives at time 10.
  if (cv.removeWhenParentRemoved && (!parent_ || !parent_->IsActive())) {
    Kill();
  } else if (cv.removeWhenLifeEnds && livingTime() > life()) {
    Kill();
  } else if (cv.removeWhenChildrenRemoved && ChildrenDone()) {
    Kill();
  } else {
    started() = true;
  }
}

void ParticleInstance::Update(bool shown, float frames) {
  const float before = livingTime();
  updatedThisFrame() = inheritedThisFrame() = false;
  const NodeParameters& p = node_->params;
  // Hidden particles skip the transform, except under a force field, whose attraction adds up from
  // update to update and would lose its path. The flags cleared above let the transform run again.
  if (shown || p.forceField.kind != kForceNone) UpdateTransform(frames);
  FinishUpdate(before, frames);
}

// Inline: the plain update of every particle ends with it.
inline void ParticleInstance::FinishPlain(const NodeParameters& p, float frames, bool rowsCurrent) {
  // As in FinishUpdate, but without emission or the test for a root.
  if (parent_) {
    if (p.renderCommon.colourInheritance == kInheritAlways) {
      for (int c = 0; c < 4; ++c) inheritedColour()[c] = parent_->childColour()[c];
    }
    if (!parent_->IsActive()) {
      // The rows this update read stay with the particle from now on.
      if (rowsCurrent) {
        for (int k = 0; k < 3; ++k) SetRow(inherited, k, Row(parent_->globalMatrix(), k));
      } else {
        RefreshInherited();
      }
      parent_ = nullptr;
    }
  }
  // No children to emit: the removal rules alone. Without children the
  // rule of removed children always holds.
  const CommonValues& cv = p.commonValues;
  if (started()) livingTime() += frames;
  if (cv.removeWhenParentRemoved && (!parent_ || !parent_->IsActive())) {
    Kill();
  } else if (cv.removeWhenLifeEnds && livingTime() > life()) {
    Kill();
  } else if (cv.removeWhenChildrenRemoved) {
    Kill();
  } else {
    started() = true;
  }
}

// For nodes whose rotation and scale are in fixedFrame. It applies no force field, orientation or
// node step, and translation kinds other than fixed and position-velocity-acceleration come out as
// zero.
void ParticleInstance::UpdatePlain(bool shown, float frames, int32_t now, PlainPass* pass) {
  updatedThisFrame() = inheritedThisFrame() = false;
  const EmitterNode& node = *pass->node;
  bool rowsCurrent = false;
  if (shown) {
    // UpdateTransform for the plain kind: the rotation and scale rows of
    // the parent, the node's fixed frame, the translation and location.
    // The rows a living parent gives are read from it as they stand (the
    // same sums as with them copied into `inherited`), once per group.
    lastUpdate() = now;
    const Affine43& frame = node.fixedFrame;
    const Affine43* basis = &inherited;
    if (parent_) {
      inheritedThisFrame() = rowsCurrent = true;
      basis = &parent_->globalMatrix();
      // Siblings share a parent and a fixed frame, hence the same three rows. They are computed
      // for the first one shown and reused until the parent or the update count changes.
      if (pass->parent != parent_ || pass->update != now) {
        if (!parent_->updatedThisFrame() || parent_->lastUpdate() != now) parent_->UpdateTransform(0.0f);
        for (int r = 0; r < 3; ++r) pass->rows[r] = TransformDirection(Row(frame, r), *basis);
        pass->parent = parent_;
        pass->update = now;
      }
    }
    const TranslationParam& move = node.params.translation;
    Vector3 translation;
    if (move.kind == kTranslationPva) {
      translation = Motion(livingTime(), T0(), T1(), T2());
    } else if (move.kind == kTranslationFixed) {
      translation = move.fixed;
    }
    translation = Add(translation, LocationOffset());
    Vector3 moved = Row(frame, 3);
    // The same threshold as in UpdateTransform, so both paths treat tiny translations alike.
    if (fabsf(translation.x) > kZeroTranslation || fabsf(translation.y) > kZeroTranslation ||
        fabsf(translation.z) > kZeroTranslation) {
      moved = Add(moved, translation);
    }
    // TransformPoint with the basis's rows and the particle's own
    // translation row (the plain origin, the same as inherited's), taken
    // before the rows are written.
    const Vector3 d = TransformDirection(moved, *basis);
    const Vector3 now3{d.x + PlainOrigin().x, d.y + PlainOrigin().y, d.z + PlainOrigin().z};
    if (parent_) {
      for (int r = 0; r < 3; ++r) SetRow(globalMatrix(), r, pass->rows[r]);
    } else {
      for (int r = 0; r < 3; ++r) SetRow(globalMatrix(), r, TransformDirection(Row(frame, r), inherited));
    }
    SetRow(globalMatrix(), 3, now3);
    // The displacement since the last computed transform; position() must still hold the old value
    // here.
    velocity() = Sub(now3, position());
    position() = now3;
    updatedThisFrame() = true;
  }
  // Time advances only after the transform, so what is shown belongs to the time before this
  // update.
  FinishPlain(node.params, frames, rowsCurrent);
}

// `t` is the living time and `u` its share of the life: motion and curves follow t, easing follows
// u.
inline Vector3 ParticleInstance::CurrentTranslation(float t, float u) const {
  const TranslationParam& p = node_->params.translation;
  switch (p.kind) {
    case kTranslationFixed:
      return p.fixed;
    case kTranslationPva:
      return Motion(t, T0(), T1(), T2());
    case kTranslationEasing:
      return Easing(p.easing.easing, T0(), T1(), u);
    case kTranslationCurves:
      return CurveValues(p.curves, T0(), t);
    default:
      return Vector3();
  }
}

inline Affine43 ParticleInstance::CurrentRotation(float t, float u) const {
  const RotationParam& p = node_->params.rotation;
  Vector3 a;
  switch (p.kind) {
    case kRotationFixed:
      return node_->fixedRotation;
    case kRotationPva:
      a = Motion(t, r0_, r1_, r2_);
      break;
    case kRotationEasing:
      a = Easing(p.easing.easing, r0_, r1_, u);
      break;
    case kRotationAxisPva:
      return Affine43::RotationAxis(axis_, Motion(t, angle0_, angle1_, angle2_));
    case kRotationAxisEasing:
      return Affine43::RotationAxis(axis_, Easing(p.axisEasing.easing, angle0_, angle1_, u));
    case kRotationCurves:
      a = CurveValues(p.curves, r0_, t);
      break;
    default:
      return Affine43::Identity();
  }
  // The angles are kept as x, y, z but passed in the order z, x, y.
  return Affine43::RotationZXY(a.z, a.x, a.y);
}

inline Vector3 ParticleInstance::CurrentScale(float t, float u) const {
  const ScaleParam& p = node_->params.scale;
  switch (p.kind) {
    case kScaleFixed:
      return p.fixed;
    case kScalePva:
      return Motion(t, s0_, s1_, s2_);
    case kScaleEasing:
      return Easing(p.easing.easing, s0_, s1_, u);
    case kScaleUniformPva: {
      const float v = Motion(t, u0_, u1_, u2_);
      return Vector3{v, v, v};
    }
    case kScaleUniformEasing: {
      const float v = Easing(p.uniformEasing.easing, u0_, u1_, u);
      return Vector3{v, v, v};
    }
    case kScaleCurves:
      return CurveValues(p.curves, s0_, t);
    default:
      return Vector3{1.0f, 1.0f, 1.0f};
  }
}

void ParticleInstance::ApplyForceField(float frames, float t) {
  const ForceFieldParam& f = node_->params.forceField;
  if (f.kind == kForceGravity) {
    // Worked out from the whole living time, so skipped updates do not matter: at t 4, h is 8, and
    // a value of -0.1 gives an offset of -0.8.
    const float h = 0.5f * t * t;
    forceOffset = Vector3{f.values[0] * h, f.values[1] * h, f.values[2] * h};
  } else if (f.kind == kForceAttraction && frames > 0.0f) {
    const Vector3 target = playState()->target;
    // UpdateTransform has just set both, so position minus velocity is the previous position. The
    // target is thus seen from where the particle last stood, its force offset included.
    const Vector3 d = Sub(target, Add(Sub(position(), velocity()), forceOffset));
    const float distance = Length(d);
    // On the target itself there is no direction, so the offset stays as it was.
    if (distance > 0.0f) {
      const float strength = f.values[0], control = f.values[1], minRange = f.values[2], maxRange = f.values[3];
      float force = strength;
      // With both ranges 0 the force has no limit. Otherwise it is full up to the minimum and
      // falls evenly to 0 at the maximum: strength 2 over 10 to 30 gives 1 at distance 20. The
      // division is reached only when the maximum is above the minimum.
      if (minRange > 0.0f || maxRange > 0.0f) {
        if (distance >= maxRange) {
          force = 0.0f;
        } else if (distance > minRange) {
          force = strength * (1.0f - (distance - minRange) / (maxRange - minRange));
        }
      }
      const Vector3 dir = Mul(d, 1.0f / distance);
      forceVelocity = Add(forceVelocity, Mul(dir, force * frames));
      const float n = Length(forceVelocity) + kAttractionEpsilon;
      // Blends the direction to the target with the current heading at unchanged speed: control 1
      // heads straight for the target, 0 keeps the heading. The epsilon in n prevents a division
      // by zero.
      forceVelocity = Mul(Add(Mul(dir, control), Mul(forceVelocity, (1.0f - control) / n)), n);
      forceOffset = Add(forceOffset, Mul(forceVelocity, frames));
    }
  }
  // The offset goes onto the matrix alone; position() keeps the path without force, to which the
  // next attraction step adds forceOffset itself.
  if (f.kind != kForceNone) {
    // A translation after the transform moves its last row only.
    globalMatrix().m[3][0] += forceOffset.x;
    globalMatrix().m[3][1] += forceOffset.y;
    globalMatrix().m[3][2] += forceOffset.z;
  }
}

void ParticleInstance::UpdateTransform(float frames) {
  const int32_t now = manager_->updateCount();
  // The flag alone can be left over from an earlier update, so the count must match too. This lets
  // children and drawing ask for the transform freely.
  if (updatedThisFrame() && lastUpdate() == now) return;
  lastUpdate() = now;
  if (parent_ && !inheritedThisFrame()) RefreshInherited();
  // A root has no motion of its own, so its matrix stays as set.
  if (IsRootKind()) {
    updatedThisFrame() = true;
    return;
  }
  // The kind's own step reads the times and writes its kind data only:
  // taken first, no value of the transform is held across the call.
  node_->UpdateInstance(this, manager_->owner());
  const NodeParameters& p = node_->params;
  const float t = livingTime();
  // A life of 0 gives u 0 instead of a division by zero. A particle kept beyond its life gets a u
  // above 1.
  const float u = life() > 0.0f ? t / life() : 0.0f;
  Vector3 translation = CurrentTranslation(t, u);
  // With orientation the location comes in through locationMatrix below; adding it here as well
  // would count it twice.
  if (!p.generationLocation.orientToGenerationPoint) translation = Add(translation, LocationOffset());
  // Scaling, then the rotation, then the translation: the rotation rows
  // scaled, the translation added below them (a node with a fixed rotation
  // and scale made its rows once). Without an orientation to the
  // generation point each row goes through the inherited transform as it
  // is made (the same sums as a matrix product, kept in registers).
  Vector3 rows[3];
  Vector3 moved;
  if (node_->hasFixedFrame) {
    const Affine43& frame = node_->fixedFrame;
    for (int r = 0; r < 3; ++r) rows[r] = Row(frame, r);
    moved = Row(frame, 3);
  } else {
    const Affine43 rotation = CurrentRotation(t, u);
    const Vector3 scale = CurrentScale(t, u);
    rows[0] = Mul(Row(rotation, 0), scale.x);
    rows[1] = Mul(Row(rotation, 1), scale.y);
    rows[2] = Mul(Row(rotation, 2), scale.z);
    moved = Row(rotation, 3);
  }

  if (fabsf(translation.x) > kZeroTranslation || fabsf(translation.y) > kZeroTranslation ||
      fabsf(translation.z) > kZeroTranslation) {
    moved = Add(moved, translation);
  }
  if (p.generationLocation.orientToGenerationPoint) {
    Affine43 m;
    for (int r = 0; r < 3; ++r) SetRow(m, r, rows[r]);
    SetRow(m, 3, moved);
    // Own transform first, then the location, then the inherited one, so the particle moves along
    // the axes of its generation point.
    Multiply(m, m, locationMatrix);
    MultiplyInto(globalMatrix(), m, inherited);
  } else {
    for (int r = 0; r < 3; ++r) SetRow(globalMatrix(), r, TransformDirection(rows[r], inherited));
    SetRow(globalMatrix(), 3, TransformPoint(moved, inherited));
  }
  const Vector3 now3 = GetTranslation(globalMatrix());
  // Init set position() to the parent's place, so the first velocity spans the way from there to
  // the particle.
  velocity() = Sub(now3, position());
  position() = now3;
  // Must follow the two lines above, as the attraction step reads position() and velocity().
  if (p.forceField.kind != kForceNone) ApplyForceField(frames, t);
  updatedThisFrame() = true;
}

UvRect ParticleInstance::GetUvRect() const {
  const UvParam& uv = node_->params.renderCommon.uv;
  switch (uv.kind) {
    case kUvFixed:
      return uv.fixed;
    case kUvAnimation: {
      // Lengths and counts of 0 are refused at load; a file's counts and
      // start frame may still be large, so frames are counted in 64 bits.
      const int64_t columns = std::max(uv.framesAcross, 1);
      const int64_t total = std::max<int64_t>(columns * uv.framesDown, 1);
      // With a frame length of 4, a living time of 9 and an offset of 12, 21 / 4 gives cell 5.
      int64_t f = (static_cast<int64_t>(SaturatedFrames(livingTime())) + uvFrameOffset) / std::max(uv.frameLength, 1);
      switch (uv.loopMode) {
        case kUvLoopOnce:
          f = std::min(f, total - 1);
          break;
        case kUvLoopRepeat:
          f %= total;
          break;
        case kUvLoopBackAndForth: {
          // Odd passes run backwards: with 4 cells, f 5 is pass 1 and cell 1, turned into 4 - 1 -
          // 1 = 2. The end cells show twice in a row: 0, 1, 2, 3, 3, 2, 1, 0.
          const int64_t pass = f / total;
          f %= total;
          if (pass % 2 == 1) f = total - 1 - f;
          break;
        }
        default:
          break;
      }
      UvRect r = uv.animationStart;
      // Cells are numbered row by row: with 4 columns, cell 5 is column 1 of row 1.
      r.x = uv.animationStart.x + uv.animationStart.width * static_cast<float>(f % columns);
      r.y = uv.animationStart.y + uv.animationStart.height * static_cast<float>(f / columns);
      return r;
    }
    case kUvScroll: {
      // Added in 64 bits, since two values near the integer limit would overflow.
      const float e = static_cast<float>(static_cast<int64_t>(uvFrameOffset) + SaturatedFrames(livingTime()));
      return UvRect{uvStart[0] + uvSpeed[0] * e, uvStart[1] + uvSpeed[1] * e, uvStart[2], uvStart[3]};
    }
    case kUvCurves: {
      // The curves take a 32-bit frame, so the sum is held to that range once more.
      const int32_t e = SaturatedFrames(static_cast<double>(uvFrameOffset) + SaturatedFrames(livingTime()));
      return UvRect{uvStart[0] + uv.curvePosition.x.Evaluate(e), uvStart[1] + uv.curvePosition.y.Evaluate(e),
                    uvStart[2] + uv.curveSize.x.Evaluate(e), uvStart[3] + uv.curveSize.y.Evaluate(e)};
    }
    default:
      return UvRect{0.0f, 0.0f, 1.0f, 1.0f};
  }
}

}  // namespace particle
