// The behaviour records of taps, skin choices and route POIs, built on a
// real map view and handed to a recording tracker.
#include "map_modules/business/event_track_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/business/track_utilities.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {
namespace {

// Keeps one tracker call as a copy, so a test can still read it after the sender's record is gone.
// The flag tells a trackExposure call from a trackAction call.
struct TrackSeen {
  std::string event;
  TrackRecord record;
  bool exposure = false;
};

// The two track methods store whatever they are given and don't look at the enabled flag. An empty
// list while the flag is false therefore proves that the caller asked isEnabled first.
class TrackRecordingTracker : public IBehaviorTracker {
 public:
  bool isEnabled() override { return enabled; }
  void trackAction(const std::string& eventName, const TrackRecord& record) override {
    seen.push_back({eventName, record, false});
  }
  void trackExposure(const std::string& eventName, const TrackRecord& record) override {
    seen.push_back({eventName, record, true});
  }
  bool enabled = true;
  std::vector<TrackSeen> seen;
};

// Members are destroyed in reverse order, so the view goes before the resources it was built with.
// The tracker goes first of all, which is why TearDown has to uninstall it before that happens.
class EventTrackManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 31 comes back as engineId in the records.
    m_base = maptest::MakeTestView(maptest::SameThreadViewInit(31, 2, 640, 480), &m_resources);
    CMapPostureImpl* posture = view().parts().postures.getMapPosture();
    // With this size the screen centre is (320, 240), the point the tap tests use to land on the
    // map centre set next.
    posture->controls().setScreenSize(640.0f, 480.0f);
    posture->setMapCenterByLonLat(116.0, 40.0, 0.0);
    // 16.25 is exact in binary, so rounding it to one decimal is a true tie; the records expect
    // "16.2", not "16.3". The six-decimal form gives "16.250000".
    posture->setZoomLevel(16.25f);
    posture->setPitchAngle(30.0f);
    IBehaviorTracker::Install(&m_tracker);
  }
  void TearDown() override { IBehaviorTracker::Install(nullptr); }

  CMapView& view() { return m_base->getMapView(); }
  // Stores the page id in the view's state machine, where the event code looks it up. It has to
  // run before the event call, since the page is read while the record is built.
  void SetPage(const std::string& page) {
    vitrel::Value value;
    value.SetString(page);
    view().getStateMachine()->SetValue(kTrackPageIdState, value);
  }

  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
  TrackRecordingTracker m_tracker;
};

TEST_F(EventTrackManagerTest, BlankTapsAndLongPressesAreRecordedWithTheirAction) {
  SetPage("P00001");
  EventTrackManager::OnGestureBlank(&view(), kTrackGestureClick, 320.0f, 240.0f);
  EventTrackManager::OnGestureBlank(&view(), kTrackGestureLongPress, 320.0f, 240.0f);
  // An ASSERT, because the next lines index the list and would read past its end if a record were
  // missing.
  ASSERT_EQ(m_tracker.seen.size(), 2u);
  const TrackRecord& tap = m_tracker.seen[0].record;
  EXPECT_EQ(m_tracker.seen[0].event, "orvo.P00063.0.mapClick");
  EXPECT_FALSE(m_tracker.seen[0].exposure);
  EXPECT_EQ(tap.at("action"), "clickEmpty");
  EXPECT_EQ(m_tracker.seen[1].record.at("action"), "longPressEmpty");
  EXPECT_EQ(tap.at("function"), "QXT100098");
  EXPECT_EQ(tap.at("engineId"), "31");
  EXPECT_EQ(tap.at("scale"), "16.2");  // "%.1f" of 16.25
  // The pitch is read back from the posture and formatted with the shared helper, so the check
  // doesn't depend on how the posture stores the requested 30 degrees.
  EXPECT_EQ(tap.at("tilt"),
            ShortFloatText(view().parts().postures.getMapPosture()->getPitchAngle(), kBehaviourFloatChars));
  EXPECT_EQ(tap.at("regionCode"), "156");
  EXPECT_EQ(tap.at("cityAdCode"), "0");
  // A page was set above, yet a blank tap carries no page id, unlike the POI tap further down.
  EXPECT_EQ(tap.count("currPageId"), 0u);
  // The screen centre is the map centre.
  EXPECT_NEAR(std::stod(tap.at("click_lon")), 116.0, 1e-3);
  // The clicked point went from screen to map through the camera, so it gets a wider tolerance
  // than the centre, which is compared to 1e-5.
  EXPECT_NEAR(std::stod(tap.at("click_lat")), 40.0, 1e-3);
  EXPECT_NEAR(std::stod(tap.at("center_lon")), 116.0, 1e-5);

  // A disabled or missing tracker gets nothing; so does a missing view.
  m_tracker.enabled = false;
  EventTrackManager::OnGestureBlank(&view(), kTrackGestureClick, 1.0f, 1.0f);
  // Switched on again so that the null view is the only reason left for silence in the next call.
  m_tracker.enabled = true;
  EventTrackManager::OnGestureBlank(nullptr, kTrackGestureClick, 1.0f, 1.0f);
  IBehaviorTracker::Install(nullptr);
  EventTrackManager::OnGestureBlank(&view(), kTrackGestureClick, 1.0f, 1.0f);
  EXPECT_EQ(m_tracker.seen.size(), 2u);
}

