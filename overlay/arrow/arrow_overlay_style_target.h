// What an arrow item offers the arrow overlay for its styled kind: the
// overlay hands the kind's parsed style record (counted, shared with the
// kind's operator) to every item of the kind when the item is added and
// after every style request of that kind. A null record means the kind has
// no style (none parsed, or the last parse failed).
#pragma once

#include "overlay/arrow/arrow_style_record.h"
#include "render/base/ref_counted.h"

namespace veld {

class IArrowOverlayStyleTarget {
 public:
  virtual ~IArrowOverlayStyleTarget() = default;
  virtual void setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) = 0;
};

}  // namespace veld
