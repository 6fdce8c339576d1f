// The batch read of lane-level tiles that the standard-map provider's map
// data manager serves for the lane-level data accessor: the request and one
// answer per requested tile id.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace veld {
namespace lnds {

// Request types of the batch read.
constexpr uint32_t kLndsRequestLaneTiles = 21;
constexpr uint32_t kLndsRequestMappingTiles = 22;

// Bytes handed over with an answer (from malloc; the receiver frees them).
struct LndsBlobBytes {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The batch request to the standard-map provider.
struct LndsDataReadParam {
  uint32_t requestType = kLndsRequestLaneTiles;
  int32_t priority = 0;
  std::string text;
  std::vector<uint32_t> tileIds;
};

// One answer of the batch read, in the order of the request's tile ids.
struct LndsDataBlob {
  uint32_t tileId = 0;
  // 0 = read; the others map onto the statuses (LndsStatusOfReadFlag).
  int32_t readFlag = 0;
  LndsBlobBytes mainBlob;
  // Used when its size is at least 1.
  LndsBlobBytes extraBlob;
  std::string version;
  uint32_t value = 0;
};

}  // namespace lnds
}  // namespace veld
