// One particle of one node of a playing effect: its start values drawn from
// the node's parameters, its transform per living time, its emission of
// children and its death rules.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/instance_constants.h"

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

class ParticleInstance {
 public:
  ParticleInstance(EffectManager* manager, EmitterNode* node, NodeContainer* container);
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

  EffectManager* manager() const { return manager_; }
  EmitterNode* node() const { return node_; }
  NodeContainer* container() const { return container_; }
  PlayState* playState() const { return playState_; }
  SiblingGroup* firstChildGroup() const { return firstChildGroup_; }
  ParticleInstance* parent() const { return parent_; }
  bool IsActive() const { return state == kParticleActive; }
  bool IsRootKind() const { return rootKind_; }

  // The fields are laid out by use. A frame walks thousands of particles,
  // so the lines it touches set its cost: the first two lines hold what
  // every update reads (the list's forward link, the times and colours,
  // the position and the translation's start values), the third the
  // transform and the colour state that the update writes and a draw
  // reads. A plain update reads these three lines and its parent's; the
  // rest is read on birth, death and the other kinds' paths. The update
  // and draw loops fetch the next particles' lines ahead.
 public:
  // Forward link of the group list the particle is in.
  ParticleInstance* next = nullptr;

 private:
  ParticleInstance* parent_ = nullptr;

 public:
  int32_t state = kParticleActive;
  int32_t lastUpdate = -1;
  float life = 0.0f;
  float livingTime = 0.0f;
  bool updatedThisFrame = false;
  bool inheritedThisFrame = false;
  bool started = false;
  uint8_t childColour[4] = {255, 255, 255, 255};
  uint8_t inheritedColour[4] = {255, 255, 255, 255};

 private:
  // The translation row of the location matrix, which every update adds.
  Vector3 locationOffset_;
  // The translation row of `inherited` as birth set it. The bindings of a
  // plain node never change that row later: its update reads it here.
  Vector3 plainOrigin_;

 public:
  Vector3 position;
  Vector3 velocity;

 private:
  // Translation: fixed/PVA position, velocity, acceleration / easing start
  // and end / curve offsets in t0.
  Vector3 t0_, t1_, t2_;

 public:
  Affine43 globalMatrix;
  // Per-particle state of the node kind (the colour state first, the end
  // of the kInstanceHotBytes that the walks fetch ahead).
  alignas(8) uint8_t kindData[kInstanceKindDataBytes] = {};
  // Backward link of the group list.
  ParticleInstance* prev = nullptr;
  // The parent's transform as far as the particle is bound to it. A plain
  // update reads a living parent's rows directly and copies them here only
  // when the parent goes.
  Affine43 inherited;
  bool baseCaptured = false;

 private:
  EmitterNode* node_;
  bool rootKind_ = false;
  bool arraysAllocated_ = false;
  int32_t childSlots_ = 0;

 public:
  // Set at birth; every update adds its translation row.
  Affine43 locationMatrix;
  // The group the particle lives in.
  SiblingGroup* group = nullptr;

  Vector3 forceOffset;
  Vector3 forceVelocity;
  int32_t uvFrameOffset = 0;
  float uvStart[4] = {0, 0, 0, 0};
  float uvSpeed[2] = {0, 0};
  Affine43 capturedBase;

 private:
  EffectManager* manager_;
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
