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

inline RangeF32 ReadRangeF32(bmd::ByteCursor& c) {
  RangeF32 r;
  r.first = c.F32();
  r.second = c.F32();
  return r;
}

inline RangeI32 ReadRangeI32(bmd::ByteCursor& c) {
  RangeI32 r;
  r.first = c.I32();
  r.second = c.I32();
  return r;
}

inline RangeVec2 ReadRangeVec2(bmd::ByteCursor& c) {
  RangeVec2 r;
  r.first = ReadVec2(c);
  r.second = ReadVec2(c);
  return r;
}

inline RangeVec3 ReadRangeVec3(bmd::ByteCursor& c) {
  RangeVec3 r;
  r.first = ReadVec3(c);
  r.second = ReadVec3(c);
  return r;
}

inline EasingCoefficients ReadEasing(bmd::ByteCursor& c) {
  EasingCoefficients e;
  e.c1 = c.F32();
  e.c2 = c.F32();
  e.c3 = c.F32();
  return e;
}

}  // namespace particle
