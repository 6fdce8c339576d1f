// Readers of the small particle values as effect records store them: plain
// little-endian fields in declaration order. A short cursor fails and reads
// zeros, so callers check the cursor once after a record.
#pragma once

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_values.h"

namespace particle {

inline Vector2 ReadVec2(bmd::ByteCursor& c) {
  Vector2 v;
  v.x = c.F32();
  v.y = c.F32();
  return v;
}

inline Vector3 ReadVec3(bmd::ByteCursor& c) {
  Vector3 v;
  v.x = c.F32();
  v.y = c.F32();
  v.z = c.F32();
  return v;
}

// A range: `first`, then `second`, each read by `read`.
template <class Range, class Read>
Range ReadRange(bmd::ByteCursor& c, Read read) {
  Range r;
  r.first = read(c);
  r.second = read(c);
  return r;
}

inline RangeF32 ReadRangeF32(bmd::ByteCursor& c) {
  return ReadRange<RangeF32>(c, [](bmd::ByteCursor& k) { return k.F32(); });
}

inline RangeI32 ReadRangeI32(bmd::ByteCursor& c) {
  return ReadRange<RangeI32>(c, [](bmd::ByteCursor& k) { return k.I32(); });
}

inline RangeVec2 ReadRangeVec2(bmd::ByteCursor& c) { return ReadRange<RangeVec2>(c, ReadVec2); }

inline RangeVec3 ReadRangeVec3(bmd::ByteCursor& c) { return ReadRange<RangeVec3>(c, ReadVec3); }

inline EasingCoefficients ReadEasing(bmd::ByteCursor& c) {
  EasingCoefficients e;
  e.c1 = c.F32();
  e.c2 = c.F32();
  e.c3 = c.F32();
  return e;
}

}  // namespace particle
