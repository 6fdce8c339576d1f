/*
 * Lowers, removes and hands over pending tile access counts; lookups go through find, so an
 * unknown type or key never creates an entry.
 */
#include "map_data/profile/tile_access_counts.h"

#include "map_data/profile/profile_data_types.h"

namespace data_profiler {

void TileAccessCounts::decrement(int32_t dataType, uint64_t tileKey) {
  auto type = counts_.find(dataType);
  if (type == counts_.end()) return;
  auto key = type->second.find(tileKey);
  if (key == type->second.end()) return;
  // The entry stays at 0 instead of being erased, so flush still passes it on.
  key->second = key->second > 1 ? key->second - 1 : 0;
}

void TileAccessCounts::remove(int32_t dataType, uint64_t tileKey) {
  auto found = counts_.find(dataType);
  if (found != counts_.end()) found->second.erase(tileKey);
}

void TileAccessCounts::flush(const DataProfilerControlMethods& control) {
  for (const auto& type : counts_) {
    if (control && isAccessCountedType(type.first)) control(type.first, type.second);
  }
  counts_.clear();
}

}  // namespace data_profiler
