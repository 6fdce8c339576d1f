// Reads back everything a route parser answers, within the counts and sizes
// it gives, so that an answer reaching past its arrays shows under the
// sanitizers; the road-name blob is walked entry by entry as its reader
// does. An accepted route must also be sound in every form alike: points
// inside the world and the contents checks holding.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_check.h"

namespace fuzz {

inline uint64_t TouchRouteParser(const veld::CMapRouteOverLayParser& p) {
  uint64_t sum = static_cast<uint32_t>(p.GetUpdateType()) + static_cast<uint32_t>(p.GetReservedNum());
  const int32_t stateInts = p.Has3DIndex() ? 4 : 2;
  if (const int32_t* s = p.GetLineStates()) {
    for (int32_t i = 0; i < p.GetLineStateNum() * stateInts; ++i) sum += static_cast<uint32_t>(s[i]);
  }
  const int32_t n2 = p.GetPt2DNum();
  if (n2 > 0) {
    if (p.GetPt2DXs() == nullptr || p.GetPt2DYs() == nullptr || p.GetPt2DDists() == nullptr) __builtin_trap();
    for (int32_t i = 0; i < n2; ++i) {
      sum +=
          static_cast<uint32_t>(p.GetPt2DXs()[i] ^ p.GetPt2DYs()[i]) + static_cast<uint64_t>(p.GetPt2DDists()[i] > 0);
    }
  }
  const int32_t n3 = p.GetPt3DNum();
  if (n3 > 0) {
    if (p.GetPt3DXs() == nullptr || p.GetPt3DYs() == nullptr || p.GetPt3DZs() == nullptr ||
        p.GetPt3DDists() == nullptr) {
      __builtin_trap();
    }
    for (int32_t i = 0; i < n3; ++i) {
      sum += static_cast<uint32_t>(p.GetPt3DXs()[i] ^ p.GetPt3DYs()[i] ^ p.GetPt3DZs()[i]) +
             static_cast<uint64_t>(p.GetPt3DDists()[i] > 0);
    }
  }
  if (const uint8_t* f = p.GetPt2DFlags()) {
    for (int32_t i = 0; i < p.GetPt2DFlagNum(); ++i) sum += f[i];
  }
  if (const uint8_t* f = p.GetPt3DFlags()) {
    for (int32_t i = 0; i < p.GetPt3DFlagNum(); ++i) sum += f[i];
  }
  if (p.Has2DColors() && p.GetPt2DColors() != nullptr) {
    for (int32_t i = 0; i < n2; ++i) sum += static_cast<uint32_t>(p.GetPt2DColors()[i]);
  }
  if (p.Has3DColors() && p.GetPt3DColors() != nullptr) {
    for (int32_t i = 0; i < n3; ++i) sum += static_cast<uint32_t>(p.GetPt3DColors()[i]);
  }
  // Road-name entries: the name length word, the name, four or six words.
  const uint8_t* blob = p.GetRoadNames();
  const uint64_t size = p.GetRoadNamesSize();
  const uint64_t tail = p.Has3DIndex() ? 24 : 16;
  uint64_t at = 0;
  for (int32_t i = 0; blob != nullptr && i < p.GetRoadNameNum(); ++i) {
    if (at + 4 > size) __builtin_trap();
    uint32_t length = 0;
    memcpy(&length, blob + at, sizeof length);
    at += 4 + static_cast<uint64_t>(length) + tail;
    if (at > size) __builtin_trap();
    sum += blob[at - 1];
  }
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (p.GetPt3DRanges(ranges)) {
    for (const auto& r : ranges) {
      if (r.first < 0 || r.first >= r.second || r.second >= n3) __builtin_trap();
      sum += static_cast<uint32_t>(r.first + r.second);
    }
  }
  return sum;
}

// Traps when an accepted route holds what the checks refuse; a refused
// one must leave the parser without points.
inline void CheckRouteVerdict(const veld::CMapRouteOverLayParser& p, bool accepted) {
  if (!accepted) {
    if (p.GetPt2DNum() != 0 || p.GetPt3DNum() != 0) __builtin_trap();
    return;
  }
  veld::route_data::RouteFault fault;
  if (!veld::route_data::CheckRouteContents(p, &fault)) __builtin_trap();
  // Truncated world coordinates: the world's edges included.
  constexpr int32_t kWorldUnits = int32_t{1} << 28;
  auto inside = [](int32_t v) { return v >= 0 && v <= kWorldUnits; };
  for (int32_t i = 0; i < p.GetPt2DNum(); ++i) {
    if (!inside(p.GetPt2DXs()[i]) || !inside(p.GetPt2DYs()[i])) __builtin_trap();
  }
  for (int32_t i = 0; i < p.GetPt3DNum(); ++i) {
    if (!inside(p.GetPt3DXs()[i]) || !inside(p.GetPt3DYs()[i])) __builtin_trap();
  }
}

}  // namespace fuzz
