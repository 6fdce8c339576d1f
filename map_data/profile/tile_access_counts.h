// The pending tile access counts of the data profiler (data type -> tile
// key -> count), handed to the control method at every save. Used on the
// profiler's thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>

namespace data_profiler {

// Receives the pending access counts of one data type at every save.
using DataProfilerControlMethods = std::function<int32_t(int32_t, const std::map<uint64_t, int32_t>&)>;

class TileAccessCounts {
 public:
  using Counts = std::map<int32_t, std::map<uint64_t, int32_t>>;

  void increment(int32_t dataType, uint64_t tileKey) { ++counts_[dataType][tileKey]; }
  // Never below 0 (a count of 0 or 1 becomes 0); an absent entry is left
  // alone.
  void decrement(int32_t dataType, uint64_t tileKey);
  void remove(int32_t dataType, uint64_t tileKey);
  void clearType(int32_t dataType) { counts_.erase(dataType); }
  // Hands the counts of every access-counted type to `control` (when set)
  // and forgets all counts.
  void flush(const DataProfilerControlMethods& control);
  const Counts& counts() const { return counts_; }

 private:
  Counts counts_;
};

}  // namespace data_profiler
