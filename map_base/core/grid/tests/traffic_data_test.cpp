/*
 * Exercises traffic tiles from protobuf bytes to expiry. Messages are encoded from key/value lists
 * with nanopb callbacks, then either decoded straight into a map or loaded into a record made by
 * the record factory. A record exposes payloads only after its bytes are set and then parsed, and
 * its age only has meaning once it is stamped on receipt. The expiry tests share a fixture whose
 * framework supplies the engine clock, so they move time by writing the frame record instead of
 * waiting. The closing tests feed broken or truncated bytes, where a failed decode must leave an
 * empty map.
 */
#include "map_base/core/grid/traffic_data.h"

#include <gtest/gtest.h>
#include <pb_encode.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/grid/traffic_tile.pb.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "render/base/ref_counted.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using vitrel::SmartPtr;

using Entry = std::pair<int32_t, std::string>;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// --- a traffic message written with nanopb's encoder ---------------------------------

bool WriteValue(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  // The argument points at the caller's string, which must outlive the encode call. Length comes
  // from size(), so zero bytes inside a value are written like others.
  const auto* value = static_cast<const std::string*>(*arg);
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(value->data()), value->size());
}

// nanopb can run this callback more than once for one message: pb_get_encoded_size makes a pass
// that only counts, and pb_encode makes one that writes. It must therefore produce identical
// output each time, which is why it only reads the vector and rebuilds each submessage from
// scratch.
bool WriteEntries(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* entries = static_cast<const std::vector<Entry>*>(*arg);
  for (const Entry& e : *entries) {
    maco_traffic_TrafficEntry entry = maco_traffic_TrafficEntry_init_zero;
    entry.key = e.first;
    entry.value.funcs.encode = &WriteValue;
    // nanopb's arg is a plain void pointer, hence the cast; WriteValue only reads through it. The
    // loop variable is a reference, so the address is that of the string in the vector, not of a
    // temporary.
    entry.value.arg = const_cast<std::string*>(&e.second);
    // For a repeated callback field the tag has to be written before each element.
    // pb_encode_submessage adds the length prefix itself.
    if (!pb_encode_tag_for_field(stream, field) ||
        !pb_encode_submessage(stream, maco_traffic_TrafficEntry_fields, &entry)) {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> EncodeTrafficTile(const std::vector<Entry>& entries) {
  maco_traffic_TrafficTile tile = maco_traffic_TrafficTile_init_zero;
  tile.entry.funcs.encode = &WriteEntries;
  tile.entry.arg = const_cast<std::vector<Entry>*>(&entries);
  size_t size = 0;
  // EXPECT is used instead of ASSERT because ASSERT returns without a value and so cannot be used
  // in a function returning a vector.
  EXPECT_TRUE(pb_get_encoded_size(&size, maco_traffic_TrafficTile_fields, &tile));
  std::vector<uint8_t> out(size);
  pb_ostream_t stream = pb_ostream_from_buffer(out.data(), out.size());
  EXPECT_TRUE(pb_encode(&stream, maco_traffic_TrafficTile_fields, &tile));
  out.resize(stream.bytes_written);
  return out;
}

// Keys 5 and 7 with content, 6 empty, an unused key 9, and a later key 5
// that replaces the first one.
const std::vector<Entry> kFixture = {
    {5, "first"}, {6, ""}, {7, std::string("\x00\x01\x02\xff", 4)}, {9, "unused"}, {5, "flow speeds"},
};

// Goes through the factory, so the result is null if the traffic type does not yield a traffic
// record. SetData copies, which lets callers pass a temporary. Parsing is left to the caller:
// payloads are not there until OnDataSet has run. Empty input gives a record without data.
SmartPtr<TMCGridData> TrafficRecord(const std::vector<uint8_t>& bytes) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kMapDataTraffic);
  SmartPtr<TMCGridData> traffic(dynamic_cast<TMCGridData*>(record.Get()));
  if (traffic != nullptr) traffic->SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
  return traffic;
}

TEST(TrafficDecodeTest, EveryEntryWithTheLastValuePerKey) {
  const std::vector<uint8_t> bytes = EncodeTrafficTile(kFixture);
  TrafficPayloadMap map;
  ASSERT_TRUE(TMCGridParser::Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &map));
  // Five entries share four distinct keys. The size is checked before the lookups below because
  // operator[] would insert a missing key.
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[5], Bytes("flow speeds"));
  EXPECT_TRUE(map[6].empty());
  EXPECT_EQ(map[7], (std::vector<uint8_t>{0, 1, 2, 0xff}));
  EXPECT_EQ(map[9], Bytes("unused"));
}

