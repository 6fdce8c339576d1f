// The engine object's map operations on a map made through a hub of the test:
// what each operation posts to its view (the view's business-data and
// view-states facets are replaced by recording ones), the camera reads of
// the current map state, and the screen shot.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "app/app_context.h"
#include "app/geo_conversions.h"
#include "app/image_decoder.h"
#include "devkit/egl/egl_headless.h"
#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/tests/screen_shot_test_sink.h"
#include "engine/tests/view_entry_test_support.h"
#include "engine/veld_orvo_engine.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/log.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using veld::entrytest::Posted;

// The text of a posted internal texture of type `kind`.
std::string TextureKind(int32_t kind, const char* bytes) { return "kind=" + std::to_string(kind) + "," + bytes; }

// Tests that need a second map add an offset to this id, giving 87, 97 and 108. A new offset must
// not make 78, which has to stay without a view.
constexpr int32_t kOpsEngineId = 77;
// No test makes a map with this id, so a call with it shows what an operation does when the engine
// exists but the view does not.
constexpr int32_t kOpsUnknownId = 78;

// One hub for the program: the controller is process-wide in spirit.
OrvoControllerHub* OpsHub() {
  // The controller is initialised inside the initialiser of the static, so no engine can be bound
  // to the hub before that has happened.
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

// The map of the test hub with engine id `engineId`, 640 x 480, made on
// first use. The maps live for the whole program: the tests here are about
// what the operations send, not about taking maps down.
// An engine id names one map: `sdkEmbedded` counts only for the first call.
VeldOrvoEngine* OpsEngine(int32_t engineId, bool sdkEmbedded = false) {
  // Kept past the program's static destructors, so the maps stay reachable
  // for the leak check at exit.
  static auto* engines = new std::map<int32_t, VeldOrvoEngine*>();
  // A cached engine comes back as earlier tests left it, with its camera, view size and other
  // state. Tests should compare against values they read first, not against those of a fresh map.
  auto it = engines->find(engineId);
  if (it != engines->end()) return it->second;
  auto* engine = new VeldOrvoEngine(sdkEmbedded);
  // The hub is set before the engine is initialised and its map made, so that the map's entry
  // lands in the hub of the tests.
  engine->viewBinding().setHubForTest(OpsHub());
  EngineInitRecord record;
  engine->init(&record);
  engine->createEngineWithFrame(engineId, 0, 0, 640, 480, 640, 480, 2);
  // No frame runs here: the view's cameras are bound as its initialisation
  // would, and the posture learns its screen.
  veld::MapViewEntry* entry = engine->getMapView(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  // If the view could not be made, the engine is still stored and returned unbound. The fixture's
  // asserts on entry and view then report it.
  if (view != nullptr && view->parts().config.GetFrameworkEnv() != nullptr) {
    view->parts().config.GetFrameworkEnv()->BindFramework(view->GetMapEnv());
    entry->postureFacet()->setChangedSize(640, 480, 1.0f);
  }
  (*engines)[engineId] = engine;
  return engine;
}

// The engine and its view are shared by the program, while the recording facets are made anew for
// each test. Recorded posts therefore start empty in every test, but the map's own state carries
// over.
class EngineMapOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = OpsEngine(kOpsEngineId);
    entry_ = engine_->getMapView(kOpsEngineId);
    ASSERT_NE(nullptr, entry_);
    ASSERT_NE(nullptr, entry_->getView());
    // The recorder takes the view as its argument, so this must follow the asserts that the entry
    // and the view exist.
    facets_.reset(new veld::entrytest::RecordingFacets(entry_->getView()));
  }
  void TearDown() override { facets_.reset(); }
  // Returns the recorder's live list by reference: after the facets are cleared, the next call
  // sees the empty list, and a reference must not be kept beyond the test.
  std::vector<Posted>& posts() { return facets_->business->posts; }
  std::vector<Posted>& states() { return facets_->states->states; }

  VeldOrvoEngine* engine_ = nullptr;
  veld::MapViewEntry* entry_ = nullptr;
  std::unique_ptr<veld::entrytest::RecordingFacets> facets_;
};

