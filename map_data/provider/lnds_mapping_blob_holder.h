// The packed lane-level blob: how one tile data array of the provider (one
// item per part of a lane-level tile) travels between the stores, the
// online service and the consumers. All integers little-endian, read byte
// by byte:
//
//   headerWordCount u32   (the packer writes 1)
//   header words    headerWordCount x u32; word 0 = time stamp (seconds)
//   versionLength   u32, then the version text (no terminator)
//   itemCount       u32
//   tileId          u32
//   entries         itemCount x {type u16, 2 zero bytes, length u32}
//   payloads        the items' bytes, in entry order
//
// With one header word the time stamp is at byte 4, where the online data
// manager rewrites a stored blob's time stamp in place. The blob carries no
// check value: the unpackers check every count and length against the bytes
// left and refuse a blob whose counts do not account for it exactly.
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/loader/tile_data_buffer.h"

namespace veld {

class IDataProvider;
class TileDataSet;

namespace lnds {

// Results of the holder's operations.
constexpr int32_t kLndsBlobOk = 0;
constexpr int32_t kLndsBlobBadInput = 1;
constexpr int32_t kLndsBlobNoMemory = 2;

// Bytes of the packed form's fixed parts.
constexpr uint32_t kLndsBlobWordBytes = 4;
constexpr uint32_t kLndsBlobEntryBytes = 8;
constexpr uint32_t kLndsBlobHeaderWords = 1;
// headerWordCount, the time stamp, versionLength, itemCount and tileId.
constexpr uint32_t kLndsBlobFixedBytes = 20;
constexpr uint32_t kLndsBlobTimeStampAt = 4;

class LndsMappingBlobHolder {
 public:
  LndsMappingBlobHolder() = default;
  virtual ~LndsMappingBlobHolder() = default;
  LndsMappingBlobHolder(const LndsMappingBlobHolder&) = delete;
  LndsMappingBlobHolder& operator=(const LndsMappingBlobHolder&) = delete;

  // The provider (not owned) that creates and releases the arrays.
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  IDataProvider* getDataProvider() const { return provider_; }

  // A new blob of the array and the version, time-stamped now, in `out`
  // (allocated with malloc; the holder of the buffer frees it). 2 when no
  // memory can be had, 1 for an array whose blob would not fit a buffer;
  // `out` is then left empty.
  int32_t pack(TileDataSet& array, const std::string& version, TileDataBuffer& out) const;
  // A new array (from the provider's createLndsTile; the caller hands it
  // back through releaseLndsTile) whose items own NUL-terminated copies of
  // their bytes; state 2 with items, 1 without. A version length of 0 leaves
  // `version` as it was. 1 for any bad input, *out then null.
  int32_t unpackCopy(const TileDataBuffer& in, std::string& version, uint32_t& timeStamp, TileDataSet*& out) const;
  // The same, but the items point into `in`, which must outlive the array.
  int32_t unpackRef(const TileDataBuffer& in, std::string& version, TileDataSet*& out) const;
  // The blob's version (a version length of 0 leaves `version` as it was)
  // and item count, and for a blob of exactly one item where that item's
  // bytes stand in `in` (`offset`, `length`; both 0 otherwise). The checks
  // of the unpackers; 1 for any bad input. Nothing is allocated beyond the
  // version text.
  static int32_t locateSingleItem(const TileDataBuffer& in, std::string& version, uint32_t& itemCount, uint32_t& offset,
                                  uint32_t& length);
  // Header word 0; 1 when the buffer is empty or too short to hold it.
  static int32_t readTimeStamp(const TileDataBuffer& in, uint32_t& timeStamp);

 private:
  int32_t unpack(const TileDataBuffer& in, bool copy, std::string& version, uint32_t* timeStamp,
                 TileDataSet*& out) const;

  IDataProvider* provider_ = nullptr;
};

}  // namespace lnds
}  // namespace veld
