// The demo server's indoor answers: the mall's and the car park's index
// and data tiles by tile type and key, the parking status of each car park
// floor, and the refusals of everything else, for forms sent as a POST
// body or as a GET query.
#include "demo/host/demo_indoor_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdint.h>

#include <string>
#include <utility>

#include "devkit/fixture/fixture_indoor.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_data/bmd/tile_envelope.h"

namespace {

host_network::LoopbackRequest IndoorServerPost(const std::string& path, const std::string& form) {
  host_network::LoopbackRequest request;
  request.method = "POST";
  request.path = path;
  request.target = path;
  request.body = form;
  return request;
}

host_network::LoopbackRequest IndoorServerGet(const std::string& path, const std::string& query) {
  host_network::LoopbackRequest request;
  request.method = "GET";
  request.path = path;
  request.target = path + "?" + query;
  return request;
}

std::string IndoorServerTileForm(int type, uint64_t key) {
  return "tileType=" + std::to_string(type) + "&tileId=" + std::to_string(key);
}

TEST(DemoIndoorServerTest, AnswersTheMallAndCarParkTilesByTypeAndKey) {
  const uint64_t mall = bmd::FixtureMallTileKey();
  const uint64_t park = bmd::FixtureCarParkKey();
  struct Case {
    const char* what;
    std::string form;
    int status;
    std::string body;
    uint64_t key;
    uint32_t type;
  };
  const Case cases[] = {
      {"mall index, any key", IndoorServerTileForm(maco::kIndoorDetailIndexType, 7), 200,
       bmd::MakeFixtureMallIndexTile(), 7, 34},
      {"car park index", IndoorServerTileForm(maco::kIndoorParkingIndexType, 0), 200,
       bmd::MakeFixtureCarParkIndexTile(), 0, 24},
      {"mall data", IndoorServerTileForm(maco::kIndoorDetailDataType, mall), 200, bmd::MakeFixtureMallTile(), mall, 35},
      {"car park data", IndoorServerTileForm(maco::kIndoorParkingDataType, park), 200, bmd::MakeFixtureCarParkTile(),
       park, 25},
      {"fields in another order", "tileId=" + std::to_string(mall) + "&tileType=35", 200, bmd::MakeFixtureMallTile(),
       mall, 35},
      {"mall data under another key", IndoorServerTileForm(maco::kIndoorDetailDataType, mall + 1), 404, "", 0, 0},
      {"car park key as mall data", IndoorServerTileForm(maco::kIndoorDetailDataType, park), 404, "", 0, 0},
      {"the base map's tile type", IndoorServerTileForm(1, mall), 404, "", 0, 0},
      {"no tile id", "tileType=35", 400, "", 0, 0},
      {"tile id not decimal", "tileType=35&tileId=12ab", 400, "", 0, 0},
      {"tile id past 64 bits", "tileType=35&tileId=18446744073709551616", 400, "", 0, 0},
      {"empty form", "", 400, "", 0, 0},
  };
  for (const Case& c : cases) {
    for (const host_network::LoopbackRequest& request :
         {IndoorServerPost(kDemoIndoorTilePath, c.form), IndoorServerGet(kDemoIndoorTilePath, c.form)}) {
      const host_network::LoopbackRoute route = DemoIndoorTileAnswer(request);
      EXPECT_EQ(c.status, route.status) << c.what << " " << request.method;
      if (c.status != 200) {
        EXPECT_TRUE(route.body.empty()) << c.what << " " << request.method;
        continue;
      }
      // The tile service's envelope: one tile under the asked key and type,
      // the indoor tile as its main buffer and no names.
      bmd::TileResponse response;
      ASSERT_TRUE(
          bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(route.body.data()), route.body.size(), &response))
          << c.what;
      ASSERT_EQ(1u, response.blobs.size()) << c.what;
      const bmd::TileBlob& blob = response.blobs[0];
      EXPECT_EQ(c.key, blob.key) << c.what;
      EXPECT_EQ(c.type, blob.data_type) << c.what;
      EXPECT_EQ(kDemoIndoorTileVersion, blob.version) << c.what;
      EXPECT_TRUE(blob.main == c.body) << c.what << " " << request.method;
      EXPECT_TRUE(blob.names.empty()) << c.what;
    }
  }
}

// On a running server the indoor tile types are answered on the tile path
// the tile service asks, while the base map's tiles still come from the
// city's tile set there.
TEST(DemoIndoorServerTest, IndoorTileTypesShareTheTilePathWithTheBaseMap) {
  const uint64_t mall = bmd::FixtureMallTileKey();
  host_network::LoopbackTileServer server;
  host_network::LoopbackTileSet base;
  base[mall] = "base map envelope";
  server.setTileSet(std::move(base));
  DemoServeIndoor(&server);
  ASSERT_TRUE(server.start());
  httplib::Client client("127.0.0.1", server.port());
  const std::string path = kDemoIndoorTilePath;
  httplib::Result indoor = client.Get(path + "?version=1&" + IndoorServerTileForm(35, mall));
  ASSERT_TRUE(indoor);
  EXPECT_EQ(200, indoor->status);
  bmd::TileResponse response;
  ASSERT_TRUE(
      bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(indoor->body.data()), indoor->body.size(), &response));
  ASSERT_EQ(1u, response.blobs.size());
  EXPECT_TRUE(response.blobs[0].main == bmd::MakeFixtureMallTile());
  httplib::Result typed = client.Get(path + "?" + IndoorServerTileForm(1, mall));
  ASSERT_TRUE(typed);
  EXPECT_EQ(200, typed->status);
  EXPECT_EQ("base map envelope", typed->body);
  httplib::Result untyped = client.Get(path + "?tileId=" + std::to_string(mall));
  ASSERT_TRUE(untyped);
  EXPECT_EQ("base map envelope", untyped->body) << "no tile type: the base map";
  server.stop();
}

TEST(DemoIndoorServerTest, AnswersEachCarParkFloorsStatus) {
  for (const bmd::FixtureCarParkFloor& floor : bmd::kFixtureCarParkFloors) {
    std::string expected;
    ASSERT_TRUE(bmd::MakeFixtureParkingStatus(bmd::kFixtureCarParkId, floor.number, &expected));
    const std::string form = std::string("buildingId=") + bmd::kFixtureCarParkId +
                             "&floorId=" + std::to_string(floor.number) + "&floorName=" + floor.name;
    const host_network::LoopbackRoute route = DemoParkingAnswer(IndoorServerPost(kDemoParkingPath, form));
    EXPECT_EQ(200, route.status) << floor.name;
    EXPECT_TRUE(route.body == expected) << floor.name;
  }
  std::string b1;
  std::string b2;
  ASSERT_TRUE(bmd::MakeFixtureParkingStatus(bmd::kFixtureCarParkId, -1, &b1));
  ASSERT_TRUE(bmd::MakeFixtureParkingStatus(bmd::kFixtureCarParkId, -2, &b2));
  EXPECT_NE(b1, b2) << "each floor its own status";
  for (const char* form : {"buildingId=P0042&floorId=-3", "buildingId=B0017&floorId=-1", "floorId=-1", ""}) {
    EXPECT_EQ(404, DemoParkingAnswer(IndoorServerPost(kDemoParkingPath, form)).status) << form;
  }
}

}  // namespace
