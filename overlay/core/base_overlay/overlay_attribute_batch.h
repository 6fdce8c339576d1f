// Attributes copied into an overlay at once, without locking or refreshing:
// each value that is present is copied and marked absent again.
// The body reads the overlay that holds it:
// map_base_overlay_attribute_batch.cpp.
#pragma once

#include <stdint.h>

#include <string>

#include "overlay/core/base_overlay/overlay_item_order.h"

namespace veld {

class MapBaseOverlay;

// One optional value of an attribute batch.
template <class T>
struct OverlayBatchValue {
  bool present = false;
  T value{};
  void set(const T& v) {
    value = v;
    present = true;
  }
};

struct OverlayAttributeBatch {
  OverlayBatchValue<int32_t> subType;
  OverlayBatchValue<int32_t> layerPriority;
  OverlayBatchValue<int32_t> subPriority;
  OverlayBatchValue<bool> sortEnabled;
  OverlayBatchValue<OverlayItemComparator> itemComparator;
  OverlayBatchValue<bool> autoItemIds;
  OverlayBatchValue<bool> clickable;
  OverlayBatchValue<bool> visible;
  OverlayBatchValue<float> minDisplayLevel;
  OverlayBatchValue<float> maxDisplayLevel;
  OverlayBatchValue<bool> auxFlag;
  OverlayBatchValue<int32_t> topItemPriorityFloor;
  OverlayBatchValue<std::string> itemsTag;
  OverlayBatchValue<uint64_t> secondaryValue;
  OverlayBatchValue<std::string> featureCode;

  // No lock, no refresh; a null comparator restores the default one.
  void applyTo(MapBaseOverlay& overlay);
};

struct OverlayGuidBatch {
  OverlayBatchValue<int64_t> guid;

  void applyTo(MapBaseOverlay& overlay);
};

}  // namespace veld
