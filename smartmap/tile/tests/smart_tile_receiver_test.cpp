// The tile stream receiver over a real cache store: records cut from any
// split of the stream, what ends a stream, damaged and impossible tiles,
// the stored value and its key; and the grid parser's reading of stored
// tiles.
#include "smartmap/tile/smart_tile_receiver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/app_storage.h"
#include "qtk/checksum.h"
#include "render/framework/scenes/parser_parameter.h"
#include "smartmap/tile/smart_data_provider.h"
#include "smartmap/tile/tests/tile_test_support.h"

namespace smartmap {
namespace {

using tiletest::StreamHeader;

// Fits in 32 bits, since the stored value keeps the receive time as one 32-bit word, which the
// split test compares after a cast.
constexpr int64_t kNow = 1700000000;

class ReceiverTest : public ::testing::Test {
 protected:
  ReceiverTest() : dir("smart-receiver"), store(dir.path(), dir.path()) {}

  // Each receiver writes to the fixture's one store and appends to the shared lists, so results
  // pile up over several calls. The handlers capture the fixture, so a receiver must not outlive
  // it.
  vitrel::SmartPtr<CZvSmartHttpReceiver> Make(int32_t dataType = kSmartDataType) {
    auto receiver = vitrel::MakeSmart<CZvSmartHttpReceiver>(&store, 1, dataType, "9100.kpz");
    // Reads the member at call time, so a test can move the time on while a receiver is in the
    // middle of its stream.
    receiver->SetClock([this] { return now; });
    receiver->SetStoredHandler([this](uint64_t key) { stored.push_back(key); });
    receiver->SetCrcFailureHandler([this](uint64_t key) { failed.push_back(key); });
    return receiver;
  }
  // The stored value of the tile (x, y, level), empty when none.
  std::string Stored(int32_t x, int32_t y, int32_t level) {
    // ReadBlob hands over a buffer that the caller must release with free, hence the copy into a
    // string first. The file name, the leading 1 and the data type must match those given in Make,
    // or the lookup misses.
    void* bytes = nullptr;
    uint32_t size = 0;
    if (!store.ReadBlob(orvo_app::kStoreTypeSmartTile, "9100.kpz",
                        SmartTileStoreKey(1, SmartTileName(x, y, level), kSmartDataType), &bytes, &size)) {
      return std::string();
    }
    std::string value(static_cast<char*>(bytes), size);
    free(bytes);
    return value;
  }

