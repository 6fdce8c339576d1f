// The observer and proxy binders: what reaches the view's observer manager
// and proxy, and the map-mode questions the map core asks every frame.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/statistics_service.h"
#include "app/tests/app_host_fakes.h"
#include "map_base/common/common_constants.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_proxy_binder.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Both binders are built with this id, so finding it in a recorded call proves that the binder
// passed on its own engine.
constexpr int32_t kEngineId = 7;

// Records what the observer binder sends.
class RecordingSink : public veld::IMapCoreEventSink {
 public:
  void onMapRender(int32_t engineId, int32_t renderType) override { renders.push_back({engineId, renderType}); }
  void onMapValue(int32_t engineId, int32_t value) override { values.push_back({engineId, value}); }
  // The event is copied because the payload is just a pointer handed in for the call, while the
  // tests read the records afterwards. The type selects which record is filled; the others keep
  // their defaults.
  void onBusinessEvent(int32_t engineId, const veld::MapBusinessEvent& event) override {
    Event copy;
    copy.engineId = engineId;
    copy.type = event.type;
    copy.hasPayload = event.payload != nullptr;
    if (event.payload != nullptr && event.type == veld::kBusinessEventIndoor) {
      // The payload carries no type of its own, so the cast is valid only after the event type has
      // been compared. The same holds for the three casts that follow.
      copy.indoor = *static_cast<const veld::MapIndoorRecord*>(event.payload);
    }
    if (event.payload != nullptr && event.type == veld::kBusinessEventScenic) {
      copy.scenic = *static_cast<const veld::MapScenicRecord*>(event.payload);
    }
    if (event.payload != nullptr && event.type == veld::kBusinessEventParkingPreload) {
      copy.preload = *static_cast<const veld::MapParkingPreloadRecord*>(event.payload);
    }
    if (event.payload != nullptr && event.type == veld::kBusinessEventParkingShow) {
      copy.show = *static_cast<const veld::MapParkingShowRecord*>(event.payload);
    }
    events.push_back(copy);
  }
  void onVisibleIndoorBuildings(int32_t /*engineId*/, const std::vector<veld::MapIndoorRecord>& buildings) override {
    visible.push_back(buildings);
  }

  // hasPayload keeps a missing payload apart from a record that merely holds default values, which
  // is how the tests recognise a deactivation.
  struct Event {
    int32_t engineId = 0;
    int32_t type = 0;
    bool hasPayload = false;
    veld::MapIndoorRecord indoor;
    veld::MapScenicRecord scenic;
    veld::MapParkingPreloadRecord preload;
    veld::MapParkingShowRecord show;
  };
  std::vector<std::pair<int32_t, int32_t>> renders;
  std::vector<std::pair<int32_t, int32_t>> values;
  std::vector<Event> events;
  // One entry per call, each with the whole list of that call, so the tests can tell one call with
  // two records from two calls.
  std::vector<std::vector<veld::MapIndoorRecord>> visible;
};

class ObserverBinderTest : public ::testing::Test {
 protected:
  // The binder gets the framework and works on its state entries, so it is created after Init and
  // SetupEntries.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    binder_ = vitrel::MakeSmart<OrvoObserverBinder>(&framework_, kEngineId);
    binder_->SetObserver(&sink_);
  }
  // The order mirrors SetUp: the binder gives up its registration and is dropped while the
  // framework still exists, and Uninit comes last.
  void TearDown() override {
    binder_->ReleaseRegistration();
    binder_ = nullptr;
    framework_.Uninit();
  }
  vitrel::StateMachine* States() { return framework_.GetStateMachine(); }

  // The active floor and its name are passed separately and need not agree with the fixed list F1
  // to F3. A name such as "B2" therefore shows that the record's own floorName was taken.
  static veld::MapIndoorRecord Building(const char* poiId, int16_t activeFloor, const char* floorName) {
    veld::MapIndoorRecord building;
    building.poiId = poiId;
    building.floorName = floorName;
    building.activeFloorIndex = activeFloor;
    building.floorIndexes = {1, 2, 3};
    building.floorNames = {"F1", "F2", "F3"};
    building.floorValue = 0x1234;
    return building;
  }

  vitrel::Framework framework_;
  // The binder is given the bare address of this sink, so the sink has to outlive it. Members are
  // destroyed in reverse order, which puts binder_ first.
  RecordingSink sink_;
  vitrel::SmartPtr<OrvoObserverBinder> binder_;
};

