/*
 * Decodes the mapping in one forward pass over a bounded reader, adding each road to the caller's
 * map as its record completes, with no rollback on failure.
 */
#include "map_base/roads/road/traffic_layer_levels.h"

#include "map_base/core/util/byte_reader.h"

namespace maco {

bool ParseTrafficLayerLevels(const uint8_t* data, size_t length, TrafficLevelMap* levels) {
  if (data == nullptr || length == 0 || levels == nullptr) return false;
  // Must precede the cast to 32 bits below, which could otherwise cut a larger length short.
  if (length > ByteReader::kMaxSize) return false;
  ByteReader reader;
  reader.Attach(data, static_cast<uint32_t>(length));
  uint16_t header = 0;
  uint32_t count = 0;
  if (!reader.ReadUInt16(&header) || !reader.ReadVarUInt(&count)) return false;
  // Counts come from the chapter: nothing is reserved by them.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tpid = 0;
    uint32_t ranges = 0;
    if (!reader.ReadVarUInt(&tpid) || !reader.ReadVarUInt(&ranges)) return false;
    // A road is taken once all its ranges were read.
    bool first = true;
    uint8_t level = 0;
    for (uint32_t j = 0; j < ranges; ++j) {
      uint8_t start = 0;
      uint8_t end = 0;
      uint8_t code = 0;
      if (!reader.ReadByte(&start) || !reader.ReadByte(&end) || !reader.ReadByte(&code)) return false;
      // Later ranges are read only to reach the next road. Code 42 gives level 10, its low two
      // bits dropped.
      if (first) level = static_cast<uint8_t>(static_cast<uint32_t>(code) >> kTrafficMinLevelShift);
      first = false;
    }
    // Still set when the road had zero ranges, so such a road is left out.
    if (!first) levels->emplace(tpid, level);
  }
  return true;
}

}  // namespace maco
