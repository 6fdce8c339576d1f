// A style object of the view's style registry: style records, light-shadow
// styles and the other style objects of the map configuration document. Its
// look-up answers the sub-style for a sub-index (a record's style for a zoom
// level), or null when it has none.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {

class StyleObject : public vitrel::RefCounted {
 public:
  ~StyleObject() override {}
  virtual StyleObject* LookupSubStyle(int32_t sub_index) = 0;
};

}  // namespace maco