TEST_F(ObserverBinderTest, MapEventsMapToRenderCodesAndTypesThreeAndOutOfRangeSendNothing) {
  // The codes do not follow from the types by a formula: 2 becomes 4 but 4 becomes 5, and 7 jumps
  // to 999. The rows for 10 and -1 lie just outside the range at either end.
  const struct {
    int32_t type;
    int32_t code;  // -1: nothing is sent
  } cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, -1}, {4, 5}, {5, 6}, {6, 7}, {7, 999}, {8, 13}, {9, 15}, {10, -1}, {-1, -1}};
  for (const auto& c : cases) {
    // Cleared for each row, so that a count of one or none belongs to this type alone.
    sink_.renders.clear();
    binder_->NotifyMapEvent(c.type);
    if (c.code < 0) {
      EXPECT_TRUE(sink_.renders.empty()) << "type " << c.type;
    } else {
      ASSERT_EQ(1u, sink_.renders.size()) << "type " << c.type;
      EXPECT_EQ(kEngineId, sink_.renders[0].first);
      EXPECT_EQ(c.code, sink_.renders[0].second);
    }
  }
  binder_->NotifyMapValue(42);
  ASSERT_EQ(1u, sink_.values.size());
  EXPECT_EQ(std::make_pair(kEngineId, 42), sink_.values[0]);
}

TEST_F(ObserverBinderTest, IndoorActivationOwnsTheSceneAndSetsTheFloorHighlight) {
  // This state is copied into the record, where it shows up as displayState 1. The test with the
  // mall building sets it to false and expects 0.
  States()->SetBool(vitrel::kBoolStateIndoorDisplayState, true);
  const veld::MapIndoorRecord building = Building("poi-1", 2, "F2");
  EXPECT_TRUE(binder_->ForwardIndoorActivity(&building, 27));
  // The state holds the scene that owns the activation, and the refusals below are decided against
  // it.
  EXPECT_EQ(27, States()->GetInt(vitrel::kIntStateIndoorActiveScene));
  ASSERT_EQ(1u, sink_.events.size());
  const RecordingSink::Event& event = sink_.events[0];
  EXPECT_EQ(veld::kBusinessEventIndoor, event.type);
  ASSERT_TRUE(event.hasPayload);
  EXPECT_EQ(kIndoorBusinessTypeScene, event.indoor.businessType);
  EXPECT_EQ(1, event.indoor.displayState);
  EXPECT_EQ("poi-1", event.indoor.poiId);
  // The active floor 2 is at position 1 of the floor list.
  const vitrel::Value& name = States()->GetValue(vitrel::kValueStateActiveFloorName);
  // The value is read by its data pointer and size, so the check does not depend on a terminating
  // zero.
  EXPECT_EQ("F2", std::string(static_cast<const char*>(name.Data()), name.GetSize()));

  // Another scene may not take the activation over, nor clear it.
  EXPECT_FALSE(binder_->ForwardIndoorActivity(&building, 5));
  EXPECT_FALSE(binder_->ForwardIndoorActivity(nullptr, 5));
  // Both refusals are silent: the host hears nothing of a scene that was turned away.
  EXPECT_EQ(1u, sink_.events.size());

  // The owning scene clears it: no payload, the highlight reset.
  EXPECT_TRUE(binder_->ForwardIndoorActivity(nullptr, 27));
  // 0 stands for no owner, after which another scene may activate.
  EXPECT_EQ(0, States()->GetInt(vitrel::kIntStateIndoorActiveScene));
  ASSERT_EQ(2u, sink_.events.size());
  EXPECT_FALSE(sink_.events[1].hasPayload);
  EXPECT_EQ(0u, States()->GetValue(vitrel::kValueStateActiveFloorName).GetSize());

  // Any other scene activates with business type 2.
  EXPECT_TRUE(binder_->ForwardIndoorActivity(&building, 5));
  EXPECT_EQ(kIndoorBusinessTypeOther, sink_.events.back().indoor.businessType);
}

