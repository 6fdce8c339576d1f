// One particle of one node of a playing effect: its start values drawn from
// the node's parameters, its transform per living time, its emission of
// children and its death rules.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/instance_constants.h"

namespace particle {

class EffectManager;
class EmitterNode;
class NodeContainer;
class PlayState;
class SiblingGroup;

class ParticleInstance {
 public:
  ParticleInstance(EffectManager* manager, EmitterNode* node, NodeContainer* container);
  virtual ~ParticleInstance();
  ParticleInstance(const ParticleInstance&) = delete;
  ParticleInstance& operator=(const ParticleInstance&) = delete;

  // Sets the particle up as the `index`-th emission of `parent` (null for
  // the root particle, which is placed at `matrix`).
  void Init(ParticleInstance* parent, int32_t index, int32_t parentTime, const Affine43& matrix);
  void Update(bool shown, float frames);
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

  // The fields are laid out by use: what every update and draw of every
  // particle reads comes first, in as few cache lines as it fits, and the
  // start values of the less common parameter kinds last. A frame walks
  // thousands of particles, so the lines it touches set its cost.
 private:
  EffectManager* manager_;
  EmitterNode* node_;
  NodeContainer* container_;
  PlayState* playState_;
  ParticleInstance* parent_ = nullptr;
  SiblingGroup* firstChildGroup_ = nullptr;
  int32_t childSlots_ = 0;
  bool rootKind_ = false;
  bool arraysAllocated_ = false;

 public:
  bool updatedThisFrame = false;
  bool inheritedThisFrame = false;
  bool started = false;
  bool baseCaptured = false;
  // Links of the group list the particle is in.
  ParticleInstance* prev = nullptr;
  ParticleInstance* next = nullptr;
  // The group the particle lives in.
  SiblingGroup* group = nullptr;
  int32_t state = kParticleActive;
  int32_t lastUpdate = -1;
  float life = 0.0f;
  float livingTime = 0.0f;
  uint8_t childColour[4] = {255, 255, 255, 255};
  uint8_t inheritedColour[4] = {255, 255, 255, 255};
  Vector3 position;
  Vector3 velocity;

 private:
  // Translation: fixed/PVA position, velocity, acceleration / easing start
  // and end / curve offsets in t0.
  Vector3 t0_, t1_, t2_;

 public:
  Affine43 globalMatrix;
  Affine43 inherited;
  // Every update adds its translation row.
  Affine43 locationMatrix;
  // Per-particle state of the node kind (the colour state first).
  alignas(8) uint8_t kindData[kInstanceKindDataBytes] = {};

  Vector3 forceOffset;
  Vector3 forceVelocity;
  int32_t uvFrameOffset = 0;
  float uvStart[4] = {0, 0, 0, 0};
  float uvSpeed[2] = {0, 0};
  Affine43 capturedBase;

 private:
  void Emit(float time);
  void DrawStartValues();
  void DrawLocation(int32_t index);
  void RefreshInherited();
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

}  // namespace particle
