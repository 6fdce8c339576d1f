// The smart-map label set: labels of the smart map's own data (highlighted
// and state-driven POIs) that join the map's labels at each collection.
//
// Placeholder: keeps no labels yet. AddLabels adds nothing and answers 0;
// GetLabels is empty.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>

#include <vector>

#include "labels/base/base_label_hash_map.h"

class SmartMapLabelSet {
 public:
  // Adds the set's own labels to `labels`, given the standard and POI
  // labels of this collection; answers the number added.
  size_t AddLabels(BaseLabelHashMap& labels, const BaseLabelHashMap& standard, const BaseLabelHashMap& poi);
  // The labels the set keeps (stored into the collection under their keys).
  const std::vector<BaseLabelItemRef>& GetLabels() const { return m_labels; }

 private:
  std::vector<BaseLabelItemRef> m_labels;
};