// The table of the view settings: what each operation posts as business
// data and as view states, for the map's engine id; nothing at all for an
// engine id without a view.
TEST_F(EngineMapOpsTest, EachOperationPostsItsRecordToTheView) {
  // Static, so that the lambdas below can use the bytes without capturing them.
  static const uint8_t kBytes[] = {'x', 'y', 'z'};
  // The engine id is a parameter of the call, so that one lambda can run both for the id without a
  // view and for the map's own. An empty list means that nothing of that sort may be posted.
  struct Case {
    const char* name;
    std::function<void(VeldOrvoEngine&, int32_t)> call;
    std::vector<Posted> business;
    std::vector<Posted> states;
  };
  // Thirty characters, longer than the name field. The expected texts keep the first 19,
  // \"abcdefghijklmnopqrs\", for both adding and removing, so a filter added under a long keyword
  // can be removed by the same keyword.
  const std::string keyword30 = "abcdefghijklmnopqrstuvwxyz0123";
  OrvoPoiFilterRecord filter;
  filter.filterType = 3;
  filter.keyword = "kw";
  // The area becomes 1 to 8, read as four pairs. The expected text \"1,2,7,8\" holds the first
  // pair and the last one, which catches a shifted or shortened copy.
  for (int i = 0; i < 8; ++i) filter.area[i] = i + 1;
  // World corners a quarter and three quarters of the way round.
  const double footprint[8] = {67108864.0,  67108864.0,  201326592.0, 67108864.0,
                               201326592.0, 201326592.0, 67108864.0,  201326592.0};
  // The expected text is built with the same conversion the engine's world points use, so this row
  // checks which corners arrive and in what order, not the conversion itself.
  const orvo_app::LatLonDegrees first = orvo_app::P20ToLonLat(footprint[0], footprint[1]);
  const orvo_app::LatLonDegrees last = orvo_app::P20ToLonLat(footprint[6], footprint[7]);
  char footprintPoints[96];
  // Each number takes at most 13 characters with %g, so four of them, three commas and the
  // terminator need 56 of the 96 bytes.
  snprintf(footprintPoints, sizeof footprintPoints, "%g,%g,%g,%g", first.longitude, first.latitude, last.longitude,
           last.latitude);
  const std::string footprintPosted = std::string("filter=-1,marker_42,") + footprintPoints;
  OrvoPoiFilterRecord longFilter = filter;
  longFilter.keyword = keyword30;
  // The third and fourth values, 300 and 400, are the size that must come back as the view size
  // after the loop.
  const OrvoServiceViewRect rect{1, 2, 300, 400, 500, 600};
  // A post is compared by its type and a text of its content: four-integer posts list all four
  // values, with 0 for those the operation does not use. Order counts, so switching the layer on
  // must come before appending its bytes. The lambdas that capture by reference use locals of this
  // test, which outlive the loop.
  const std::vector<Case> cases = {
      {"setParameter",
       [](VeldOrvoEngine& e, int32_t id) { e.setParameter(id, veld::MAP_BUSINESSDATA_RENDER_OPTION_ONE, 1, -2, 3, 4); },
       {{veld::MAP_BUSINESSDATA_RENDER_OPTION_ONE, "1,-2,3,4"}},
       {}},
      {"setMapBackgroundColor",
       [](VeldOrvoEngine& e, int32_t id) { e.setMapBackgroundColor(id, 0.25f, 0.5f, 0.75f, 1.0f); },
       {{veld::MAP_BUSINESSDATA_BACKGROUND_COLOR, "0.25,0.5,0.75,1"}},
       {}},
      {"setSrvViewStateBoolValue",
       [](VeldOrvoEngine& e, int32_t id) { e.setSrvViewStateBoolValue(id, veld::kMapStateTypeEngineFrameOff, true); },
       {},
       {{veld::kMapStateTypeEngineFrameOff, "1"}}},
      {"setServiceViewRect",
       [&](VeldOrvoEngine& e, int32_t id) { e.setServiceViewRect(id, &rect); },
       {{veld::MAP_BUSINESSDATA_VIEW_PORT, "1,2,300,400,500,600"}},
       {}},
      {"setRoadArrowEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setRoadArrowEnable(id, true); },
       {},
       {{veld::MAP_STATE_IS_ROAD_ARROW_ON, "1"}}},
      {"setLabelEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setLabelEnable(id, false); },
       {},
       {{veld::MAP_STATE_IS_POI_ON, "0"}}},
      {"setIndoorEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setIndoorEnable(id, true); },
       {},
       {{veld::MAP_STATE_IS_INDOOR_ON, "1"}}},
      {"setBuildingTextureEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setBuildingTextureEnable(id, true); },
       {},
       {{veld::kMapStateTypeBuildingTexture, "1"}}},
      {"setViewState105",
       [](VeldOrvoEngine& e, int32_t id) { e.setViewState105(id, true); },
       {},
       {{veld::MAP_STATE_IS_LABLE_POI_ON, "1"}}},
      {"setStyleChangeGradualEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setStyleChangeGradualEnable(id, true); },
       {{veld::MAP_BUSINESSDATA_TYPE_89, "1,0,0,0"}},
       {}},
      {"setBuildingEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setBuildingEnable(id, false); },
       {{veld::MAP_BUSINESSDATA_SHOW_CONTENT, "2,0,0,0"}},
       {{veld::kMapStateTypeBuilding, "0"}}},
      {"setTrafficEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setTrafficEnable(id, true); },
       {{veld::MAP_BUSINESSDATA_SHOW_CONTENT, "8,1,0,0"}},
       {{veld::kMapStateTypeTraffic, "1"}, {veld::MAP_STATE_IS_TRAFFIC_ON, "1"}}},
      {"setAllContentEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setAllContentEnable(id, true); },
       {{veld::MAP_BUSINESSDATA_SHOW_CONTENT, "-1,1,0,0"}},
       {}},
      {"setOfflineDataEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setOfflineDataEnable(id, true); },
       {{veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, "1,0,0,0"}},
       {}},
      {"setHighlightSubwayEnable(true)",
       [](VeldOrvoEngine& e, int32_t id) { e.setHighlightSubwayEnable(id, true); },
       {},
       {}},
      {"setHighlightSubwayEnable(false)",
       [](VeldOrvoEngine& e, int32_t id) { e.setHighlightSubwayEnable(id, false); },
       {{veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, "0,0,0,0"}},
       {}},
      {"setOpenLayerEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setOpenLayerEnable(id, true); },
       {{veld::MAP_BUSINESSDATA_OPENLAYER_ON, "1,9006,0,0"}},
       {}},
      {"setNaviLabelEnable",
       [](VeldOrvoEngine& e, int32_t id) { e.setNaviLabelEnable(id, true, 7, 8); },
       {{veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL, "1,7,8,0"}},
       {}},
      {"setVectorOverlayPath",
       [](VeldOrvoEngine& e, int32_t id) { e.setVectorOverlayPath(id, "/vec"); },
       {{veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH, "1,/vec"}},
       {}},
      {"setVectorOverlayPath(null)",
       [](VeldOrvoEngine& e, int32_t id) { e.setVectorOverlayPath(id, nullptr); },
       {{veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH, "1,"}},
       {}},
      {"clearPoiFilter",
       [](VeldOrvoEngine& e, int32_t id) { e.clearPoiFilter(id); },
       {{veld::MAP_BUSINESSDATA_CLEAR_POIFILTER, "1,0"}},
       {}},
      {"removePoiFilter",
       [&](VeldOrvoEngine& e, int32_t id) { e.removePoiFilter(id, 5, keyword30); },
       {{veld::MAP_BUSINESSDATA_REMOVE_POIFILTER, "abcdefghijklmnopqrs,1"}},
       {}},
      {"addPoiFilter",
       [&](VeldOrvoEngine& e, int32_t id) { e.addPoiFilter(id, 2, "other", &filter); },
       {{veld::MAP_BUSINESSDATA_ADD_POIFILTER, "filter=3,kw,1,2,7,8"}},
       {}},
      // The view's record: the keyword cut to its name field, the area's
      // longitude and latitude pairs as its points.
      {"addPoiFilter(long keyword)",
       [&](VeldOrvoEngine& e, int32_t id) { e.addPoiFilter(id, 2, "other", &longFilter); },
       {{veld::MAP_BUSINESSDATA_ADD_POIFILTER, "filter=3,abcdefghijklmnopqrs,1,2,7,8"}},
       {}},
      {"addPoiFilter(null)", [](VeldOrvoEngine& e, int32_t id) { e.addPoiFilter(id, 2, "kw", nullptr); }, {}, {}},
      // A marker's collision footprint through the overlay container's
      // owner: the corners as longitude and latitude, under group -1.
      {"AddCollisionFootprint",
       [&](VeldOrvoEngine& e, int32_t id) {
         // The owner belongs to the engine and the id argument picks the view, which is why the
         // unknown id must post nothing although the owner is there.
         e.getGlOverlayContainer()->owner()->AddCollisionFootprint(static_cast<uint32_t>(id), -1, "marker_42",
                                                                   footprint);
       },
       {{veld::MAP_BUSINESSDATA_ADD_POIFILTER, footprintPosted}},
       {}},
      {"RemoveCollisionFootprint",
       [&](VeldOrvoEngine& e, int32_t id) {
         // Removal goes by name: the text has the same form as that of removePoiFilter, a name
         // followed by 1, and the name must be the one the footprint was added under.
         e.getGlOverlayContainer()->owner()->RemoveCollisionFootprint(static_cast<uint32_t>(id), -1, "marker_42");
       },
       {{veld::MAP_BUSINESSDATA_REMOVE_POIFILTER, "marker_42,1"}},
       {}},
      {"initOpenLayer",
       [](VeldOrvoEngine& e, int32_t id) { e.initOpenLayer(id, kBytes, 3); },
       {{veld::MAP_BUSINESSDATA_OPENLAYER_ON, "1,0,0,0"}, {veld::MAP_BUSINESSDATA_APPEND_OPENLAYER, "bytes=xyz"}},
       {}},
      // No bytes: the layer is switched on and nothing is appended.
      {"initOpenLayer(no bytes)",
       [](VeldOrvoEngine& e, int32_t id) {
         // Three ways of having no bytes: a null pointer with a positive length, and a valid
         // pointer with a zero or a negative length. Each call must post the switch once, hence
         // three equal entries.
         e.initOpenLayer(id, nullptr, 3);
         e.initOpenLayer(id, kBytes, 0);
         e.initOpenLayer(id, kBytes, -1);
       },
       {{veld::MAP_BUSINESSDATA_OPENLAYER_ON, "1,0,0,0"},
        {veld::MAP_BUSINESSDATA_OPENLAYER_ON, "1,0,0,0"},
        {veld::MAP_BUSINESSDATA_OPENLAYER_ON, "1,0,0,0"}},
       {}},
      {"setCustomStyleData",
       [](VeldOrvoEngine& e, int32_t id) { e.setCustomStyleData(id, kBytes, 2, 4); },
       {{veld::MAP_BUSINESSDATA_CLEAN_INDOOR_DATA, "1,0,0,0"},
        {veld::MAP_BUSINESSDATA_SET_STYLE_DATA, "bytes=xy,kind=4"}},
       {}},
      {"setIndoorBuildingToBeActive",
       [](VeldOrvoEngine& e, int32_t id) { e.setIndoorBuildingToBeActive(id, "b1", 3, nullptr); },
       {{veld::MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING, "b1,3,"}},
       {}},
      {"setSkyTexture",
       [](VeldOrvoEngine& e, int32_t id) { e.setSkyTexture(id, kBytes, 3); },
       {{veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, TextureKind(veld::kInternalTextureSky, "bytes=xyz")}},
       {}},
      {"setTrafficTextureAllInOne",
       [](VeldOrvoEngine& e, int32_t id) { e.setTrafficTextureAllInOne(id, kBytes, 2); },
       {{veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, TextureKind(veld::kInternalTextureTraffic, "bytes=xy")}},
       {}},
      {"setCustomStyleTexture",
       [](VeldOrvoEngine& e, int32_t id) { e.setCustomStyleTexture(id, kBytes, 1); },
       {{veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, TextureKind(veld::kInternalTextureCustomStyle, "bytes=x")}},
       {}},
      {"setBackgroundTexture",
       [](VeldOrvoEngine& e, int32_t id) { e.setBackgroundTexture(id, kBytes, 3); },
       {{veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, TextureKind(veld::kInternalTextureBackground, "bytes=xyz")}},
       {}},
      {"texture without bytes", [](VeldOrvoEngine& e, int32_t id) { e.setSkyTexture(id, nullptr, 3); }, {}, {}},
      {"texture of no length",
       [](VeldOrvoEngine& e, int32_t id) {
         // Unlike the open layer, a texture has no switch to post first, so a zero or negative
         // length must leave no trace at all.
         e.setBackgroundTexture(id, kBytes, 0);
         e.setCustomStyleTexture(id, kBytes, -4);
       },
       {},
       {}},
  };
  // The recorder collects until it is cleared, so it is emptied before each case. It isn't cleared
  // between the two calls: the first must have posted nothing, otherwise its posts would also
  // spoil the comparison after the second.
  for (const Case& c : cases) {
    facets_->clear();
    c.call(*engine_, kOpsUnknownId);
    EXPECT_TRUE(posts().empty()) << c.name << " without a view";
    EXPECT_TRUE(states().empty()) << c.name << " without a view";
    c.call(*engine_, kOpsEngineId);
    // Whole lists are compared, so an extra, a missing or a reordered post fails the case.
    EXPECT_EQ(c.business, posts()) << c.name;
    EXPECT_EQ(c.states, states()) << c.name;
  }
  // The service rectangle's size became the view size.
  EXPECT_DOUBLE_EQ(300.0, engine_->getViewSize().width);
  EXPECT_DOUBLE_EQ(400.0, engine_->getViewSize().height);
}

