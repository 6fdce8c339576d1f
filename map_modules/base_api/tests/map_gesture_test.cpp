// Click and gesture resolution over a stand-in view: the candidate tests a
// gesture type's data mask allows, the priority decision, the selection
// gate and what the dispatch sends and tracks.
#include "map_modules/base_api/map_gesture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_overlay_types.h"

namespace veld {

namespace {

// The id is what the sent and tracked lines show later, and the priority is what the decision
// compares. The caller owns the result.
std::unique_ptr<MapPoi> GesturePoi(const std::string& id, int32_t priority) {
  auto poi = std::make_unique<MapPoi>();
  poi->poiId = id;
  poi->renderPriority = priority;
  return poi;
}

// Hands out copies of the POIs and hits it is given and records every call.
class GestureStandInView : public IMapGestureHost {
 public:
  // A null pointer here means that the matching test misses. A test can swap these between taps on
  // the same gesture object.
  std::unique_ptr<MapPoi> smart, map, overlayPoi, immersive;
  bool overlayHit = false;
  int32_t overlayPriority = 0;
  bool wiaHit = false;
  int32_t wiaPriority = 0;
  int32_t camera = 0;
  bool state95 = false;
  int32_t state = 0;
  // Three separate logs, so that a test can clear one and compare it in exact order: the hit tests
  // and focus calls, the messages, and the tracking.
  std::vector<std::string> calls;
  std::vector<std::string> sent;
  std::vector<std::string> tracked;

