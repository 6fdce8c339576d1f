// The records, the stored-tile blob codec, the in-memory tile store and the
// managers' answers without a network answer.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/global_versions.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/memory_tile_store.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/request_pacer.h"
#include "map_data/online_data/sd_data_manager.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/online_data/tests/fake_online_tile_store.h"
#include "map_data/online_data/tests/global_version_wire.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "map_data/online_data/traffic_tile_check.h"
#include "qtk/checksum.h"

namespace veld {
namespace mapdata {
namespace {

TEST(RequestConfig, FieldsAreHeldToTheirBounds) {
  struct Case {
    const char* name;
    uint16_t base, perStep;
    uint32_t cumulated;
    uint16_t failures, restraint, expiry, priority;
    uint16_t wantBase, wantPerStep;
    uint32_t wantCumulated;
    uint16_t wantFailures, wantRestraint, wantExpiry, wantPriority;
  };
  const Case cases[] = {
      {"zeros", 0, 0, 0, 0, 0, 0, 0, 100, 3, 1000, 5, 60, 1, 0},
      {"above", 65535, 65535, 0xFFFFFFFFu, 65535, 65535, 65535, 65535, 10000, 10, 60000, 60, 1800, 10080, 100},
      {"inside", 500, 5, 8000, 10, 120, 2, 10, 500, 5, 8000, 10, 120, 2, 10},
      {"cumulated below base", 5000, 3, 1200, 5, 60, 1, 100, 5000, 3, 5000, 5, 60, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sd::SDRequestConfig in;
    in.dataType = 1;
    in.groupKey = 9;
    in.enableInterval = 1;
    in.baseIntervalMs = c.base;
    in.requestsPerStep = c.perStep;
    in.maxCumulatedIntervalMs = c.cumulated;
    in.failuresBeforeRestraint = c.failures;
    in.restraintSeconds = c.restraint;
    in.expiryTime = c.expiry;
    in.priority = c.priority;
    const sd::SDRequestConfig out = sd::NormalizeRequestConfig(in);
    EXPECT_EQ(c.wantBase, out.baseIntervalMs);
    EXPECT_EQ(c.wantPerStep, out.requestsPerStep);
    EXPECT_EQ(c.wantCumulated, out.maxCumulatedIntervalMs);
    EXPECT_EQ(c.wantFailures, out.failuresBeforeRestraint);
    EXPECT_EQ(c.wantRestraint, out.restraintSeconds);
    EXPECT_EQ(c.wantExpiry, out.expiryTime);
    EXPECT_EQ(c.wantPriority, out.priority);
    EXPECT_EQ(1, out.dataType);
    EXPECT_EQ(9, out.groupKey);
    EXPECT_EQ(1, out.enableInterval);
  }
}

// The pacer on a clock of the test's: at most requestsPerStep open and per
// step, steps baseIntervalMs apart, the rest in order; a type without a
// record, or whose record is off, is not paced.
TEST(RequestPacer, BoundsOpenRequestsAndSpacesItsStepsAndKeepsTheOrder) {
  uint64_t now = 1000;
  sd::RequestPacer pacer([&now] { return now; });
  EXPECT_TRUE(pacer.admit(5, 1));  // no record
  sd::SDRequestConfig config;
  config.dataType = 1;
  config.enableInterval = 1;
  config.baseIntervalMs = 200;
  config.requestsPerStep = 3;
  pacer.setConfig(config);
  for (uint64_t id = 1; id <= 3; ++id) EXPECT_TRUE(pacer.admit(1, id)) << id;
  for (uint64_t id = 4; id <= 8; ++id) EXPECT_FALSE(pacer.admit(1, id)) << id;
  EXPECT_EQ(3u, pacer.open(1));
  EXPECT_EQ(5u, pacer.waiting(1));
  uint64_t due = 0;
  // Open requests hold the others back; an ended one frees a place only once
  // the step's interval is over.
  pacer.end(1, 2);
  EXPECT_TRUE(pacer.release(1, &due).empty());
  EXPECT_EQ(200u, due);
  EXPECT_EQ(200u, pacer.dueInMs(1));
  now += 200;
  EXPECT_EQ(std::vector<uint64_t>{4}, pacer.release(1, &due));
  EXPECT_EQ(0u, due);  // waits for an open one to end
  pacer.end(1, 1);
  pacer.end(1, 3);
  EXPECT_EQ((std::vector<uint64_t>{5, 6}), pacer.release(1, &due));
  // A request dropped while it waits never comes out.
  pacer.end(1, 7);
  pacer.end(1, 4);
  EXPECT_TRUE(pacer.release(1, &due).empty());
  EXPECT_EQ(200u, due);
  // Switched off: everything that waits goes.
  config.enableInterval = 0;
  pacer.setConfig(config);
  EXPECT_EQ(std::vector<uint64_t>{8}, pacer.release(1, &due));
  EXPECT_TRUE(pacer.admit(1, 9));
  pacer.clear();
  EXPECT_EQ(0u, pacer.open(1));
}

TEST(GlobalVersionAnswer, DecodesWhatItNamesAndRefusesTheRest) {
  using global_version_test::Entry;
  using global_version_test::LaneVersion;
  std::string many;
  for (int i = 0; i <= 512; ++i) many += Entry(i + 1, 1);
  const std::string whole = Entry(1, 7) + Entry(38, 3) + Entry(1, 9, 5, 6) + LaneVersion("hd.2027");
  struct Case {
    const char* what;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"versions and a lane-level version", whole, true},
      {"a lane-level version alone", LaneVersion("v1"), true},
      {"a repeated entry keeps its last version", Entry(4, 1) + Entry(4, 2), true},
      {"empty: names nothing", "", false},
      {"a version over the signed range", Entry(1, 0x80000000u), false},
      {"more entries than the bound", many, false},
      {"a lane-level text over its bound", LaneVersion(std::string(129, 'v')), false},
      {"cut inside an entry", whole.substr(0, 3), false},
      {"not protobuf", "\xff\xff\xff\xff", false},
  };
  for (const Case& c : cases) {
    GlobalVersionAnswerData answer;
    answer.lndsVersion = "left over";
    EXPECT_EQ(c.decodes,
              DecodeGlobalVersionAnswer(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &answer))
        << c.what;
    if (!c.decodes) {
      EXPECT_TRUE(answer.versions.empty()) << c.what;
      EXPECT_TRUE(answer.lndsVersion.empty()) << c.what;
    }
  }

  GlobalVersionAnswerData answer;
  ASSERT_TRUE(DecodeGlobalVersionAnswer(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), &answer));
  GlobalGeoVersionTable table;
  table.update(answer);
  EXPECT_EQ(7u, table.version(1, 0, 0));
  EXPECT_EQ(9u, table.version(1, 5, 6));
  EXPECT_EQ(3u, table.version(38, 0, 0));
  EXPECT_EQ(0u, table.version(2, 0, 0));
  EXPECT_EQ("hd.2027", table.lndsVersion());
  // The observers' form: layer 0 only.
  EXPECT_EQ((std::unordered_map<int32_t, int32_t>{{1, 7}, {38, 3}}), table.baseVersions());
  // A later answer replaces its own entries and keeps the others.
  const std::string later = Entry(38, 4);
  ASSERT_TRUE(DecodeGlobalVersionAnswer(reinterpret_cast<const uint8_t*>(later.data()), later.size(), &answer));
  table.update(answer);
  EXPECT_EQ(4u, table.version(38, 0, 0));
  EXPECT_EQ(7u, table.version(1, 0, 0));
  EXPECT_EQ("hd.2027", table.lndsVersion());
}

TEST(ProfiledCacheType, ExactlyTheListedTypes) {
  const std::set<uint32_t> listed = {1,  2,  4,  36, 37, 39, 54, 57,  58,  62,  63,  64,  65,  66,  68,  69,  70,
                                     71, 73, 74, 76, 83, 93, 94, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118};
  for (uint32_t type = 0; type < 200; ++type) EXPECT_EQ(listed.count(type) != 0, isProfiledCacheType(type)) << type;
  EXPECT_FALSE(isProfiledCacheType(0xFFFFFFFFu));
}

// The tile reads' parameters are the map-data read request, with the tile
// reads' own parts empty.
TEST(ReadParam, StartsWithTypeSevenAndNothingElse) {
  static_assert(std::is_same<MapDataReadParam, veld::DataQueryParam>::value, "one read record");
  const MapDataReadParam param;
  EXPECT_EQ(7, param.dataType);
  EXPECT_EQ(14, param.extra.levelHint);
  EXPECT_EQ(0, param.requestKind);
  EXPECT_EQ(0, param.extra.forceBits);
  EXPECT_FALSE(param.blobCallback);
  EXPECT_TRUE(param.datakeys.empty() && param.keyVersions.empty() && param.keyFlags.empty());
}

// The map-data read request starts with type 7, level hint 14 and nothing
// else; a copy owns its vectors and strings.
TEST(DataQuery, StartsWithTypeSevenAndLevelHintFourteenAndCopiesWhole) {
  auto first = std::make_unique<veld::DataQueryParam>();
  EXPECT_EQ(7, first->dataType);
  EXPECT_EQ(0, first->priority);
  EXPECT_FALSE(first->completion);
  EXPECT_TRUE(first->keyBytes.empty() && first->keyFlags.empty() && first->datakeys.empty());
  EXPECT_TRUE(first->extQuery.empty() && first->extI18n.empty());
  const veld::DataQueryExtra& extra = first->extra;
  EXPECT_EQ(14, extra.levelHint);
  EXPECT_EQ(0.0f, extra.zoom);
  EXPECT_EQ(0, extra.reservedWord);
  EXPECT_EQ(0u, extra.layerId + extra.subLayerId);
  EXPECT_EQ(0u, extra.reserved);
  EXPECT_FALSE(extra.isOzk);
  EXPECT_EQ(0, extra.forceBits);
  EXPECT_TRUE(extra.tileNames.empty() && extra.identifier.empty() && extra.append_param.empty() &&
              extra.devicegrade.empty() && extra.theme.empty());

  first->datakeys = {5, 6};
  first->extI18n = "zh-Hans";
  first->extra.theme = "night";
  const veld::DataQueryParam copy = *first;
  first.reset();
  EXPECT_EQ((std::vector<uint64_t>{5, 6}), copy.datakeys);
  EXPECT_EQ("zh-Hans", copy.extI18n);
  EXPECT_EQ("night", copy.extra.theme);
}

// The requests refused at once.
TEST(DataQuery, IsRefusedWithoutKeysOrWithACompletion) {
  struct Case {
    int32_t dataType;
    bool keys;
    bool completion;
    bool taken;
  };
  const Case cases[] = {
      {kDataQueryTileLabels, false, false, false},
      {kDataQueryBuildings, false, false, false},
      {25, false, false, true},
      {kDataQuerySmartConfig, false, false, true},
      {kDataQueryViewConfig, false, false, true},
      {kDataQueryTileLabels, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataType);
    veld::DataQueryParam q;
    q.dataType = c.dataType;
    if (c.keys) q.datakeys = {1};
    if (c.completion) q.completion = [](size_t, const MapDataBlob&) {};
    EXPECT_EQ(c.taken, veld::IsReadableQuery(q));
  }
}

std::vector<uint8_t> toVector(const BlobBlock& block, size_t size) {
  return std::vector<uint8_t>(block.get(), block.get() + size);
}

TEST(BlobHeaderCodec, PacksAndUnpacksBothParts) {
  const BlobHeaderCodec codec;
  BlobHeader header;
  header.firstVersion = 8000;
  header.secondVersion = 0xA1B2C3D4u;
  header.time = 1700000000u;
  header.status = 1;
  header.online = 1;
  header.status6Flag = 6;
  const std::string first = "main buffer", second = "names";
  struct Case {
    const char* name;
    std::string a, b;
  };
  const Case cases[] = {
      {"both", first, second}, {"first only", first, ""}, {"second only", "", second}, {"none", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t size = 0;
    BlobBlock block =
        codec.pack(header, reinterpret_cast<const uint8_t*>(c.a.data()), static_cast<uint32_t>(c.a.size()),
                   reinterpret_cast<const uint8_t*>(c.b.data()), static_cast<uint32_t>(c.b.size()), &size);
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(kBlobCheckedHeaderSize + c.a.size() + c.b.size(), size);
    BlobParts parts;
    ASSERT_TRUE(codec.unpack(block.get(), size, &parts));
    EXPECT_TRUE(parts.checked);
    EXPECT_EQ(header.firstVersion, parts.header.firstVersion);
    EXPECT_EQ(header.secondVersion, parts.header.secondVersion);
    EXPECT_EQ(header.time, parts.header.time);
    EXPECT_EQ(header.status, parts.header.status);
    EXPECT_EQ(header.online, parts.header.online);
    EXPECT_EQ(header.status6Flag, parts.header.status6Flag);
    EXPECT_EQ(c.a, std::string(reinterpret_cast<const char*>(parts.first), parts.firstSize));
    EXPECT_EQ(c.b, std::string(reinterpret_cast<const char*>(parts.second), parts.secondSize));
  }
  // Little-endian words at fixed offsets.
  size_t size = 0;
  BlobBlock block = codec.pack(header, reinterpret_cast<const uint8_t*>(first.data()), 11, nullptr, 0, &size);
  const std::vector<uint8_t> v = toVector(block, size);
  EXPECT_EQ(0x40, v[0]);  // 8000 = 0x1F40
  EXPECT_EQ(0x1F, v[1]);
  EXPECT_EQ(0xD4, v[4]);
  EXPECT_EQ(11, v[12]);
  EXPECT_EQ(kBlobCodecVersion, v[kBlobHeaderCodecVersionOffset]);
  // The check: the CRC-32 of the header and of the parts.
  std::vector<uint8_t> covered(v.begin(), v.begin() + kBlobHeaderSize);
  covered.insert(covered.end(), v.begin() + kBlobCheckedHeaderSize, v.end());
  const uint32_t crc = qtk::Crc32(covered.data(), static_cast<uint32_t>(covered.size()));
  EXPECT_EQ(crc, v[20] | v[21] << 8 | v[22] << 16 | static_cast<uint32_t>(v[23]) << 24);
}

// A block written before blocks carried a check (codec version 1: its parts
// right after the 20-byte header) still reads, marked unchecked.
TEST(BlobHeaderCodec, ReadsBlocksWrittenWithoutACheck) {
  std::vector<uint8_t> old(kBlobHeaderSize, 0);
  old[0] = 0x40;  // first version 8000
  old[1] = 0x1F;
  old[12] = 3;  // first part size
  old[kBlobHeaderStatusOffset] = 0;
  old[kBlobHeaderCodecVersionOffset] = kBlobCodecVersionUnchecked;
  for (char c : std::string("abcde")) old.push_back(static_cast<uint8_t>(c));
  BlobParts parts;
  ASSERT_TRUE(BlobHeaderCodec().unpack(old.data(), old.size(), &parts));
  EXPECT_FALSE(parts.checked);
  EXPECT_EQ(8000u, parts.header.firstVersion);
  EXPECT_EQ("abc", std::string(reinterpret_cast<const char*>(parts.first), parts.firstSize));
  EXPECT_EQ("de", std::string(reinterpret_cast<const char*>(parts.second), parts.secondSize));
}

TEST(BlobHeaderCodec, RefusesBlocksThatDoNotHoldTogether) {
  const BlobHeaderCodec codec;
  const std::string payload = "abcdef";
  size_t size = 0;
  BlobBlock block = codec.pack(BlobHeader(), reinterpret_cast<const uint8_t*>(payload.data()), 4,
                               reinterpret_cast<const uint8_t*>(payload.data()) + 4, 2, &size);
  ASSERT_NE(nullptr, block);
  const std::vector<uint8_t> good = toVector(block, size);

  // Every shorter block: the header is incomplete, the first part runs past
  // the end or the bytes do not match the check.
  for (size_t n = 0; n < good.size(); ++n) {
    BlobParts parts;
    parts.firstSize = 99;
    EXPECT_FALSE(codec.unpack(good.data(), n, &parts)) << n;
    EXPECT_EQ(0u, parts.firstSize);
    EXPECT_EQ(nullptr, parts.first);
  }
  std::vector<uint8_t> bad = good;
  bad[kBlobHeaderCodecVersionOffset] = kBlobCodecVersion + 1;
  BlobParts parts;
  EXPECT_FALSE(codec.unpack(bad.data(), bad.size(), &parts));
  bad = good;
  bad[12] = 0xFF;  // first part size 0x...FF
  bad[15] = 0xFF;
  EXPECT_FALSE(codec.unpack(bad.data(), bad.size(), &parts));
  EXPECT_FALSE(codec.unpack(nullptr, 0, &parts));
  // One bit changed anywhere, check and version byte included.
  for (size_t at = 0; at < good.size(); ++at) {
    if (at == kBlobHeaderCodecVersionOffset) continue;
    for (int bit = 0; bit < 8; ++bit) {
      bad = good;
      bad[at] = static_cast<uint8_t>(bad[at] ^ (1 << bit));
      EXPECT_FALSE(codec.unpack(bad.data(), bad.size(), &parts)) << at << ":" << bit;
    }
  }

  // Null parts with a size, and blocks above the bound, are not packed.
  EXPECT_EQ(nullptr, codec.pack(BlobHeader(), nullptr, 1, nullptr, 0, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, codec.pack(BlobHeader(), good.data(), 0xFFFFFFF0u, good.data(), 0xFFFFFFF0u, &size));
}

std::shared_ptr<const StoredTile> tile(uint64_t key, size_t bytes) {
  auto t = std::make_shared<StoredTile>();
  t->dataType = kSDTypeBaseMap;
  t->key = key;
  t->main.assign(bytes, static_cast<char>('a' + key % 26));
  return t;
}

TEST(MemoryTileStore, DropsLeastRecentlyUsedByCountAndBytes) {
  MemoryTileStore byCount(3, 1 << 20);
  for (uint64_t k = 1; k <= 3; ++k) ASSERT_TRUE(byCount.put(tile(k, 10)));
  ASSERT_NE(nullptr, byCount.get(kSDTypeBaseMap, 1));  // 1 is now the newest
  ASSERT_TRUE(byCount.put(tile(4, 10)));
  EXPECT_EQ(nullptr, byCount.get(kSDTypeBaseMap, 2));
  EXPECT_NE(nullptr, byCount.get(kSDTypeBaseMap, 1));
  EXPECT_EQ(3u, byCount.size());
  // Another data type is another tile.
  EXPECT_EQ(nullptr, byCount.get(kSDTypeBaseMap + 1, 1));

  MemoryTileStore byBytes(100, 100);
  ASSERT_TRUE(byBytes.put(tile(1, 40)));
  ASSERT_TRUE(byBytes.put(tile(2, 40)));
  ASSERT_TRUE(byBytes.put(tile(2, 50)));  // replaces
  EXPECT_EQ(90u, byBytes.bytes());
  ASSERT_TRUE(byBytes.put(tile(3, 30)));
  EXPECT_EQ(nullptr, byBytes.get(kSDTypeBaseMap, 1));
  EXPECT_EQ(80u, byBytes.bytes());
  EXPECT_FALSE(byBytes.put(tile(4, 101)));
  EXPECT_EQ(2u, byBytes.size());
}

TEST(MemoryTileStore, BlobKeepsItsBytesAfterTheStoreDroppedThem) {
  MemoryTileStore store(1, 1 << 20);
  ASSERT_TRUE(store.put(tile(1, 64)));
  const MapDataBlob blob = MakeBlob(store.get(kSDTypeBaseMap, 1), kBlobStatusCurrent);
  ASSERT_TRUE(store.put(tile(2, 64)));
  store.clear();
  ASSERT_EQ(64u, blob.size);
  EXPECT_EQ(std::string(64, 'b'), std::string(reinterpret_cast<const char*>(blob.data), blob.size));
  EXPECT_EQ(nullptr, blob.extraData);
}

using Provider = online_data_test::TileServiceProvider;

class Listener : public MapDataRequestListener {
 public:
  void OnResponse(uint64_t, const MapDataRequestBuffer&) override { ++calls; }
  int calls = 0;
};

TEST(MapDataManager, AnswersNothingWithoutProviderOrRunningService) {
  MapDataManagerImpl manager;
  Listener listener;
  MapDataReadParam param;
  param.datakeys = {1};
  std::vector<MapDataBlob> blobs;
  EXPECT_EQ(kManagerTypeRouting, manager.managerType());
  EXPECT_STREQ("RoutingDBManager", manager.managerName());
  EXPECT_FALSE(manager.getMapDataBlobs(param, &blobs));
  EXPECT_EQ(0u, manager.downloadMapData(kDataNetworkDefault, "http://127.0.0.1:1/x", listener));
  EXPECT_FALSE(manager.setMapRequestConfig(sd::SDRequestConfig()));

  Provider provider;
  manager.setDataProvider(&provider);
  EXPECT_FALSE(manager.getMapDataBlobs(param, &blobs));  // not initialised
  EXPECT_FALSE(manager.setMapRequestConfig(sd::SDRequestConfig()));
  EXPECT_TRUE(blobs.empty());

  sd::SDDataManagerImpl sdManager;
  EXPECT_EQ(0, sdManager.getInFlightCount());
  sdManager.setManagerType(sd::kManagerTypePosSD);
  EXPECT_STREQ("PosSDDBManager", sdManager.managerName());
  sdManager.setManagerType(sd::kManagerTypeMapSD);
  EXPECT_STREQ("MapSDDBManager", sdManager.managerName());
}

TEST(MapDataManager, ReadsEveryKeyDuringTheCallStoredOrMissing) {
  Provider provider;
  ASSERT_TRUE(provider.service->init(sd::SDTileRequestConfig()));
  // No network: nothing is requested, reads still answer.
  provider.service->onNetworkStatusChanged(sd::kNetworkStateNone);
  EXPECT_FALSE(provider.service->isNetworkAvailable());
  MapDataManagerImpl manager;
  manager.setDataProvider(&provider);

  auto stored = std::make_shared<StoredTile>();
  stored->dataType = kSDTypeBaseMap;
  stored->key = 22;
  stored->version = 8000;
  stored->main = "main";
  stored->names = "names";
  ASSERT_TRUE(provider.service->store().put(stored));

  MapDataReadParam param;
  param.dataType = kSDTypeBaseMap;
  param.datakeys = {11, 22, 33, 22};
  param.keyFlags = {0, 0, 0, kDataQueryKeyNotLocal};
  param.extI18n = "fr";
  std::vector<MapDataBlob> seen;
  std::vector<MapDataBlob> blobs;
  param.blobCallback = [&](const MapDataBlob& blob) {
    // Called during the call, before the blob is appended.
    EXPECT_EQ(seen.size(), blobs.size());
    seen.push_back(blob);
  };
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(4u, seen.size());
  ASSERT_EQ(4u, blobs.size());
  const int32_t want[] = {kBlobStatusMissing, kBlobStatusCurrent, kBlobStatusMissing, kBlobStatusRefreshing};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(param.datakeys[i], seen[i].key);
    EXPECT_EQ(want[i], seen[i].status);
    EXPECT_EQ(want[i], blobs[i].status);
    EXPECT_EQ("fr", seen[i].language);
  }
  EXPECT_EQ("main", std::string(reinterpret_cast<const char*>(blobs[1].data), blobs[1].size));
  EXPECT_EQ("names", std::string(reinterpret_cast<const char*>(blobs[1].extraData), blobs[1].extraSize));
  EXPECT_EQ(8000u, blobs[1].firstVersion);
  EXPECT_EQ(nullptr, blobs[0].data);
  EXPECT_EQ(0u, provider.service->inFlightCount());
  manager.releaseMapDataBlobs(&blobs);
  EXPECT_TRUE(blobs.empty());

  // The request's force bit forces every stored key, whatever its flag.
  param.extra.forceBits = kDataQueryForceRead;
  param.keyFlags.clear();
  param.blobCallback = nullptr;
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(4u, blobs.size());
  EXPECT_EQ(kBlobStatusRefreshing, blobs[1].status);
  EXPECT_EQ(kBlobStatusRefreshing, blobs[3].status);
  manager.releaseMapDataBlobs(&blobs);
  param.extra.forceBits = 0;

  // No keys: false.
  param.datakeys.clear();
  EXPECT_FALSE(manager.getMapDataBlobs(param, &blobs));

  // The pacing record is kept per type, held to its bounds.
  sd::SDRequestConfig config;
  config.dataType = 5;
  config.expiryTime = 65535;
  EXPECT_TRUE(manager.setMapRequestConfig(config));
  sd::SDRequestConfig kept;
  ASSERT_TRUE(provider.service->getRequestConfig(5, &kept));
  EXPECT_EQ(sd::kMaxExpiryMinutes, kept.expiryTime);
  EXPECT_FALSE(provider.service->getRequestConfig(6, &kept));

  // A second init is refused; after unInit nothing is read.
  EXPECT_FALSE(provider.service->init(sd::SDTileRequestConfig()));
  provider.service->unInit();
  param.datakeys = {22};
  EXPECT_FALSE(manager.getMapDataBlobs(param, &blobs));
}

// The service reads a request's keys; refuses keyless tile requests at
// once and takes keyless configuration requests; nothing before it runs.
TEST(DataQuery, TheServiceReadsTheRequestsKeys) {
  Provider provider;
  MapDataManagerImpl manager;
  manager.setDataProvider(&provider);
  veld::DataQueryParam config;
  config.dataType = kDataQuerySmartConfig;
  std::vector<MapDataBlob> blobs;
  EXPECT_FALSE(manager.getMapDataBlobs(config, &blobs));
  ASSERT_TRUE(provider.service->init(sd::SDTileRequestConfig()));
  provider.service->onNetworkStatusChanged(sd::kNetworkStateNone);
  auto stored = std::make_shared<StoredTile>();
  stored->dataType = kDataQueryTileLabels;
  stored->key = 22;
  stored->version = 8000;
  stored->main = "main";
  ASSERT_TRUE(provider.service->store().put(stored));

  veld::DataQueryParam labels;
  labels.dataType = kDataQueryTileLabels;
  EXPECT_FALSE(manager.getMapDataBlobs(labels, &blobs));
  labels.datakeys = {22, 33};
  ASSERT_TRUE(manager.getMapDataBlobs(labels, &blobs));
  ASSERT_EQ(2u, blobs.size());
  EXPECT_EQ(kBlobStatusCurrent, blobs[0].status);
  EXPECT_EQ("main", std::string(reinterpret_cast<const char*>(blobs[0].data), blobs[0].size));
  EXPECT_EQ(kBlobStatusMissing, blobs[1].status);
  manager.releaseMapDataBlobs(&blobs);
  for (int32_t type : {kDataQuerySmartConfig, kDataQueryViewConfig}) {
    config.dataType = type;
    EXPECT_TRUE(manager.getMapDataBlobs(config, &blobs));
    EXPECT_TRUE(blobs.empty());
  }
  provider.service->unInit();
}

// A tile block as the service files it.
std::string blockOf(const std::string& main, const std::string& names, uint32_t version) {
  BlobHeader header;
  header.firstVersion = version;
  size_t size = 0;
  BlobBlock block = BlobHeaderCodec().pack(
      header, reinterpret_cast<const uint8_t*>(main.data()), static_cast<uint32_t>(main.size()),
      reinterpret_cast<const uint8_t*>(names.data()), static_cast<uint32_t>(names.size()), &size);
  return block == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(block.get()), size);
}

// Reads miss the memory store and go to the online store, whose bytes are
// outside input: only a whole tile block of a tile that reads cleanly is
// handed out; anything else is missing (and would be requested again).
TEST(MapDataManager, ReadsFallBackToTheOnlineStoreAndTrustOnlyWholeTiles) {
  Provider provider;
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider.service->setOnlineTileStore(online);
  ASSERT_TRUE(provider.service->init(sd::SDTileRequestConfig()));
  provider.service->onNetworkStatusChanged(sd::kNetworkStateNone);
  MapDataManagerImpl manager;
  manager.setDataProvider(&provider);

  const bmd::FixtureCity city(7);
  bmd::TileBlob tile;
  ASSERT_TRUE(city.MakeBlob(city.Tiles().front(), &tile));
  const std::string good = blockOf(tile.main, tile.names, 31);
  ASSERT_FALSE(good.empty());
  std::string otherCodec = good;
  otherCodec[kBlobHeaderCodecVersionOffset] = static_cast<char>(kBlobCodecVersion + 1);
  std::string badTile = blockOf("not a tile", "", 31);
  const std::string cut = good.substr(0, kBlobHeaderSize - 1);
  const int32_t type = sd::kStoredBaseMapDataType;
  online->put(type, 1, good);
  online->put(type, 2, otherCodec);
  online->put(type, 3, badTile);
  online->put(type, 4, cut);
  online->put(type, 5, good);
  // Key 5 is in the memory store too: that copy comes first.
  auto memory = std::make_shared<StoredTile>();
  memory->dataType = kSDTypeBaseMap;
  memory->key = 5;
  memory->main = "memory";
  ASSERT_TRUE(provider.service->store().put(memory));

  struct Case {
    uint64_t key;
    int32_t status;
    std::string main;
  };
  const Case cases[] = {
      {1, kBlobStatusCurrent, tile.main}, {2, kBlobStatusMissing, ""},       {3, kBlobStatusMissing, ""},
      {4, kBlobStatusMissing, ""},        {5, kBlobStatusCurrent, "memory"}, {6, kBlobStatusMissing, ""},
  };
  MapDataReadParam param;
  param.dataType = kSDTypeBaseMap;
  for (const Case& c : cases) param.datakeys.push_back(c.key);
  std::vector<MapDataBlob> blobs;
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(std::size(cases), blobs.size());
  for (size_t i = 0; i < blobs.size(); ++i) {
    SCOPED_TRACE(cases[i].key);
    EXPECT_EQ(cases[i].status, blobs[i].status);
    EXPECT_EQ(cases[i].main, std::string(reinterpret_cast<const char*>(blobs[i].data), blobs[i].size));
  }
  EXPECT_EQ(tile.names, std::string(reinterpret_cast<const char*>(blobs[0].extraData), blobs[0].extraSize));
  EXPECT_EQ(31u, blobs[0].firstVersion);
  manager.releaseMapDataBlobs(&blobs);

  // Forgetting the records empties the memory store: key 5 now comes from
  // the online store.
  provider.service->clearRequestRecords();
  EXPECT_EQ(0u, provider.service->store().size());
  param.datakeys = {5};
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(1u, blobs.size());
  EXPECT_EQ(tile.main, std::string(reinterpret_cast<const char*>(blobs[0].data), blobs[0].size));
  blobs.clear();

  // While the store is being cleared a read finds nothing; other service
  // types are not looked for there at all.
  online->setUpdating(true);
  param.datakeys = {1};
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(1u, blobs.size());
  EXPECT_EQ(kBlobStatusMissing, blobs[0].status);
  blobs.clear();
  online->setUpdating(false);
  // Road tiles live in the online store under their own data type.
  online->put(sd::kStoredRoadDataType, 1, good);
  param.dataType = kSDTypeRoad;
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(1u, blobs.size());
  EXPECT_EQ(kBlobStatusCurrent, blobs[0].status);
  EXPECT_EQ(tile.main, std::string(reinterpret_cast<const char*>(blobs[0].data), blobs[0].size));
  manager.releaseMapDataBlobs(&blobs);
  // So do building, POI and subway tiles (an offline run draws its POI
  // names from there).
  const std::pair<int32_t, int32_t> storedTypes[] = {{kSDTypeBuilding, sd::kStoredBuildingDataType},
                                                     {kSDTypePoi, sd::kStoredPoiDataType},
                                                     {kSDTypeSubway, sd::kStoredSubwayDataType}};
  for (const auto& types : storedTypes) {
    SCOPED_TRACE(types.first);
    online->put(types.second, 1, good);
    param.dataType = types.first;
    ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
    ASSERT_EQ(1u, blobs.size());
    EXPECT_EQ(kBlobStatusCurrent, blobs[0].status);
    EXPECT_EQ(tile.main, std::string(reinterpret_cast<const char*>(blobs[0].data), blobs[0].size));
    manager.releaseMapDataBlobs(&blobs);
  }
  // Lane-level tiles of the peer read are kept in memory only (the
  // lane-level provider files them): the online store is not asked.
  const int reads = online->reads();
  param.dataType = kSDTypeLaneTile;
  ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
  ASSERT_EQ(1u, blobs.size());
  EXPECT_EQ(kBlobStatusMissing, blobs[0].status);
  EXPECT_EQ(reads, online->reads());
  provider.service->unInit();
}

// A tile the engine re-encoded is kept where its type's tiles are kept and
// is what the next read of its key answers: the online store for the types
// it keeps (in memory when filing fails), the memory store for the others.
TEST(MapDataManager, SavedTilesAreWhatTheNextReadOfTheirKeyAnswers) {
  Provider provider;
  auto online = std::make_shared<online_data_test::FakeOnlineTileStore>();
  provider.service->setOnlineTileStore(online);
  MapDataManagerImpl manager;
  manager.setDataProvider(&provider);
  const std::string first = "re-encoded";
  const auto bytes = [](const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); };
  const auto size = [](const std::string& text) { return static_cast<uint32_t>(text.size()); };
  // Nothing is kept before the service runs.
  EXPECT_EQ(0, manager.saveMapData(kSDTypeBaseMap, 1, 1, bytes(first), size(first)));
  ASSERT_TRUE(provider.service->init(sd::SDTileRequestConfig()));
  provider.service->onNetworkStatusChanged(sd::kNetworkStateNone);