TEST_F(EventTrackManagerTest, OverlayTapsGetTheDefaultFunctionCodeAndTheirOwnEvent) {
  TrackOverlayInfo info;
  // Larger than 32 bits can hold, so a narrowed guid would show up in the record's text.
  info.overlayGuid = 1234567890123LL;
  info.itemGuid = 7;
  info.overlayMainPrio = 120;
  info.canClickPassed = false;
  info.featureCode = "F1";
  info.trackEvent = "orvo.P1.overlay.click";
  info.clickLon = 116.5;
  EventTrackManager::OnGestureOverlay(&view(), &info, kTrackGestureClick);
  // No code was set above; the call writes the default through the pointer. The long press below
  // therefore starts with the code already filled in.
  EXPECT_EQ(info.functionCode, "QXT100000");  // the click info keeps it
  ASSERT_EQ(m_tracker.seen.size(), 2u);
  EXPECT_EQ(m_tracker.seen[0].event, "orvo.P00063.0.mapClick");
  EXPECT_EQ(m_tracker.seen[1].event, "orvo.P1.overlay.click");
  // One tap gives two events with equal records: first the general click, then the overlay's own
  // event.
  EXPECT_EQ(m_tracker.seen[0].record, m_tracker.seen[1].record);
  const TrackRecord& r = m_tracker.seen[0].record;
  EXPECT_EQ(r.at("function"), "QXT100000");
  EXPECT_EQ(r.at("action"), "click");
  EXPECT_EQ(r.at("overlayguid"), "1234567890123");
  EXPECT_EQ(r.at("layerpriority"), "120");
  EXPECT_EQ(r.at("canclickpassed"), "0");
  EXPECT_EQ(r.at("itemtype"), "-1");
  EXPECT_EQ(r.at("featureCode"), "Overlay_F1");
  // The longitude comes from the info's clickLon, not from a screen point, and is written with six
  // decimals.
  EXPECT_EQ(r.at("click_lon"), "116.500000");

  // Without a track event one record; a long press is "longPress".
  info.trackEvent.clear();
  EventTrackManager::OnGestureOverlay(&view(), &info, kTrackGestureLongPress);
  ASSERT_EQ(m_tracker.seen.size(), 3u);
  EXPECT_EQ(m_tracker.seen[2].record.at("action"), "longPress");
  // A null info adds no record, so the count stays at three.
  EventTrackManager::OnGestureOverlay(&view(), nullptr, kTrackGestureClick);
  EXPECT_EQ(m_tracker.seen.size(), 3u);
}

