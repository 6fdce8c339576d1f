// What a label needs to (re)build its style during a label collection: the
// framework, the style object of the view's current style key, the integer
// zoom level, and whether the label fetches its style records again (force)
// or takes an override style group. Labels read it in UpdateStyle.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// No override style group.
inline constexpr int32_t kLabelStyleNoOverrideGroup = -1;

struct LabelStyleContext {
  vitrel::Framework* framework = nullptr;
  // The view's style object for the current style key (not owned).
  const void* style = nullptr;
  uint32_t reserved0 = 0;
  uint32_t zeroed[3] = {0, 0, 0};
  int32_t styleKind = 0;
  int32_t level = 0;
  int32_t overrideGroup = kLabelStyleNoOverrideGroup;
  uint8_t reserved1 = 0;
  // The label fetches its style records again instead of keeping them.
  uint8_t force = 0;
  // The override style group applies.
  uint8_t overrideActive = 0;
  uint8_t reserved2 = 0;
  uint16_t one = 1;
  int32_t minusOne = -1;
  uint32_t flags = 0;
  uint32_t words[2] = {0, 0};
};

}  // namespace veld