// poi-a comes with floors 1, 3 and 2. Floor 3 replaces 1, the later 2 must not replace 3, and the
// records keep the order in which the ids first appeared.
TEST_F(ObserverBinderTest, VisibleBuildingsGiveOneRecordPerPoiWithTheHighestFloor) {
  binder_->onVisibleIndoor(
      {Building("poi-a", 1, "F1"), Building("poi-b", 2, "B2"), Building("poi-a", 3, "F3"), Building("poi-a", 2, "F2")});
  ASSERT_EQ(1u, sink_.visible.size());
  const std::vector<veld::MapIndoorRecord>& records = sink_.visible[0];
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("poi-a", records[0].poiId);
  EXPECT_EQ(3, records[0].activeFloorIndex);
  // The floor name has to move together with the index, otherwise the record would pair floor 3
  // with "F1".
  EXPECT_EQ("F3", records[0].floorName);
  EXPECT_EQ("poi-b", records[1].poiId);
}

TEST_F(ObserverBinderTest, ScenicActivationWritesTheIdInBase36AndIdZeroSendsNoRecord) {
  CZvScenicData scenic;
  // 1331 is 1 * 1296 + 0 * 36 + 35, and digit 35 is written Z. The zero in the middle shows that
  // inner zeros are kept.
  scenic.id = 36u * 36u + 35u;  // "10Z"
  scenic.hasGuideMap = 1;
  scenic.routeNum = 4;
  binder_->onActivityScenic(&scenic);
  ASSERT_EQ(1u, sink_.events.size());
  EXPECT_EQ(veld::kBusinessEventScenic, sink_.events[0].type);
  ASSERT_TRUE(sink_.events[0].hasPayload);
  EXPECT_STREQ("10Z", sink_.events[0].scenic.aoiBusinessId);
  EXPECT_EQ(1, sink_.events[0].scenic.hasGuideMap);
  EXPECT_EQ(4, sink_.events[0].scenic.routeNum);
  // The largest 64-bit id takes 13 digits in base 36, which is the longest text an id can produce.
  EXPECT_EQ("3W5E11264SGSF", OrvoObserverBinder::ScenicBusinessId(UINT64_MAX));

  scenic.id = 0;
  // Id 0 is treated like null: the event still goes out, but without a payload, so the host learns
  // that no scenic area is active.
  binder_->onActivityScenic(&scenic);
  binder_->onActivityScenic(nullptr);
  ASSERT_EQ(3u, sink_.events.size());
  EXPECT_EQ(veld::kBusinessEventScenic, sink_.events[1].type);
  EXPECT_FALSE(sink_.events[1].hasPayload);
  EXPECT_FALSE(sink_.events[2].hasPayload);
}

