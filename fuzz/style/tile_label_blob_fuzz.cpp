// A map-data blob read for tile labels: the points and names of a bmd tile
// handed to a tile label collector. The first two bytes (little-endian)
// give the names buffer's length, taken from the end of the rest (all of it
// when longer); the main buffer is what comes before. The labels collected
// must be records of points with an id.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "OrvoCommon/labels/tile_label.h"
#include "OrvoCommon/labels/tile_label_map_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "qtk/grid_key.h"

namespace {
constexpr int32_t kFuzzTileLevel = 16;
constexpr int32_t kFuzzTileX = 53956;
constexpr int32_t kFuzzTileY = 18928;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t rest = size - 2;
  const size_t namesWanted = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
  const size_t namesSize = namesWanted < rest ? namesWanted : rest;
  const size_t mainSize = rest - namesSize;
  const uint8_t* main = data + 2;
  static const orvo_common::StyleRuleFile kNoRules;
  orvo_common::TileLabelCollector collector(qtk::MakeGridKey(kFuzzTileLevel, kFuzzTileX, kFuzzTileY), kNoRules,
                                            nullptr);
  orvo_common::collectTileBlobLabels(main, mainSize, main + mainSize, namesSize, &collector);
  for (const orvo_common::TileLabelPtr& label : collector.labels()) {
    if (label == nullptr || label->poiId == 0) abort();  // points without an id are never kept here
  }
  return 0;
}
