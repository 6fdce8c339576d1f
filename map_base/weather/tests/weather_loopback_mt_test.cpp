// A weather request travels from the requester through the data access, the
// online map data manager, the SDK network service and the host network
// proxy to the loopback server; its answer comes back on the data layer's
// thread and fills the cached record.
#include <gtest/gtest.h>
#include <pb_decode.h>
#include <pb_encode.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/weather/weather_constants.h"
#include "map_base/weather/weather_interface_impl.h"
#include "map_base/weather/weather_messages.pb.h"
#include "map_data/online_data/map_data_manager.h"
#include "map_data/online_data/tests/tile_service_provider.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace {

// Shared by the network route, the server's answer and the check of the request's path, which must
// agree.
constexpr char kWeatherLoopPath[] = "/ws/render/weatherservice/historyweather";
// Upper limit for polling; a settled record ends the wait at once, so only a failing run lasts
// this long.
constexpr auto kWeatherLoopBound = std::chrono::seconds(120);

// The map data link of a view over a real online map data manager.
using WeatherLoopLinks = datafake::ForwardingLinks<veld::mapdata::MapDataManagerImpl>;

// An outer response whose field 7 holds one record with `code`.
std::string WeatherLoopAnswer(uint32_t adcode, int32_t code) {
  WeatherRecord record = WeatherRecord_init_zero;
  record.adcode = adcode;
  record.has_code = true;
  record.code = code;
  uint8_t buffer[64];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof(buffer));
  EXPECT_TRUE(pb_encode(&stream, WeatherRecord_fields, &record));
  // 0x0A is the protobuf tag of field 1 with a length-delimited value (1 << 3 | 2). The length
  // fits one byte because a varint below 128 needs no second one, and the buffer caps the record
  // at 64 bytes.
  std::string inner = "\x0A" + std::string(1, static_cast<char>(stream.bytes_written)) +
                      std::string(reinterpret_cast<char*>(buffer), stream.bytes_written);
  // The explicit length 8 is needed because the literal holds zero bytes, at the first of which a
  // plain C string would end.
  std::string out("\x08\x00\x12\x00\x18\x00\x20\x00", 8);
  // 0x3A is the tag of field 7, length-delimited (7 << 3 | 2). The inner part is at most 64 + 2
  // bytes, so its length also fits one byte.
  out += "\x3A" + std::string(1, static_cast<char>(inner.size())) + inner;
  return out;
}

class WeatherLoopback : public ::testing::Test {
 protected:
  // Builds the chain from the server upwards, since the hosts and the route need its base URL and
  // each later object takes a pointer to one made before it.
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    // No trailing slash here, unlike the hosts above. The route below also uses the bare base URL,
    // because kWeatherLoopPath starts with its own slash.
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::NetworkServiceManager::instance()->registerRoute(server_.baseUrl() + kWeatherLoopPath,
                                                                   lbs::network::getOrvoNetworkService());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    provider_ = std::make_unique<online_data_test::TileServiceProvider>();
    ASSERT_TRUE(provider_->service->init(veld::sd::SDTileRequestConfig()));
    manager_.setDataProvider(provider_.get());
    links_ = std::make_unique<WeatherLoopLinks>(&manager_);
    access_ = std::make_unique<DataAccessMgr>(links_.get());
    maco::WeatherLinks links;
    links.access = access_.get();
    weather_ = std::make_unique<maco::WeatherInterfaceImpl>(links);
    weather_->SetHost(server_.baseUrl() + "/");
  }
  // The requester goes first and the server last, so the upper layers are gone before what they
  // talk to stops.
  void TearDown() override {
    weather_.reset();
    host_.reset();
    // gtest runs TearDown even when an ASSERT in SetUp fails, so the provider may not exist yet.
    if (provider_ != nullptr) provider_->service->unInit();
    server_.stop();
  }
  // Waits until the record of `adcode` is out of the requesting state.
  int32_t SettledState(int32_t adcode) {
    // Polls because the answer arrives on another thread. A record that never appears and one
    // still being requested both end as kWeatherStateRequesting, which callers treat as a timeout.
    const auto end = std::chrono::steady_clock::now() + kWeatherLoopBound;
    maco::WeatherInfo info(0);
    while (std::chrono::steady_clock::now() < end) {
      if (weather_->CachedInfo(adcode, &info) && info.state != maco::kWeatherStateRequesting) return info.state;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return maco::kWeatherStateRequesting;
  }

  // Members are destroyed in reverse order, so the declaration order keeps the manager alive
  // longer than the links that point to it, and the links longer than the data access.
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  std::unique_ptr<online_data_test::TileServiceProvider> provider_;
  veld::mapdata::MapDataManagerImpl manager_;
  std::unique_ptr<WeatherLoopLinks> links_;
  std::unique_ptr<DataAccessMgr> access_;
  std::unique_ptr<maco::WeatherInterfaceImpl> weather_;
};

TEST_F(WeatherLoopback, TwoCallsMakeOneRequestAndTheAnswerIsCached) {
  host_network::LoopbackRoute route;
  route.body = WeatherLoopAnswer(310000, 7);
  server_.setRoute(kWeatherLoopPath, route);

  // Nothing is cached yet, so the first call gives 0 and starts the request.
  EXPECT_EQ(0, weather_->GetWeather(310000));
  // The answer may already be in when the second call comes.
  const int32_t second = weather_->GetWeather(310000);
  EXPECT_TRUE(second == 0 || second == 7) << second;
  // Stops the test on a timeout, as the checks below need the answer to be cached.
  ASSERT_EQ(maco::kWeatherStateReceived, SettledState(310000));
  EXPECT_EQ(7, weather_->GetWeather(310000));
  const std::vector<host_network::LoopbackRequest> seen = server_.requests();
  // Three GetWeather calls have been made by now, yet one request is expected: the second call
  // must not ask again, and the third is served from the cache. ASSERT also guards the access to
  // seen[0].
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ(kWeatherLoopPath, seen[0].path);
}

TEST_F(WeatherLoopback, ServerErrorLeavesTheRecordToBeAskedAgain) {
  host_network::LoopbackRoute route;
  route.status = 500;
  server_.setRoute(kWeatherLoopPath, route);
  weather_->GetWeather(42);
  const int32_t state = SettledState(42);
  // Either state is accepted, but a timeout fails here because it returns kWeatherStateRequesting.
  EXPECT_TRUE(state == maco::kWeatherStateIdle || state == maco::kWeatherStateNetworkFailure) << state;
  weather_->GetWeather(42);
  // The second request proves that the failed record did not block a new attempt.
  ASSERT_TRUE(server_.waitForRequests(2, 120000));
}

}  // namespace
