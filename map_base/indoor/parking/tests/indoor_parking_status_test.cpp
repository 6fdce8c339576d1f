// The parking status service on the logic thread: request pacing per query
// with an injected clock, the query text, answers decoded and applied as
// shop style overrides, and the failure outcomes.
#include "map_base/indoor/parking/indoor_parking_status.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/parking/tests/parking_status_test_support.h"
#include "map_base/indoor/tests/indoor_manager_test_support.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using maco::CZvIndoorParkingStatusHandle;
using parking_test::EncodeResponse;

// Records the requests and hands out ids 1, 2, ... (0 when told to).
class RecordingMapData : public datafake::FakeMapData {
 public:
  // The request is recorded before the failure check, so a refused send still counts in sent. It
  // takes no id, though: after one refusal and one accepted send, last_id is 1.
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                          veld::mapdata::MapDataRequestListener& listener) override {
    sent.push_back(param);
    listener_ = &listener;
    if (fail) return 0;
    return ++last_id;
  }
  std::vector<veld::mapdata::BinStreamRequestParam> sent;
  veld::mapdata::MapDataRequestListener* listener_ = nullptr;
  uint64_t last_id = 0;
  bool fail = false;
};

class RecordingLinks : public datafake::FakeLinks {
 public:
  maco::MapDataManagerLink* getMapDataManager() override { return &data; }
  RecordingMapData data;
};

// The injected clock counts milliseconds, so one second is 1000 ticks.
constexpr uint64_t kSecond = 1000;

// Drives the handle without threads or a network: sent() shows what was asked, Answer() plays the
// data layer, and now is moved by hand. links is declared before access because access is
// constructed with its address.
class ParkingStatusTest : public ::testing::Test {
 protected:
  ParkingStatusTest() : scene(maco::kIndoorParkingSceneType), access(&links) {
    scene.requester = &access;
    styles.AddPart(7, 3, 0x20);
    scene.styles = styles.Install();
    manager = vitrel::MakeSmart<maco::IndoorParkingManager>(&scene);
    manager->Initialize();
    manager->parking_server_url = "http://127.0.0.1:1/";
    // The lambda reads now at each call, so a test moves time by changing the member. It captures
    // this, which ties the clock to the fixture's lifetime.
    handle()->SetClock([this] { return now; });
    grid = indoor_test::ReadyFloorGrid(&scene.source, "B0017", -1, 1, maco::kIndoorStateShown, -1);
    maco::IndoorBuilding* info = indoor_test::MutableInfo(grid.Get());
    info->floor_numbers = {-2, -1, 1};
    info->floor_names = {"B2", "B1", "F1"};
    scene.floor_grids->Append(grid.Get());
    manager->CheckIndoorBuildingsWithInView();
  }

  CZvIndoorParkingStatusHandle* handle() { return manager->GetParkingStatusHandle(); }
  std::vector<veld::mapdata::BinStreamRequestParam>& sent() { return links.data.sent; }
  void SetFloor(int16_t floor) { indoor_test::MutableInfo(grid.Get())->current_floor = floor; }
  // Delivers an answer on the calling thread. The buffer points into body without copying it, so
  // the bytes are valid just for the duration of OnResponse.
  void Answer(uint64_t id, const std::string& body, int32_t status = veld::mapdata::kNetworkStatusSuccess) {
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.networkStatus = status;
    buffer.data = reinterpret_cast<const uint8_t*>(body.data());
    buffer.length = static_cast<int32_t>(body.size());
    handle()->OnResponse(id, buffer);
  }

  indoor_test::FakeScene scene;
  RecordingLinks links;
  DataAccessMgr access;
  indoor_records_test::Styles styles;
  vitrel::SmartPtr<maco::IndoorParkingManager> manager;
  vitrel::SmartPtr<maco::SeniorIndoorFloorGrid> grid;
  uint64_t now = 1000 * kSecond;
};

// No answer is delivered here, so the pacing depends on the time of sending and not on a reply.
// The wait counts from the first send: if the update at 59 s restarted it, only 2 s would have
// passed at the last update and no second request would appear.
TEST_F(ParkingStatusTest, OneRequestPerQueryAndMinute) {
  ASSERT_NE(nullptr, manager->ActiveGrid());
  handle()->Update();
  ASSERT_EQ(1u, sent().size());
  EXPECT_EQ("http://127.0.0.1:1/ws/render/parking/info", sent()[0].url);
  EXPECT_EQ("buildingId=B0017&floorId=-1&floorName=B1", sent()[0].paramText);
  EXPECT_EQ(maco::kParkingStatusRequestType, sent()[0].requestType);
  EXPECT_EQ(maco::kParkingStatusRequestMethod, sent()[0].requestMethod);
  EXPECT_EQ(maco::kParkingStatusRequestPriority, sent()[0].priority);

  now += 59 * kSecond;
  handle()->Update();
  EXPECT_EQ(1u, sent().size()) << "59 s later";
  now += 2 * kSecond;
  handle()->Update();
  EXPECT_EQ(2u, sent().size()) << "61 s after the first";
}

