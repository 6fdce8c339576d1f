// End to end over the network path and the data provider: a base-map tile of
// the fixture city that the map core's local provider asks for travels from
// the loopback tile server through the host network proxy and the request
// client into the standard-map tile service, which files it through the
// provider's online data manager in a store file of a scratch directory.
// Once the service has forgotten its own records, and again in a fresh
// provider over the same directory with the network gone, the local
// provider reads the tile back from that file. Subway and traffic tiles are
// filed and read back the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tests/local_provider_test_support.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "map_data/online_data/blob_header_codec.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/online_data/sd_tile_service.h"
#include "map_data/provider/online_manager_tile_store.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/grid_key.h"
#include "qtk/tests/temp_dir.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kType = maco::kMapDataStandard;
constexpr uint64_t kSeed = 24;
constexpr char kTilePath[] = "/ws/render/bmd/tile";
constexpr auto kBound = std::chrono::seconds(120);

struct Received {
  int32_t index = -1;
  SmartPtr<CZvCommonGridData> record;
};

std::string Bytes(const uint8_t* data, int32_t size) {
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

template <class Predicate>
bool WaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A standard-map provider over the scratch directory whose tile service
// files in its online data manager, and a view of the map core over it.
class ProviderView {
 public:
  explicit ProviderView(const qtk_test::TempDir& dir)
      : provider(dir, veld::DATA_SOURCE_SD), links(&provider), view(&links) {
    Service()->setOnlineTileStore(std::make_shared<veld::OnlineManagerTileStore>(&provider));
    started = Service()->init(veld::sd::SDTileRequestConfig());
    local = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, &view.framework);
  }
  ~ProviderView() { Service()->unInit(); }

  veld::sd::SDTileServiceImpl* Service() { return provider.getSDTileService(); }

  // Reads one key through the local provider; the record it got (null: no
  // usable data).
  SmartPtr<CZvCommonGridData> Load(uint64_t key) {
    maco::LocalDataParameter parameter;
    parameter.dataType = kType;
    parameter.kindFlag = true;
    std::vector<uint64_t> keys{key};
    std::vector<bool> force;
    std::vector<uint32_t> versions;
    std::vector<Received> got;
    const bool read =
        local->LoadDataByListener(parameter, keys, force, versions, [&got](int32_t index, CZvCommonGridData* record) {
          got.push_back({index, SmartPtr<CZvCommonGridData>(record)});
        });
    EXPECT_TRUE(read);
    EXPECT_EQ(1u, got.size());
    if (got.size() != 1) return nullptr;
    EXPECT_EQ(0, got[0].index);
    return got[0].record;
  }

  // Whether the provider's online data manager holds the tile.
  bool Filed(uint64_t key) {
    veld::TileDataBuffer out;
    const int32_t flag = provider.getDataOnlineManager()->getOnlineTileData(
        online_test::Key(veld::sd::kStoredBaseMapDataType, key), out, nullptr);
    online_test::TakeBytes(out);
    return flag == veld::kTileDataFlagValid;
  }

  online_test::OnlineTestProvider provider;
  maco::EngineDataServiceLinks links;
  localtest::TestView view;
  SmartPtr<maco::LocalDataProvider> local;
  bool started = false;
};

class FiledTileReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    // The service takes its hosts once per process: a later run's server gets
    // its route and the tile host again.
    lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
    relay->registerRoute(server_.baseUrl() + kTilePath, lbs::network::getOrvoNetworkService());
    relay->setHost(lbs::network::kHostKeyHttpRender, hosts.httpRenderHost);
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    host_network::LoopbackTileSet tiles;
    ASSERT_TRUE(bmd::MakeFixtureTileSet(kSeed, &tiles));
    server_.setTileSet(std::move(tiles));
  }
  void TearDown() override {
    host_.reset();
    server_.stop();
  }

  qtk_test::TempDir dir_;
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  const bmd::FixtureCity city_{kSeed};
};

TEST_F(FiledTileReadBack, DeliveredTileIsFiledAndReadBackThroughTheProvider) {
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  bmd::TileBlob expected;
  ASSERT_TRUE(city_.MakeBlob(id, &expected));
  ASSERT_FALSE(expected.main.empty());

  {
    ProviderView first(dir_);
    ASSERT_TRUE(first.started);
    // Nothing on the device yet: no record, and the tile is requested.
    EXPECT_EQ(nullptr, first.Load(id.key).Get());
    ASSERT_TRUE(WaitUntil([&] { return first.Filed(id.key); }));
    ASSERT_TRUE(WaitUntil([&] { return first.Service()->inFlightCount() == 0; }));
    // Filed, not kept in the service's memory as well.
    EXPECT_EQ(0u, first.Service()->store().size());

    // The stored row is the tile block of the delivered tile.
    veld::TileDataBuffer out;
    ASSERT_EQ(veld::kTileDataFlagValid, first.provider.getDataOnlineManager()->getOnlineTileData(
                                            online_test::Key(veld::sd::kStoredBaseMapDataType, id.key), out, nullptr));
    const std::string block = online_test::TakeBytes(out);
    veld::mapdata::BlobParts parts;
    ASSERT_TRUE(
        veld::mapdata::BlobHeaderCodec().unpack(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &parts));
    EXPECT_EQ(expected.main, Bytes(parts.first, static_cast<int32_t>(parts.firstSize)));
    EXPECT_EQ(expected.names, Bytes(parts.second, static_cast<int32_t>(parts.secondSize)));
    EXPECT_EQ(expected.version, parts.header.firstVersion);

    // The service forgets its records; the local provider reads the tile
    // from the store file, and nothing is requested again.
    first.Service()->clearRequestRecords();
    SmartPtr<CZvCommonGridData> record = first.Load(id.key);
    ASSERT_NE(nullptr, record.Get());
    EXPECT_EQ(id.key, record->GetGuid());
    EXPECT_EQ(expected.main, Bytes(record->GetData(), record->GetDataSize()));
    EXPECT_EQ(expected.names, Bytes(record->GetExtraData(), record->GetExtraDataSize()));
    EXPECT_EQ(static_cast<int32_t>(expected.version), record->GetVersion());
    EXPECT_TRUE(first.view.access->IsTileAvailable(id.key, kType));
    EXPECT_EQ(1u, server_.requests().size());
  }

  // A fresh provider over the same directory, without network: the tile
  // comes from the file the first one wrote.
  ProviderView second(dir_);
  ASSERT_TRUE(second.started);
  second.Service()->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  SmartPtr<CZvCommonGridData> record = second.Load(id.key);
  ASSERT_NE(nullptr, record.Get());
  EXPECT_EQ(expected.main, Bytes(record->GetData(), record->GetDataSize()));
  EXPECT_EQ(expected.names, Bytes(record->GetExtraData(), record->GetExtraDataSize()));
  // Another tile of the city was never delivered: no record.
  const uint64_t other = qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14 + 1, bmd::kCityRow14);
  EXPECT_EQ(nullptr, second.Load(other).Get());
  EXPECT_EQ(1u, server_.requests().size());
}

}  // namespace