  // The gesture receives ownership of what a test returns, so each call hands out a fresh copy.
  // The original stays here and a second tap hits the same POI again.
  static std::unique_ptr<MapPoi> Copy(const std::unique_ptr<MapPoi>& p) {
    return p ? std::make_unique<MapPoi>(*p) : nullptr;
  }
  std::unique_ptr<MapPoi> selectSmartPoi(int32_t, int32_t, int32_t, std::string*, bool*) override {
    calls.push_back("smart");
    return Copy(smart);
  }
  std::unique_ptr<MapPoi> selectMapPoi(int32_t, int32_t, int32_t radius) override {
    // The radius becomes part of the line, which lets the tests tell the 25 of a tap or long press
    // from the 12 of a selection query.
    calls.push_back("map" + std::to_string(radius));
    return Copy(map);
  }
  std::unique_ptr<MapPoi> selectOverlayPoi(float, float) override {
    calls.push_back("overlayPoi");
    return Copy(overlayPoi);
  }
  std::shared_ptr<MapClickInfo> selectOverlayClick(float, float, float) override {
    calls.push_back("overlay");
    if (!overlayHit) return nullptr;
    // The overlay's layer is the click's main priority, as for the view.
    auto info = std::make_shared<MapClickInfo>();
    info->layer = overlayPriority;
    return info;
  }
  // Reads back the layer that selectOverlayClick stored, so overlayPriority reaches the decision
  // through the click object and not through a second field.
  int32_t overlayMainPriority(const MapClickInfo& info) const override { return info.layer; }
  std::unique_ptr<WiaSelectInfo> selectWia(float, float) override {
    calls.push_back("wia");
    if (!wiaHit) return nullptr;
    auto wia = std::make_unique<WiaSelectInfo>();
    wia->priority = wiaPriority;
    return wia;
  }
  std::unique_ptr<MapPoi> selectImmersivePoi(float, float, int32_t) override {
    calls.push_back("immersive");
    return Copy(immersive);
  }
  int32_t engineId() const override { return 7; }
  int32_t cameraMode() const override { return camera; }
  // Only the camera mode state can be on. Another id reads false even when state95 is set, so
  // asking for the wrong one shows up as a blank tap.
  bool boolState(int32_t id) const override { return id == kMapGestureBoolCameraModeTaps && state95; }
  int32_t mapState() const override { return state; }
  bool isPoiClickFiltered() override { return false; }
  // Echoes the screen point as the position, so the conversion succeeds without a projection.
  bool screenToLonLat(float x, float y, double* lon, double* lat) override {
    *lon = x;
    *lat = y;
    return true;
  }
  void clearLabelSelectionRecords() override {}
  void keepLabelSelectionRecords(int32_t) override {}
  void setLabelClickState(int32_t, bool) override {}
  void resetLabelClickState(bool) override {}
  // Answers false for every smart POI, and the smart POI taps below still expect their "poi S"
  // message.
  bool takeSmartPoi(MapPoi*, const std::string&) override { return false; }
  // The true returned here is what the tap test later reads back through getLastSendResult.
  bool sendPoiMessage(float, float, MapPoi* poi, const std::string&, int32_t, int32_t, bool) override {
    sent.push_back("poi " + poi->poiId);
    return true;
  }
  void sendOverlayMessage(float, float, MapClickInfo*, int32_t, int32_t) override { sent.push_back("overlay"); }
  void sendWiaMessage(float, float, const WiaSelectInfo&, int32_t, int32_t) override { sent.push_back("wia"); }
  // The gesture type goes into the line because taps and long presses share this message: a tap
  // shows 8, a long press 7.
  void sendBlankMessage(float, float, int32_t, int32_t gestureType) override {
    sent.push_back("blank " + std::to_string(gestureType));
  }
  void notifyGestureEvent(int32_t engine, int32_t code) override {
    sent.push_back("event " + std::to_string(engine) + " " + std::to_string(code));
  }
  // The flag is spelled out because both ways of ending a focus occur: "end clear" after a blank
  // press, "end keep" after a plain POI hit with messages on.
  void endGisFocus(bool clear) override { calls.push_back(clear ? "end clear" : "end keep"); }
  void restoreSavedCamera() override { calls.push_back("restore"); }
  void commitExposures() override {}
  void trackBlank(int32_t gestureType, float, float) override {
    tracked.push_back("blank " + std::to_string(gestureType));
  }
  void trackPoi(const MapPoi& poi, int32_t) override { tracked.push_back("poi " + poi.poiId); }
  void trackSmartMap(const MapPoi& poi, int32_t, const std::string&) override {
    tracked.push_back("smart " + poi.poiId);
  }
  void trackOverlay(MapClickInfo*, int32_t) override { tracked.push_back("overlay"); }
  void trackRouteClick(const MapPoi&) override {}
  // The three makers return addresses of different members. The tests compare pointers to see
  // which maker ran, and nothing has to be freed, but the results are valid only while this view
  // lives.
  void* makePoiResult(const SelectPoiInfo&, const MapPoi&) override { return &poiResult; }
  void* makeOverlayResult(const SelectPoiInfo&, const MapClickInfo*, const WiaSelectInfo*) override {
    return &overlayResult;
  }
  void* makeEmptyResult(const SelectPoiInfo& query) override {
    emptyRequest = query.requestId;
    return &emptyResult;
  }
  int poiResult = 0, overlayResult = 0, emptyResult = 0;
  int64_t emptyRequest = 0;
};

// The decision over a table of candidate sets.
TEST(MapGestureDecisionTest, PicksOneSelectedTypeByPriorityAndCameraMode) {
  // One row describes a full candidate set. A priority of -1 leaves that candidate null, which
  // differs from a priority of 0, a present candidate of low rank.
  struct Case {
    const char* what;
    int32_t mapPriority;    // -1: no map POI
    int32_t smartPriority;  // -1: no smart POI
    const char* smartKey;
    bool smartClickType;
    int32_t overlayPriority;  // -1: no overlay click
    int32_t wiaPriority;      // -1: no WIA hit
    bool immersive;
    int32_t cameraMode;
    bool state95;
    MapGestureSelectedType expected;
  };
  // Overlay rows go through the weight table: priority 120 weighs 410. A map POI of 410 therefore
  // loses the tie to the overlay, while 411 beats it. For a WIA hit the tie goes the other way:
  // 410 loses to that overlay and 411 wins. A click-type smart POI ignores the comparison, winning
  // with 1 against a map POI of 500 and an overlay.
  const Case cases[] = {
      {"nothing", -1, -1, "", false, -1, -1, false, 0, false, MapGestureSelectedTypeNone},
      {"a map POI", 100, -1, "", false, -1, -1, false, 0, false, MapGestureSelectedTypeMapPoi},
      {"equal priorities keep the map POI", 100, 100, "", false, -1, -1, false, 0, false, MapGestureSelectedTypeMapPoi},
      {"a higher smart POI", 100, 101, "", false, -1, -1, false, 0, false, MapGestureSelectedTypeSmartPoi},
      {"a higher interesting POI", 100, 101, "interesting", false, -1, -1, false, 0, false,
       MapGestureSelectedTypeInterestingPoi},
      {"a click-type smart POI below", 500, 1, "", true, 120, -1, false, 0, false, MapGestureSelectedTypeSmartPoi},
      {"an overlay of the same weight", 410, -1, "", false, 120, -1, false, 0, false, MapGestureSelectedTypeOverlay},
      {"an overlay of less weight", 411, -1, "", false, 120, -1, false, 0, false, MapGestureSelectedTypeMapPoi},
      {"an unlisted overlay priority weighs 1000", 999, -1, "", false, 7, -1, false, 0, false,
       MapGestureSelectedTypeOverlay},
      {"a WIA hit of the best weight loses", 410, -1, "", false, 120, 410, false, 0, false,
       MapGestureSelectedTypeOverlay},
      {"a higher WIA hit wins", 410, -1, "", false, 120, 411, false, 0, false, MapGestureSelectedTypeWia},
      {"an immersive hit decides at once", 100, -1, "", false, -1, -1, true, 2, false,
       MapGestureSelectedTypeImmersivePoi},
      {"camera mode 2 with state 95 off", 100, 100, "", true, 120, 900, false, 2, false, MapGestureSelectedTypeNone},
      {"camera mode 2 with state 95 on", 100, -1, "", false, -1, -1, false, 2, true, MapGestureSelectedTypeMapPoi},
      {"camera mode 4", 100, -1, "", false, -1, -1, false, 4, false, MapGestureSelectedTypeMapPoi},
  };
  for (const Case& c : cases) {
    MapGestureCandidates candidates;
    if (c.mapPriority >= 0) candidates.mapPoi = GesturePoi("M", c.mapPriority);
    if (c.smartPriority >= 0) {
      candidates.smartPoi = GesturePoi("S", c.smartPriority);
      candidates.smartPoi->functionKey = c.smartKey;
      candidates.smartPoi->isClickType = c.smartClickType ? 1 : 0;
    }
    // The click object stays empty because its priority is passed to Decide as a separate
    // argument. Here the object matters only by being present.
    if (c.overlayPriority >= 0) candidates.overlayClick = std::make_shared<MapClickInfo>();
    if (c.wiaPriority >= 0) {
      candidates.wia = std::make_unique<WiaSelectInfo>();
      candidates.wia->priority = c.wiaPriority;
    }
    if (c.immersive) candidates.immersivePoi = GesturePoi("I", 0);
    // Decide is called without a gesture object or a view, so camera mode and state 95 come
    // straight from the row. The row's name identifies a failure.
    EXPECT_EQ(CMapGesture::Decide(candidates, c.cameraMode, c.state95, c.overlayPriority), c.expected) << c.what;
  }
}

TEST(MapGestureDecisionTest, OverlayWeightsFollowTheirTable) {
  // The last two rows, 1 and -5, are unlisted priorities. They weigh 1000, more than the 899 of
  // 65535, so an unknown overlay outranks the listed ones.
  const int32_t table[][2] = {{0, 40},    {50, 250},  {55, 283},   {60, 295},    {80, 390}, {100, 390},
                              {120, 410}, {140, 410}, {1000, 410}, {65535, 899}, {1, 1000}, {-5, 1000}};
  for (const auto& row : table) EXPECT_EQ(OverlayPriorityWeight(row[0]), row[1]) << row[0];
}

// Follows one POI through a whole tap: hit tests, decision, message and tracking, and then the
// refusal of the same POI once it is selected.
TEST(MapGestureTest, ATapOnAPoiSendsItOnceAndTracksIt) {
  GestureStandInView view;
  view.map = GesturePoi("B0FF", 10);
  CMapGesture gesture(&view);
  EXPECT_TRUE(gesture.isClicked(10.5f, 20.5f, 3.0f, 1));
  // The order matters, since the vectors are compared element by element. All six tests run even
  // though the map POI test already hit, because the decision needs the full candidate set.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"smart", "map25", "overlayPoi", "overlay", "wia", "immersive"}));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"poi B0FF"}));
  EXPECT_EQ(view.tracked, (std::vector<std::string>{"poi B0FF"}));
  EXPECT_TRUE(gesture.getLastSendResult());

  // Once it is the selected POI, a second tap on it sends nothing.
  gesture.gisSelection().selectedPoiId = "B0FF";
  // Only the messages are cleared, so whatever appears from here on comes from the second tap.
  view.sent.clear();
  EXPECT_FALSE(gesture.isClicked(10.5f, 20.5f, 3.0f, 1));
  EXPECT_TRUE(view.sent.empty());
  // The refusal leaves the last result as it was.
  EXPECT_TRUE(gesture.getLastSendResult());
}

// Shows that the mask of a gesture type gates both the hit tests and the blank message, but not
// the tracking.
TEST(MapGestureTest, ABlankTapIsSentAndTrackedUnlessTheMaskClearsIt) {
  GestureStandInView view;
  CMapGesture gesture(&view);
  // A blank tap returns false although its message went out: the result tells whether something
  // was hit.
  EXPECT_FALSE(gesture.isClicked(5.0f, 6.0f, 0.0f, 0));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"blank 8"}));
  EXPECT_EQ(view.tracked, (std::vector<std::string>{"blank 8"}));

  // A mask of 0 for taps: no test runs, no blank message, still tracked.
  for (MapGestureDataType bit : {MapGestureDataTypeSmartPoi, MapGestureDataTypeMapPoi, MapGestureDataTypeOverlay,
                                 MapGestureDataTypeWia, MapGestureDataTypeBlank}) {
    gesture.enableDataType(MapGestureTypeClick, bit, false);
  }
  // The five bits add up to 31, so 0xffff becomes 0xffe0. The untouched higher bits show that
  // clearing one type leaves the others alone.
  EXPECT_EQ(gesture.getDataTypeMask(MapGestureTypeClick), 0xffff & ~31);
  // The cast passes all sixteen bits at once, which clears the rest and leaves a mask of 0.
  gesture.enableDataType(MapGestureTypeClick, static_cast<MapGestureDataType>(0xffff), false);
  EXPECT_EQ(gesture.getDataTypeMask(MapGestureTypeClick), 0);
  view.calls.clear();
  view.sent.clear();
  view.tracked.clear();
  // A POI now lies under the tap. It must stay unseen, which separates a skipped test from one
  // that found nothing.
  view.map = GesturePoi("X", 1);
  EXPECT_FALSE(gesture.isClicked(5.0f, 6.0f, 0.0f, 0));
  // Only the immersive test, which no mask bit guards, and the gate's end of
  // a (missing) focus.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"immersive", "restore", "end clear"}));
  EXPECT_TRUE(view.sent.empty());
  EXPECT_EQ(view.tracked, (std::vector<std::string>{"blank 8"}));

  // Enabling a bit of an absent gesture type starts from everything.
  gesture.enableDataType(static_cast<MapGestureType>(42), MapGestureDataTypeBlank, false);
  // Blank is bit 16, so the new entry for type 42 holds 0xffef: it began as 0xffff and lost that
  // one bit.
  EXPECT_EQ(gesture.getDataTypeMask(42), 0xffff & ~16);
}

