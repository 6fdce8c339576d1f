/*
 * Converts the lane-level traffic messages between wire bytes and nanopb structs. Decoding goes
 * through one template that empties the target, runs nanopb and empties the target again on
 * failure, so the target owns allocations only after a success and until its release call.
 * Encoding lends plain strings and vectors to a temporary message as raw pointers, measures the
 * result and then writes it into the output string. Those temporaries must not go to pb_release,
 * because local vectors own their memory.
 */
#include "map_data/lnds_blob/lnds_traffic_messages.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <algorithm>

namespace veld {
namespace lnds {

namespace {

// `out` must already be a zero value or an earlier decode result: pb_release follows its pointers,
// so uninitialised memory would be freed as if nanopb had allocated it.
template <typename Message>
bool decodeTrafficMessage(const uint8_t* data, size_t size, const pb_msgdesc_t* fields, Message& out, Message zero) {
  pb_release(fields, &out);
  out = zero;
  if (data == nullptr || size == 0) return false;
  pb_istream_t stream = pb_istream_from_buffer(data, size);
  if (pb_decode(&stream, fields, &out)) return true;
  // A failed decode may leave allocations behind.
  pb_release(fields, &out);
  out = zero;
  return false;
}

// A bytes field as nanopb's pointer form wants it; the storage lives as long
// as the holder.
struct TrafficBytesHolder {
  std::vector<uint8_t> storage;
  pb_bytes_array_t* set(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    // The array is a size header followed by the bytes, so the buffer needs room for both.
    storage.resize(PB_BYTES_ARRAY_T_ALLOCSIZE(bytes.size()));
    auto* array = reinterpret_cast<pb_bytes_array_t*>(storage.data());
    array->size = static_cast<pb_size_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), array->bytes);
    return array;
  }
};

bool encodeTrafficMessage(const pb_msgdesc_t* fields, const void* message, std::string& out) {
  size_t size = 0;
  // The first pass only measures, so the buffer below has exactly the encoded length. If it fails,
  // `out` keeps its old content.
  if (!pb_get_encoded_size(&size, fields, message)) return false;
  out.assign(size, '\0');
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<uint8_t*>(&out[0]), size);
  return pb_encode(&stream, fields, message);
}

}  // namespace

LndsTileResponse LndsTileResponseZero() { return lnds_LndsTileResponse_init_zero; }
LndsTmcTileList LndsTmcTileListZero() { return lnds_LndsTmcTileList_init_zero; }

bool DecodeLndsTileResponse(const uint8_t* data, size_t size, LndsTileResponse& out) {
  return decodeTrafficMessage(data, size, lnds_LndsTileResponse_fields, out, LndsTileResponseZero());
}

bool DecodeLndsTmcTileList(const uint8_t* data, size_t size, LndsTmcTileList& out) {
  return decodeTrafficMessage(data, size, lnds_LndsTmcTileList_fields, out, LndsTmcTileListZero());
}

void ReleaseLndsTileResponse(LndsTileResponse& message) {
  pb_release(lnds_LndsTileResponse_fields, &message);
  message = LndsTileResponseZero();
}

void ReleaseLndsTmcTileList(LndsTmcTileList& message) {
  pb_release(lnds_LndsTmcTileList_fields, &message);
  message = LndsTmcTileListZero();
}

const uint8_t* ResponseItemData(const LndsTileResponseItem& item, size_t* size) {
  *size = item.data != nullptr ? item.data->size : 0;
  // A size above zero implies that item.data is not null. The pointer aims into the message and
  // dies with its release.
  return *size > 0 ? item.data->bytes : nullptr;
}

const uint8_t* TmcRecordData(const LndsTmcTileRecord& record, size_t* size) {
  *size = record.data != nullptr ? record.data->size : 0;
  return *size > 0 ? record.data->bytes : nullptr;
}

bool EncodeLndsTmcTileList(const std::vector<TmcRecordValues>& records, std::string& out) {
  std::vector<LndsTmcTileRecord> items(records.size(), LndsTmcTileRecord(lnds_LndsTmcTileRecord_init_zero));
  // Each items[i].data points into holders[i], so the holders must stay alive and unchanged until
  // the encode call returns.
  std::vector<TrafficBytesHolder> holders(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    items[i].tileId = records[i].tileId;
    items[i].status = records[i].status;
    items[i].version = records[i].version;
    items[i].data = holders[i].set(records[i].data);
  }
  LndsTmcTileList list = LndsTmcTileListZero();
  list.records_count = static_cast<pb_size_t>(items.size());
  list.records = items.empty() ? nullptr : items.data();
  return encodeTrafficMessage(lnds_LndsTmcTileList_fields, &list, out);
}

bool EncodeLndsTileResponse(uint32_t code, const std::vector<std::string>& itemData, std::string& out) {
  std::vector<LndsTileResponseItem> items(itemData.size(), LndsTileResponseItem(lnds_LndsTileResponseItem_init_zero));
  std::vector<TrafficBytesHolder> holders(itemData.size());
  // An empty string gives a null data pointer but still counts as an item, so {"a", ""} encodes
  // with tiles_count 2.
  for (size_t i = 0; i < itemData.size(); ++i) items[i].data = holders[i].set(itemData[i]);
  LndsTileResponse response = LndsTileResponseZero();
  response.code = code;
  response.tiles_count = static_cast<pb_size_t>(items.size());
  response.tiles = items.empty() ? nullptr : items.data();
  return encodeTrafficMessage(lnds_LndsTileResponse_fields, &response, out);
}

}  // namespace lnds
}  // namespace veld