// The calls use the id that has a view, so an empty list can only come from the refused type. The
// first row of the table above shows an allowed type getting through with the same id.
TEST_F(EngineMapOpsTest, SetParameterRefusesTypesThatReadARecordOfTheirOwn) {
  // These types read a texture, a string or a block longer than the four
  // values: a host's parameter id must not reach them with four integers.
  for (int32_t type :
       {veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, veld::MAP_BUSINESSDATA_REMOVE_POIFILTER,
        veld::MAP_BUSINESSDATA_QUERY_MAP_ITEMS, veld::MAP_BUSINESSDATA_SET_POINT_LIGHT,
        veld::MAP_BUSINESSDATA_STYLE_ICON_UPDATE, veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH,
        veld::MAP_BUSINESSDATA_PERFORMANCE_WARNING, veld::MAP_BUSINESSDATA_SET_PAGEID,
        // Buffers, filter lists and collision records, whose
        // copies follow a pointer or element count.
        veld::MAP_BUSINESSDATA_APPEND_OPENLAYER, veld::MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS,
        veld::MAP_BUSINESSDATA_ADD_POIFILTER, veld::MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP,
        veld::MAP_BUSINESSDATA_UPDATE_FILTER_RECT, veld::MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER,
        veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER, veld::MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND,
        veld::MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER, veld::MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER,
        veld::MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER}) {
    // Clearing for each type keeps one wrongly accepted type from failing all those after it.
    facets_->clear();
    engine_->setParameter(kOpsEngineId, type, 1, 2, 3, 4);
    EXPECT_TRUE(posts().empty()) << type;
  }
}

TEST_F(EngineMapOpsTest, HideBuildingsNeedsThreePointsAndShowsThemAgainByHandle) {
  using P = veld::MapHidePoint;
  // Two points span no area. The answer is -1, which no valid handle can be, since handles start
  // at 0.
  EXPECT_EQ(-1, engine_->hideBuildings({P{1, 1, 0}, P{2, 2, 0}}));
  EXPECT_TRUE(posts().empty());  // two points never reach the view

  // The map's engine is shared by the tests of the program: the handle is the
  // entry's next one, whatever earlier tests took.
  facets_->business->hideAnswer = {veld::MapBuildingId{5, 6}};
  // The recorder answers this call with the building id prepared above, standing in for the
  // buildings the view would have hidden. The engine side keeps that answer under the handle it
  // returns.
  const int32_t handle = engine_->hideBuildings({P{1, 1, 0}, P{2, 2, 0}, P{3, 1, 0}});
  EXPECT_GE(handle, 0);
  ASSERT_EQ(1u, posts().size());
  EXPECT_EQ((Posted{122, "hide,1000,9,3"}), posts()[0]);

  facets_->clear();
  // Only the handle is passed. The 5 in the expected post matches the first number of the id
  // prepared in hideAnswer, so the ids must have been remembered since the hiding.
  engine_->showHideBuildings(handle);
  EXPECT_EQ((std::vector<Posted>{{122, "show,0,5"}}), posts());
  facets_->clear();
  // A handle works once: the second call with it finds nothing to show and posts nothing.
  engine_->showHideBuildings(handle);
  EXPECT_TRUE(posts().empty());
}