TEST_F(ObserverBinderTest, ParkingRecordsCarryTheirListsOnlyForALoadedPreload) {
  // The parking manager reaches the binder through the indoor observer.
  maco::IndoorObserver* observer = binder_.Get();
  maco::IndoorParkingPreLoadState state;
  state.parkingID = "P1";
  state.parkingFloors = {-1, -2};
  state.floorIndexes = {-1, -2};
  state.floorNames = {"B1", "B2"};
  // preLoadStatus still has its default here although the lists are filled, so the empty lists in
  // the first record come from the binder and not from the input.
  observer->onNotifyPreLoadIndoorParkingResult(state);
  state.preLoadStatus = true;
  // The same state is sent again with just the flag changed, which makes the flag the sole reason
  // for the lists to appear.
  observer->onNotifyPreLoadIndoorParkingResult(state);
  maco::IndoorParkingShowState show;
  show.parkingID = "P1";
  show.floorIndex = -1;
  show.showStatus = 1;
  observer->onNotifyIndoorParkingShowState(show);
  ASSERT_EQ(3u, sink_.events.size());
  EXPECT_EQ("P1", sink_.events[0].preload.parkingId);
  EXPECT_EQ(0, sink_.events[0].preload.preLoadStatus);
  EXPECT_TRUE(sink_.events[0].preload.floorNames.empty());
  EXPECT_TRUE(sink_.events[0].preload.floorIds.empty());
  EXPECT_EQ(1, sink_.events[1].preload.preLoadStatus);
  EXPECT_EQ(std::vector<std::string>({"B1", "B2"}), sink_.events[1].preload.floorNames);
  EXPECT_EQ(std::vector<int32_t>({-1, -2}), sink_.events[1].preload.floorIds);
  EXPECT_EQ(veld::kBusinessEventParkingShow, sink_.events[2].type);
  EXPECT_EQ("P1", sink_.events[2].show.parkingId);
  // Floor numbers below ground are negative and must keep their sign on the way into the record.
  EXPECT_EQ(-1, sink_.events[2].show.floorIndex);
  EXPECT_EQ(1, sink_.events[2].show.showStatus);
}

TEST_F(ObserverBinderTest, IndoorSceneBuildingReachesTheHostAsItsRecord) {
  States()->SetBool(vitrel::kBoolStateIndoorDisplayState, false);
  maco::IndoorBuilding building;
  building.name = "Fixture Mall";
  building.building_id = "B0017";
  // This number, not the text id, becomes the active building value of the highlight checked
  // further down.
  building.building_id_hash = 0xB0017;
  building.floor_name = "2F";
  building.current_floor = 2;
  // There is no floor 0, so a floor number cannot serve as a position. Floor 2 is found at
  // position 3 of this list, and position 3 of the names is "2F".
  building.floor_numbers = {-2, -1, 1, 2, 3};
  building.floor_names = {"B2", "B1", "1F", "2F", "3F"};
  building.parking_floors = {-2};
  building.extra_text = "extra";
  building.show_zoom = 17.0f;
  maco::IndoorObserver* observer = binder_.Get();
  EXPECT_TRUE(observer->onActivityIndoor(&building, kIndoorSceneId));
  ASSERT_EQ(1u, sink_.events.size());
  ASSERT_TRUE(sink_.events[0].hasPayload);
  const veld::MapIndoorRecord& record = sink_.events[0].indoor;
  EXPECT_EQ("Fixture Mall", record.name);
  EXPECT_EQ("B0017", record.poiId);
  // The one building_id fills both id fields of the record.
  EXPECT_EQ("B0017", record.buildingId);
  EXPECT_EQ("2F", record.floorName);
  EXPECT_EQ(2, record.activeFloorIndex);
  EXPECT_EQ(building.floor_numbers, record.floorIndexes);
  EXPECT_EQ(building.floor_names, record.floorNames);
  // floorIds takes the car park floors, while floorIndexes above takes the full list of floor
  // numbers.
  EXPECT_EQ(building.parking_floors, record.floorIds);
  EXPECT_EQ("extra", record.extra);
  EXPECT_FLOAT_EQ(17.0f, record.zoom);
  EXPECT_EQ(kIndoorBusinessTypeScene, record.businessType);
  EXPECT_EQ(0, record.displayState);
  // The active floor's name and the building's value become the highlight.
  const vitrel::Value& name = States()->GetValue(vitrel::kValueStateActiveFloorName);
  EXPECT_EQ("2F", std::string(static_cast<const char*>(name.Data()), name.GetSize()));
  EXPECT_EQ(int64_t{0xB0017}, States()->GetValue(vitrel::kValueStateActiveBuildingId).AsInt64());

  // A car park scene's building is of the other business type; no building
  // clears the activation.
  EXPECT_FALSE(observer->onActivityIndoor(&building, maco::kIndoorParkingSceneType));
  // The owner has to let go first: the car park scene is refused on the line before and accepted
  // on the line after, with the same building.
  EXPECT_TRUE(observer->onActivityIndoor(nullptr, kIndoorSceneId));
  EXPECT_TRUE(observer->onActivityIndoor(&building, maco::kIndoorParkingSceneType));
  // Three events from four calls, since the refused one sends nothing.
  ASSERT_EQ(3u, sink_.events.size());
  EXPECT_FALSE(sink_.events[1].hasPayload);
  EXPECT_EQ(kIndoorBusinessTypeOther, sink_.events[2].indoor.businessType);
}

