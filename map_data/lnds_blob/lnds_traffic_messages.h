// The lane-level traffic answer messages (lnds_traffic.proto, nanopb; strings,
// bytes and repeated fields are allocated by the decoder). Callers start from
// the zero value, decode, and release the message when done. The encoders
// serve the servers and fixture writers that produce these bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/lnds_blob/lnds_traffic.pb.h"

namespace veld {
namespace lnds {

using LndsTileResponse = lnds_LndsTileResponse;
using LndsTileResponseItem = lnds_LndsTileResponseItem;
using LndsTmcTileList = lnds_LndsTmcTileList;
using LndsTmcTileRecord = lnds_LndsTmcTileRecord;

// The response code of a successful answer.
constexpr uint32_t kLndsResponseCodeOk = 200;
// Record statuses of a traffic tile list: keep the stored tile (its version
// changes), store the record's data, remove the stored tile.
constexpr uint32_t kLndsRecordKeep = 0;
constexpr uint32_t kLndsRecordStore = 1;
constexpr uint32_t kLndsRecordRemove = 2;

LndsTileResponse LndsTileResponseZero();
LndsTmcTileList LndsTmcTileListZero();

// Decodes `size` bytes into `out` (released first); false for bytes that do
// not decode, `out` then released and zero. Null or empty input is false.
bool DecodeLndsTileResponse(const uint8_t* data, size_t size, LndsTileResponse& out);
bool DecodeLndsTmcTileList(const uint8_t* data, size_t size, LndsTmcTileList& out);
void ReleaseLndsTileResponse(LndsTileResponse& message);
void ReleaseLndsTmcTileList(LndsTmcTileList& message);

// The bytes of one response item (null and 0 when it has none).
const uint8_t* ResponseItemData(const LndsTileResponseItem& item, size_t* size);
const uint8_t* TmcRecordData(const LndsTmcTileRecord& record, size_t* size);

// Plain forms for encoding.
struct TmcRecordValues {
  uint32_t tileId = 0;
  uint32_t status = 0;
  std::string data;
  uint32_t version = 0;
};
bool EncodeLndsTmcTileList(const std::vector<TmcRecordValues>& records, std::string& out);
// A response of `code` with one item per entry of `itemData`.
bool EncodeLndsTileResponse(uint32_t code, const std::vector<std::string>& itemData, std::string& out);

}  // namespace lnds
}  // namespace veld
