/*
 * Keeps all the per-particle arrays of a group in one pool block, each array starting on its own
 * cache line. Reserve makes room by carving a larger block and moving the filled slots over, Add
 * then fills the next slot, and Release returns the block. Pointers into the arrays go stale
 * whenever Reserve grows them.
 */
#include "particle/runtime/plain_rows.h"

#include <string.h>

#include <new>

#include "particle/runtime/instance_constants.h"
#include "particle/runtime/instance_pool.h"

namespace particle {

namespace {

// Rows start with room for this many particles and double when full.
constexpr int32_t kFirstRowCapacity = 4;

// Rounds up to whole cache lines; 0 and exact multiples stay as they are.
size_t RoundUp(size_t n) { return (n + kCacheLineBytes - 1) / kCacheLineBytes * kCacheLineBytes; }

// Carves `n` elements of T from `*at` (each array on its own lines).
template <typename T>
T* Carve(unsigned char** at, int32_t n) {
  // Only casts raw memory and runs no constructor, so a slot holds nothing usable until Add or a
  // copy fills it.
  T* p = reinterpret_cast<T*>(*at);
  *at += RoundUp(sizeof(T) * static_cast<size_t>(n));
  return p;
}

// Must count the same arrays, with the same rounding, as Reserve carves, or the last ones run past
// the block. The extra line at the end pays for moving the start up to a line boundary.
size_t BytesFor(int32_t n) {
  const size_t k = static_cast<size_t>(n);
  return RoundUp(sizeof(int32_t) * k) + RoundUp(sizeof(bool) * k) * 3 + RoundUp(sizeof(float) * k) * 2 +
         RoundUp(sizeof(Vector3) * k) * 7 + RoundUp(sizeof(Affine43) * k) + RoundUp(sizeof(ColourState) * k) +
         RoundUp(sizeof(ColourBytes) * k) * 2 + RoundUp(sizeof(ParticleInstance*) * k) + kCacheLineBytes;
}

template <typename T>
void CopyOver(T* to, const T* from, int32_t n) {
  // On the first growth the old arrays are null, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * static_cast<size_t>(n));
}

}  // namespace

bool PlainRows::Reserve(InstancePool& pool, int32_t n) {
  if (n <= capacity) return true;
  // Doubles until `n` fits: from 4, a request for 9 gives 16. Near the top of the int32 range it
  // takes `n` itself, as doubling would overflow.
  int32_t grown = capacity > 0 ? capacity : kFirstRowCapacity;
  while (grown < n) grown = grown > INT32_MAX / 2 ? n : grown * 2;
  const size_t bytes = BytesFor(grown);
  void* memory = pool.Allocate(bytes);
  // No member has changed yet, so the old rows remain usable after a failure.
  if (!memory) return false;
  // The arrays start on a line of their own.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + kCacheLineBytes - 1) & ~(kCacheLineBytes - 1);
  unsigned char* at = reinterpret_cast<unsigned char*>(start);
  int32_t* newLast = Carve<int32_t>(&at, grown);
  bool* newUpdated = Carve<bool>(&at, grown);
  bool* newInheritedNow = Carve<bool>(&at, grown);
  bool* newStarted = Carve<bool>(&at, grown);
  float* newTime = Carve<float>(&at, grown);
  float* newLife = Carve<float>(&at, grown);
  Vector3* newPosition = Carve<Vector3>(&at, grown);
  Vector3* newVelocity = Carve<Vector3>(&at, grown);
  Vector3* newT0 = Carve<Vector3>(&at, grown);
  Vector3* newT1 = Carve<Vector3>(&at, grown);
  Vector3* newT2 = Carve<Vector3>(&at, grown);
  Vector3* newOffset = Carve<Vector3>(&at, grown);
  Vector3* newOrigin = Carve<Vector3>(&at, grown);
  Affine43* newWorld = Carve<Affine43>(&at, grown);
  ColourState* newColour = Carve<ColourState>(&at, grown);
  ColourBytes* newChild = Carve<ColourBytes>(&at, grown);
  ColourBytes* newInherited = Carve<ColourBytes>(&at, grown);
  ParticleInstance** newOwner = Carve<ParticleInstance*>(&at, grown);
  CopyOver(newLast, last, count);
  CopyOver(newUpdated, updated, count);
  CopyOver(newInheritedNow, inheritedNow, count);
  CopyOver(newStarted, started, count);
  CopyOver(newTime, time, count);
  CopyOver(newLife, life, count);
  CopyOver(newPosition, position, count);
  CopyOver(newVelocity, velocity, count);
  CopyOver(newT0, t0, count);
  CopyOver(newT1, t1, count);
  CopyOver(newT2, t2, count);
  CopyOver(newOffset, offset, count);
  CopyOver(newOrigin, origin, count);
  CopyOver(newWorld, world, count);
  CopyOver(newColour, colour, count);
  CopyOver(newChild, child, count);
  CopyOver(newInherited, inherited, count);
  CopyOver(newOwner, owner, count);
  // Freed only after the copies, which read from the old block. `memory_` keeps the address the
  // pool gave, not the aligned start.
  pool.Free(memory_, bytes_);
  memory_ = memory;
  bytes_ = bytes;
  last = newLast;
  updated = newUpdated;
  inheritedNow = newInheritedNow;
  started = newStarted;
  time = newTime;
  life = newLife;
  position = newPosition;
  velocity = newVelocity;
  t0 = newT0;
  t1 = newT1;
  t2 = newT2;
  offset = newOffset;
  origin = newOrigin;
  world = newWorld;
  colour = newColour;
  child = newChild;
  inherited = newInherited;
  owner = newOwner;
  capacity = grown;
  return true;
}

void PlainRows::Release(InstancePool& pool) {
  pool.Free(memory_, bytes_);
  memory_ = nullptr;
  bytes_ = 0;
  // With capacity 0, Add refuses and the next Reserve replaces every array pointer, so the old
  // ones are not read.
  count = capacity = left = 0;
  update = -1;
}

int32_t PlainRows::Add(ParticleInstance* p) {
  // Never grows the rows itself; the caller reserves first.
  if (count >= capacity) return -1;
  const int32_t i = count++;
  last[i] = -1;
  updated[i] = inheritedNow[i] = started[i] = false;
  time[i] = life[i] = 0.0f;
  position[i] = velocity[i] = t0[i] = t1[i] = t2[i] = offset[i] = origin[i] = Vector3();
  world[i] = Affine43();
  ::new (&colour[i]) ColourState();
  child[i] = inherited[i] = ColourBytes{{255, 255, 255, 255}};
  owner[i] = p;
  // The new slot has only start values, so the rows no longer hold an update's results for every
  // slot.
  update = -1;
  return i;
}

}  // namespace particle