TEST_F(EngineMapOpsTest, MapModeStateAndIndoorActivationAnswerFromTheView) {
  // Two sets of words with different first values, 3 and 9, so that the test can tell which set
  // the last argument of getMapModeState selects.
  facets_->business->modeWords[0] = 3;
  facets_->business->modeWords[1] = 1;
  facets_->business->modeWords[2] = 2;
  facets_->business->restoredWords[0] = 9;
  OrvoMapModeStateRecord record;
  engine_->getMapModeState(&record, kOpsEngineId, false);
  EXPECT_EQ(3, record.values[0]);
  EXPECT_EQ(1, record.values[1]);
  EXPECT_EQ(2, record.values[2]);
  // No fourth word was set in the recorder, so a value other than 0 would mean that the words had
  // been shifted or left uninitialised.
  EXPECT_EQ(0, record.values[3]);
  // The same record is used again: its first value must change from 3 to 9, so the call has to
  // overwrite what an earlier one left there.
  engine_->getMapModeState(&record, kOpsEngineId, true);
  EXPECT_EQ(9, record.values[0]);

  // Without a view the record stays as the caller prepared it.
  OrvoMapModeStateRecord prepared;
  prepared.values[0] = 42;
  engine_->getMapModeState(&prepared, kOpsUnknownId, false);
  EXPECT_EQ(42, prepared.values[0]);
  // A null record must simply be accepted; there is nothing to check but that the call returns.
  engine_->getMapModeState(nullptr, kOpsEngineId, false);

  // The recorder's result is switched to false and then to true, to show that the view's own
  // answer is passed back rather than a fixed one.
  facets_->business->setResult = false;
  EXPECT_FALSE(engine_->setIndoorBuildingToBeActive(kOpsEngineId, "a", 1, "b"));
  facets_->business->setResult = true;
  EXPECT_TRUE(engine_->setIndoorBuildingToBeActive(kOpsEngineId, nullptr, 1, nullptr));
  // The recorder would still answer true here, so the false comes from the missing view.
  EXPECT_FALSE(engine_->setIndoorBuildingToBeActive(kOpsUnknownId, "a", 1, "b"));
}

TEST_F(EngineMapOpsTest, TheCurrentMapStateIsTheEntrysAndIsNeverDeletedByTheHost) {
  // The accessor is the entry's own object, not a copy: the pointer is valid as long as the entry
  // and is not the caller's to delete.
  orvo_app::MapStateAccessor* current = engine_->getCurrentMapState(kOpsEngineId);
  ASSERT_NE(nullptr, current);
  EXPECT_EQ(entry_->getMapState(), current);
  EXPECT_EQ(nullptr, engine_->getCurrentMapState(kOpsUnknownId));

  platform::LogCapture log;
  // The call must refuse and log instead of deleting, because the entry goes on using this object.
  engine_->destroyMapState(current);
  EXPECT_TRUE(
      log.Contains(platform::kMapcoreLogTag, "invalid state delete, m_mapState delete by ~VeldOrvoEngine()!!!"));
  EXPECT_EQ(current, engine_->getCurrentMapState(kOpsEngineId));  // still alive (ASan would see a use)
  // Reads through the pointer after the refused delete, so a state that had been freed would be
  // touched here.
  EXPECT_EQ(current->posture(), entry_->getMapState()->posture());

  // Another map's current state is not this engine's to delete either.
  VeldOrvoEngine* other = OpsEngine(kOpsEngineId + 10);
  // Id 87 is a second map of the same hub. Its state is unknown as a current state of this
  // engine's own map, so comparing with that one alone would not be enough to refuse it.
  orvo_app::MapStateAccessor* foreign = other->getCurrentMapState(kOpsEngineId + 10);
  ASSERT_NE(nullptr, foreign);
  log.Clear();
  engine_->destroyMapState(foreign);
  EXPECT_TRUE(log.Contains(platform::kMapcoreLogTag, "invalid state delete"));
  EXPECT_EQ(foreign, other->getCurrentMapState(kOpsEngineId + 10));
  EXPECT_NE(nullptr, foreign->posture());

  // A state of the host's own is deleted with its posture copy.
  orvo_app::MapStateAccessor* own = engine_->newMapState(kOpsEngineId);
  ASSERT_NE(nullptr, own);
  EXPECT_NE(current, own);
  // The capture still holds the two refusals from above; without clearing it, the check that
  // nothing was logged would fail.
  log.Clear();
  engine_->destroyMapState(own);
  EXPECT_FALSE(log.Contains(platform::kMapcoreLogTag, "invalid state delete"));
  EXPECT_EQ(nullptr, engine_->newMapState(kOpsUnknownId));
  // Null is accepted, as it is by delete, so a host may pass on the result of a failed
  // newMapState.
  engine_->destroyMapState(nullptr);
}

TEST_F(EngineMapOpsTest, GLUnitUsesATemporaryStateForAZoomAndLeavesTheViewAlone) {
  orvo_app::MapStateAccessor* current = engine_->getCurrentMapState(kOpsEngineId);
  ASSERT_NE(nullptr, current);
  const float zoom = current->getMapZoomer();
  // A zoom of 0 stands for the current one: the answer must equal that of the current state, at
  // whatever zoom earlier tests left it.
  EXPECT_FLOAT_EQ(current->getGLUnitWithWin(10), engine_->getGLUnitWithWin(10, 0.0f));

  // The caller owns the state that the entry makes, and here the smart pointer deletes it. It
  // serves as the reference for what the engine should compute at another zoom.
  std::unique_ptr<orvo_app::MapStateAccessor> probe(entry_->newMapState());
  ASSERT_NE(nullptr, probe);
  probe->setMapZoomer(12.5f);
  // The new zoom is followed by a recalculation before the unit is read, so that the reference is
  // taken from an up-to-date state.
  probe->recalculate();
  EXPECT_FLOAT_EQ(probe->getGLUnitWithWin(10), engine_->getGLUnitWithWin(10, 12.5f));
  // Had the engine set 12.5 on the shared state, the visible map would have jumped, and later
  // tests would start from another camera.
  EXPECT_FLOAT_EQ(zoom, current->getMapZoomer());
}

// Line widths convert at the engine's own zoom only when the engine is
// SDK-embedded; a bare engine's owner answers 0 (the owner's zoom holds).
TEST_F(EngineMapOpsTest, TheContainerOwnerGivesTheEngineZoomOnlyWhenSdkEmbedded) {
  // Id 108 is used by this test alone. An id already made without the flag would return the bare
  // engine, since the flag counts only when the map is made.
  VeldOrvoEngine* embedded = OpsEngine(kOpsEngineId + 31, true);
  ASSERT_NE(nullptr, embedded->getMapView(kOpsEngineId + 31));
  const float zoom = embedded->getMapZoomer();
  ASSERT_GT(zoom, 0.0f);
  EXPECT_FLOAT_EQ(zoom, embedded->getGlOverlayContainer()->GetMapContext()->GetOwnerEngine()->GetEngineZoom());
  // The bare engine has a zoom above 0 as well, so the 0 on the next line is a deliberate answer
  // and not just an unset camera.
  ASSERT_GT(engine_->getMapZoomer(), 0.0f);
  EXPECT_EQ(0.0f, engine_->getGlOverlayContainer()->GetMapContext()->GetOwnerEngine()->GetEngineZoom());
}

