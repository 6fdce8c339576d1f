// One pick candidate of a touch on a smart-map view: the scene that
// produced it, the data item hit and what the tap resolution needs of the
// tile source or label scene that answered.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/components/map_data_items.h"

namespace smartmap {

class CZvSmartMapResourceManager;

struct ClickData {
  std::string sceneKey;
  std::string dataSourceId;
  veld::MapDataPtr item;
  // The scene's resource manager (not owned), may be null.
  CZvSmartMapResourceManager* resourceManager = nullptr;
  int32_t layerId = 0;
  int32_t subLayerId = 0;
  // The tile source takes clicks as open-layer clicks.
  bool isClickOpenlayer = false;
  // Handed on to the POI unchanged.
  uint8_t poiFlag = 0;
  // From the view's label scene; wins over every other candidate.
  bool fromLabelLayer = false;
  std::string featureCode;
};

// The candidate order: the label layer first, then the item's priority
// (signed), then its style key (unsigned); true when `a` orders before `b`.
inline bool ClickDataBefore(const ClickData& a, const ClickData& b) {
  if (a.fromLabelLayer != b.fromLabelLayer) return !a.fromLabelLayer;
  const int32_t pa = a.item ? a.item->priority : 0;
  const int32_t pb = b.item ? b.item->priority : 0;
  if (pa != pb) return pa < pb;
  const uint64_t ka = a.item ? static_cast<uint64_t>(a.item->styleKey) : 0;
  const uint64_t kb = b.item ? static_cast<uint64_t>(b.item->styleKey) : 0;
  return ka < kb;
}

}  // namespace smartmap
