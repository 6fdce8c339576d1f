// The building collision service as the indoor scenes use it: per tile, a
// counted use of each base-map building id under a mask, so that the
// building scene hides what an open indoor floor covers. The view's render
// controller implements it over the building scene's collision interface.
//
// Logic thread.
#pragma once

#include <stdint.h>

#include <vector>

namespace maco {

// Mask and tag with which indoor scenes register covered base-map
// buildings.
inline constexpr uint32_t kIndoorCollisionMask = 4;
inline constexpr int32_t kIndoorCollisionTag = 6321;

class IndoorCollisionService {
 public:
  virtual ~IndoorCollisionService() = default;
  // Once before the additions and removals of a pass.
  virtual void Prepare() = 0;
  virtual void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) = 0;
  virtual void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) = 0;
};

}  // namespace maco
