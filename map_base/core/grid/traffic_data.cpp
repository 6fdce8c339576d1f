/*
 * Turns the bytes of a traffic tile into payloads and decides when they are too old to use.
 * OnDataSet runs the nanopb decoder, whose callbacks collect the entries in a map, and moves the
 * wanted ones into the record. StampReceipt then places the data on the engine's clock, and
 * IsTmcExpired measures the age from that stamp. The payload flag links the two halves: decoding
 * sets it and expiry clears it.
 */
#include "map_base/core/grid/traffic_data.h"

#include <pb_decode.h>
#include <time.h>

#include <utility>

#include "map_base/core/grid/traffic_tile.pb.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

constexpr char kTrafficLogTag[] = "maps";
constexpr int64_t kMillisPerSecond = 1000;

// Reads an entry's value: the stream is already limited to the value's
// length, which nanopb checked against what is left of the input.
bool ReadEntryValue(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* value = static_cast<std::vector<uint8_t>*>(*arg);
  const size_t length = stream->bytes_left;
  value->resize(length);
  // An empty value is valid and needs no read; data() of an empty vector may be null.
  return length == 0 || pb_read(stream, value->data(), length);
}

// Decodes one entry (the stream is limited to it) into the map.
bool ReadEntry(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* out = static_cast<TrafficPayloadMap*>(*arg);
  // Key and value may arrive in either order, so the bytes wait here until the whole entry has
  // decoded and its key is known.
  std::vector<uint8_t> value;
  maco_traffic_TrafficEntry entry = maco_traffic_TrafficEntry_init_zero;
  entry.value.funcs.decode = &ReadEntryValue;
  entry.value.arg = &value;
  // Fails on a missing key (a required field).
  if (!pb_decode(stream, maco_traffic_TrafficEntry_fields, &entry)) return false;
  (*out)[entry.key] = std::move(value);
  return true;
}

}  // namespace

bool TMCGridParser::Decode(const uint8_t* data, int32_t size, TrafficPayloadMap* out) {
  if (out == nullptr) return false;
  out->clear();
  if (size < 0 || (data == nullptr && size > 0)) return false;
  if (size == 0) return true;

  // Entries gather in a local map and are swapped out only on success, so a message that breaks
  // off halfway leaves nothing in the caller's map.
  TrafficPayloadMap entries;
  maco_traffic_TrafficTile tile = maco_traffic_TrafficTile_init_zero;
  tile.entry.funcs.decode = &ReadEntry;
  tile.entry.arg = &entries;
  pb_istream_t stream = pb_istream_from_buffer(data, static_cast<size_t>(size));
  if (!pb_decode(&stream, maco_traffic_TrafficTile_fields, &tile)) {
    VITREL_LOGW(kTrafficLogTag, "traffic tile of %d bytes does not decode: %s", size, PB_GET_ERROR(&stream));
    return false;
  }
  out->swap(entries);
  return true;
}

bool TMCGridData::OnDataSet() {
  if (HasNoData() || GetData() == nullptr || GetDataSize() <= 0) return false;
  TrafficPayloadMap entries;
  const bool decoded = TMCGridParser::Decode(GetData(), GetDataSize(), &entries);
  bool any = false;
  // Key 6 lands in slot 1 (6 - 5). A key absent from the new message has its slot cleared, so no
  // payload of earlier bytes survives; a malformed message yields no entries and thus clears all
  // slots.
  for (int32_t i = 0; i < kTrafficPayloadCount; ++i) {
    auto found = entries.find(kTrafficPayloadKeyFirst + i);
    if (found == entries.end()) {
      payloads_[i].clear();
      continue;
    }
    payloads_[i] = std::move(found->second);
    any = any || !payloads_[i].empty();
  }
  // Stored after the slots are filled: a reader that acquires true from this store also sees the
  // payloads written before it.
  has_payload_.store(any, std::memory_order_release);
  return decoded;
}

void TMCGridData::Attach(void* attachment, int32_t value) {
  if (attachment == nullptr || value == 0) return;
  attachment_ = attachment;
  attachment_value_ = value;
}

const std::vector<uint8_t>& TMCGridData::GetPayload(int32_t key) const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<uint8_t> kNone;
  if (key < kTrafficPayloadKeyFirst || key > kTrafficPayloadKeyLast) return kNone;
  return payloads_[key - kTrafficPayloadKeyFirst];
}

int64_t TrafficEngineSeconds(const vitrel::Framework* framework) {
  const int64_t ms = framework != nullptr
                         ? const_cast<vitrel::Framework*>(framework)->GetFrameRecord().logic_begin_ms.load()
                         : vitrel::EngineTimeMillis();
  return ms / kMillisPerSecond;
}

int64_t TrafficWallSeconds() { return static_cast<int64_t>(::time(nullptr)); }

void TMCGridData::StampReceipt(int64_t engine_now_s, int64_t wall_now_s) {
  bool expected = false;
  // The exchange succeeds for one caller only, so a record that is filed again keeps its first
  // receipt time and does not grow younger.
  if (!has_receipt_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
  const int64_t data_time = GetDataTime();
  int64_t age = 0;
  // With a data time of 970 (above kStaleDataTime), wall second 1000 and engine second 500, the
  // age is 30 and the stamp 470. The record then expires from engine second 591 on. Only the
  // difference crosses over, as the two clocks need not share a starting point.
  if (data_time > CZvCommonGridData::kStaleDataTime && wall_now_s > data_time) age = wall_now_s - data_time;
  receipt_s_.store(engine_now_s - age, std::memory_order_release);
}

bool TMCGridData::IsTmcExpired(vitrel::Framework* framework) {
  const bool expired = IsTmcExpired(TrafficEngineSeconds(framework));
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (!expired && states != nullptr && states->GetBool(vitrel::kBoolStateTerrainData) &&
      states->GetBool(vitrel::kBoolStateOfflineRenderData)) {
    VITREL_LOGI(kTrafficLogTag, "[this=%p] offline render data never expires", static_cast<void*>(this));
  }
  return expired;
}

bool TMCGridData::IsTmcExpired(int64_t engine_now_s) {
  if (!HasPayload()) {
    VITREL_LOGI(kTrafficLogTag, "[this=%p] expired: no payload, status %u", static_cast<void*>(this),
                static_cast<unsigned>(GetStatus()));
    return true;
  }
  if (GetDataTime() == CZvCommonGridData::kStaleDataTime) {
    VITREL_LOGI(kTrafficLogTag, "[this=%p] expired: marked stale", static_cast<void*>(this));
    // Clearing the flag makes expiry stick: later calls end at the payload test above until
    // OnDataSet stores a payload again.
    has_payload_.store(false, std::memory_order_release);
    return true;
  }
  if (!HasReceiptStamp()) return false;
  const int64_t received = GetReceiptStamp();
  // The comparison is strict, so data exactly 120 seconds old is still valid.
  if (engine_now_s - received > kTrafficMaxAgeSeconds) {
    VITREL_LOGI(kTrafficLogTag, "[this=%p] expired: now %lld, received %lld, older than %lld s",
                static_cast<void*>(this), static_cast<long long>(engine_now_s), static_cast<long long>(received),
                static_cast<long long>(kTrafficMaxAgeSeconds));
    has_payload_.store(false, std::memory_order_release);
    return true;
  }
  return false;
}
