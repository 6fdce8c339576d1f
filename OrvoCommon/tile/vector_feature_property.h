// The properties of a decoded vector tile feature.
#pragma once

#include <stdint.h>

#include <string>

namespace orvo_common {

// A feature's property as the vector tile decoder makes it and the vector
// tile overlay hands it for styling: integers (signed and zig-zag values)
// are numbers; strings, floating-point and unsigned values text; booleans
// "1" or "0".
enum VectorPropertyType : int32_t {
  kVectorPropertyNumber = 1,
  kVectorPropertyText = 2,
  kVectorPropertyBool = 3,
};

struct VectorFeatureProperty {
  std::string key;
  std::string value;  // as text
  int32_t type = kVectorPropertyText;
};

}  // namespace orvo_common
