// The demo server's indoor answers: the mall's and the car park's index
// and data tiles by tile type and key, the parking status of each car park
// floor, and the refusals of everything else, for forms sent as a POST
// body or as a GET query.
#include <gtest/gtest.h>

#include <string>

#include "demo/host/demo_indoor_server.h"
#include "devkit/fixture/fixture_indoor.h"
#include "map_base/indoor/indoor_record_constants.h"

namespace {

// The form travels in the body, so target equals path and carries no query.
host_network::LoopbackRequest IndoorServerPost(const std::string& path, const std::string& form) {
  host_network::LoopbackRequest request;
  request.method = "POST";
  request.path = path;
  request.target = path;
  request.body = form;
  return request;
}

// The same form text goes after the "?" of target while path stays bare and the body empty. An
// empty form still leaves the "?", giving a target of path + "?".
host_network::LoopbackRequest IndoorServerGet(const std::string& path, const std::string& query) {
  host_network::LoopbackRequest request;
  request.method = "GET";
  request.path = path;
  request.target = path + "?" + query;
  return request;
}

// Writes the key in decimal, the form the tile answer parses: type 35 and key 7 give
// "tileType=35&tileId=7".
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
  };
  // Index rows pass arbitrary keys (7 and 0) because an index is chosen by type alone, while data
  // rows need the exact key, so mall + 1 is refused. A well-formed form that matches no tile
  // expects 404; a missing or unparsable id expects 400. 18446744073709551616 is 2^64, one more
  // than a uint64_t holds, so a parser that wrapped round would read it as 0 instead of refusing
  // it.
  const Case cases[] = {
      {"mall index, any key", IndoorServerTileForm(maco::kIndoorDetailIndexType, 7), 200, bmd::MakeFixtureMallIndexTile()},
      {"car park index", IndoorServerTileForm(maco::kIndoorParkingIndexType, 0), 200, bmd::MakeFixtureCarParkIndexTile()},
      {"mall data", IndoorServerTileForm(maco::kIndoorDetailDataType, mall), 200, bmd::MakeFixtureMallTile()},
      {"car park data", IndoorServerTileForm(maco::kIndoorParkingDataType, park), 200, bmd::MakeFixtureCarParkTile()},
      {"fields in another order", "tileId=" + std::to_string(mall) + "&tileType=35", 200, bmd::MakeFixtureMallTile()},
      {"mall data under another key", IndoorServerTileForm(maco::kIndoorDetailDataType, mall + 1), 404, ""},
      {"car park key as mall data", IndoorServerTileForm(maco::kIndoorDetailDataType, park), 404, ""},
      {"the base map's tile type", IndoorServerTileForm(1, mall), 404, ""},
      {"no tile id", "tileType=35", 400, ""},
      {"tile id not decimal", "tileType=35&tileId=12ab", 400, ""},
      {"tile id past 64 bits", "tileType=35&tileId=18446744073709551616", 400, ""},
      {"empty form", "", 400, ""},
  };
  for (const Case& c : cases) {
    for (const host_network::LoopbackRequest& request :
         {IndoorServerPost(kDemoIndoorTilePath, c.form), IndoorServerGet(kDemoIndoorTilePath, c.form)}) {
      const host_network::LoopbackRoute route = DemoIndoorTileAnswer(request);
      EXPECT_EQ(c.status, route.status) << c.what << " " << request.method;
      // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary tiles. Refusals
      // must come with an empty body.
      EXPECT_TRUE(route.body == c.body) << c.what << " " << request.method;
    }
  }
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
  // The loop above takes its expected bodies from the fixture, so it would also pass if every
  // floor had the same status and the server ignored floorId. Two differing floors rule that out.
  std::string b1;
  std::string b2;
  ASSERT_TRUE(bmd::MakeFixtureParkingStatus(bmd::kFixtureCarParkId, -1, &b1));
  ASSERT_TRUE(bmd::MakeFixtureParkingStatus(bmd::kFixtureCarParkId, -2, &b2));
  EXPECT_NE(b1, b2) << "each floor its own status";
  // An unknown floor, another building, a missing building and an empty form all expect 404 here,
  // whereas the tile answer gives 400 for an empty form.
  for (const char* form : {"buildingId=P0042&floorId=-3", "buildingId=B0017&floorId=-1", "floorId=-1", ""}) {
    EXPECT_EQ(404, DemoParkingAnswer(IndoorServerPost(kDemoParkingPath, form)).status) << form;
  }
}

}  // namespace
