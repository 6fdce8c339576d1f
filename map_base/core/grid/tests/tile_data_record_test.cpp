/*
 * Checks the records that hold a tile's bytes: who owns the bytes, what counts as empty, what
 * survives new data and how images are classified. The factory makes a record for a data type,
 * SetData copies or adopts bytes or Bind borrows them, and OnDataSet then tells whether they are
 * usable. For image types the bytes lose a four-byte prefix, and the record notes whether the rest
 * is an encoded image or a texture. That flag lasts from one tile to the next, so the image cases
 * depend on what the record held before.
 */
#include "map_base/core/grid/tile_data_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "qtk/checksum.h"
#include "render/base/ref_counted.h"

namespace {

using vitrel::SmartPtr;

// One type that gets the plain record and one that gets the image record, as the factory test
// confirms.
constexpr int32_t kPlainType = maco::kMapDataStandard;
constexpr int32_t kImageType = maco::kMapDataSatellite;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> RecordBytes(const CZvCommonGridData& record) {
  // Null data becomes an empty vector, so this helper can't tell missing bytes from zero bytes;
  // tests that care look at GetData itself.
  if (record.GetData() == nullptr) return {};
  return std::vector<uint8_t>(record.GetData(), record.GetData() + record.GetDataSize());
}

TEST(TileDataRecordTest, FactoryPicksTheRecordOfTheDataType) {
  struct Case {
    int32_t type;
    bool image;
    bool traffic;
  };
  const Case cases[] = {
      {maco::kMapDataSatellite, true, false},    {maco::kMapDataType7, true, false},
      {maco::kMapDataType45, true, false},       {maco::kMapDataType46, true, false},
      {maco::kMapDataTraffic, false, true},      {maco::kMapDataStandard, false, false},
      {maco::kMapDataRoadTerrain, false, false}, {maco::kMapDataType8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(c.type);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetDataType(), c.type);
    // Both casts are compared with the table, so a plain type must fail both and a special type
    // must match just its own class.
    EXPECT_EQ(dynamic_cast<CZvImageGridData*>(record.Get()) != nullptr, c.image);
    EXPECT_EQ(dynamic_cast<TMCGridData*>(record.Get()) != nullptr, c.traffic);
    EXPECT_TRUE(record->HasNoData());
    EXPECT_EQ(record->GetData(), nullptr);
    EXPECT_EQ(record->GetDataLifetime(), CZvCommonGridData::kDefaultDataLifetimeSeconds);
  }
}

TEST(TileDataRecordTest, SetDataKeepsACopyThatOutlivesTheCallersBuffer) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  {
    std::vector<uint8_t> source = Bytes("tile bytes");
    record->SetData(source.data(), static_cast<int32_t>(source.size()));
    EXPECT_NE(record->GetData(), source.data());
    // Overwrites the caller's bytes before the buffer is freed: a record that had kept the pointer
    // would now show zeros.
    source.assign(source.size(), 0);
  }
  EXPECT_EQ(RecordBytes(*record), Bytes("tile bytes"));
  EXPECT_FALSE(record->HasNoData());
  EXPECT_TRUE(record->OnDataSet());

  // A second SetData replaces (and frees) the first copy.
  record->SetData(Bytes("xy").data(), 2);
  EXPECT_EQ(RecordBytes(*record), Bytes("xy"));
}

TEST(TileDataRecordTest, SetDataAdoptsAMovedBuffer) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  std::vector<uint8_t> buffer = Bytes("adopted");
  // Taken before the move. A moved vector hands over its storage, so finding the same address in
  // the record proves that nothing was copied.
  const uint8_t* storage = buffer.data();
  record->SetData(std::move(buffer));
  EXPECT_EQ(record->GetData(), storage);
  EXPECT_EQ(record->GetDataSize(), 7);
  EXPECT_FALSE(record->HasNoData());
}

