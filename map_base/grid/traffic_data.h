// Traffic tiles. The bytes of a traffic tile are a small protocol-buffers
// message (traffic_tile.proto): a list of entries, each a 32-bit key with a
// byte value. Keys 5, 6 and 7 carry the traffic payloads that the road
// scene's parser reads. Traffic data is short-lived: a record expires
// kTrafficMaxAgeSeconds after its data time.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <vector>

#include "map_base/grid/tile_data_record.h"

namespace vitrel {
class Framework;
}

// Keys of the entries a traffic record keeps.
inline constexpr int32_t kTrafficPayloadKeyFirst = 5;
inline constexpr int32_t kTrafficPayloadKeyLast = 7;
inline constexpr int32_t kTrafficPayloadCount = kTrafficPayloadKeyLast - kTrafficPayloadKeyFirst + 1;
// Age in seconds past which traffic data is expired.
inline constexpr int64_t kTrafficMaxAgeSeconds = 120;

// The entries of one traffic message: key -> value bytes.
using TrafficPayloadMap = std::map<int32_t, std::vector<uint8_t>>;

// Decoder of the traffic message.
class TMCGridParser {
 public:
  // Decodes the `size` bytes at `data` into `out`, one entry per key (a later
  // entry with the same key replaces the earlier value). True on success; on
  // failure (malformed message, an entry without key, size < 0, null data
  // with size > 0) `out` is left empty. An empty message decodes to no
  // entries. Every value is a copy bounded by `size`.
  static bool Decode(const uint8_t* data, int32_t size, TrafficPayloadMap* out);
};

// Record of a traffic tile: its bytes plus the payloads of keys 5, 6 and 7
// that OnDataSet decodes from them.
class TMCGridData : public CZvCommonGridData {
 public:
  explicit TMCGridData(int32_t data_type) : CZvCommonGridData(data_type) {}

  // Decodes the bytes and keeps the payloads of keys 5, 6 and 7. True when
  // the bytes decoded; false without data or when the message is malformed
  // (the record then has no payload and is expired at once).
  bool OnDataSet() override;

  // Stores both only when `attachment` is not null and `value` is not 0.
  void Attach(void* attachment, int32_t value);
  void* GetAttachment() const { return attachment_; }
  int32_t GetAttachmentValue() const { return attachment_value_; }

  // The payload of `key` (kTrafficPayloadKeyFirst..Last); empty for other
  // keys and for keys the message did not carry.
  const std::vector<uint8_t>& GetPayload(int32_t key) const;
  // True while at least one payload is not empty and the data has not been
  // found expired.
  bool HasPayload() const { return has_payload_.load(std::memory_order_acquire); }

  // True when the record has no payload, or when its data time is set and the
  // framework's frame time (the wall clock without framework) lies more than
  // kTrafficMaxAgeSeconds past it; an expired record drops its payload flag.
  bool IsTmcExpired(vitrel::Framework* framework);

 private:
  void* attachment_ = nullptr;
  int32_t attachment_value_ = 0;
  std::vector<uint8_t> payloads_[kTrafficPayloadCount];
  std::atomic<bool> has_payload_{false};
};
