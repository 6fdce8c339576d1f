// The external label sets: point labels that the host supplies by business
// id (names, positions, styles, day and night records), turned into label
// items for the current data level and collected with the map's labels.
//
// Placeholder: keeps no records yet. CollectLabels adds nothing and answers
// 0; DropCreatedItems drops nothing and answers 0.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>

#include <vector>

#include "labels/base/base_label_hash_map.h"

namespace vitrel {
class Framework;
}

class TypeLabel3rdSet {
 public:
  // Adds the visible items to `labels`; `collected` are the labels already
  // collected (or null). Answers the number added.
  size_t CollectLabels(BaseLabelHashMap& labels, vitrel::Framework* framework,
                       const std::vector<BaseLabelItemRef>* collected);
  // Drops the items made from the records; answers the number dropped.
  size_t DropCreatedItems();
};