// The smart POI has priority 1 and the map POI 100, so a plain comparison would favour the map
// POI. The hook key prevents that by keeping the map POI test from running.
TEST(MapGestureTest, AHookPoiHidesTheMapPoiUnderIt) {
  GestureStandInView view;
  view.smart = GesturePoi("S", 1);
  view.smart->functionKey = kMapPoiFunctionHookMainMap;
  view.map = GesturePoi("M", 100);
  CMapGesture gesture(&view);
  EXPECT_TRUE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  // Five calls are the six of an ordinary tap less the map POI test.
  EXPECT_EQ(view.calls.size(), 5u);
  EXPECT_EQ(view.calls[1], "overlayPoi") << "the map POI test was skipped";
  EXPECT_EQ(view.sent, (std::vector<std::string>{"poi S"}));
}

// The POI is hit in both taps and only the camera mode changes. In mode 2 the decision yields no
// type, so the tap is sent as blank; in mode 4 the same POI goes through.
TEST(MapGestureTest, CameraModeTwoWithoutStateNinetyFiveMakesEveryTapBlank) {
  GestureStandInView view;
  view.map = GesturePoi("M", 100);
  view.camera = 2;
  CMapGesture gesture(&view);
  EXPECT_FALSE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"blank 8"}));
  view.camera = 4;
  view.sent.clear();
  EXPECT_TRUE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"poi M"}));
}