TEST_F(ObserverBinderTest, WithoutAnObserverNothingIsSentAndIndoorAnswersTrue) {
  binder_->SetObserver(nullptr);
  // Scene 9 owns the activation, so a request from scene 5 would be refused if an observer were
  // set. Here it gets true, and the owner stays 9.
  States()->SetInt(vitrel::kIntStateIndoorActiveScene, 9);
  const veld::MapIndoorRecord building = Building("poi-1", 1, "F1");
  EXPECT_TRUE(binder_->ForwardIndoorActivity(&building, 5));
  binder_->NotifyMapEvent(0);
  binder_->onActivityScenic(nullptr);
  EXPECT_EQ(9, States()->GetInt(vitrel::kIntStateIndoorActiveScene));
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_TRUE(sink_.renders.empty());
}

// ---- proxy binder ----

TEST(ProxyBinderRulesTest, SpecialStandardAndLayerAlphaFollowTheMapModeState) {
  // The special states are single values and not a range: 3 and 25 sit next to 4 and 24 and fail,
  // and the sign counts, as -4 shows.
  for (int32_t state : {4, 15, 22, 24}) EXPECT_TRUE(OrvoProxyBinder::IsSpecialState(state)) << state;
  for (int32_t state : {0, 3, 25, -4, 1001}) EXPECT_FALSE(OrvoProxyBinder::IsSpecialState(state)) << state;

  // Mode and state are judged together. State 8 passes in mode 0 but fails in modes 1, 4 and -1;
  // 1500 passes in mode 2 but not in mode 1. State 0 in mode 0 depends on the flag word: 1 makes
  // it standard, 0 does not.
  const struct {
    int32_t mode;
    int32_t state;
    int32_t flagWord;
    bool standard;
  } standard[] = {{0, 0, 1, true},     {0, 0, 0, false},    {2, 1500, 0, true},  {0, 8, 0, true},
                  {3, 10, 0, true},    {0, 1000, 0, false}, {0, 1999, 0, false}, {1, 8, 1, false},
                  {1, 1500, 0, false}, {4, 8, 0, false},    {-1, 8, 0, false}};
  for (const auto& c : standard) {
    // A fresh state for each row, so nothing set for an earlier row carries over.
    veld::MapModeState s;
    s.mapMode = c.mode;
    s.mapState = c.state;
    s.bResignActive = c.flagWord;
    EXPECT_EQ(c.standard, OrvoProxyBinder::IsStandardState(s)) << c.mode << "/" << c.state;
  }

  // The rows fix an order of precedence: the flag gives 0, then a render request gives its own
  // alpha even with parameter 136 off, then that parameter must be on, and last the mode and state
  // decide. State 8 in mode 0 is standard in the table above yet gets 0 here, so the two rules
  // must not be merged.
  const struct {
    int32_t mode;
    int32_t state;
    bool renderRequest;
    bool param136;
    bool flag;
    float alpha;
  } alpha[] = {
      {0, 0, true, false, false, kLayerAlphaRenderRequest},  // the render request wins without the flag
      {0, 0, true, true, true, 0.0f},                        // the flag turns every factor off
      {0, 0, false, false, false, 0.0f},                     // parameter 136 off
      {0, 0, false, true, false, kLayerAlphaStandard},       //
      {3, 1500, false, true, false, kLayerAlphaStandard},    //
      {0, 10, false, true, false, kLayerAlphaStandard},      //
      {1, 0, false, true, false, 0.0f},                      // map mode 1
      {0, 8, false, true, false, 0.0f},                      // another state
  };
  for (const auto& c : alpha) {
    veld::MapModeState s;
    s.mapMode = c.mode;
    s.mapState = c.state;
    EXPECT_FLOAT_EQ(c.alpha, OrvoProxyBinder::LayerAlpha(s, c.renderRequest, c.param136, c.flag))
        << c.mode << "/" << c.state;
  }
}