// The view writes the quadtree names of the tiles its scene shows and the
// engine decodes them into tile keys; a layer type without a scene, or a
// scene showing nothing, gives no keys.
TEST_F(EngineMapOpsTest, TileKeysAreTheViewsVisibleTiles) {
  // The 99 is a marker: when there are no tiles the call returns false and leaves the caller's
  // list as it was.
  std::vector<uint64_t> keys{99};
  EXPECT_FALSE(engine_->getCurTileIds(&keys, 1));
  EXPECT_EQ(std::vector<uint64_t>{99}, keys);

  CZvOrvoFramework* framework = entry_->getView()->getFramework();
  ASSERT_NE(nullptr, framework);
  // The tiles are put straight into the scene's source, since no frame runs here that would load
  // and select them. The cast gives null for a scene of another kind, which the assert below
  // catches.
  auto* scene = dynamic_cast<maco::MapCoreScene*>(
      framework->GetRenderFramework()->GetSceneManager()->FindScene(TileNameSceneOfLayer(1)).Get());
  ASSERT_NE(nullptr, scene);
  maco::TileSource* source = scene->GetSource();
  ASSERT_NE(nullptr, source);
  std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
  // Keys are level, x, y. In the quadtree each level gives one digit, the x bit plus twice the y
  // bit. Tile (1, 0, 0) is \"0\". Tile (2, 3, 1) has x bits 11 and y bits 01, so its digits are
  // 1+0 and 1+2, which makes \"13\".
  for (uint64_t key : {maco::MakeGridKey(1, 0, 0), maco::MakeGridKey(2, 3, 1)}) {
    grids.push_back(vitrel::MakeSmart<maco::GridBase>(source));
    grids.back()->SetGuid(key);
    // The list gets a plain pointer, while the vector holds a reference to each grid until the end
    // of the test.
    source->GetVisibleGrids()->Append(grids.back().Get());
  }

  // Filled with a value other than 0, so that the zeros expected below must have been written by
  // the view.
  std::vector<uint8_t> buffer(kTileListBufferBytes, 0xAB);
  ASSERT_TRUE(entry_->queryView(buffer.data(), buffer.size(), 1));
  // Nine bytes: the count 2, then for each name its length, its characters and a zero, and a last
  // zero. \"0\" takes three bytes and \"13\" takes four, so 1 + 3 + 4 + 1.
  EXPECT_EQ((std::vector<uint8_t>{2, 1, '0', 0, 2, '1', '3', 0, 0}),
            std::vector<uint8_t>(buffer.begin(), buffer.begin() + 9));
  ASSERT_TRUE(engine_->getCurTileIds(&keys, 1));
  // The list is replaced and not appended to: the marker 99 is gone. The order is that of the
  // scene's list.
  EXPECT_EQ((std::vector<uint64_t>{PackTileKey(1, 0, 0), PackTileKey(2, 3, 1)}), keys);

  // Layer type 99 has no scene: the view answers with no names.
  memset(buffer.data(), 0xAB, buffer.size());
  // The query itself succeeds with a count of 0, while getCurTileIds turns \"no names\" into
  // false. Callers of the two must not read the results alike.
  EXPECT_TRUE(entry_->queryView(buffer.data(), buffer.size(), 99));
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(0, buffer[1]);
  EXPECT_FALSE(engine_->getCurTileIds(&keys, 99));

  // The map outlives this test, so its scene must be left showing nothing. The list is emptied
  // before the vector drops its grids, so it is not left pointing at them.
  source->GetVisibleGrids()->Clear();
  grids.clear();
}

TEST_F(EngineMapOpsTest, CameraReadsComeFromTheCurrentMapState) {
  // Expected values are read from the state rather than written as numbers, because other tests
  // share this map and may have moved its camera.
  orvo_app::MapStateAccessor* state = engine_->getCurrentMapState(kOpsEngineId);
  ASSERT_NE(nullptr, state);
  EXPECT_FLOAT_EQ(state->getMapZoomer(), engine_->getMapZoomer());
  EXPECT_FLOAT_EQ(state->getCameraDegree(), engine_->getCameraDegree());
  EXPECT_FLOAT_EQ(state->getMapAngle(), engine_->getMapAngle());
  EXPECT_FLOAT_EQ(state->fieldOfView(), engine_->getFieldOfView());
  const OrvoPoint2D centre = engine_->getMapCenter();
  EXPECT_DOUBLE_EQ(state->getMapCenter().x, centre.x);
  EXPECT_DOUBLE_EQ(state->getMapCenter().y, centre.y);

  // The visible quad: the images of (0, s), (W, s), (W, H), (0, H); the
  // rectangle is their bounding box.
  const float sky = state->getSkyHeight();
  const OrvoQuad2D quad = engine_->getVisibleWorldQuad();
  // The width is asked of the engine: 640 holds only until a service rectangle is set on this map,
  // which the table test does with a width of 300.
  const float width = static_cast<float>(engine_->getViewSize().width);
  // Index 1 is the right end of the sky line, (W, s). Above that line the screen shows sky, so the
  // quad starts there and not at the top edge.
  const orvo_app::MapStatePoint corner = state->screenToWorld(width, sky);
  EXPECT_DOUBLE_EQ(corner.x, quad.points[1].x);
  EXPECT_DOUBLE_EQ(corner.y, quad.points[1].y);
  const OrvoRect2D rect = engine_->getVisibleWorldRect();
  // All four corners are needed: under a rotated or tilted camera the quad is no upright
  // rectangle, and two opposite corners would not give its bounds.
  double minX = quad.points[0].x, maxX = minX, minY = quad.points[0].y, maxY = minY;
  for (const OrvoPoint2D& p : quad.points) {
    minX = fmin(minX, p.x);
    maxX = fmax(maxX, p.x);
    minY = fmin(minY, p.y);
    maxY = fmax(maxY, p.y);
  }
  EXPECT_DOUBLE_EQ(minX, rect.x);
  EXPECT_DOUBLE_EQ(minY, rect.y);
  EXPECT_DOUBLE_EQ(maxX - minX, rect.width);
  EXPECT_DOUBLE_EQ(maxY - minY, rect.height);

  double wx = 0.0, wy = 0.0;
  engine_->screenToP20Point(100.0f, 50.0f, &wx, &wy);
  EXPECT_DOUBLE_EQ(state->screenToWorld(100.0f, 50.0f).x, wx);
  EXPECT_DOUBLE_EQ(state->screenToWorld(100.0f, 50.0f).y, wy);
  // Null outputs must be accepted; the call then has nothing to write.
  engine_->screenToP20Point(1.0f, 1.0f, nullptr, nullptr);
}

