// The display level range of an overlay as one value (a qtk::AtomicFloatPair
// of minimum and maximum): a reader on any thread (the layout's zoom test,
// a host reading the range back) sees a whole pair, never the new minimum
// with the old maximum, and two host threads setting one end each cannot
// undo each other's change.
//
// Ordering rule, applied here only: the end being set wins. A minimum above
// the maximum raises the maximum to it; a maximum below the minimum lowers
// the minimum to it; a pair (min, max) is taken as the maximum set first,
// then the minimum, so a reversed pair collapses to (min, min). A level that
// is not a number changes nothing.
#pragma once

#include <cmath>

#include "qtk/thread/atomic_float_pair.h"

namespace veld {

struct DisplayLevelRange {
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
};

class OverlayDisplayLevels {
 public:
  OverlayDisplayLevels(float minLevel, float maxLevel) : m_pair(Ordered(minLevel, maxLevel)) {}

  DisplayLevelRange get() const {
    const qtk::FloatPair pair = m_pair.load();
    return DisplayLevelRange{pair.first, pair.second};
  }
  void set(double minLevel, double maxLevel) {
    if (std::isnan(minLevel) || std::isnan(maxLevel)) return;
    m_pair.store(Ordered(static_cast<float>(minLevel), static_cast<float>(maxLevel)));
  }
  // One end; the other is kept (or moved to meet it).
  void setMin(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    m_pair.update([value](qtk::FloatPair pair) {
      pair.first = value;
      if (pair.second < value) pair.second = value;
      return pair;
    });
  }
  void setMax(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    m_pair.update([value](qtk::FloatPair pair) {
      pair.second = value;
      if (pair.first > value) pair.first = value;
      return pair;
    });
  }

 private:
  static qtk::FloatPair Ordered(float minLevel, float maxLevel) {
    return qtk::FloatPair{minLevel, maxLevel < minLevel ? minLevel : maxLevel};
  }

  qtk::AtomicFloatPair m_pair;
};

}  // namespace veld