TEST_F(EventTrackManagerTest, PoiTapsGiveTheClickAndThePageRecordWithEncodedIds) {
  SetPage("P00012");
  TrackPoiInfo poi;
  // The space and the slash show the encoding: they become %20 and %2F in both records.
  poi.poiId = "B0FF A/1";
  // 134217728 is 2^27, half of a world 2^28 units wide, so both coordinates convert to 0 degrees.
  poi.mapx = 134217728;
  poi.mapy = 134217728;
  poi.poiType = 3;
  poi.subType = 9;
  poi.mainKey = 10;
  poi.subKey = 20;
  poi.featureCode = "f c";
  // Quotes and braces would change if this were percent-encoded; the page record must return the
  // text as it is.
  poi.extendParam = "{\"k\":1}";
  EventTrackManager::OnGesturePoi(&view(), &poi, kTrackGestureClick);
  ASSERT_EQ(m_tracker.seen.size(), 2u);
  const TrackRecord& click = m_tracker.seen[0].record;
  const TrackRecord& page = m_tracker.seen[1].record;
  EXPECT_EQ(m_tracker.seen[0].event, "orvo.P00063.0.mapClick");
  // The middle part of the name is the page set at the start of the test, while the click event
  // keeps its fixed P00063.
  EXPECT_EQ(m_tracker.seen[1].event, "orvo.P00012.map_poi.show&click");
  EXPECT_EQ(click.at("ID"), "B0FF%20A%2F1");
  EXPECT_EQ(page.at("poiid"), "B0FF%20A%2F1");
  EXPECT_EQ(click.at("openlayerfeaturecode"), "f%20c");
  EXPECT_EQ(click.at("function"), "QXT100000");
  // As with overlays, the default code is written back into the caller's struct.
  EXPECT_EQ(poi.functionKey, "QXT100000");
  EXPECT_EQ(click.at("style"), "10-20");
  EXPECT_EQ(page.at("mainkey_subkey"), "10-20");
  EXPECT_EQ(click.at("currPageId"), "P00012");
  EXPECT_NEAR(std::stod(click.at("click_lon")), 0.0, 1e-6);  // the world centre
  EXPECT_NEAR(std::stod(click.at("click_lat")), 0.0, 1e-6);
  EXPECT_EQ(page.at("zoomer"), "16.250000");
  EXPECT_EQ(page.at("extend_param"), "{\"k\":1}");
  // The page record has the zoom as "zoomer" only; "scale" belongs to the click records.
  EXPECT_EQ(page.count("scale"), 0u);
}

TEST_F(EventTrackManagerTest, SmartMapTapsNeedATrackedInfoAndReadTheEvents) {
  TrackPoiInfo poi;
  poi.poiId = "S 1";
  poi.poiType = 4;
  poi.mapx = 0;  // not placed: default codes
  poi.info = "{\"tracked\":true,\"scenekey\":\"sc\",\"datasourceid\":\"ds\",\"styleid\":\"st\",\"cardInfo\":\"ci\"}";
  // The first entry supplies cardId 42, and with the second the action is "close". The table below
  // has neither entry, so its records show -1 and "click".
  const std::string events =
      "{\"mapEvents\":[{\"name\":\"smartmap_clickCardId\",\"parameter\":\"42\"},"
      "{\"name\":\"smartmap_clickDivId\",\"parameter\":\"btn_close_x\"}]}";
  EventTrackManager::OnGestureSmartMap(&view(), &poi, kTrackGestureClick, events);
  ASSERT_EQ(m_tracker.seen.size(), 1u);
  const TrackRecord& r = m_tracker.seen[0].record;
  EXPECT_EQ(r.at("action"), "close");
  EXPECT_EQ(r.at("cardId"), "42");
  EXPECT_EQ(r.at("scenekey"), "sc");
  EXPECT_EQ(r.at("datasourceId"), "ds");
  EXPECT_EQ(r.at("styleId"), "st");
  // The same id appears twice in one record, encoded here and raw under "ID".
  EXPECT_EQ(r.at("placemarkId"), "S%201");
  EXPECT_EQ(r.at("ID"), "S 1");  // raw
  EXPECT_EQ(r.at("regionCode"), "156");

  struct Case {
    int32_t type;
    const char* info;
    const char* events;
    const char* action;  // null: no record
  };
  // Each row changes the type, the info or the events. "tracked" may be a bool or a number and
  // counts as set only when it differs from 0 by more than about 1e-8: 1e-9 gives no record, 1e-7
  // and 2 do. Unreadable info stops the record, whereas unreadable events only lose their details.
  const Case cases[] = {
      {5, "{\"tracked\":true}", "", nullptr},       // not a smart type
      {7, "", "", nullptr},                         // no info text
      {7, "{\"tracked\":false}", "", nullptr},      // not tracked
      {7, "{\"tracked\":1e-9}", "", nullptr},       // within 1e-8 of 0
      {7, "{not json", "", nullptr},                // invalid: empty members
      {10, "{\"tracked\":1e-7}", "{bad", "click"},  // bad events: no close
      {7, "{\"tracked\":2}", "{\"mapEvents\":[]}", "click"},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so the count below belongs to that row alone.
    m_tracker.seen.clear();
    poi.poiType = c.type;
    poi.info = c.info;
    EventTrackManager::OnGestureSmartMap(&view(), &poi, kTrackGestureClick, c.events);
    if (c.action == nullptr) {
      EXPECT_TRUE(m_tracker.seen.empty()) << c.type << " " << c.info;
    } else {
      ASSERT_EQ(m_tracker.seen.size(), 1u) << c.info;
      EXPECT_EQ(m_tracker.seen[0].record.at("action"), c.action);
      EXPECT_EQ(m_tracker.seen[0].record.at("cardId"), "-1");
    }
  }
}