TEST_F(EngineMapOpsTest, MatricesAreReturnedByValueAndTheProductIsProjectionTimesView) {
  const OrvoMatrix4 view = engine_->getViewMatrix();
  const OrvoMatrix4 projection = engine_->getProjectionMatrix();
  const OrvoMatrix4 product = engine_->getViewProjectionMatrix();
  ASSERT_TRUE(view.valid);
  ASSERT_TRUE(projection.valid);
  ASSERT_TRUE(product.valid);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      // Matrices are stored column by column, so the element at a row and column is m[column * 4 +
      // row]. For row 1, column 2 this adds projection.m[k * 4 + 1] * view.m[8 + k] over k and
      // compares the sum with product.m[9]. The first factor is widened to double so that the sum
      // adds little rounding of its own.
      for (int k = 0; k < 4; ++k) sum += double{projection.m[k * 4 + row]} * view.m[column * 4 + k];
      // The tolerance grows with the value, as float rounding does: 0.001 for a sum of 0, and 1.0
      // for a sum of 999.
      EXPECT_NEAR(sum, product.m[column * 4 + row], 1e-3 * (1.0 + fabs(sum))) << column << "," << row;
    }
  }

  // Another map's answer does not change the copy this one returned.
  VeldOrvoEngine* other = OpsEngine(kOpsEngineId + 10);
  // A second copy is taken before the other map is asked. If the results shared storage, the next
  // call would change what was returned earlier.
  const OrvoMatrix4 kept = view;
  const OrvoMatrix4 otherView = other->getViewMatrix();
  EXPECT_TRUE(otherView.valid);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kept.m[i], view.m[i]);

  // A map without a view answers an invalid, all-zero matrix.
  VeldOrvoEngine bare(false);
  // Callers have to look at valid first: the zeros are a filler and not a usable transform.
  const OrvoMatrix4 none = bare.getViewProjectionMatrix();
  EXPECT_FALSE(none.valid);
  for (float value : none.m) EXPECT_EQ(0.0f, value);
}

TEST_F(EngineMapOpsTest, TexturesFromImagesTakeTheViewsNextTextureIds) {
  vitrel::SmartPtr<veld::OverlayTextureHandler> handler = veld::GetMapBusinessMessageFacet(entry_->getView());
  ASSERT_TRUE(handler);

  // Two pixels wide, three high, four bytes each: 24 bytes. Width and height differ, so a swap of
  // the two shows in the size check below.
  auto* pixels = new uint8_t[2 * 3 * 4];
  for (int i = 0; i < 24; ++i) pixels[i] = static_cast<uint8_t>(i);
  std::shared_ptr<orvo_app::IDecodedImage> image(new orvo_app::DecodedImage(pixels, 2, 3, 0));
  int32_t first = -1;
  int32_t second = -1;
  ASSERT_TRUE(engine_->createTextureFromImage(kOpsEngineId, image, &first, false));
  ASSERT_TRUE(engine_->createTextureFromImage(kOpsEngineId, image, &second, false));
  // Other tests may have taken ids from this view, so only the step between two calls in a row is
  // checked. The same image still gets a new texture each time.
  EXPECT_EQ(first + 1, second);
  // The texture sits in the view's cache under the view's engine group.
  ASSERT_NE(nullptr, handler->getCache());
  // The cache is searched by a resource id that the handler derives from the texture id; the bare
  // number is not the key.
  vitrel::SmartPtr<veld::IOverlayTexture> stored = handler->getCache()->findTexture(handler->resourceId(second));
  ASSERT_TRUE(stored);
  int32_t w = 0;
  int32_t h = 0;
  stored->getSize(w, h);
  EXPECT_EQ(2, w);
  EXPECT_EQ(3, h);
  EXPECT_EQ(second, stored->getResID());

  // A marker value: a failed call returns false and must not write an id that the caller could
  // take for a real one.
  int32_t untouched = -7;
  EXPECT_FALSE(engine_->createTextureFromImage(kOpsEngineId, nullptr, &untouched, false));
  EXPECT_FALSE(engine_->createTextureFromImage(kOpsUnknownId, image, &untouched, false));
  EXPECT_EQ(-7, untouched);
  // The view's cache outlives the test, so both textures are removed. The result also confirms
  // that each id was still registered.
  EXPECT_TRUE(handler->destroyTexture(first));
  EXPECT_TRUE(handler->destroyTexture(second));
}

// The arrow's built-in images reach the view's texture cache under their
// own ids; a record whose pixels are short of its size is refused.
TEST_F(EngineMapOpsTest, ArrowTexturesGoIntoTheViewsCacheUnderTheirIds) {
  vitrel::SmartPtr<veld::OverlayTextureHandler> handler = veld::GetMapBusinessMessageFacet(entry_->getView());
  ASSERT_TRUE(handler);
  // Goes the way the overlays do, from the container through its map context to the owner, so the
  // link between those is tested too.
  OverlayContainerOwner* owner = engine_->getGlOverlayContainer()->GetMapContext()->GetOwnerEngine();
  // Four by two pixels of four bytes each, 32 bytes in all.
  std::vector<uint8_t> pixels(4 * 2 * 4, 0x7f);
  EngineTextureRecord record;
  record.id = 906;
  record.pixels = pixels.data();
  record.byteLength = static_cast<int32_t>(pixels.size());
  record.width = 4;
  record.height = 2;
  owner->RegisterTexture(record);
  ASSERT_NE(nullptr, handler->getCache());
  // Found under 906, the id in the record, while textures made from images are given the view's
  // next free id.
  vitrel::SmartPtr<veld::IOverlayTexture> stored = handler->getCache()->findTexture(handler->resourceId(906));
  ASSERT_TRUE(stored);
  int32_t w = 0;
  int32_t h = 0;
  stored->getSize(w, h);
  EXPECT_EQ((std::vector<int32_t>{4, 2}), (std::vector<int32_t>{w, h}));

  record.id = 907;
  record.height = 3;  // 48 bytes asked of 32
  owner->RegisterTexture(record);
  // Refusal is silent, as the call returns nothing; the empty lookup is the only sign. Accepting
  // the record would mean reading 16 bytes past the end of the pixels.
  EXPECT_FALSE(handler->getCache()->findTexture(handler->resourceId(907)));
  EXPECT_TRUE(handler->destroyTexture(906));
}

TEST_F(EngineMapOpsTest, GestureTapsBecomeMessagesOfTheTableType) {
  vitrel::SmartPtr<veld::CMapMessageManager> manager = veld::GetMapMessageManager(entry_->getView());
  ASSERT_TRUE(manager);
  // The message manager belongs to the shared view and may already hold messages, so the test
  // compares with the counts it finds.
  const int32_t clicks = manager->getMessageCount(veld::MapMessageTypeClick);
  OrvoGestureTapRecord tap;
  // The SDK's single tap: {5, 1.0, x, y, 0}, a click at (x, y).
  tap.type = veld::MapViewGestureTypeClick;
  tap.value1 = 1.0f;
  tap.value2 = 10.0f;
  tap.value3 = 20.0f;
  engine_->addGestureMessage(kOpsEngineId, &tap);
  EXPECT_EQ(clicks + 1, manager->getMessageCount(veld::MapMessageTypeClick));

  // Types without a message, null taps and unknown engines add nothing.
  const int32_t all = manager->getMessageCount(veld::MapMessageTypeClick) +
                      manager->getMessageCount(veld::MapMessageTypeLongPress) +
                      manager->getMessageCount(veld::MapMessageTypeGesture);
  // A negative type, two small ones and one far too large: each must be turned down before it is
  // used to look up a message type.
  for (int32_t type : {-1, 4, 9, 1000}) {
    tap.type = type;
    engine_->addGestureMessage(kOpsEngineId, &tap);
  }
  engine_->addGestureMessage(kOpsEngineId, nullptr);
  // The type is set back to a click, known from above to make a message, so that the unknown
  // engine id is the only reason left for adding none.
  tap.type = veld::MapViewGestureTypeClick;
  engine_->addGestureMessage(kOpsUnknownId, &tap);
  EXPECT_EQ(all, manager->getMessageCount(veld::MapMessageTypeClick) +
                     manager->getMessageCount(veld::MapMessageTypeLongPress) +
                     manager->getMessageCount(veld::MapMessageTypeGesture));
}