TEST(TrafficDecodeTest, EmptyMessageHasNoEntries) {
  // Starts with an entry so that an empty result proves Decode cleared the map.
  TrafficPayloadMap map = {{1, {1}}};
  const uint8_t byte = 0;
  EXPECT_TRUE(TMCGridParser::Decode(&byte, 0, &map));
  EXPECT_TRUE(map.empty());
  // Null is accepted here only because the size is 0; RefusesBadArguments covers null with a size
  // of 4.
  EXPECT_TRUE(TMCGridParser::Decode(nullptr, 0, &map));
}

TEST(TrafficGridDataTest, KeepsThePayloadsOfKeysFiveToSeven) {
  SmartPtr<TMCGridData> record = TrafficRecord(EncodeTrafficTile(kFixture));
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->OnDataSet());
  EXPECT_TRUE(record->HasPayload());
  EXPECT_EQ(record->GetPayload(5), Bytes("flow speeds"));
  EXPECT_TRUE(record->GetPayload(6).empty());
  EXPECT_EQ(record->GetPayload(7), (std::vector<uint8_t>{0, 1, 2, 0xff}));
  // Key 9 is in the message but outside the kept range, while key 4 was not sent. Both read as
  // empty, just like key 6, whose value really is empty, so GetPayload alone cannot tell these
  // cases apart.
  EXPECT_TRUE(record->GetPayload(9).empty());
  EXPECT_TRUE(record->GetPayload(4).empty());

  // The payloads are the record's own: new tile bytes do not disturb them.
  record->SetData(Bytes("other").data(), 5);
  // SetData replaces the raw bytes only. Without another OnDataSet the payloads parsed earlier
  // stay in place.
  EXPECT_EQ(record->GetPayload(5), Bytes("flow speeds"));
}

TEST(TrafficGridDataTest, WithoutUsablePayloadTheRecordIsExpiredAtOnce) {
  const std::vector<std::vector<Entry>> messages = {
      {{1, "a"}, {8, "b"}},
      {{6, ""}},
      {},
  };
  for (const std::vector<Entry>& message : messages) {
    // The sizes 2, 1 and 0 differ, so the trace identifies the failing message.
    SCOPED_TRACE(message.size());
    std::vector<uint8_t> bytes = EncodeTrafficTile(message);
    // A message without entries encodes to zero bytes, which SetData would treat as no data at
    // all. Two bytes of valid but irrelevant content keep the record filled, so the parse succeeds
    // and finds nothing.
    if (bytes.empty()) bytes = {0x52, 0x00};  // only an unknown, empty field 10
    SmartPtr<TMCGridData> record = TrafficRecord(bytes);
    // Success means the message was well formed, not that it held a payload; HasPayload answers
    // that separately.
    EXPECT_TRUE(record->OnDataSet());
    EXPECT_FALSE(record->HasPayload());
    record->SetDataTime(0);
    // Data time 0 is not the stale mark and there is no framework to read a clock from, so the
    // missing payload alone has to decide the answer.
    EXPECT_TRUE(record->IsTmcExpired(nullptr));
  }
}

TEST(TrafficGridDataTest, AttachNeedsAnObjectAndAValue) {
  int object = 0;
  // The record has no data: attachments do not depend on it.
  SmartPtr<TMCGridData> record = TrafficRecord({});
  record->Attach(nullptr, 3);
  record->Attach(&object, 0);
  EXPECT_EQ(record->GetAttachment(), nullptr);
  EXPECT_EQ(record->GetAttachmentValue(), 0);
  record->Attach(&object, 3);
  EXPECT_EQ(record->GetAttachment(), &object);
  EXPECT_EQ(record->GetAttachmentValue(), 3);
}

// --- expiry on the engine's clock ------------------------------------------------------

// The engine's clock here runs far from the wall clock (as a steady clock or
// a test's frame clock does): a record's age must come out the same anyway.
class TrafficExpiryTest : public ::testing::Test {
 protected:
  // The wall clock's second when the record reaches the engine.
  static constexpr int64_t kWallAtReceipt = 1700000000;
  // The engine's second at that moment.
  static constexpr int64_t kEngineAtReceipt = 5000;

  void SetUp() override { ASSERT_TRUE(fw_.Init()); }

  // The frame record counts milliseconds while expiry works in seconds: second 5000 is stored as
  // 5000000.
  void SetEngineSecond(int64_t second) { fw_.GetFrameRecord().logic_begin_ms = second * 1000; }