TEST(TileDataRecordTest, BadDataLeavesTheRecordEmpty) {
  const uint8_t bytes[] = {1, 2, 3};
  struct Case {
    const char* name;
    const uint8_t* data;
    int32_t size;
  };
  const Case cases[] = {
      {"null with a size", nullptr, 5},
      {"zero size", bytes, 0},
      {"negative size", bytes, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
    // Filled with good bytes first, so the bad call has to clear the record and not merely leave
    // it untouched.
    record->SetData(bytes, 3);
    record->SetData(c.data, c.size);
    EXPECT_EQ(record->GetData(), nullptr);
    EXPECT_EQ(record->GetDataSize(), 0);
    EXPECT_TRUE(record->HasNoData());
  }
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  // The adopting overload follows the same rule: an empty vector leaves a null pointer, not a
  // pointer to zero bytes.
  record->SetData(std::vector<uint8_t>());
  EXPECT_TRUE(record->HasNoData());
  EXPECT_EQ(record->GetData(), nullptr);
}

// Bound bytes stay the caller's: the record must not free them (ASan reports
// a free of a stack buffer), and its own copy goes.
TEST(TileDataRecordTest, BoundBytesAreBorrowed) {
  uint8_t stack_bytes[] = {9, 8, 7, 6};
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  record->SetData(Bytes("owned").data(), 5);
  EXPECT_TRUE(record->Bind(stack_bytes, 4));
  EXPECT_EQ(record->GetData(), stack_bytes);
  EXPECT_EQ(record->GetDataSize(), 4);
  // A refused Bind changes nothing, unlike SetData with null, which empties the record.
  EXPECT_FALSE(record->Bind(nullptr, 4));
  EXPECT_EQ(record->GetData(), stack_bytes);
  record.Reset();
  EXPECT_EQ(stack_bytes[0], 9);
}

TEST(TileDataRecordTest, ExtraDataIsOwnedLikeTheData) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  std::vector<uint8_t> source = Bytes("extra");
  record->SetExtraData(source.data(), 5);
  source.assign(5, 0);
  ASSERT_EQ(record->GetExtraDataSize(), 5);
  EXPECT_EQ(std::string(record->GetExtraData(), record->GetExtraData() + 5), "extra");
  // Null clears the extra data whatever size comes with it: the size reads 0 afterwards, not 9.
  record->SetExtraData(nullptr, 9);
  EXPECT_EQ(record->GetExtraData(), nullptr);
  EXPECT_EQ(record->GetExtraDataSize(), 0);
  std::vector<uint8_t> moved = Bytes("second");
  const uint8_t* storage = moved.data();
  record->SetExtraData(std::move(moved));
  EXPECT_EQ(record->GetExtraData(), storage);
}

// The providers set the metadata around SetData; new bytes must not reset it,
// and marking a record stale touches only its data time.
TEST(TileDataRecordTest, NewDataAndStaleMarkKeepTheMetadata) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kPlainType);
  record->SetStatus(kGridDataStatusNeedsOnline);
  record->SetContentHash(0xC0FFEEu);
  record->SetVersion(77);
  record->SetDataTime(1700000000);
  record->SetAttribute(3);
  record->SetNeedsOnlineData(true);
  record->SetVersionExempt(true);
  record->SetLanguage("zh-Hans");
  record->SetData(Bytes("abc").data(), 3);
  // Even emptying the record keeps the metadata, so a provider may set it before or after the
  // bytes.
  record->SetData(std::vector<uint8_t>());
  record->MarkStale();
  EXPECT_EQ(record->GetDataTime(), CZvCommonGridData::kStaleDataTime);
  EXPECT_EQ(record->GetStatus(), kGridDataStatusNeedsOnline);
  EXPECT_EQ(record->GetContentHash(), 0xC0FFEEu);
  EXPECT_EQ(record->GetVersion(), 77);
  EXPECT_EQ(record->GetAttribute(), 3);
  EXPECT_TRUE(record->NeedsOnlineData());
  EXPECT_TRUE(record->IsVersionExempt());
  // No setter above touched this flag, so it must still be false.
  EXPECT_FALSE(record->GetDataSourceFlag());
  EXPECT_EQ(record->GetLanguage(), "zh-Hans");
}

// --- image records -------------------------------------------------------------------