// Records what the proxy binder forwards.
class RecordingProxy : public veld::IMapCoreProxySink {
 public:
  void hostNotify(int32_t engineId, int32_t first, int32_t second) override {
    // The two arguments are stored as their sum, so 1 and 2 are expected back as 3.
    notices.push_back({engineId, first + second});
  }
  void hostRequest(int32_t engineId, int64_t a, int64_t /*b*/, int64_t /*c*/, int64_t d) override {
    // First and last argument are summed, which lets 10 and 5 arrive as 15 and shows that the
    // outer ones kept their places.
    notices.push_back({engineId, static_cast<int32_t>(a + d)});
  }
  bool requireMapResource(const veld::MapResourceRequest& request, std::vector<uint8_t>* out,
                          int32_t* status) override {
    // Recorded before the name is checked, so requests that fail are counted as well.
    requests.push_back(request);
    *status = 0;
    if (request.name != "present") return false;
    out->assign({1, 2, 3});
    return true;
  }
  bool requireStyle(int32_t source, const char* name) override {
    styleSources.push_back(source);
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined.
    return name != nullptr && std::string(name) == "style_0_25";
  }
  void requireStyleData(const maco::RequireStyleParam& /*param*/) override {}
  void requireMapRender(int32_t reason) override { renders.push_back(reason); }

  std::vector<std::pair<int32_t, int32_t>> notices;
  std::vector<veld::MapResourceRequest> requests;
  std::vector<int32_t> styleSources;
  std::vector<int32_t> renders;
};

