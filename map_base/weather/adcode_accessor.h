// The administrative-code accessor of a map view: which administrative
// areas contain a point.
#pragma once

#include <stdint.h>

#include <vector>

namespace maco {

struct AdcodeEntry {
  int32_t code = 0;
  int32_t level = 0;
};

// The result of one query; empty (zero count) when made.
struct AdcodeStatus {
  AdcodeStatus() = default;
  std::vector<AdcodeEntry> entries;
};

class AdcodeAccessor {
 public:
  virtual ~AdcodeAccessor() = default;
  // Fills `status` with the areas that hold the point (longitude and
  // latitude in millionths of a degree) at `level`; the first entry is the
  // point's adcode.
  virtual void Query(int32_t longitudeMicro, int32_t latitudeMicro, int32_t level, AdcodeStatus& status) = 0;
};

}  // namespace maco