const std::vector<uint8_t> kPrefix = {0xAA, 0xBB, 0xCC, 0xDD};

// A re-saved texture tile as the store keeps it: the CRC-32 of the rest,
// little-endian, in front.
std::vector<uint8_t> WithCrc(const std::vector<uint8_t>& body) {
  const uint32_t crc = qtk::Crc32(body.data(), static_cast<uint32_t>(body.size()));
  // Lowest byte first: a checksum of 0x11223344 would be stored as 44 33 22 11.
  std::vector<uint8_t> out = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                              static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Takes the first part by value, so joining onto kPrefix leaves the constant unchanged.
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ImageGridDataTest, StripsThePrefixAndClassifiesTheImage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stored;
    bool start_encoded;  // set by an earlier tile of the record
    bool result;
    int32_t size;
    bool encoded;
  };
  // Sizes are what remains after the four prefix bytes. For "png", 4 + 8 + 4 bytes are stored and
  // 12 remain; the bare 8-byte signature is refused and not marked encoded. A 5-byte JPEG is
  // refused too, yet it does turn the flag to encoded. A texture must match the checksum in its
  // prefix, otherwise no bytes are left and the flag stays as it was. Unknown content such as the
  // GIF text is accepted and keeps the earlier flag, which is why it is tried from both starts.
  const Case cases[] = {
      {"png", Join(Join(kPrefix, kPng), {0, 0, 0, 13}), false, true, 12, true},
      {"png signature only", Join(kPrefix, kPng), false, false, 8, false},
      {"jpeg", Join(kPrefix, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I'}), false, true, 9, true},
      {"short jpeg", Join(kPrefix, {0xFF, 0xD8, 0xFF, 0xE0, 0}), false, false, 5, true},
      {"etc2", WithCrc(Bytes("ETC2 texture")), true, true, 12, false},
      {"etc2 whose crc fails", Join(kPrefix, Bytes("ETC2 texture")), true, false, 0, true},
      {"neither keeps encoded", Join(kPrefix, Bytes("GIF89a....")), true, true, 10, true},
      {"neither keeps texture", Join(kPrefix, Bytes("GIF89a....")), false, true, 10, false},
      {"two bytes left", Join(kPrefix, Bytes("ET")), false, false, 2, false},
      {"prefix only", kPrefix, true, false, 0, true},
      {"shorter than the prefix", {1, 2}, true, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kImageType);
    // A new image record starts as encoded, so only the texture start needs an earlier tile.
    if (!c.start_encoded) {
      // An ETC2 tile first leaves the record classified as a texture.
      std::vector<uint8_t> etc2 = WithCrc(Bytes("ETC2 texture"));
      record->SetData(etc2.data(), static_cast<int32_t>(etc2.size()));
      ASSERT_TRUE(record->OnDataSet());
      ASSERT_FALSE(record->IsEncodedImage());
    }
    record->SetData(c.stored.data(), static_cast<int32_t>(c.stored.size()));
    EXPECT_EQ(record->OnDataSet(), c.result);
    // A refused tile counts as no data even when bytes remain, as with the 8 bytes of the lone PNG
    // signature. Callers can't take a non-null GetData as proof of a usable tile.
    EXPECT_EQ(record->HasNoData(), !c.result);
    EXPECT_EQ(record->GetDataSize(), c.size);
    EXPECT_EQ(record->GetData() == nullptr, c.size == 0);
    if (c.size > 0) {
      // What is left must be the stored tile from its fifth byte on, unchanged.
      EXPECT_EQ(RecordBytes(*record), std::vector<uint8_t>(c.stored.begin() + 4, c.stored.end()));
    }
    EXPECT_EQ(record->IsEncodedImage(), c.encoded);
  }
}

TEST(ImageGridDataTest, WithoutDataThereIsNothingToStrip) {
  SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(kImageType);
  EXPECT_FALSE(record->OnDataSet());
  EXPECT_EQ(record->GetData(), nullptr);
  // The starting value that the cases above rely on: encoded until a texture tile says otherwise.
  EXPECT_TRUE(record->IsEncodedImage());
}

}  // namespace
