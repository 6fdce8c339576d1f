// One particle of one node of a playing effect: its start values drawn from
// the node's parameters, its transform per living time, its emission of
// children and its death rules.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/instance_arena.h"
#include "particle/runtime/instance_constants.h"
#include "particle/runtime/plain_rows.h"

namespace particle {

struct NodeParameters;
class EffectManager;
class EmitterNode;
class NodeContainer;
class PlayState;
class SiblingGroup;
class ParticleInstance;

// What a group's plain update hands each of its particles: the node, and
// the world transform's rotation and scale rows of the node's particles
// under `parent` in the update `update` (a null parent holds none yet).
struct PlainPass {
  const EmitterNode* node = nullptr;
  const ParticleInstance* parent = nullptr;
  int32_t update = 0;
  Vector3 rows[3];
};

// A particle reaches the instance tree (its child groups, the emission into
// them, the root particle its root bindings follow) through steps defined
// with the groups, in node_container.cpp: its own source knows the tree's
// classes by name only.
class ParticleInstance {
 public:
  // Makes the particle's group in each child container of `container`.
  ParticleInstance(InstanceArena* manager, EmitterNode* node, NodeContainer* container);
  ~ParticleInstance();
  ParticleInstance(const ParticleInstance&) = delete;
  ParticleInstance& operator=(const ParticleInstance&) = delete;

  // Sets the particle up as the `index`-th emission of `parent` (null for
  // the root particle, which is placed at `matrix`).
  void Init(ParticleInstance* parent, int32_t index, int32_t parentTime, const Affine43& matrix);
  void Update(bool shown, float frames);
  // Update for a particle of a node with `plainUpdate` set, `now` being
  // the manager's update count: the same steps with the node's choices
  // already made, but for the colour step, which the group takes for a run
  // of particles before (UpdateInstanceColours). `pass` carries the node
  // and the rotation and scale rows of the world transform between the
  // particles of one group and update: siblings of one living parent share
  // them.
  void UpdatePlain(bool shown, float frames, int32_t now, PlainPass* pass);
  // The transform step; runs at most once per manager update.
  void UpdateTransform(float frames);
  // An active particle stops generating into its groups and is killed.
  void Kill();
  // (u, v, width, height) for the node's UV parameters now.
  UvRect GetUvRect() const;

  EffectManager* manager() const { return manager_->owner(); }
  EmitterNode* node() const { return node_; }
  NodeContainer* container() const { return container_; }
  PlayState* playState() const { return playState_; }
  SiblingGroup* firstChildGroup() const { return firstChildGroup_; }
  ParticleInstance* parent() const { return parent_; }
  bool IsActive() const { return state == kParticleActive; }
  bool IsRootKind() const { return rootKind_; }

  // The values an update moves and a draw reads: in the group's rows while
  // the particle is in a plain group's live list (see PlainRows), in the
  // particle otherwise. Either place holds them, never both.
  float& livingTime() { return rows_ ? rows_->time[slot_] : livingTime_; }
  float livingTime() const { return rows_ ? rows_->time[slot_] : livingTime_; }
  float& life() { return rows_ ? rows_->life[slot_] : life_; }
  float life() const { return rows_ ? rows_->life[slot_] : life_; }
  Vector3& position() { return rows_ ? rows_->position[slot_] : position_; }
  const Vector3& position() const { return rows_ ? rows_->position[slot_] : position_; }
  Vector3& velocity() { return rows_ ? rows_->velocity[slot_] : velocity_; }
  const Vector3& velocity() const { return rows_ ? rows_->velocity[slot_] : velocity_; }
  Affine43& globalMatrix() { return rows_ ? rows_->world[slot_] : globalMatrix_; }
  const Affine43& globalMatrix() const { return rows_ ? rows_->world[slot_] : globalMatrix_; }
  // The update the transform last ran in; whether it ran in this one and
  // the parent's transform was taken in it; whether the particle has been
  // through an update since its birth.
  int32_t& lastUpdate() { return rows_ ? rows_->last[slot_] : lastUpdate_; }
  int32_t lastUpdate() const { return rows_ ? rows_->last[slot_] : lastUpdate_; }
  bool& updatedThisFrame() { return rows_ ? rows_->updated[slot_] : updatedThisFrame_; }
  bool updatedThisFrame() const { return rows_ ? rows_->updated[slot_] : updatedThisFrame_; }
  bool& inheritedThisFrame() { return rows_ ? rows_->inheritedNow[slot_] : inheritedThisFrame_; }
  bool inheritedThisFrame() const { return rows_ ? rows_->inheritedNow[slot_] : inheritedThisFrame_; }
  bool& started() { return rows_ ? rows_->started[slot_] : started_; }
  bool started() const { return rows_ ? rows_->started[slot_] : started_; }
  // The colour handed to children (r, g, b, a) and the one inherited from
  // the parent.
  uint8_t* childColour() { return rows_ ? rows_->ChildBytes(slot_) : childColour_; }
  const uint8_t* childColour() const { return rows_ ? rows_->ChildBytes(slot_) : childColour_; }
  uint8_t* inheritedColour() { return rows_ ? rows_->InheritedBytes(slot_) : inheritedColour_; }
  const uint8_t* inheritedColour() const { return rows_ ? rows_->InheritedBytes(slot_) : inheritedColour_; }
  // Where a kind with one colour parameter keeps its colour state.
  void* colourStorage() { return rows_ ? static_cast<void*>(&rows_->colour[slot_]) : static_cast<void*>(kindData); }
  const void* colourStorage() const {
    return rows_ ? static_cast<const void*>(&rows_->colour[slot_]) : static_cast<const void*>(kindData);
  }
  // The rows holding the particle's values and its index there; null and
  // -1 outside them.
  const PlainRows* rows() const { return rows_; }
  int32_t slot() const { return slot_; }
  // Moves the values into slot `slot` of `rows` (set to a new particle's
  // start values) and back into the particle (LeaveRows); the rows call
  // MovedTo when they close up.
  void EnterRows(PlainRows* rows, int32_t slot);
  void LeaveRows();
  void MovedTo(int32_t slot) { slot_ = slot; }

