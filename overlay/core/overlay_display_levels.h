// The display level range of an overlay as one value: both bounds live in
// one 64-bit atomic word, so a reader on any thread (the layout's zoom
// test, a host reading the range back) sees a whole pair, never the new
// minimum with the old maximum, and two host threads setting one bound
// each cannot undo each other's change (each bound is changed by a
// compare-and-swap of the whole pair).
//
// Ordering rule, applied here only: the bound being set wins. A minimum
// above the maximum raises the maximum to it; a maximum below the minimum
// lowers the minimum to it; a pair (min, max) is taken as the maximum set
// first, then the minimum, so a reversed pair collapses to (min, min). A
// level that is not a number changes nothing.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <cmath>

namespace veld {

// The bit position of the maximum in the packed pair (the minimum takes the
// low 32 bits).
inline constexpr uint32_t kDisplayLevelMaxShift = 32;
inline constexpr uint64_t kDisplayLevelLowMask = 0xFFFFFFFFull;

struct DisplayLevelRange {
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
};

class OverlayDisplayLevels {
 public:
  OverlayDisplayLevels(float minLevel, float maxLevel) : m_bits(Pack(Ordered(minLevel, maxLevel))) {}
  OverlayDisplayLevels(const OverlayDisplayLevels&) = delete;
  OverlayDisplayLevels& operator=(const OverlayDisplayLevels&) = delete;

  DisplayLevelRange get() const { return Unpack(m_bits.load(std::memory_order_acquire)); }

  void set(double minLevel, double maxLevel) {
    if (std::isnan(minLevel) || std::isnan(maxLevel)) return;
    m_bits.store(Pack(Ordered(static_cast<float>(minLevel), static_cast<float>(maxLevel))),
                 std::memory_order_release);
  }
  // One bound; the other is kept (or moved to meet it).
  void setMin(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    update([value](DisplayLevelRange range) {
      range.minLevel = value;
      if (range.maxLevel < value) range.maxLevel = value;
      return range;
    });
  }
  void setMax(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    update([value](DisplayLevelRange range) {
      range.maxLevel = value;
      if (range.minLevel > value) range.minLevel = value;
      return range;
    });
  }

 private:
  static DisplayLevelRange Ordered(float minLevel, float maxLevel) {
    DisplayLevelRange range{minLevel, maxLevel};
    if (range.maxLevel < range.minLevel) range.maxLevel = range.minLevel;
    return range;
  }
  static uint64_t Pack(DisplayLevelRange range) {
    uint32_t lo = 0, hi = 0;
    memcpy(&lo, &range.minLevel, sizeof lo);
    memcpy(&hi, &range.maxLevel, sizeof hi);
    return (static_cast<uint64_t>(hi) << kDisplayLevelMaxShift) | lo;
  }
  static DisplayLevelRange Unpack(uint64_t bits) {
    const uint32_t lo = static_cast<uint32_t>(bits & kDisplayLevelLowMask);
    const uint32_t hi = static_cast<uint32_t>(bits >> kDisplayLevelMaxShift);
    DisplayLevelRange range;
    memcpy(&range.minLevel, &lo, sizeof lo);
    memcpy(&range.maxLevel, &hi, sizeof hi);
    return range;
  }
  template <class Change>
  void update(Change change) {
    uint64_t seen = m_bits.load(std::memory_order_acquire);
    while (!m_bits.compare_exchange_weak(seen, Pack(change(Unpack(seen))), std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
    }
  }

  std::atomic<uint64_t> m_bits;
};

}  // namespace veld
