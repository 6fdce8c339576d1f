// The layer mapping of a traffic tile as the road expander reads it: which
// roads (by tpid) carry traffic and from which level. The mapping chapter
// is outside data: every read is bounded.
//
// Layout: a 16-bit header, a base-128 road count, then per road its tpid
// and range count (base-128) and per range three bytes: start, end and a
// code whose bits 0-1 are the direction code and bits 2-7 the minimum level.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

namespace maco {

// Range code of the layer mapping: bits 0-1 the direction code, bits 2-7
// the minimum level.
inline constexpr uint32_t kTrafficDirectionCodeMask = 3;
inline constexpr uint32_t kTrafficMinLevelShift = 2;

// tpid -> the minimum level of its first range.
using TrafficLevelMap = std::unordered_map<uint32_t, uint8_t>;

// Every road of the mapping that has ranges, with the minimum level of its
// first range (a road already in `levels` keeps its level). True when the
// whole chapter was read; a chapter that ends inside a road's record keeps
// the roads read before it and answers false; null or empty bytes answer
// false and add nothing.
bool ParseTrafficLayerLevels(const uint8_t* data, size_t length, TrafficLevelMap* levels);

}  // namespace maco
