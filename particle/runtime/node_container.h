// The instance tree of a playing effect: one container per node, holding
// one sibling group per emitting parent particle, each with its live and
// dying particles.
#pragma once

#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/instance_arena.h"
#include "particle/runtime/instance_constants.h"
#include "particle/runtime/instance_pool.h"
#include "particle/runtime/particle_instance.h"

namespace particle {

struct ColourParam;
class EffectManager;
class EmitterNode;
class ParticleInstance;
class PlayState;

// An intrusive doubly linked list through the particles' links.
struct InstanceList {
  ParticleInstance* head = nullptr;
  ParticleInstance* tail = nullptr;
  int32_t count = 0;
  // Counts the changes of the list.
  uint32_t version = 0;

  void Append(ParticleInstance* p);
  void Remove(ParticleInstance* p);
};

class NodeContainer;

class SiblingGroup {
 public:
  SiblingGroup(InstanceArena* manager, EmitterNode* node, NodeContainer* container, PlayState* state)
      : manager(manager), node(node), container(container), state(state) {}
  ~SiblingGroup();
  SiblingGroup(const SiblingGroup&) = delete;
  SiblingGroup& operator=(const SiblingGroup&) = delete;

  // Null when the pool has no free block.
  ParticleInstance* CreateParticle();
  void Update(bool shown, float frames);
  // Update for a node with `plainUpdate` set and `colour` its colour.
  void UpdatePlainRuns(bool shown, float frames, const ColourParam& colour, int32_t now);
  // UpdatePlainRuns while the group's parent lives and the group is shown:
  // every step a loop down the rows.
  void UpdatePlainRows(float frames, const ColourParam& colour, int32_t now);
  // Kills every live particle and moves it to the dying list.
  void Kill();
  // Frees the removed particles and advances the killed ones to removed.
  void FreeDead();
  bool IsEmpty() const { return !generating && live.count == 0 && dying.count == 0; }
  // The rows of a group of a node with `plainUpdate` set: they hold its
  // live particles' values while the live list is as the update `now`
  // left it; null otherwise (the draw then walks the particles).
  const PlainRows* CurrentRows(int32_t now) const {
    return plain && rows.update == now && rows.version == live.version && rows.count == live.count ? &rows : nullptr;
  }
  // Moves a particle that left the live list out of the rows.
  void LeaveRows(ParticleInstance* p) {
    if (p->rows()) p->LeaveRows();
  }

  InstanceArena* manager;
  EmitterNode* node;
  NodeContainer* container;
  PlayState* state;
  int32_t updates = 0;
  InstanceList live;
  InstanceList dying;
  // Per-group state of the node kind.
  alignas(8) uint8_t nodeData[kGroupNodeDataBytes] = {};
  bool generating = true;
  // The live particles of a node with `plainUpdate` set keep their values
  // in `rows`.
  bool plain = false;
  PlainRows rows;
  SiblingGroup* nextSibling = nullptr;
  SiblingGroup* nextInContainer = nullptr;
};

class NodeContainer {
 public:
  // Created through Create; destroyed through Destroy.
  NodeContainer(InstanceArena* manager, EmitterNode* node, PlayState* state);
  virtual ~NodeContainer();
  NodeContainer(const NodeContainer&) = delete;
  NodeContainer& operator=(const NodeContainer&) = delete;

  // A container for `node` and its subtree, allocated through the
  // manager. The root also creates its group and root particle at
  // `rootTransform`. Null when the allocator gives nothing.
  static NodeContainer* Create(InstanceArena* manager, EmitterNode* node, PlayState* state, bool isRoot,
                               const Affine43& rootTransform);
  // Removes every particle, destroys the subtree and frees the memory.
  static void Destroy(NodeContainer* container);

  SiblingGroup* CreateGroup();
  void Update(bool recursive, bool shown, float frames);
  void ApplyBase(bool recursive, const Affine43& matrix, bool follow);
  void Kill(bool recursive);
  void RemoveAll(bool recursive);
  // The number of active particles drawn.
  int32_t Draw(void* drawContext, bool recursive);

  EmitterNode* node() const { return node_; }
  PlayState* state() const { return state_; }
  NodeContainer* GetChild(int32_t index) const;
  int32_t childCount() const { return childCount_; }
  SiblingGroup* firstGroup() const { return firstGroup_; }

 private:
  void DeleteEmptyGroups();

  InstanceArena* manager_;
  EmitterNode* node_;
  PlayState* state_;
  NodeContainer** children_ = nullptr;
  int32_t childCount_ = 0;
  SiblingGroup* firstGroup_ = nullptr;
  SiblingGroup* lastGroup_ = nullptr;
};

// Calls `f(p, next)` for each active particle of `group` in draw order
// (0: oldest first, otherwise newest first), `next` being the one after it
// in that order. The hot lines of the particles two steps ahead are asked
// for as it walks, and the pool blocks that usually follow (oldest first).
template <typename F>
void ForEachDrawnParticle(SiblingGroup* group, int32_t order, const InstancePool& pool, F&& f) {
  if (order == 0) {
    if (group->live.head) PrefetchHot(group->live.head->next);
    for (ParticleInstance* p = group->live.head; p; p = p->next) {
      if (p->next) PrefetchHot(p->next->next);
      pool.PrefetchAfter(p, kPrefetchBlocksAhead);
      if (p->IsActive()) f(p, p->next);
    }
  } else {
    if (group->live.tail) PrefetchHot(group->live.tail->prev);
    for (ParticleInstance* p = group->live.tail; p; p = p->prev) {
      if (p->prev) PrefetchHot(p->prev->prev);
      if (p->IsActive()) f(p, p->prev);
    }
  }
}

// Brings a particle about to be drawn up to this update's transform.
inline void BringTransformUp(ParticleInstance* p, int32_t updateCount) {
  if (p->lastUpdate() < updateCount) p->UpdateTransform(0.0f);
}

}  // namespace particle
