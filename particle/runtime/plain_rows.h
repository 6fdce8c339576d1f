// The values of a plain sibling group's particles, one array per value, in
// the order of the group's live list: the group's update runs down them
// in a few straight loops and its draw reads them side by side, without
// going to the particles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "particle/runtime/affine43.h"
#include "particle/runtime/nodes/colour_param.h"

namespace particle {

class InstancePool;
class ParticleInstance;

// Four colour channels (r, g, b, a).
struct ColourBytes {
  uint8_t c[4];
};

struct PlainRows {
  PlainRows() = default;
  PlainRows(const PlainRows&) = delete;
  PlainRows& operator=(const PlainRows&) = delete;

  // Room for `n` particles; false when the allocator gives nothing (the
  // rows stay as they were).
  bool Reserve(InstancePool& pool, int32_t n);
  // Gives the memory back; the rows must be empty.
  void Release(InstancePool& pool);
  // A slot at the end for `owner`, set to a new particle's start values;
  // -1 when the rows are full.
  int32_t Add(ParticleInstance* owner);
  // Closes up the rows over the slots whose particles left them (LeaveRows
  // marks them), keeping the order of the others, and tells each particle
  // that moved its new slot. Defined beside the group updates that call it
  // (node_container.cpp).
  void CloseUp();

  uint8_t* ChildBytes(int32_t i) { return child[i].c; }
  const uint8_t* ChildBytes(int32_t i) const { return child[i].c; }
  uint8_t* InheritedBytes(int32_t i) { return inherited[i].c; }
  const uint8_t* InheritedBytes(int32_t i) const { return inherited[i].c; }

  // The particles' update marks (see ParticleInstance).
  int32_t* last = nullptr;
  bool* updated = nullptr;
  bool* inheritedNow = nullptr;
  bool* started = nullptr;
  float* time = nullptr;
  float* life = nullptr;
  Vector3* position = nullptr;
  Vector3* velocity = nullptr;
  // The translation's start values, the location offset and the origin
  // (see ParticleInstance).
  Vector3* t0 = nullptr;
  Vector3* t1 = nullptr;
  Vector3* t2 = nullptr;
  Vector3* offset = nullptr;
  Vector3* origin = nullptr;
  Affine43* world = nullptr;
  ColourState* colour = nullptr;
  ColourBytes* child = nullptr;
  ColourBytes* inherited = nullptr;
  // The particle of each slot; null for one that left. Every particle in
  // the rows is active: a group moves a particle it kills (or that its
  // update kills) to the dying list, out of the rows, in the same step.
  ParticleInstance** owner = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  // Slots left since the last CloseUp.
  int32_t left = 0;
  // The update whose transforms and colours the rows hold for every slot
  // and the list version then (-1: none); the draw reads them while both
  // still hold.
  int32_t update = -1;
  uint32_t version = 0;

 private:
  void* memory_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace particle
