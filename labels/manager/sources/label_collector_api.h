// What the labels manager asks of its label collector: one collection into
// the collect map, whether every walked tile was ready in it, the per-kind
// caches emptied, and the restyling on a level or style change. The label
// collector implements it; the manager owns the collector through it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "glyph/label_base/base_label_hash_map.h"

namespace veld {

class ILabelCollector {
 public:
  virtual ~ILabelCollector() = default;
  // One collection into `labels`.
  virtual void CollectLabels(veld::BaseLabelHashMap& labels) = 0;
  // Every walked grid was ready in the last collection.
  virtual bool IsAllReady() const = 0;
  // Empties the per-kind caches and the business labels.
  virtual void Clear() = 0;
  // Restyles the labels for integer zoom `level`.
  virtual void UpdateLevelStyle(int32_t level) = 0;
};

}  // namespace veld
