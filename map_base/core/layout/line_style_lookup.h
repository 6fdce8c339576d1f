// The view's look-up of line style tables by style id. Line batches ask it
// at every style pass for the table of their style id, so that a style
// switch of the view reaches batches built with the tables of the old
// style; a style id the view does not know falls back on the fallback style
// id. The view's road line styles implement it (under the road line style
// look-up's key of the framework's service table).
#pragma once

#include <stdint.h>

#include "map_base/core/layout/layout_rule.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Framework;
}

namespace maco {

class LineStyleTableLookup : public vitrel::RegistryObject {
 public:
  ~LineStyleTableLookup() override {}
  // The table of the style id, or null when the view has none.
  virtual vitrel::SmartPtr<LayoutStyleTable> FindLineTable(int32_t style_id) = 0;
  // The look-up of the view, or null.
  static vitrel::SmartPtr<LineStyleTableLookup> Find(vitrel::Framework* framework) {
    return vitrel::ServiceTable(framework).Find(
        vitrel::ServiceKey<LineStyleTableLookup>{vitrel::ServiceSlot::kRoadLineStyleLookup});
  }
};

}  // namespace maco
