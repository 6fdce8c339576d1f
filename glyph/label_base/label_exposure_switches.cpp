#include "glyph/label_base/label_exposure_switches.h"

namespace veld {

LabelExposureSwitches& PointLabelExposureSwitches() {
  static LabelExposureSwitches switches;
  return switches;
}

}  // namespace veld