TEST_F(ParkingStatusTest, AnswersAreAppliedAndCachedPerFloor) {
  handle()->Update();
  ASSERT_EQ(1u, sent().size());
  // Id 1 is what the recorder returned for the first accepted request.
  Answer(1, EncodeResponse({{(7ull << 32) | 3, {"101", "102"}}}));
  EXPECT_TRUE(scene.state->shop_styles.empty()) << "applied on the logic thread's next update";
  handle()->Update();
  EXPECT_EQ(2u, scene.state->shop_styles.size());
  EXPECT_EQ(1u, scene.state->shop_styles.count(101));
  // Two updates have run by now, yet there is a single entry: frames are requested by the update
  // that applies an answer, not by the one that sends.
  EXPECT_EQ(std::vector<int32_t>({maco::kParkingStatusFrames}), scene.frame_requests);
  EXPECT_EQ(0u, handle()->PendingCount());

  // Another floor asks at once; going back within the minute asks nothing
  // and, once required, puts the cached spaces back.
  now += 10 * kSecond;
  // Pacing goes by query text. Floor -2 changes both floorId and floorName, so its request does
  // not wait for the minute started by floor -1.
  SetFloor(-2);
  handle()->Update();
  ASSERT_EQ(2u, sent().size());
  EXPECT_EQ("buildingId=B0017&floorId=-2&floorName=B2", sent()[1].paramText);
  handle()->RequireImmediately(true);
  EXPECT_TRUE(scene.state->shop_styles.empty()) << "true clears at once";
  now += 10 * kSecond;
  // This is 20 s after the first request for floor -1, so its minute is still running. The two
  // spaces must therefore come from the kept answer, since floor -2 was not answered at all.
  SetFloor(-1);
  handle()->RequireImmediately(false);
  handle()->Update();
  EXPECT_EQ(2u, sent().size());
  EXPECT_EQ(2u, scene.state->shop_styles.size());
}

TEST_F(ParkingStatusTest, QueryText) {
  // Works on a copy, so changing the floor and the id below leaves the fixture's own building as
  // it was.
  maco::IndoorBuilding building = *indoor_test::ResourceOf(grid.Get())->BuildingInfo();
  struct Case {
    const char* name;
    int16_t floor;
    std::string highlight_id;
    int32_t highlight_floor;
    std::string parkings;
    std::string query;
  } cases[] = {
      {"floor outside the list", 3, "", maco::kIndoorNoFloor, "", "buildingId=B0017&floorId=3"},
      {"highlighted floor", -1, "B0017", -1, "11,12",
       "buildingId=B0017&floorId=-1&floorName=B1&terminalParkings=11,12"},
      {"highlight on another floor", -2, "B0017", -1, "11,12", "buildingId=B0017&floorId=-2&floorName=B2"},
      {"highlight of another building", -1, "B0018", -1, "11", "buildingId=B0017&floorId=-1&floorName=B1"},
      {"highlight without parkings", -1, "B0017", -1, "", "buildingId=B0017&floorId=-1&floorName=B1"},
  };
  // Each case sets all the highlight fields, so nothing carries over from the one before.
  // terminalParkings appears when building and floor both match the highlight and the text is not
  // empty. Floor 3 is not among -2, -1 and 1, so its floorName is left out.
  for (const Case& c : cases) {
    building.current_floor = c.floor;
    manager->highlight_building_id = c.highlight_id;
    manager->highlight_floor_index = c.highlight_floor;
    manager->highlight_parking_text = c.parkings;
    EXPECT_EQ(c.query, handle()->BuildQuery(building)) << c.name;
  }
  // Values are percent-encoded; the parking list keeps its commas.
  building.building_id = "B 1&x=2";
  // Floor 1 is in the list, so F1 is added. The blank, the ampersand and the equals sign in the id
  // become %20, %26 and %3D.
  building.current_floor = 1;
  manager->highlight_building_id = building.building_id;
  manager->highlight_floor_index = 1;
  manager->highlight_parking_text = "1,2&3";
  EXPECT_EQ("buildingId=B%201%26x%3D2&floorId=1&floorName=F1&terminalParkings=1,2%263", handle()->BuildQuery(building));
}