  const auto readOne = [&](int32_t type, uint64_t key, MapDataBlob* out) {
    MapDataReadParam param;
    param.dataType = type;
    param.datakeys = {key};
    std::vector<MapDataBlob> blobs;
    ASSERT_TRUE(manager.getMapDataBlobs(param, &blobs));
    ASSERT_EQ(1u, blobs.size());
    *out = blobs[0];
  };
  const auto mainOf = [](const MapDataBlob& blob) {
    return blob.data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(blob.data), blob.size);
  };

  // A type the online store does not keep: memory, replaced by a later save.
  constexpr int32_t kUnstoredType = kSDTypeLaneTile;
  const std::string second = "re-encoded again";
  EXPECT_EQ(1, manager.saveMapData(kUnstoredType, 9, 3, bytes(first), size(first)));
  EXPECT_EQ(1, manager.saveMapData(kUnstoredType, 9, 4, bytes(second), size(second)));
  EXPECT_EQ(0, online->filings());
  MapDataBlob blob;
  readOne(kUnstoredType, 9, &blob);
  EXPECT_EQ(kBlobStatusCurrent, blob.status);
  EXPECT_EQ(second, mainOf(blob));
  EXPECT_EQ(4u, blob.firstVersion);

  // A kept type: filed, not also in memory, and read back from the store.
  const bmd::FixtureCity city(7);
  bmd::TileBlob tile;
  ASSERT_TRUE(city.MakeBlob(city.Tiles().front(), &tile));
  const size_t inMemory = provider.service->store().size();
  EXPECT_EQ(1, manager.saveMapData(kSDTypeBaseMap, 5, 6, bytes(tile.main), size(tile.main)));
  std::string filed;
  EXPECT_TRUE(online->get(sd::kStoredBaseMapDataType, 5, &filed));
  EXPECT_EQ(inMemory, provider.service->store().size());
  readOne(kSDTypeBaseMap, 5, &blob);
  EXPECT_EQ(kBlobStatusCurrent, blob.status);
  EXPECT_EQ(tile.main, mainOf(blob));
  EXPECT_EQ(6u, blob.firstVersion);

