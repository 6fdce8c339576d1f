// The view's style checker: a layout rule asks it once per style parameter
// before it applies any style to a batch. It refuses a parameter that does
// not belong to the view (another framework, no batch), whose level lies
// outside the style levels, or whose data type the view does not show; the
// batch then keeps no style and draws nothing until the next style pass.
//
// Threads: the view's logic thread (where the style passes run).
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
}

namespace maco {
struct MapStyleParameter;
}

class CoreStyleChecker {
 public:
  explicit CoreStyleChecker(vitrel::Framework* framework) : m_framework(framework) {}

  bool Accept(const maco::MapStyleParameter& parameter) const;

 private:
  vitrel::Framework* m_framework;
};