// Records the location the engine hands to the application context.
class OpsLocationRecorder : public orvo_app::IRegionChecker {
 public:
  bool inAnyRegion(double, double) override { return false; }
  // The parameters hide the fields of the same name, so the fields have to be reached through
  // this.
  void setLocation(double longitude, double latitude) override {
    this->longitude = longitude;
    this->latitude = latitude;
  }
  double longitude = 0.0;
  double latitude = 0.0;
};

TEST(EngineMapOpsLifeTest, AMapWithOverlayManagersAndStatesGoesAwayCleanly) {
  // This engine is made directly and not through OpsEngine, whose engines are cached and never
  // destroyed; here the destruction is the point.
  auto engine = std::make_unique<VeldOrvoEngine>(false);
  engine->viewBinding().setHubForTest(OpsHub());
  EngineInitRecord record;
  engine->init(&record);
  engine->createEngineWithFrame(kOpsEngineId + 20, 0, 0, 320, 240, 320, 240, 1);
  ASSERT_TRUE(engine->isEngineCreated(kOpsEngineId + 20));
  // Asking for the manager makes the engine create and keep one, so that there is something to
  // take down with it later.
  ASSERT_NE(nullptr, engine->getGlOverlayMgrPtr(kOpsEngineId + 20));
  orvo_app::MapStateAccessor* held = engine->newMapState(kOpsEngineId + 20);
  ASSERT_NE(nullptr, held);
  held->setMapZoomer(9.0f);
  // The host's own state is given back while its engine still exists, since it was copied from a
  // view that goes away with the engine.
  engine->destroyMapState(held);
  engine.reset();  // the cached overlay managers go with the engine
  // The hub lives on, so it must have dropped its entry; otherwise a later map with id 97 would
  // meet the old one.
  EXPECT_EQ(nullptr, OpsHub()->findEntry(kOpsEngineId + 20));
}

TEST(EngineMapOpsBareTest, CurrentLocationReachesTheContextAsLongitudeThenLatitude) {
  OpsLocationRecorder recorder;
  // A reference to the pointer inside the context's services, so that assigning to the slot swaps
  // the checker for the whole process.
  orvo_app::IRegionChecker*& slot = orvo_app::AppContext::get().getServices().regionChecker;
  orvo_app::IRegionChecker* previous = slot;
  slot = &recorder;
  VeldOrvoEngine engine(false);
  // The call takes latitude first, the checker takes longitude first. The two values differ, so
  // passing them on in the same order would show.
  engine.setCurrentLocation(39.9, 116.4);
  // Put back before the checks: the recorder lives on this stack, and later tests must not find a
  // pointer to it in the context.
  slot = previous;
  EXPECT_DOUBLE_EQ(116.4, recorder.longitude);
  EXPECT_DOUBLE_EQ(39.9, recorder.latitude);
}

TEST(EngineMapOpsBareTest, WithoutHubOrViewOperationsAnswerTheirDefaults) {
  // An engine that was neither initialised nor given a hub. A host may call it this early, so each
  // query needs an answer that requires no view.
  VeldOrvoEngine engine(false);
  const OrvoRect2D rect = engine.getVisibleWorldRect();
  EXPECT_EQ(0.0, rect.x + rect.y + rect.width + rect.height);
  const OrvoQuad2D quad = engine.getVisibleWorldQuad();
  for (const OrvoPoint2D& p : quad.points) EXPECT_EQ(0.0, p.x + p.y);
  EXPECT_EQ(0.0f, engine.getMapZoomer());
  EXPECT_EQ(0.0f, engine.getGLUnitWithWin(10, 0.0f));
  // A zoom of its own takes the path with the temporary state, which cannot be made without a view
  // either.
  EXPECT_EQ(0.0f, engine.getGLUnitWithWin(10, 12.5f));
  EXPECT_EQ(nullptr, engine.newMapState(1));
  EXPECT_EQ(nullptr, engine.getCurrentMapState(1));
  EXPECT_EQ(nullptr, engine.getMapView(1));
  EXPECT_EQ(nullptr, engine.createOverlay(1, 1));
  EXPECT_EQ(nullptr, engine.getGlOverlayMgrPtr(1));
  EXPECT_EQ(nullptr, engine.getNativeMapController());
  EXPECT_FALSE(engine.isEngineCreated(1));
  // Three points pass the check on the number of points, so the -1 comes from the missing view.
  EXPECT_EQ(-1, engine.hideBuildings({{1, 1, 0}, {2, 2, 0}, {3, 1, 0}}));
  EXPECT_EQ(0, engine.getRegisteredEngineId());
  EXPECT_FALSE(engine.setMapModeAndStyle(1, 1, 1));
  // Valid does not mean that a map exists: it is true here while isEngineCreated is false.
  EXPECT_TRUE(engine.isEngineValid());
  // The service rectangle's size is kept even without a view.
  const OrvoServiceViewRect serviceRect{0, 0, 120, 90, 0, 0};
  engine.setServiceViewRect(1, &serviceRect);
  EXPECT_DOUBLE_EQ(120.0, engine.getViewSize().width);
  EXPECT_DOUBLE_EQ(90.0, engine.getViewSize().height);
  // A null rectangle must be accepted as well.
  engine.setServiceViewRect(1, nullptr);
}

// No terrain is loaded yet: no point has a known elevation, with or without
// a view, and the caller's value is left as it was (a missing height must not
// read as a height of 0).
TEST_F(EngineMapOpsTest, TerrainElevationIsUnknownAndLeavesTheOutputAlone) {
  VeldOrvoEngine bare(false);
  struct Case {
    double x;
    double y;
    int32_t level;
  };
  const Case cases[] = {{1.0, 2.0, 3}, {0.0, 0.0, 0}, {-180.0, 85.0, 20}, {116.4, 39.9, 17}};
  // Both ways to \"unknown\" are tried, the engine without a view and the one with a map; the
  // answer must be the same.
  for (VeldOrvoEngine* engine : {&bare, engine_}) {
    for (const Case& c : cases) {
      // Set anew for every call, so each one is checked by itself. 5 is not a value that a cleared
      // output would have.
      float elevation = 5.0f;
      EXPECT_FALSE(engine->getTerrainElevation(&elevation, c.x, c.y, c.level)) << c.x << "," << c.y << "@" << c.level;
      EXPECT_EQ(5.0f, elevation);
    }
    // The output may be null, and the answer is still false.
    EXPECT_FALSE(engine->getTerrainElevation(nullptr, 1.0, 2.0, 3));
  }
}