namespace {

// Reads one key of a service type through the tile service; the blob it
// answered during the call.
veld::mapdata::MapDataBlob ReadOne(veld::sd::SDTileServiceImpl* service, int32_t type, uint64_t key,
                                   std::string* bytes) {
  veld::mapdata::MapDataReadParam param;
  param.dataType = type;
  param.requestKind = veld::mapdata::kReadKindLocalAndOnline;
  param.datakeys = {key};
  veld::mapdata::MapDataBlob seen;
  param.blobCallback = [&](const veld::mapdata::MapDataBlob& blob) {
    seen = blob;
    *bytes = Bytes(blob.data, static_cast<int32_t>(blob.size));
  };
  EXPECT_TRUE(service->readTiles(param, nullptr));
  return seen;
}

// Subway and traffic tiles are filed in their own online stores, like the
// base-map tiles, and a fresh provider over the same directory reads them
// back with the network gone.
TEST_F(FiledTileReadBack, SubwayAndTrafficTilesAreFiledAndReadBackAfterARestart) {
  host_network::LoopbackTileSet subway;
  host_network::LoopbackTileSet traffic;
  ASSERT_TRUE(bmd::MakeFixtureSubwayTileSet(kSeed, &subway));
  ASSERT_TRUE(bmd::MakeFixtureTrafficTileSet(kSeed, &traffic));
  constexpr int kSubwayTileType = 38;
  constexpr int kTrafficTileType = 5;
  server_.setTileSet(kSubwayTileType, subway);
  server_.setTileSet(kTrafficTileType, traffic);
  const uint64_t key = qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14);
  ASSERT_EQ(1u, subway.count(key));
  ASSERT_EQ(1u, traffic.count(key));
  struct Kind {
    int32_t serviceType;
    int32_t storedType;
  };
  const Kind kinds[] = {{veld::mapdata::kSDTypeSubway, veld::sd::kStoredSubwayDataType},
                        {veld::mapdata::kSDTypeTraffic, veld::sd::kStoredTrafficDataType}};
  std::string delivered[2];
  {
    ProviderView first(dir_);
    ASSERT_TRUE(first.started);
    for (const Kind& kind : kinds) {
      std::string bytes;
      EXPECT_EQ(veld::mapdata::kBlobStatusMissing, ReadOne(first.Service(), kind.serviceType, key, &bytes).status);
    }
    ASSERT_TRUE(WaitUntil([&] {
      for (const Kind& kind : kinds) {
        veld::TileDataBuffer out;
        const int32_t flag = first.provider.getDataOnlineManager()->getOnlineTileData(
            online_test::Key(kind.storedType, key), out, nullptr);
        online_test::TakeBytes(out);
        if (flag != veld::kTileDataFlagValid) return false;
      }
      return true;
    }));
    ASSERT_TRUE(WaitUntil([&] { return first.Service()->inFlightCount() == 0; }));
    // Filed, not kept in the service's memory as well.
    EXPECT_EQ(0u, first.Service()->store().size());
    for (size_t i = 0; i < 2; ++i) {
      const veld::mapdata::MapDataBlob blob = ReadOne(first.Service(), kinds[i].serviceType, key, &delivered[i]);
      EXPECT_EQ(veld::mapdata::kBlobStatusCurrent, blob.status) << kinds[i].serviceType;
      EXPECT_FALSE(delivered[i].empty());
    }
    EXPECT_EQ(2u, server_.requests().size());
  }

  ProviderView second(dir_);
  ASSERT_TRUE(second.started);
  second.Service()->onNetworkStatusChanged(veld::sd::kNetworkStateNone);
  for (size_t i = 0; i < 2; ++i) {
    std::string bytes;
    const veld::mapdata::MapDataBlob blob = ReadOne(second.Service(), kinds[i].serviceType, key, &bytes);
    EXPECT_EQ(veld::mapdata::kBlobStatusCurrent, blob.status) << kinds[i].serviceType;
    EXPECT_EQ(delivered[i], bytes) << kinds[i].serviceType;
  }
  EXPECT_EQ(2u, server_.requests().size());
}

}  // namespace