// A long press skips the overlay POI, WIA and immersive tests that a tap runs, and then ends the
// focus.
TEST(MapGestureTest, ALongPressRunsThreeTestsAndEndsTheGisFocus) {
  GestureStandInView view;
  CMapGesture gesture(&view);
  // This is a reference into the gesture, so later writes through it change what the next press
  // sees.
  MapGisSelection& gis = gesture.gisSelection();
  gis.gisPoiId = "G1";
  gis.dataState = 3;
  view.state = 3;
  EXPECT_FALSE(gesture.isLongPress(4.0f, 4.0f, 0));
  EXPECT_EQ(view.calls, (std::vector<std::string>{"smart", "map25", "overlay", "end clear"}));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"blank 7"}));
  EXPECT_EQ(view.tracked, (std::vector<std::string>{"blank 7"}));
  EXPECT_EQ(gesture.getGestureType(), MapGestureTypeLongPress);

  // With messages on and a plain POI hit the focus ends without clearing.
  view.calls.clear();
  // The two presses differ in this flag and in the POI hit, and together they turn "end clear"
  // into "end keep".
  gis.isSendMessage = 1;
  view.map = GesturePoi("P", 1);
  EXPECT_TRUE(gesture.isLongPress(4.0f, 4.0f, 0));
  EXPECT_EQ(view.calls.back(), "end keep");
}

