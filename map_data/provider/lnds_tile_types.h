// Result records of the lane-level tile reads: one element per requested
// tile id, with the status table that the batch read flags map onto, and
// the records of the batch read through the standard-map provider.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/loader/tile_data_buffer.h"
#include "map_data/online_data/lnds_data_blobs.h"

namespace veld {

class TileDataSet;

namespace lnds {

// Kinds of lane-level tiles.
constexpr uint32_t kLndsKindLaneTile = 0;
constexpr uint32_t kLndsKindMappingTile = 1;
constexpr uint32_t kLndsKindTrafficTile = 6;

// Status of a result element.
constexpr int32_t kLndsStatusPresent = 0;
constexpr int32_t kLndsStatusRefresh = 1;
constexpr int32_t kLndsStatusAbsent3 = 3;
constexpr int32_t kLndsStatusAbsent4 = 4;
constexpr int32_t kLndsStatusWaiting = 5;
constexpr int32_t kLndsStatusNoData = 6;
// Not read, or the read or the packing failed (the initial value).
constexpr int32_t kLndsStatusNotRead = 7;
constexpr int32_t kLndsStatusOnlineFailed = 10;

// The separator of the two versions in a mapping tile's version text.
constexpr const char* kLndsVersionSeparator = "@#@";

// One self-contained blob per tile (lane, mapping and traffic reads). The
// buffer's memory comes from malloc; whoever holds the element releases it
// (the manager's release of LndsTileBlob results), never the destructor.
class LndsTileBlob {
 public:
  virtual ~LndsTileBlob() = default;

  uint32_t tileId = 0;
  uint32_t kind = kLndsKindLaneTile;
  int32_t status = kLndsStatusNotRead;
  std::string version;
  uint32_t localVersion = 0;
  uint32_t timeStamp = 0;
  TileDataBuffer buffer{nullptr, 0, 1};
};

// One tile data array of the provider per tile; the arrays belong to the
// result until the manager's release of LndsTileBlobData results.
struct LndsTileBlobData {
  uint32_t tileId = 0;
  uint32_t kind = kLndsKindLaneTile;
  int32_t status = kLndsStatusNotRead;
  TileDataSet* tileData = nullptr;
  TileDataSet* extraTileData = nullptr;
  uint32_t value = 0;
  std::string version;
  std::string secondText;
};

// The status of a batch read flag: 0 -> 0, 1 -> 1, 2 -> 3, 3 -> 4, 4 -> 5,
// 5 -> 6, 7 -> 10; 6 and every other flag -> 7.
int32_t LndsStatusOfReadFlag(int32_t readFlag);

// One link entry of a mapping tile.
struct LndsLinkEntry {
  uint64_t field1 = 0;
  uint32_t field2 = 0;
  uint32_t field3 = 0;
  uint64_t field4 = 0;
  bool flag = false;
  uint32_t fields5to11[7] = {};
  uint8_t field12 = 0;
};

// A mapping tile as link entries with the two versions it belongs to.
struct SD2LNDSLinkMapping {
  std::string sdVersion;
  std::string lndsVersion;
  std::vector<LndsLinkEntry> links;
};

}  // namespace lnds
}  // namespace veld
