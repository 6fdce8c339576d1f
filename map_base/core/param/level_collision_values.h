// The view's two label collision values of the current zoom level (the
// collision margins of its cards, negated). The configuration's user
// parameters implement it beside the core user parameters, so code that
// reaches the view's cull services finds them there.
#pragma once

#include <stdint.h>

namespace maco {

class LevelCollisionValues {
 public:
  virtual ~LevelCollisionValues() = default;
  virtual uint8_t GetLevelCollisionValueA() = 0;
  virtual uint8_t GetLevelCollisionValueB() = 0;
};

}  // namespace maco
