// The smart-map label component of a view: labels of the smart-map scenes
// that the label collector takes in (two queries), restyles and tells when
// a collection is complete.
//
// Placeholder: a no-op. Both queries add nothing and answer false, Restyle
// and Complete do nothing.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/base_label_hash_map.h"

namespace vitrel {
class Framework;
}

namespace veld {

class SmartMapLabelComponent {
 public:
  // The labels of every smart-map scene (first query) and of the shown
  // scenes only (second query), appended to `out`; true when any was.
  bool QueryAllLabels(std::vector<veld::BaseLabelItemRef>* out);
  bool QueryShownLabels(std::vector<veld::BaseLabelItemRef>* out);
  void Restyle(vitrel::Framework* framework, int32_t level);
  void Complete();
};

}  // namespace veld
