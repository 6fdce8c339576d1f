// Traffic tiles. The bytes of a traffic tile are a small protocol-buffers
// message (traffic_tile.proto): a list of entries, each a 32-bit key with a
// byte value. Keys 5, 6 and 7 carry the traffic payloads that the road
// scene's parser reads. Traffic data is short-lived: a record expires
// kTrafficMaxAgeSeconds after its data was received.
//
// Traffic ages are measured on one clock, the engine's: a view's frame clock
// (FrameRecord::logic_begin_ms, which tests set), or EngineTimeMillis without
// a view. A record's data time comes from the tile service, which stamps a
// tile with the wall-clock second it arrived; when the record reaches the
// engine, StampReceipt carries that time over to the engine's clock, and
// from then on the record's age, the traffic grid's stamp and the stamp of
// a traffic tile without data are all read against the engine's clock.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"

namespace vitrel {
class Framework;
}

// Keys of the entries a traffic record keeps.
inline constexpr int32_t kTrafficPayloadKeyFirst = 5;
inline constexpr int32_t kTrafficPayloadKeyLast = 7;
inline constexpr int32_t kTrafficPayloadCount = kTrafficPayloadKeyLast - kTrafficPayloadKeyFirst + 1;
// Age in seconds past which traffic data is expired.
inline constexpr int64_t kTrafficMaxAgeSeconds = 120;

// The engine's clock in whole seconds: the frame clock of `framework`, or
// EngineTimeMillis without one.
int64_t TrafficEngineSeconds(const vitrel::Framework* framework);
// The wall clock in whole seconds, the clock of the data times the tile
// service gives its tiles.
int64_t TrafficWallSeconds();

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

  // Files the record on the engine's clock, `engine_now_s` being the
  // engine's second and `wall_now_s` the wall clock's at the same moment:
  // the record's own time stamp becomes the engine second at which its data
  // was received, engine_now_s less the data's age on the wall clock
  // (wall_now_s - data time; no age for a data time that is unset or ahead
  // of the wall clock). Only the first call stamps; later ones keep it.
  void StampReceipt(int64_t engine_now_s, int64_t wall_now_s);
  bool HasReceiptStamp() const { return has_receipt_.load(std::memory_order_acquire); }
  // The receipt stamp in engine seconds (0 before StampReceipt).
  int64_t GetReceiptStamp() const { return receipt_s_.load(std::memory_order_acquire); }

  // True when the record has been invalidated (it has no payload, or its
  // data time is CZvCommonGridData::kStaleDataTime), or when it carries a
  // receipt stamp and `engine_now_s` lies more than kTrafficMaxAgeSeconds
  // past it. A record without receipt stamp has no known age and does not
  // expire by age. An expired record drops its payload flag.
  bool IsTmcExpired(int64_t engine_now_s);
  // As above at the engine second of `framework` (TrafficEngineSeconds).
  bool IsTmcExpired(vitrel::Framework* framework);

 private:
  void* attachment_ = nullptr;
  int32_t attachment_value_ = 0;
  std::vector<uint8_t> payloads_[kTrafficPayloadCount];
  std::atomic<bool> has_payload_{false};
  std::atomic<int64_t> receipt_s_{0};
  std::atomic<bool> has_receipt_{false};
};