TEST_F(EventTrackManagerTest, SkinRouteAndLabelRecords) {
  SetPage("P7");
  EventTrackManager::OnUserSkinSet(&view(), "user", "night");
  // The order of the two strings matters: the first comes out as trackInfo, the second as route.
  TrackRouteInfo route{"track-1", "r-9"};
  EventTrackManager::OnAigcClickPoi(&view(), "poi-1", nullptr, 5);  // no route: nothing
  EventTrackManager::OnAigcClickPoi(&view(), "poi-1", &route, 1700000000123LL);
  // The name is joined as page, module, action, giving "orvo.P7.map_poi.show". This "show" reaches
  // the tracker as an exposure.
  EventTrackManager::SendEvent("map_poi", "show", "P7", TrackRecord{{"a", "b"}});
  ASSERT_EQ(m_tracker.seen.size(), 3u);
  EXPECT_EQ(m_tracker.seen[0].event, "orvo.P00063.0.mapUserSet");
  // Comparing the whole map also fails on an extra key. The three map values are "0" because the
  // fixture never sets them.
  EXPECT_EQ(m_tracker.seen[0].record, (TrackRecord{{"currPageId", "P7"},
                                                   {"mapMode", "0"},
                                                   {"mapState", "0"},
                                                   {"mapTime", "0"},
                                                   {"skinFrom", "user"},
                                                   {"skinStyle", "night"}}));
  EXPECT_EQ(m_tracker.seen[1].event, "orvo.P00063.0.aigcClickPoi");
  EXPECT_EQ(m_tracker.seen[1].record, (TrackRecord{{"operation", "clickPoi"},
                                                   {"poi", "poi-1"},
                                                   {"route", "r-9"},
                                                   {"timeStamp", "1700000000123"},
                                                   {"trackInfo", "track-1"}}));
  EXPECT_EQ(m_tracker.seen[2].event, "orvo.P7.map_poi.show");
  EXPECT_TRUE(m_tracker.seen[2].exposure);
}

// Checks the conversion on its own, so a failure here points at the camera rather than at the
// records.
TEST_F(EventTrackManagerTest, ScreenPointsConvertToDegreesThroughTheCamera) {
  double lon = 0.0, lat = 0.0;
  ASSERT_TRUE(view().parts().postures.screenToLonLat(320.0f, 240.0f, &lon, &lat));
  EXPECT_NEAR(lon, 116.0, 1e-4);
  EXPECT_NEAR(lat, 40.0, 1e-4);
  // East of the centre lies east.
  double east = 0.0;
  // The latitude is overwritten but not compared; only the direction of the longitude matters.
  ASSERT_TRUE(view().parts().postures.screenToLonLat(600.0f, 240.0f, &east, &lat));
  EXPECT_GT(east, 116.0);
  // A null output pointer makes the call return false instead of writing through it.
  EXPECT_FALSE(view().parts().postures.screenToLonLat(1.0f, 1.0f, nullptr, &lat));
}

}  // namespace
}  // namespace veld