  // Filing refused: the tile stays in memory and still reads back.
  online->setRefuseFiling(true);
  EXPECT_EQ(1, manager.saveMapData(kSDTypeBaseMap, 8, 6, bytes(tile.main), size(tile.main)));
  EXPECT_FALSE(online->get(sd::kStoredBaseMapDataType, 8, &filed));
  readOne(kSDTypeBaseMap, 8, &blob);
  EXPECT_EQ(kBlobStatusCurrent, blob.status);
  EXPECT_EQ(tile.main, mainOf(blob));

  // No bytes: nothing kept, the key stays missing.
  EXPECT_EQ(0, manager.saveMapData(kUnstoredType, 10, 1, nullptr, 4));
  EXPECT_EQ(0, manager.saveMapData(kUnstoredType, 10, 1, bytes(first), 0));
  readOne(kUnstoredType, 10, &blob);
  EXPECT_EQ(kBlobStatusMissing, blob.status);
  provider.service->unInit();
}

// Traffic tiles are protocol-buffers messages: accepted when every field's
// key, wire type and length fit in the bytes.
TEST(TrafficTileFramingTest, FieldsMustFitInTheBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"varint", std::string("\x08\x01", 2), true},
      {"every wire type",
       std::string("\x0a\x03"
                   "abc"
                   "\x15\x01\x02\x03\x04\x19\x01\x02\x03\x04\x05\x06\x07\x08",
                   19),
       true},
      {"empty", std::string(), false},
      {"length past the end",
       std::string("\x0a\x05"
                   "ab",
                   4),
       false},
      {"fixed 32 cut", std::string("\x15\x01\x02", 3), false},
      {"field number 0", std::string("\x00\x01", 2), false},
      {"group wire type", std::string("\x0b\x01", 2), false},
      {"varint past 64 bits", std::string("\x08") + std::string(10, '\xff') + std::string("\x01", 1), false},
      {"key without value", std::string("\x08", 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.accepted, CheckTrafficTileFraming(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
  }
}

}  // namespace
}  // namespace mapdata
}  // namespace veld
