// Small routines shared across the map core and its neighbours: the
// direction-aligned quad of the road arrows, two orientation predicates of
// the line builders, a guarded byte move, and two callback utilities (the
// process-wide callback slot of the engine controller and the "is set" test
// of a bound member callback).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/math/math.h"

namespace maco {

// Vertices of a direction quad: two triangles.
inline constexpr int32_t kDirectionQuadVertices = 6;

// A quad of `width` x `length` centred on `point`, its length along the
// direction from `reference` to `point` (normalised in 3D, so a steep
// direction shrinks the quad and a vertical one gives a quad of zero size).
// Every vertex takes the point's z; texture coordinates run (0, 0), (1, 0),
// (0, 1), (0, 1), (1, 0), (1, 1).
void BuildDirectionQuad(const vitrel::Vector3f& reference, const vitrel::Vector3f& point,
                        vitrel::Vector3f outPositions[kDirectionQuadVertices],
                        vitrel::Vector2f outTexCoords[kDirectionQuadVertices], float width, float length);

// a.x b.y - a.y b.x > 0, in double with a fused multiply-add.
bool IsCounterClockwise(const vitrel::Vector2f& a, const vitrel::Vector2f& b);

// a d - b c > 0, fused.
bool CrossIsPositive(double a, double b, double c, double d);

// Moves n bytes from src to dst (the ranges may overlap) and returns dst;
// null, moving nothing, when a pointer is null or n is 0.
void* MoveBytes(void* dst, const void* src, size_t n);

// A callable object as four machine words: its target, its data, a third
// word, and the routine that manages it. The slot only stores the record.
struct GlobalCallbackRecord;
using GlobalCallbackManager = void (*)(GlobalCallbackRecord* record);
// The manager of an empty record: does nothing.
void DefaultGlobalCallbackManager(GlobalCallbackRecord* record);
struct GlobalCallbackRecord {
  void* target = nullptr;
  void* data = nullptr;
  void* extra = nullptr;
  GlobalCallbackManager manager = &DefaultGlobalCallbackManager;
};

// Copies `record` into the single process-wide slot (the engine controller
// installs its callable at initialisation and an empty record at
// uninitialisation).
void SetGlobalCallbackSlot(const GlobalCallbackRecord& record);
// A copy of the slot's record.
GlobalCallbackRecord GetGlobalCallbackSlot();

// A bound member callback: a member-function pointer (pointer word and
// adjustment word, the adjustment's lowest bit marking a virtual member)
// followed by the target object.
struct BoundCallback {
  uint64_t pointer = 0;
  uint64_t adjustment = 0;
  void* target = nullptr;

  // Set when it names a member (a non-zero pointer word, or a virtual one)
  // and has a target.
  static bool IsSet(const BoundCallback& callback);
};

}  // namespace maco