// Covers the gate between decision and dispatch: a tap elsewhere ends the focus and is swallowed,
// while a flagged smart POI passes.
TEST(MapGestureTest, TheGateEndsAFocusWhenTheTapIsElsewhere) {
  GestureStandInView view;
  CMapGesture gesture(&view);
  MapGisSelection& gis = gesture.gisSelection();
  // A blank tap away from the focused POI, messages off: the camera goes
  // back, the focus ends and nothing is sent.
  gis.gisPoiId = "G1";
  EXPECT_FALSE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  EXPECT_EQ(view.calls.back(), "end clear");
  // The camera is restored before the focus ends, so "restore" is the last call but one.
  EXPECT_EQ(view.calls[view.calls.size() - 2], "restore");
  // The blank bit of the mask is still set here, so it is the gate that holds the message back.
  EXPECT_TRUE(view.sent.empty());

  // The pass-all flag of a smart POI lets its tap through whatever is
  // selected.
  view.calls.clear();
  // The selected id equals the id of the smart POI, a match that made the second tap on B0FF a
  // refusal. The pass flag is what lets this one through.
  gis.selectedPoiId = "S";
  view.smart = GesturePoi("S", 5);
  view.smart->passFlag = 1;
  EXPECT_TRUE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  EXPECT_EQ(view.sent, (std::vector<std::string>{"poi S"}));
}

// A query runs the hit tests and the decision like a tap but answers through a result pointer and
// sends no message.
TEST(MapGestureTest, ASelectionQueryOnAnEmptyPointAnswersTheEmptyResult) {
  GestureStandInView view;
  CMapGesture gesture(&view);
  SelectPoiInfo query;
  query.requestId = 99;
  query.winx = 3;
  query.winy = 4;
  query.radius = 12;
  void* result = nullptr;
  // No type is selected, yet the result pointer is still filled, so a caller must look at the
  // returned type to learn whether something was hit.
  EXPECT_EQ(gesture.getSelectMapPoi(&query, &result), MapGestureSelectedTypeNone);
  EXPECT_EQ(result, &view.emptyResult);
  // The request id travels into the empty result, which lets the asker match the answer to its
  // query.
  EXPECT_EQ(view.emptyRequest, 99);
  EXPECT_EQ(view.calls[1], "map12") << "the query's radius";
  EXPECT_TRUE(view.sent.empty());

  view.map = GesturePoi("M", 1);
  EXPECT_EQ(gesture.getSelectMapPoi(&query, &result), MapGestureSelectedTypeMapPoi);
  EXPECT_EQ(result, &view.poiResult);
}

// The view outlives destroy() in this test, so its empty logs prove that the gesture let go of it.
TEST(MapGestureTest, WithoutItsViewNothingResolves) {
  GestureStandInView view;
  view.map = GesturePoi("M", 1);
  CMapGesture gesture(&view);
  gesture.notifyGestureEvent(kMapGestureEventScale);
  // The line holds engine id 7, taken from the view, and event code 1 for scaling.
  EXPECT_EQ(view.sent, (std::vector<std::string>{"event 7 1"}));
  gesture.destroy();
  view.sent.clear();
  EXPECT_FALSE(gesture.isClicked(1.0f, 1.0f, 0.0f, 0));
  EXPECT_FALSE(gesture.isLongPress(1.0f, 1.0f, 0));
  gesture.notifyGestureEvent(kMapGestureEventMove);
  // The event is remembered even though there is no view to forward it to.
  EXPECT_EQ(gesture.getLastGestureEvent(), kMapGestureEventMove);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_TRUE(view.sent.empty());
}

}  // namespace
}  // namespace veld