  // A record with payload and `data_time`, filed at kEngineAtReceipt.
  SmartPtr<TMCGridData> Filed(int32_t data_time) {
    SmartPtr<TMCGridData> record = TrafficRecord(EncodeTrafficTile(kFixture));
    EXPECT_TRUE(record->OnDataSet());
    // The data time must be set before the stamp, which is derived from it. Data 100 s old on the
    // wall clock at receipt is stamped 5000 - 100 = 4900 on the engine clock.
    record->SetDataTime(data_time);
    record->StampReceipt(kEngineAtReceipt, kWallAtReceipt);
    return record;
  }

  vitrel::Framework fw_;
};

TEST_F(TrafficExpiryTest, AgeCountsOnTheEngineClockFromWhenTheDataArrived) {
  struct Case {
    const char* name;
    int32_t data_time;
    // Engine seconds after the record was filed.
    int64_t later;
    bool expired;
  };
  // 1700000000 fits in an int32_t, and so does the largest value below, 3600 more.
  constexpr int32_t kNow = static_cast<int32_t>(kWallAtReceipt);
  // The limit is inclusive: an age of 120 s is still valid and 121 s is not. For data 100 s old
  // when filed, the stamp is 4900, so engine second 5020 gives 120 and 5021 gives 121. Data times
  // of 0 or in the future count as age 0 at receipt.
  const Case cases[] = {
      {"just filed", kNow, 0, false},
      {"120 s after it arrived", kNow, 120, false},
      {"121 s after it arrived", kNow, 121, true},
      {"100 s old when filed, 20 s later", kNow - 100, 20, false},
      {"100 s old when filed, 21 s later", kNow - 100, 21, true},
      {"older than two minutes when filed", kNow - 500, 0, true},
      {"data time ahead of the wall clock: just arrived", kNow + 3600, 120, false},
      {"data time ahead of the wall clock, 121 s later", kNow + 3600, 121, true},
      {"no data time: just arrived", 0, 120, false},
      {"no data time, 121 s later", 0, 121, true},
      {"marked stale", CZvCommonGridData::kStaleDataTime, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new record because expiry cannot be undone.
    SmartPtr<TMCGridData> record = Filed(c.data_time);
    SetEngineSecond(kEngineAtReceipt + c.later);
    // Both overloads must agree: this one takes the second from the framework's frame record, the
    // next is given it directly. Finding the record expired also drops its payload.
    EXPECT_EQ(record->IsTmcExpired(&fw_), c.expired);
    EXPECT_EQ(record->IsTmcExpired(kEngineAtReceipt + c.later), c.expired);
    // Once found expired, a record stays expired even for an earlier second.
    EXPECT_EQ(record->HasPayload(), !c.expired);
    // In the case filed 121 s earlier, the age at this second would be 0, yet the record must
    // still report expired.
    EXPECT_EQ(record->IsTmcExpired(kEngineAtReceipt), c.expired);
  }
}

TEST_F(TrafficExpiryTest, TheReceiptIsStampedOnceAndAnUnstampedRecordHasNoAge) {
  SmartPtr<TMCGridData> record = Filed(static_cast<int32_t>(kWallAtReceipt - 10));
  EXPECT_TRUE(record->HasReceiptStamp());
  EXPECT_EQ(record->GetReceiptStamp(), kEngineAtReceipt - 10);
  // A second filing (another task reading the same record) keeps the first.
  record->StampReceipt(kEngineAtReceipt + 500, kWallAtReceipt + 500);
  EXPECT_EQ(record->GetReceiptStamp(), kEngineAtReceipt - 10);

  SmartPtr<TMCGridData> unfiled = TrafficRecord(EncodeTrafficTile(kFixture));
  ASSERT_TRUE(unfiled->OnDataSet());
  unfiled->SetDataTime(static_cast<int32_t>(kWallAtReceipt));
  EXPECT_FALSE(unfiled->HasReceiptStamp());
  // The data time is on the wall clock and cannot be compared with an engine second. Without a
  // stamp to link the two, even 100000 s later the record does not age out.
  EXPECT_FALSE(unfiled->IsTmcExpired(kEngineAtReceipt + 100000));
}

TEST_F(TrafficExpiryTest, MarkStaleExpiresAFreshRecord) {
  SmartPtr<TMCGridData> record = Filed(static_cast<int32_t>(kWallAtReceipt));
  SetEngineSecond(kEngineAtReceipt + 1);
  EXPECT_FALSE(record->IsTmcExpired(&fw_));
  // MarkStale changes only the data time, after the stamp was taken. The stamp still gives an age
  // of 1 s, so the expiry check has to look at the data time as well.
  record->MarkStale();
  EXPECT_TRUE(record->IsTmcExpired(&fw_));
}

TEST_F(TrafficExpiryTest, OfflineRenderDataStillAgesOut) {
  // The state entries are set up before the flags are written, and the ASSERTs stop the test if
  // either flag is refused. With both set, the 120 s limit must hold unchanged.
  fw_.GetStateMachine()->SetupEntries();
  ASSERT_TRUE(fw_.GetStateMachine()->SetBool(vitrel::kBoolStateTerrainData, true));
  ASSERT_TRUE(fw_.GetStateMachine()->SetBool(vitrel::kBoolStateOfflineRenderData, true));
  SmartPtr<TMCGridData> record = Filed(static_cast<int32_t>(kWallAtReceipt));
  SetEngineSecond(kEngineAtReceipt + 120);
  EXPECT_FALSE(record->IsTmcExpired(&fw_));
  SetEngineSecond(kEngineAtReceipt + 121);
  EXPECT_TRUE(record->IsTmcExpired(&fw_));
}

// --- malformed messages --------------------------------------------------------------

TEST(TrafficDecodeTest, MalformedMessagesDecodeToNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"entry length past the end", {0x0A, 0x05, 0x08, 0x05}},
      {"entry length of four gigabytes", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x08, 0x05}},
      {"truncated entry length", {0x0A, 0x80}},
      {"value length past the entry", {0x0A, 0x04, 0x08, 0x05, 0x12, 0x09, 'a', 'b'}},
      {"value past the end", {0x0A, 0x06, 0x08, 0x05, 0x12, 0x02, 'a'}},
      {"entry without key", {0x0A, 0x03, 0x12, 0x01, 'a'}},
      {"empty entry", {0x0A, 0x00}},
      {"key varint of eleven bytes",
       {0x0A, 0x0C, 0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {"truncated key varint", {0x0A, 0x02, 0x08, 0x80}},
      {"key as bytes", {0x0A, 0x03, 0x0A, 0x01, 0x05}},
      {"entries as a varint", {0x08, 0x05}},
      {"field number zero", {0x02, 0x00}},
      {"zero byte after an entry", {0x0A, 0x02, 0x08, 0x05, 0x00}},
      {"start group", {0x0B}},
      {"end group", {0x0C}},
      {"unknown wire type", {0x0E, 0x00}},
      {"truncated fixed64", {0x11, 0x01, 0x02}},
      {"good entry then garbage", {0x0A, 0x04, 0x08, 0x05, 0x12, 0x00, 0x0A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size heap copies, so that a read past the end is caught.
    std::vector<uint8_t> bytes = c.bytes;
    // The old entry shows that a failed decode empties the map instead of leaving earlier content.
    // The last case also needs this to be all or nothing: its good first entry must not survive
    // the garbage after it.
    TrafficPayloadMap map = {{5, Bytes("stale")}};
    EXPECT_FALSE(TMCGridParser::Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &map));
    EXPECT_TRUE(map.empty());

    // The same bytes through a record: OnDataSet has to pass the decoder's failure on and keep no
    // payload.
    SmartPtr<TMCGridData> record = TrafficRecord(bytes);
    EXPECT_FALSE(record->OnDataSet());
    EXPECT_FALSE(record->HasPayload());
    EXPECT_TRUE(record->GetPayload(5).empty());
  }
}

TEST(TrafficDecodeTest, RefusesBadArguments) {
  // Each call below spoils one argument: the pointer, the size, then the output map.
  TrafficPayloadMap map = {{5, Bytes("stale")}};
  const uint8_t bytes[] = {0x0A, 0x02, 0x08, 0x05};
  EXPECT_FALSE(TMCGridParser::Decode(nullptr, 4, &map));
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(TMCGridParser::Decode(bytes, -1, &map));
  EXPECT_FALSE(TMCGridParser::Decode(bytes, 4, nullptr));
}

// Every cut of a good message either decodes to a subset of its entries or to
// nothing, and never reads past the cut.
TEST(TrafficDecodeTest, EveryTruncationIsSafe) {
  const std::vector<uint8_t> full = EncodeTrafficTile(kFixture);
  // Cuts run from 1 to one byte short of the full message; the empty and complete messages have
  // their own tests.
  for (size_t cut = 1; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    TrafficPayloadMap map;
    // A cut exactly between two entries is itself a valid, shorter message, so success is allowed.
    // Only keys are checked, because values can differ: without the last entry, key 5 still holds
    // "first".
    if (TMCGridParser::Decode(bytes.data(), static_cast<int32_t>(bytes.size()), &map)) {
      for (const auto& entry : map)
        EXPECT_TRUE(entry.first == 5 || entry.first == 6 || entry.first == 7 || entry.first == 9);
    } else {
      EXPECT_TRUE(map.empty());
    }
  }
}

}  // namespace
