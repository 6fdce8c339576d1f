// The render-data reads of the online map data service against a store of
// its own: the stored form and its check, what a read answers per key, and
// the reads it refuses.
#include "map_data/online_data/render_data_service.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/tests/tile_service_provider.h"

namespace veld {
namespace sd {
namespace {

// Keeps render data by {group, business, key, text key}.
class RenderDataStore : public IOnlineTileStore {
 public:
  using Key = std::tuple<uint32_t, uint32_t, uint64_t, std::string>;
  // The tile half of the interface is stubbed: filing is refused and a read answers missing with
  // its output cleared.
  bool fileTile(int32_t, uint64_t, const uint8_t*, size_t) override { return false; }
  OnlineTileRead readTile(int32_t, uint64_t, std::string* out) override {
    out->clear();
    return OnlineTileRead::kMissing;
  }
  bool fileRenderData(RenderDataID id, uint64_t key, const std::string& textKey, const uint8_t* data,
                      size_t size) override {
    kept[Key(id.groupId, id.businessId, key, textKey)].assign(reinterpret_cast<const char*>(data), size);
    return true;
  }
  // Found or missing depends on the entry and not on its length, so an entry with empty bytes
  // still answers kFound; a miss empties the output.
  OnlineTileRead readRenderData(RenderDataID id, uint64_t key, const std::string& textKey, std::string* out) override {
    auto it = kept.find(Key(id.groupId, id.businessId, key, textKey));
    *out = it != kept.end() ? it->second : std::string();
    return it != kept.end() ? OnlineTileRead::kFound : OnlineTileRead::kMissing;
  }
  std::map<Key, std::string> kept;
};

// A null pointer becomes an empty string, since std::string must not read from null. A missing
// blob and an empty one look alike here, so the read test also compares the pointer itself.
std::string bytesOf(const uint8_t* data, uint32_t size) {
  return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

TEST(RenderDataServiceTest, StoredFormRoundTripsAndDamagedBytesAreRefused) {
  const std::string payload = "payload bytes";
  const std::string extra = "extra";
  const std::string good =
      RenderDataService::pack(41, 1700000000, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                              reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
  RenderDataService::Unpacked out;
  // Asserted rather than expected, because the offsets used below mean nothing unless unpack
  // succeeded.
  ASSERT_TRUE(RenderDataService::unpack(good, &out));
  EXPECT_EQ(41u, out.version);
  EXPECT_EQ(1700000000u, out.time);
  EXPECT_EQ(payload, good.substr(out.dataAt, out.size));
  EXPECT_EQ(extra, good.substr(out.extraAt, out.extraSize));
  // Two null parts of size 0 still make a record that passes the check. The sizes 13 and 5 from
  // the first unpack are still in out, so the zero sum needs unpack to write both.
  const std::string empty = RenderDataService::pack(1, 2, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(RenderDataService::unpack(empty, &out));
  EXPECT_EQ(0u, out.size + out.extraSize);

  auto changed = [&](size_t at, char to) {
    std::string s = good;
    s[at] = to;
    return s;
  };
  // The cases rely on the stored layout: magic at offset 0, version at 4, payload size at 12.
  // Writing 42 over the version's 41 leaves a plausible number, so only a check that covers the
  // header can refuse it. The size 127 claims far more than the 13 payload bytes present.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"cut in the header", good.substr(0, 10)},
      {"cut in the payload", good.substr(0, good.size() - 1)},
      {"a byte more", good + "x"},
      {"other magic", changed(0, 'X')},
      {"payload changed", changed(24, 'P')},
      {"version changed", changed(4, 42)},
      {"payload size beyond the bytes", changed(12, 127)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(RenderDataService::unpack(c.bytes, &out));
  }
}

TEST(RenderDataServiceTest, ReadAnswersEveryKeyFromTheStoreOrAsMissing) {
  online_data_test::TileServiceProvider provider;
  RenderDataService service(&provider);
  RenderDataReadParam param;
  param.dataType = 30;
  param.groupId = 7;
  param.businessId = 9;
  param.keys = {1, 2, 3};
  param.requestKind = mapdata::kReadKindLocalOnly;
  std::vector<RenderDataBlob> blobs;
  RenderDataBytes bytes;
  // Before the tile service runs, and without keys: nothing is read.
  EXPECT_FALSE(service.read(param, &blobs, &bytes));
  ASSERT_TRUE(provider.service->init(SDTileRequestConfig()));
  RenderDataReadParam none = param;
  none.keys.clear();
  EXPECT_FALSE(service.read(none, &blobs, &bytes));
  EXPECT_TRUE(blobs.empty());

  // The test keeps its own share of the store, so it can add entries after the service has it.
  auto store = std::make_shared<RenderDataStore>();
  service.setStore(store);
  const std::string one = "first data set";
  store->kept[RenderDataStore::Key(7, 9, 1, "")] =
      RenderDataService::pack(5, 6, reinterpret_cast<const uint8_t*>(one.data()), one.size(), nullptr, 0);
  // Key 2: bytes that fail their check. Key 1 of another business: not ours.
  store->kept[RenderDataStore::Key(7, 9, 2, "")] = "RDS1 damaged";
  // Key 3 is filed under business 8 while the read asks for business 9, so it has to come back
  // missing.
  store->kept[RenderDataStore::Key(7, 8, 3, "")] =
      RenderDataService::pack(5, 6, reinterpret_cast<const uint8_t*>(one.data()), one.size(), nullptr, 0);
  param.forceFlags = {false, false, false};
  std::vector<int32_t> called;
  param.blobCallback = [&](const RenderDataBlob& blob) { called.push_back(blob.status); };
  // The read succeeds although two of its three keys have no usable data: the outcome per key is
  // in the blob's status, and a damaged entry reads as missing.
  ASSERT_TRUE(service.read(param, &blobs, &bytes));
  ASSERT_EQ(3u, blobs.size());
  EXPECT_EQ(
      (std::vector<int32_t>{mapdata::kBlobStatusCurrent, mapdata::kBlobStatusMissing, mapdata::kBlobStatusMissing}),
      called);
  EXPECT_EQ(one, bytesOf(blobs[0].data, blobs[0].size));
  EXPECT_EQ(5u, blobs[0].firstVersion);
  EXPECT_EQ(6u, blobs[0].time);
  EXPECT_EQ(7u, blobs[0].groupId);
  EXPECT_EQ(9u, blobs[0].businessId);
  EXPECT_EQ(30, blobs[0].dataType);
  EXPECT_EQ(nullptr, blobs[1].data);
  // A local-only read asks nothing online.
  EXPECT_EQ(0u, service.inFlightCount());

  // Forced keys read what is stored as being refreshed.
  blobs.clear();
  // The callback only appends, so without this, index 0 would still hold the status from the first
  // read.
  called.clear();
  param.forceFlags = {true};
  ASSERT_TRUE(service.read(param, &blobs, &bytes));
  EXPECT_EQ(mapdata::kBlobStatusRefreshing, called[0]);
  EXPECT_EQ(one, bytesOf(blobs[0].data, blobs[0].size));

  // Text keys are their own entries.
  RenderDataReadParam text = param;
  text.requestCode = kRenderDataReadByText;
  // The numeric keys 1, 2 and 3 were copied along from param, yet one blob is expected: a text
  // read goes by dataKeys.
  text.dataKeys = {"a"};
  text.forceFlags.clear();
  // Text entries are filed under numeric key 0. Only 3 bytes are packed, so the expected "fir"
  // differs from what key 1 answers.
  store->kept[RenderDataStore::Key(7, 9, 0, "a")] =
      RenderDataService::pack(8, 6, reinterpret_cast<const uint8_t*>(one.data()), 3, nullptr, 0);
  blobs.clear();
  ASSERT_TRUE(service.read(text, &blobs, &bytes));
  ASSERT_EQ(1u, blobs.size());
  EXPECT_EQ("a", blobs[0].textKey);
  EXPECT_EQ("fir", bytesOf(blobs[0].data, blobs[0].size));
  provider.service->unInit();
}

}  // namespace
}  // namespace sd
}  // namespace veld