  // The rest is laid out by use: the first line holds what every update
  // reads and writes of the particle itself (the list's forward link, the
  // state and the update marks); the others are read on birth, death and
  // the other kinds' paths.
 public:
  // Forward link of the group list the particle is in.
  ParticleInstance* next = nullptr;

 private:
  ParticleInstance* parent_ = nullptr;
  PlainRows* rows_ = nullptr;
  int32_t slot_ = -1;

 public:
  int32_t state = kParticleActive;
  // Backward link of the group list.
  ParticleInstance* prev = nullptr;
  // The group the particle lives in.
  SiblingGroup* group = nullptr;

 private:
  int32_t lastUpdate_ = -1;
  bool updatedThisFrame_ = false;
  bool inheritedThisFrame_ = false;
  bool started_ = false;
  float livingTime_ = 0.0f;
  float life_ = 0.0f;
  uint8_t childColour_[4] = {255, 255, 255, 255};
  uint8_t inheritedColour_[4] = {255, 255, 255, 255};
  Vector3 position_;
  Vector3 velocity_;
  // The translation row of the location matrix, which every update adds.
  Vector3 locationOffset_;
  // The translation row of `inherited` as birth set it. The bindings of a
  // plain node never change that row later: its update reads it here.
  Vector3 plainOrigin_;
  // Translation: fixed/PVA position, velocity, acceleration / easing start
  // and end / curve offsets in t0.
  Vector3 t0_, t1_, t2_;
  Affine43 globalMatrix_;

  Vector3& T0() { return rows_ ? rows_->t0[slot_] : t0_; }
  const Vector3& T0() const { return rows_ ? rows_->t0[slot_] : t0_; }
  Vector3& T1() { return rows_ ? rows_->t1[slot_] : t1_; }
  const Vector3& T1() const { return rows_ ? rows_->t1[slot_] : t1_; }
  Vector3& T2() { return rows_ ? rows_->t2[slot_] : t2_; }
  const Vector3& T2() const { return rows_ ? rows_->t2[slot_] : t2_; }
  Vector3& LocationOffset() { return rows_ ? rows_->offset[slot_] : locationOffset_; }
  const Vector3& LocationOffset() const { return rows_ ? rows_->offset[slot_] : locationOffset_; }
  Vector3& PlainOrigin() { return rows_ ? rows_->origin[slot_] : plainOrigin_; }
  const Vector3& PlainOrigin() const { return rows_ ? rows_->origin[slot_] : plainOrigin_; }

 public:
  // Per-particle state of the node kind (a single colour's state lives in
  // the rows while the particle is in them).
  alignas(8) uint8_t kindData[kInstanceKindDataBytes] = {};
  // The parent's transform as far as the particle is bound to it. A plain
  // update reads a living parent's rows directly and copies them here only
  // when the parent goes.
  Affine43 inherited;

 private:
  EmitterNode* node_;

 public:
  bool baseCaptured = false;

 private:
  bool rootKind_ = false;
  bool arraysAllocated_ = false;
  int32_t childSlots_ = 0;

 public:
  // Set at birth; every update adds its translation row.
  Affine43 locationMatrix;

  Vector3 forceOffset;
  Vector3 forceVelocity;
  int32_t uvFrameOffset = 0;
  float uvStart[4] = {0, 0, 0, 0};
  float uvSpeed[2] = {0, 0};
  Affine43 capturedBase;

 private:
  InstanceArena* manager_;
  PlayState* playState_;
  NodeContainer* container_;
  SiblingGroup* firstChildGroup_ = nullptr;

 private:
  void Emit(float time);
  void DrawStartValues();
  void DrawLocation(int32_t index);
  void RefreshInherited();
  // Ends a particle's update: the inherited colour, the parent's end, the
  // living time with its emissions, and the rules of death.
  void FinishUpdate(float before, float frames);
  // FinishUpdate for a plain node's particle (no children, not the root);
  // `rowsCurrent` tells that this update read the parent's rows.
  void FinishPlain(const NodeParameters& p, float frames, bool rowsCurrent);
  bool ChildrenDone() const;
  Vector3 CurrentTranslation(float t, float u) const;
  Affine43 CurrentRotation(float t, float u) const;
  Vector3 CurrentScale(float t, float u) const;
  void ApplyForceField(float frames, float t);

  Vector3 r0_, r1_, r2_;
  Vector3 axis_{1.0f, 0.0f, 0.0f};
  float angle0_ = 0.0f, angle1_ = 0.0f, angle2_ = 0.0f;
  Vector3 s0_, s1_, s2_;
  float u0_ = 0.0f, u1_ = 0.0f, u2_ = 0.0f;

  int32_t* emitted_ = nullptr;
  float* nextEmitTime_ = nullptr;
  int32_t emittedInline_[kInlineChildSlots] = {};
  float nextEmitInline_[kInlineChildSlots] = {};
};

// Asks for the lines an update or draw of `p` reads first, so that the walk
// of a list overlaps the next particle's memory with the current one's work.
inline void PrefetchHot(const ParticleInstance* p) {
  if (!p) return;
  const char* c = reinterpret_cast<const char*>(p);
  for (size_t line = 0; line < kInstanceHotBytes; line += kCacheLineBytes) __builtin_prefetch(c + line);
}

}  // namespace particle