TEST_F(EngineMapOpsTest, OverlaysAndEngineQueries) {
  EXPECT_TRUE(engine_->isEngineCreated(kOpsEngineId));
  EXPECT_FALSE(engine_->isEngineCreated(kOpsUnknownId));
  EXPECT_EQ(entry_, engine_->getMapView(kOpsEngineId));
  EXPECT_EQ(kOpsEngineId, engine_->getRegisteredEngineId());
  EXPECT_EQ(OpsHub()->getController(), engine_->getNativeMapController());

  // The overlay manager of an engine id is made once and kept.
  orvo_app::OverlayFacade* facade = engine_->getGlOverlayMgrPtr(kOpsEngineId);
  ASSERT_NE(nullptr, facade);
  // Hosts may keep the pointer: asking again gives the same object and not a second manager for
  // the same map.
  EXPECT_EQ(facade, engine_->getGlOverlayMgrPtr(kOpsEngineId));
  EXPECT_EQ(nullptr, engine_->getGlOverlayMgrPtr(kOpsUnknownId));

  // The id has a view, so the type is what gets refused here; on the next line it is the id.
  EXPECT_EQ(nullptr, engine_->createOverlay(kOpsEngineId, 2));
  EXPECT_EQ(nullptr, engine_->createOverlay(kOpsUnknownId, 1));
}

TEST(EngineMapOpsScreenShotTest, BadRectanglesGiveNoScreenShot) {
  VeldOrvoEngine engine(false);
  const double nan = std::nan("");
  const double inf = INFINITY;
  struct Rect {
    double x, y, w, h;
  };
  // Beside empty, negative and non-finite sides there are sizes that break integer arithmetic. A
  // width of 0.5 becomes 0 when cut to an integer. 3e9 is above the int32_t limit of 2147483647.
  // 40000 x 40000 x 4 is 6.4e9 bytes, more than 32 bits hold, and 65536 x 16384 x 4 is exactly 2
  // to the power of 32, which would wrap to 0.
  const Rect bad[] = {
      {0, 0, 0, 10},   {0, 0, 10, 0},        {0, 0, -4, 10},  {0, 0, 10, -4},  {-1, 0, 10, 10},
      {0, -1, 10, 10}, {nan, 0, 10, 10},     {0, 0, nan, 10}, {0, 0, inf, 10}, {0, 0, 10, -inf},
      {0, 0, 0.5, 10}, {0, 0, 40000, 40000}, {0, 0, 3e9, 1},  {3e9, 0, 1, 1},  {0, 0, 65536, 16384},
  };
  for (const Rect& r : bad) {
    // This test sets up no GL context: the numbers alone must be enough to refuse the rectangle.
    const OrvoScreenShot shot = engine.getScreenShot(r.x, r.y, r.w, r.h);
    EXPECT_EQ(0, shot.valid) << r.x << " " << r.y << " " << r.w << " " << r.h;
    EXPECT_EQ(nullptr, shot.pixels);
    EXPECT_EQ(0u, shot.size);
    // Read into a receiver's memory: it is never asked for any.
    VectorShotSink sink(64);
    EXPECT_EQ(0, engine.getScreenShotInto(r.x, r.y, r.w, r.h, &sink).valid);
    // The size has to be checked before the receiver is asked, or it could be told to allocate a
    // nonsensical amount.
    EXPECT_EQ(0, sink.calls);
  }
}

TEST(EngineMapOpsScreenShotTest, ReadsStraightIntoTheMemoryItIsGiven) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 32;
  options.height = 32;
  // The environment object must stay alive for the whole test, since the reads need its context.
  // Machines without one skip the test instead of failing it.
  if (!egl.Init(options)) GTEST_SKIP() << "no headless EGL context";
  // Green and opaque, so a pixel that was read differs both from zeroed memory and from the
  // receiver's 0xEE filling.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  VeldOrvoEngine engine(false);
  struct Case {
    const char* what;
    size_t room;
    bool refuse;
    bool read;
  };
  // The rectangle needs 8 x 4 x 4 = 128 bytes. The rows offer 128, 144 and 124 bytes, and 128 with
  // a receiver that refuses.
  const Case cases[] = {
      {"room for the rectangle", 8 * 4 * 4, false, true},
      {"more room than needed", 8 * 4 * 4 + 16, false, true},
      {"too little room", 8 * 4 * 4 - 4, false, false},
      {"the receiver refuses", 8 * 4 * 4, true, false},
  };
  for (const Case& c : cases) {
    VectorShotSink sink(c.room, c.refuse);
    // Fractions are cut off and not rounded: 8.9 x 4.2 becomes 8 x 4, where rounding would ask for
    // a width of 9.
    const OrvoScreenShot shot = engine.getScreenShotInto(2.0, 3.0, 8.9, 4.2, &sink);
    // The receiver is asked once in every case, also when it refuses or has too little room; a
    // failure is not tried again.
    EXPECT_EQ(1, sink.calls) << c.what;
    EXPECT_EQ(8, sink.askedWidth) << c.what;
    EXPECT_EQ(4, sink.askedHeight) << c.what;
    // The pixels are in the receiver's memory, so the result carries no pointer and there is
    // nothing for the caller to free.
    EXPECT_EQ(nullptr, shot.pixels) << c.what;
    ASSERT_EQ(c.read ? 1 : 0, shot.valid) << c.what;
    if (!c.read) {
      // Nothing was written into memory too small for the read.
      for (uint8_t b : sink.bytes) ASSERT_EQ(0xEE, b) << c.what;
      continue;
    }
    EXPECT_EQ(8, shot.width) << c.what;
    EXPECT_EQ(4, shot.height) << c.what;
    EXPECT_EQ(8u * 4u * 4u, shot.size) << c.what;
    // Steps through four-byte pixels and checks red, green and alpha at offsets 0, 1 and 3.
    for (uint32_t i = 0; i < shot.size; i += 4) {
      ASSERT_EQ(0, sink.bytes[i]) << c.what;
      ASSERT_EQ(255, sink.bytes[i + 1]) << c.what;
      ASSERT_EQ(255, sink.bytes[i + 3]) << c.what;
    }
    if (c.room > shot.size) {
      // The byte at index 128, just behind the rectangle, still has its filling, so the read
      // stopped at the needed size and did not use all the room.
      EXPECT_EQ(0xEE, sink.bytes[shot.size]) << c.what;
    }
  }
}

TEST(EngineMapOpsScreenShotTest, ReadsTheRectangleOfTheCurrentSurface) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 32;
  options.height = 32;
  if (!egl.Init(options)) GTEST_SKIP() << "no headless EGL context";
  // Red shows the byte order: it must be at offset 0 of a pixel, whereas a blue-first order would
  // put it at offset 2.
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  VeldOrvoEngine engine(false);
  const OrvoScreenShot shot = engine.getScreenShot(2.0, 3.0, 8.9, 4.2);
  // Stops the test here when the read failed, as the checks below go through the pixel pointer.
  ASSERT_EQ(1, shot.valid);
  EXPECT_EQ(8, shot.width);
  EXPECT_EQ(4, shot.height);
  EXPECT_EQ(8u * 4u * 4u, shot.size);
  ASSERT_NE(nullptr, shot.pixels);
  for (uint32_t i = 0; i < shot.size; i += 4) {
    EXPECT_EQ(255, shot.pixels[i]);
    EXPECT_EQ(0, shot.pixels[i + 1]);
    EXPECT_EQ(255, shot.pixels[i + 3]);
  }
  // In this form the engine allocates the pixels and the caller owns them. They are released with
  // free, so the memory must come from malloc or its relatives and not from new.
  free(shot.pixels);
}

}  // namespace