TEST_F(ParkingStatusTest, AnswerDecoding) {
  std::vector<maco::IndoorShopStyleItem> items;
  const std::string body = EncodeResponse({
      {(7ull << 32) | 3, {"101"}},
      // Bits 16-31 and 48-63 are not used.
      {(0xABCDull << 48) | (7ull << 32) | (0x5555ull << 16) | 3, {" 42", "12ab", "", "-5"}, true, 2},
  });
  ASSERT_TRUE(
      maco::DecodeParkingStatusResponse(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &items, nullptr));
  ASSERT_EQ(5u, items.size());
  // One id from the first style and four from the second. The leading blank of " 42" is skipped,
  // while the texts that are not plain numbers still produce an item, with id 0.
  const uint64_t ids[] = {101, 42, 0, 0, 0};
  // Both style keys must give the same pair: the main key is read from bits 32-47 and the sub key
  // from bits 0-15, so the 0xABCD and 0x5555 fillers leave no trace.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(ids[i], items[i].poiId) << i;
    EXPECT_EQ(7, items[i].mainKey) << i;
    EXPECT_EQ(3, items[i].subKey) << i;
    EXPECT_EQ(0u, items[i].styleKey) << i;
  }

  // The cut keeps 12 of 19 bytes: 8 for the two heads, 2 for the style's tag and length, and 2 of
  // its 9 content bytes. In the last case the length byte announces 127 bytes where 2 follow.
  struct Bad {
    const char* name;
    std::string body;
  } bad[] = {
      {"missing head", EncodeResponse({{1, {"1"}}}, false)},
      {"style without its value", EncodeResponse({{1, {"1"}, false}})},
      {"pair without its second text", EncodeResponse({{1, {"1"}, true, 1, false}})},
      {"cut short", EncodeResponse({{1, {"100"}}}).substr(0, 12)},
      {"length beyond the body", std::string("\x0a\x7f"
                                             "ab",
                                             4)},
  };
  for (const Bad& b : bad) {
    // Starts with one entry, so the size check catches a decoder that clears the list as well as
    // one that appends before failing.
    std::vector<maco::IndoorShopStyleItem> out(1);
    EXPECT_FALSE(maco::DecodeParkingStatusResponse(reinterpret_cast<const uint8_t*>(b.body.data()), b.body.size(), &out,
                                                   nullptr))
        << b.name;
    EXPECT_EQ(1u, out.size()) << b.name << ": nothing appended";
  }
}

TEST_F(ParkingStatusTest, FailuresAndStrayAnswers) {
  // No server address: nothing is sent.
  manager->parking_server_url.clear();
  handle()->Update();
  EXPECT_TRUE(sent().empty());
  manager->parking_server_url = "http://127.0.0.1:1/";

  // A send the data layer refuses is dropped; the next try waits a minute.
  links.data.fail = true;
  // The clock has not moved since the update without an address, so that update cannot have
  // started the minute; otherwise nothing would be sent here.
  handle()->Update();
  EXPECT_EQ(1u, sent().size());
  // This update removes the refused request from the pending list, and the unchanged count shows
  // that a refusal still uses up the minute.
  handle()->Update();
  EXPECT_EQ(0u, handle()->PendingCount());
  EXPECT_EQ(1u, sent().size());
  links.data.fail = false;
  now += 61 * kSecond;
  handle()->Update();
  ASSERT_EQ(2u, sent().size());
  const uint64_t id = links.data.last_id;

  // An answer for another id changes nothing; a network failure drops the
  // request without styles.
  Answer(id + 100, EncodeResponse({{(7ull << 32) | 3, {"9"}}}));
  EXPECT_EQ(1u, handle()->InFlightCount());
  // The body would decode to a valid style, so it is the network status alone that keeps the
  // override out.
  Answer(id, EncodeResponse({{(7ull << 32) | 3, {"9"}}}), veld::mapdata::kNetworkStatusNetworkFailure);
  EXPECT_EQ(0u, handle()->InFlightCount());
  handle()->Update();
  EXPECT_TRUE(scene.state->shop_styles.empty());
  EXPECT_EQ(0u, handle()->PendingCount());

  // A request that is never answered stays pending.
  now += 61 * kSecond;
  // Sends a new request, which stays unanswered through the following updates. Its id is used
  // again further down.
  handle()->Update();
  for (int frame = 0; frame < 3; ++frame) handle()->Update();
  EXPECT_EQ(1u, handle()->PendingCount());
  EXPECT_EQ(1u, handle()->InFlightCount());

  // An answer with no styles removes every parking override.
  manager->SetIndoorShopStyles({{5, 7, 3, 0}});
  ASSERT_EQ(1u, scene.state->shop_styles.size());
  // Answers the request left open above with a body that has both heads and no style. That is a
  // valid answer rather than a failure, which is why it clears the override set by hand.
  Answer(links.data.last_id, EncodeResponse({}));
  handle()->Update();
  EXPECT_TRUE(scene.state->shop_styles.empty());
}

// Leading blanks and tabs are skipped, but a sign, an inner blank or trailing text rejects the
// whole string. The largest accepted value is 2^64 - 1; one more overflows and is refused.
TEST(ParkingIdText, ReadsOnlyPlainDecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"  17", true, 17},
      {"\t9", true, 9},
      {"12ab", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"18446744073709551616", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 0;
    EXPECT_EQ(c.ok, maco::ParseParkingId(c.text, strlen(c.text), &value)) << c.text;
    // The output is compared on success alone, so its content after a refusal is left open.
    if (c.ok) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}

}  // namespace