TEST(ProxyBinderTest, ForwardsWithTheEngineIdAndAnswersNothingWithoutAProxy) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  vitrel::SmartPtr<OrvoProxyBinder> binder = vitrel::MakeSmart<OrvoProxyBinder>(&framework, kEngineId);

  // Without a proxy.
  std::vector<uint8_t> bytes = {9};
  EXPECT_FALSE(binder->LoadStyleResource("style_0_25", 0));
  EXPECT_FALSE(binder->RequireResource("present", &bytes));
  // The old content survives a request that no proxy could answer.
  EXPECT_EQ(std::vector<uint8_t>{9}, bytes);
  // Calls made without a proxy are dropped, not kept for later: after SetProxy just the two new
  // notices and the render reason 31 are found.
  binder->ProxyNotify(1, 2);
  binder->RequireMapRender(3);

  RecordingProxy proxy;
  binder->SetProxy(&proxy);
  binder->ProxyNotify(1, 2);
  binder->ProxyRequest(10, 0, 0, 5);
  ASSERT_EQ(2u, proxy.notices.size());
  EXPECT_EQ(std::make_pair(kEngineId, 3), proxy.notices[0]);
  EXPECT_EQ(std::make_pair(kEngineId, 15), proxy.notices[1]);
  EXPECT_TRUE(binder->LoadStyleResource("style_0_25", 0));
  EXPECT_FALSE(binder->LoadStyleResource("other", 0));
  // Both lookups are recorded, the failed one too, and each is marked as a request by name.
  EXPECT_EQ((std::vector<int32_t>{veld::kStyleRequestByName, veld::kStyleRequestByName}), proxy.styleSources);
  EXPECT_TRUE(binder->RequireResource("present", &bytes));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytes);
  EXPECT_FALSE(binder->RequireResource("missing", &bytes));
  // "present" and "missing" were asked once each; the request made before SetProxy never reached
  // this object.
  ASSERT_EQ(2u, proxy.requests.size());
  EXPECT_EQ(veld::kMapResourceHost, proxy.requests[0].kind);
  binder->RequireMapRender(31);
  EXPECT_EQ(std::vector<int32_t>{31}, proxy.renders);

  // The questions read the engine parameters of the map mode state.
  vitrel::StateMachine* states = framework.GetStateMachine();
  states->SetInt(vitrel::kIntStateMapTime, kMapTimeNight);
  // 22 is one of the special states of the rules test and 25 is not, so the binder's answer has to
  // follow the state machine at the time of the call.
  states->SetInt(vitrel::kIntStateMapState, 22);
  EXPECT_TRUE(binder->IsNightMode());
  EXPECT_TRUE(binder->IsSpecialMapState());
  states->SetInt(vitrel::kIntStateMapState, 25);
  EXPECT_FALSE(binder->IsSpecialMapState());
  states->SetInt(vitrel::kIntStateMapMode, 1);
  states->SetInt(vitrel::kIntStateMapState, 0);
  // Set once before both alpha readings, so that the change from map mode 1 to 0 is the sole
  // difference between 0 and the standard alpha.
  states->SetBool(vitrel::kBoolStateTmc, true);
  EXPECT_FLOAT_EQ(0.0f, binder->GetLayerAlpha(false));
  states->SetInt(vitrel::kIntStateMapMode, 0);
  EXPECT_FLOAT_EQ(kLayerAlphaStandard, binder->GetLayerAlpha(false));
  // Mode 2 with state 1500 is the row that the rules test counts as standard without the flag
  // word.
  states->SetInt(vitrel::kIntStateMapMode, 2);
  states->SetInt(vitrel::kIntStateMapState, 1500);
  EXPECT_TRUE(binder->IsStandardMapState());

  // The binder withdraws and is dropped before Uninit, in the same order as the observer fixture's
  // TearDown.
  binder->ReleaseRegistration();
  binder = nullptr;
  framework.Uninit();
}

// The statistics service of the process while a test runs.
class ScopedBinderStatistics {
 public:
  // Installing the service returns the one that was set before. `service` is declared ahead of
  // previous_, so it is already constructed when its address is handed out.
  ScopedBinderStatistics() : previous_(orvo_app::SetStatisticsService(&service)) {}
  // The destructor body runs before the members are destroyed, so the former service is back in
  // place before `service` goes away.
  ~ScopedBinderStatistics() { orvo_app::SetStatisticsService(previous_); }
  orvo_app::testing::RecordingStatisticsService service;

 private:
  orvo_app::IStatisticsService* previous_;
};