  // Must stay ahead of the store: the store's constructor takes this path, and reverse destruction
  // ends the store before its directory.
  qtk_test::TempDir dir;
  data_engine::SqliteBlobStorage store;
  int64_t now = kNow;
  std::vector<uint64_t> stored;
  std::vector<uint64_t> failed;
};

TEST_F(ReceiverTest, AnySplitOfTheStreamKeepsTheSameTiles) {
  const std::string stream = StreamHeader() + bmd::FixtureSmartTileRecord(15, 100, 200, "first", 3, 5) +
                             bmd::FixtureSmartTileRecord(16, 0xABC, 0xDEF, "second tile", 4, 6);
  // The sizes cover the whole stream at once, single bytes, and cuts just below, at and beyond the
  // 8-byte record head, so heads, ids and payloads all get split somewhere.
  for (size_t chunk : {stream.size(), size_t{1}, size_t{7}, size_t{8}, size_t{13}}) {
    // The list outlives the receiver; without clearing it, the second pass would see four keys
    // instead of two. The store is not cleared, so later passes write the same two tiles again.
    stored.clear();
    auto receiver = Make();
    for (size_t at = 0; at < stream.size(); at += chunk) {
      const size_t n = std::min(chunk, stream.size() - at);
      ASSERT_TRUE(receiver->Receive(stream.data() + at, static_cast<int32_t>(n))) << chunk;
    }
    EXPECT_FALSE(receiver->HasError()) << chunk;
    EXPECT_EQ(2, receiver->StoredTiles()) << chunk;
    // Nothing may stay buffered once the last record is complete.
    EXPECT_EQ(0, receiver->GetLength()) << chunk;
    EXPECT_EQ((std::vector<uint64_t>{maco::MakeGridKeyEx(15, 100, 200, kSmartDataType, 0),
                                     maco::MakeGridKeyEx(16, 0xABC, 0xDEF, kSmartDataType, 0)}),
              stored)
        << chunk;
  }
  // The stored value: receive time, both versions, the payload as received.
  const std::string value = Stored(0xABC, 0xDEF, 16);
  // Stops here when the tile is missing, because the word reads below index bytes 0 to 11
  // unchecked.
  ASSERT_GT(value.size(), 12u);
  // Reads a little-endian word. The cast to an unsigned byte comes first because a signed char
  // would extend its sign: 1700000000 is 0x6553F100, and its byte 0xF1 would otherwise fill the
  // upper bits with ones.
  auto word = [&value](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(value[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(value[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(value[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(value[at + 3])) << 24;
  };
  EXPECT_EQ(static_cast<uint32_t>(kNow), word(0));
  EXPECT_EQ(4u, word(4));
  EXPECT_EQ(6u, word(8));
  const std::string record = bmd::FixtureSmartTileRecord(16, 0xABC, 0xDEF, "second tile", 4, 6);
  // A record has 8 head bytes and 12 more before its payload, while the stored value has three
  // words, 12 bytes, before it. From there on both must be identical, trailing CRC included.
  EXPECT_EQ(record.substr(8 + 12), value.substr(12));
  // The key is MurmurHash64B of the key text.
  const std::string text = "1-ABC-DEF-10-b";
  // The key text joins the number 1, the tile name and the data type with dashes. The name is in
  // upper-case hex (level 16 gives 10), the data type in lower case (11 gives b).
  EXPECT_EQ(qtk::MurmurHash64B(text.data(), text.size(), 0), SmartTileStoreKey(1, "ABC-DEF-10", 11));
}

TEST_F(ReceiverTest, MalformedStreamsStop) {
  struct Case {
    const char* what;
    std::string stream;
    bool error;
    int32_t storedTiles;
  };
  // Eight zero bytes form a full record head with length 0. The good record put after it in the
  // table must not be stored, which shows that reading really ended.
  std::string zeroLength = StreamHeader() + std::string(8, '\0');
  // The length bytes are little-endian, giving 0x7FFFFFFF. A receiver that merely waited for the
  // rest would report no error, so this case needs a real upper limit.
  std::string hugeLength = StreamHeader() + std::string("\xFF\xFF\xFF\x7F", 4) + std::string(4, '\0');
  // Incomplete input is not an error: a lone header, or a record cut after 20 bytes where its
  // payload would start, just waits. A tile stored before the bad record still counts.
  const Case cases[] = {
      {"header word not zero", StreamHeader(1) + bmd::FixtureSmartTileRecord(15, 1, 2, "x", 1, 1), true, 0},
      {"body length 0", zeroLength + bmd::FixtureSmartTileRecord(15, 1, 2, "x", 1, 1), true, 0},
      {"body longer than any tile", hugeLength, true, 0},
      {"tile after a good one, then length 0",
       StreamHeader() + bmd::FixtureSmartTileRecord(15, 1, 2, "x", 1, 1) + std::string(8, '\0'), true, 1},
      {"header alone", StreamHeader(), false, 0},
      {"a partial record waits", StreamHeader() + bmd::FixtureSmartTileRecord(15, 1, 2, "x", 1, 1).substr(0, 20), false,
       0},
  };
  for (const Case& c : cases) {
    auto receiver = Make();
    receiver->Receive(c.stream.data(), static_cast<int32_t>(c.stream.size()));
    EXPECT_EQ(c.error, receiver->HasError()) << c.what;
    EXPECT_EQ(c.storedTiles, receiver->StoredTiles()) << c.what;
  }
}

TEST_F(ReceiverTest, RecordsAboveLevelTwentyAreSkippedAndReadingGoesOn) {
  // Levels 21 and 20 sit on either side of the limit. The rejected record comes first, so storing
  // the second proves that its body was stepped over by the right length.
  std::string high = bmd::FixtureSmartTileRecord(21, 1, 2, "too fine", 1, 1);
  const std::string stream = StreamHeader() + high + bmd::FixtureSmartTileRecord(20, 1, 2, "fine", 1, 1);
  auto receiver = Make();
  ASSERT_TRUE(receiver->Receive(stream.data(), static_cast<int32_t>(stream.size())));
  EXPECT_EQ(1, receiver->SkippedRecords());
  EXPECT_EQ(1, receiver->StoredTiles());
  EXPECT_EQ(0, receiver->GetLength());
  EXPECT_FALSE(Stored(1, 2, 20).empty());
  EXPECT_TRUE(Stored(1, 2, 21).empty());
  // A body too short for its tile id is ignored as well.
  std::string shortBody =
      StreamHeader() + std::string("\x04\0\0\0\0\0\0\0abcd", 12) + bmd::FixtureSmartTileRecord(15, 3, 4, "after", 1, 1);
  // A new receiver starts its counters at zero and expects a stream header again. The short record
  // declares a body of 4 bytes, "abcd", which is skipped by that length.
  auto second = Make();
  ASSERT_TRUE(second->Receive(shortBody.data(), static_cast<int32_t>(shortBody.size())));
  EXPECT_EQ(1, second->StoredTiles());
  EXPECT_EQ(1, second->SkippedRecords());
}

TEST_F(ReceiverTest, DamagedTilesAreNeverKeptButCountedAndNamed) {
  auto receiver = Make();
  // Far more failures than any window would forgive: none is kept.
  std::string stream = StreamHeader();
  // The last argument damages the record. The column runs from 0 to 59, so each failure has its
  // own key.
  for (int i = 0; i < 60; ++i) stream += bmd::FixtureSmartTileRecord(15, i, 7, "damaged", 1, 1, true);
  // Receive still succeeds: a failed check drops that tile but does not end the stream.
  ASSERT_TRUE(receiver->Receive(stream.data(), static_cast<int32_t>(stream.size())));
  EXPECT_EQ(0, receiver->StoredTiles());
  EXPECT_TRUE(Stored(55, 7, 15).empty());
  ASSERT_EQ(60u, failed.size());
  EXPECT_EQ(maco::MakeGridKeyEx(15, 0, 7, kSmartDataType, 0), failed[0]);
  // The first failure opened the window at 0; the 59 after it are counted.
  EXPECT_EQ(kNow, receiver->CrcWindowStart());
  EXPECT_EQ(59, receiver->CrcFailures());
  // A new window an hour later starts counting again.
  now += 3600;
  // Sent without a stream header, because the same receiver is still reading the same stream.
  const std::string late = bmd::FixtureSmartTileRecord(15, 99, 7, "damaged", 1, 1, true);
  receiver->Receive(late.data(), static_cast<int32_t>(late.size()));
  // Exactly 3600 seconds is already enough for a new window. This failure opens it and is
  // therefore not counted itself, so the count falls from 59 to 0 and not to 1.
  EXPECT_EQ(0, receiver->CrcFailures());
  EXPECT_EQ(kNow + 3600, receiver->CrcWindowStart());
}

TEST(SmartTilePayloadTest, IntactPayloads) {
  const std::string body = "abcdefgh";
  const uint32_t crc = qtk::Crc32(body.data(), static_cast<uint32_t>(body.size()));
  std::string good = body;
  // Appends the CRC-32 of the data as four little-endian bytes, the form in which a payload ends.
  for (int i = 0; i < 4; ++i) good.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  struct Case {
    std::string payload;
    bool intact;
  };
  // A payload starting with bytes 1, 2, 3, 4 passes without a matching CRC, but only three of
  // those bytes do not. Anything under four bytes cannot hold a CRC and fails; four zero bytes are
  // an empty body with its correct CRC.
  const Case cases[] = {
      {good, true},
      {good.substr(0, good.size() - 1) + "x", false},
      {std::string("\x01\x02\x03\x04 unchecked", 14), true},
      {std::string("\x01\x02\x03", 3), false},
      {"abc", false},
      {std::string(4, '\0'), true},  // the CRC of nothing is 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.intact, SmartTilePayloadIntact(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                               static_cast<uint32_t>(c.payload.size())))
        << c.payload.size();
  }
  // A null pointer is refused even with a nonzero length, before any byte is read.
  EXPECT_FALSE(SmartTilePayloadIntact(nullptr, 10));
}

TEST(SmartTileIdTest, PackedIdsRoundTrip) {
  // At level 20 the largest column is 1048575, which fills 20 bits, so a packing that let the
  // column spill into the level or row would show up here.
  for (const PackedTileId id :
       {PackedTileId{20, (1 << 20) - 1, 5}, PackedTileId{0, 0, 0}, PackedTileId{15, 26978, 9514}}) {
    const PackedTileId back = UnpackTileId(PackTileId(id.level, id.x, id.y));
    EXPECT_EQ(id.level, back.level);
    EXPECT_EQ(id.x, back.x);
    EXPECT_EQ(id.y, back.y);
  }
  EXPECT_EQ("ABC-DEF-10", SmartTileName(0xABC, 0xDEF, 16));
}

// --- the grid parser ---

class GridParserTest : public ::testing::Test {
 protected:
  // A grid of the view's source and the parse of `blob` into it.
  void* ParseInto(const std::string& blob, int32_t startState = vitrel::kTileExpansionEntrusted) {
    // Each call replaces the grid, its resource and the record, so the cases of one test do not
    // see each other's results.
    grid = vitrel::MakeSmart<SmartGrid>(tiles.source.Get(), tiles.view.Framework());
    grid->SetGuid(tiletest::CityKey(15));
    grid->Touch();
    resource = grid->GetCurrentResource();
    // A known start state lets a test tell a parse that left the state alone from one that set it.
    resource->SetState(startState);
    record = CZvCommonGridData::Create(kSmartDataType);
    if (!blob.empty())
      record->SetData(reinterpret_cast<const uint8_t*>(blob.data()), static_cast<int32_t>(blob.size()));
    vitrel::ParserParameter param;
    param.framework = tiles.view.Framework();
    param.resource = resource;
    param.data = record.Get();
    SmartGridParser parser;
    return parser.DoParse(&param);
  }
  // A stored blob: 12 header bytes, the content length, 9 bytes, records.
  static std::string Blob(uint32_t contentLength, const std::string& records) {
    // The records start at byte 25 (12 + 4 + 9). The content length also counts the 9 bytes before
    // them, so a length of 9 means no records and 10 means one byte.
    std::string blob(12, '\0');
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>((contentLength >> (8 * i)) & 0xFF));
    blob.append(9, '\0');
    return blob + records;
  }

  // Declared first so that the view and its source are destroyed after the grid made from them.
  tiletest::TileView tiles;
  vitrel::SmartPtr<SmartGrid> grid;
  CZvCommonGridResource* resource = nullptr;
  vitrel::SmartPtr<CZvCommonGridData> record;
};

TEST_F(GridParserTest, UnusableTilesHaveNoData) {
  struct Case {
    const char* what;
    std::string blob;
    bool returned;
    int32_t state;
    bool empty;
  };
  // The first two blobs are refused: one ends where records would start, the other is 37 bytes
  // long, so its mark and not its size decides. The rest return the record with the state
  // untouched, even when the length claims 100000 bytes and only 3 follow.
  const Case cases[] = {
      {"25 bytes", std::string(25, '\0'), false, vitrel::kTileNoData, true},
      {"VMP4", std::string(12, '\0') + std::string("VMP4\0", 5) + std::string(20, 'v'), false, vitrel::kTileNoData,
       true},
      {"content length 0", Blob(0, "xyz"), true, vitrel::kTileExpansionEntrusted, false},
      {"content length 9", Blob(9, "xyz"), true, vitrel::kTileExpansionEntrusted, false},
      {"one byte of records", Blob(10, "x"), true, vitrel::kTileExpansionEntrusted, false},
      {"content longer than the blob", Blob(100000, "xyz"), true, vitrel::kTileExpansionEntrusted, false},
  };
  for (const Case& c : cases) {
    void* result = ParseInto(c.blob);
    EXPECT_EQ(c.returned, result == record.Get()) << c.what;
    EXPECT_EQ(c.state, resource->GetState()) << c.what;
    // Marked as failed; the others are left as they were.
    if (c.empty) EXPECT_TRUE(resource->IsEmpty()) << c.what;
    EXPECT_TRUE(grid->m_items.empty()) << c.what;
  }
}

TEST_F(GridParserTest, AStoredCityTileFillsTheGrid) {
  const std::string scene = tiletest::CityScene();
  // The CRC word after the records is not handed on.
  void* result = ParseInto(Blob(static_cast<uint32_t>(9 + scene.size()), scene + "CRC!"));
  // The content length given is 9 plus the scene's size, which leaves the four trailing bytes
  // outside the parsed range.
  EXPECT_EQ(record.Get(), result);
  EXPECT_FALSE(grid->m_items.empty());
  EXPECT_FALSE(resource->IsEmpty());

  // No record at all: no data.
  vitrel::ParserParameter param;
  // Reuses the resource that was just filled, so the no-data state seen below must come from this
  // second parse.
  param.resource = resource;
  SmartGridParser parser;
  EXPECT_EQ(nullptr, parser.DoParse(&param));
  EXPECT_EQ(vitrel::kTileNoData, resource->GetState());
}

}  // namespace
}  // namespace smartmap