TEST_F(ObserverBinderTest, IndoorAndScenicActivationsRecordOneStatisticsEventEach) {
  ScopedBinderStatistics statistics;
  veld::MapIndoorRecord building = Building("poi-s", 2, "F2");
  // 17.5 has an exact binary form, so the value can go through text and atof and still be compared
  // for equality.
  building.zoom = 17.5f;
  EXPECT_TRUE(binder_->ForwardIndoorActivity(&building, 27));
  ASSERT_EQ(1u, statistics.service.submitted.size());
  // Scene activation is recorded with sub type 14 and the scenic one further down with 15, which
  // is how the two are told apart.
  const orvo_app::testing::RecordingStatisticsEvent* indoor = statistics.service.submitted[0];
  EXPECT_EQ(12, indoor->mainType);
  EXPECT_EQ(14, indoor->subType);
  ASSERT_EQ(1u, indoor->ints.size());
  EXPECT_EQ(std::make_pair(std::string("activeFloorIndex"), int64_t{2}), indoor->ints[0]);
  ASSERT_EQ(1u, indoor->texts.size());
  EXPECT_EQ("buildingZoom", indoor->texts[0].first);
  EXPECT_EQ(17.5, atof(indoor->texts[0].second.c_str()));
  // A deactivation records nothing.
  EXPECT_TRUE(binder_->ForwardIndoorActivity(nullptr, 27));
  EXPECT_EQ(1u, statistics.service.submitted.size());

  CZvScenicData scenic;
  scenic.id = 36u * 36u + 35u;  // "10Z"
  scenic.hasRoute = 1;
  scenic.routeNum = 3;
  binder_->onActivityScenic(&scenic);
  ASSERT_EQ(2u, statistics.service.submitted.size());
  const orvo_app::testing::RecordingStatisticsEvent* area = statistics.service.submitted[1];
  EXPECT_EQ(15, area->subType);
  ASSERT_EQ(1u, area->texts.size());
  EXPECT_EQ("activateScenic", area->texts[0].first);
  const std::string& object = area->texts[0].second;
  // The object is searched for its parts, so the order of the keys is left open. hasWidget was
  // never set in the input and is still written, as 0.
  for (const char* part : {"\"aoiBusinessId\":\"10Z\"", "\"hasRoute\":1", "\"routeNum\":3", "\"hasWidget\":0"}) {
    EXPECT_NE(std::string::npos, object.find(part)) << part << " in " << object;
  }
  // Scenic data without an id records nothing; a disabled category neither.
  scenic.id = 0;
  binder_->onActivityScenic(&scenic);
  // Statistics do not affect the activation itself: with the category disabled the call still
  // returns true and just the count stays at 2. Scene 27 was cleared earlier, so it is free to
  // activate again.
  statistics.service.enabled = false;
  EXPECT_TRUE(binder_->ForwardIndoorActivity(&building, 27));
  EXPECT_EQ(2u, statistics.service.submitted.size());
}

TEST(ProxyBinderTest, BehaviorLogsGoToTheInstalledSinkAndLabelRefreshesToTheUserParameters) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  vitrel::SmartPtr<OrvoProxyBinder> binder = vitrel::MakeSmart<OrvoProxyBinder>(&framework, kEngineId);

  // With no sink installed the log is refused, and the caller learns of it from the return value.
  EXPECT_FALSE(binder->SendBehaviorLog("page", "event", "data"));
  std::vector<veld::BehaviorLogRecord> records;
  // The manager is one shared instance, and the lambda holds a reference to the local `records`.
  // The sink is therefore taken out again right after the call, before that vector can go out of
  // scope.
  veld::EventTrackManager::Instance().setSink(
      [&records](const veld::BehaviorLogRecord& record) { records.push_back(record); });
  EXPECT_TRUE(binder->SendBehaviorLog("page", "event", "data"));
  veld::EventTrackManager::Instance().setSink(nullptr);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(kEngineId, records[0].engineId);
  EXPECT_EQ("page", records[0].first);
  EXPECT_EQ("event", records[0].second);
  EXPECT_EQ("data", records[0].third);
  EXPECT_EQ(1, records[0].valueA);
  EXPECT_EQ(1, records[0].valueB);

  // Without user parameters nothing happens; with them the refresh is
  // marked immediate.
  binder->RefreshLabelImediately();
  CZvMapUserParameter params;
  // The pointer is converted to the base type before it is stored, because the address of a base
  // part can differ from that of the whole object.
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = static_cast<CoreUserParameter*>(&params);
  RefreshLabelController* refresh = params.GetLabelState().GetRefreshController();
  // Checked before the call, so that the pending mark seen afterwards must come from the second
  // refresh.
  EXPECT_FALSE(refresh->IsImmediatePending());
  binder->RefreshLabelImediately();
  EXPECT_TRUE(refresh->IsImmediatePending());
  // `params` is declared after the framework and is destroyed before it, so the slot is emptied to
  // keep the framework from holding a dangling pointer.
  framework.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
}

}  // namespace
