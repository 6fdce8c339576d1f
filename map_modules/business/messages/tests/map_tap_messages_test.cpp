// The tap messages: the POI message's 24 values, the texts of an events
// document, the bounded name and id copies, the refusals of sendPoiMessage
// and the GIS focus it starts, and the smart-map events it runs first.
#include "map_modules/business/messages/map_tap_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "render/base/value.h"

namespace veld {
namespace {

// Records what the messages deliver and set.
class TapSinkStandIn : public ITapMessageSink {
 public:
  struct Delivery {
    TapNotice notice;
    int32_t kind;
    qtk::shared_ptr<vitrel::Variants> list;
  };
  int32_t engineId() const override { return 31; }
  void deliverTap(TapNotice notice, int32_t kind, const qtk::shared_ptr<vitrel::Variants>& list, const MapPoi*, float,
                  float) override {
    deliveries.push_back({notice, kind, list});
  }
  void commitExposures() override { ++commits; }
  SmartEventCamera smartEventCamera() const override {
    SmartEventCamera camera;
    camera.zoom = 15.0;
    return camera;
  }
  void addAnimation(const MapAnimationData& data) override { animations.push_back(data); }
  float heightScale() const override { return 0.5f; }
  int32_t mapState() const override { return 4; }
  std::string gisText() const override { return "gis text"; }
  void gisPosition(double out[3]) const override {
    out[0] = 1.0;
    out[1] = 2.0;
    out[2] = 3.0;
  }
  void setGisState(int32_t type, bool focused, const std::string& id) override {
    gisStates.push_back(std::to_string(type) + (focused ? " on " : " off ") + id);
  }
  void smartMapBlankTap() override { ++blankTaps; }

  std::vector<Delivery> deliveries;
  std::vector<MapAnimationData> animations;
  std::vector<std::string> gisStates;
  int commits = 0;
  int blankTaps = 0;
};

MapPoi TapSamplePoi() {
  MapPoi poi;
  poi.poiId = "B000A7";
  poi.setName(u"Caf\u00e9 Nord");
  poi.labelCode = 11;
  poi.poiType = 4;
  poi.subType = 2;
  poi.mapx = 1000;
  poi.mapy = 2000;
  poi.mapz = 30;
  poi.info = "raw info";
  poi.infoText = "info text";
  poi.winx = 100;
  poi.winy = 200;
  poi.iconXMin = 90;
  poi.iconXMax = 110;
  poi.iconYMin = 190;
  poi.iconYMax = 210;
  poi.isFocus = 1;
  poi.mainKey = 5;
  poi.subKey = 6;
  poi.gisId = "g";
  poi.gisType = 3;
  return poi;
}

TEST(MapTapMessagesTest, APoiMessageHoldsItsTwentyFourValuesInOrder) {
  const MapPoi poi = TapSamplePoi();
  qtk::shared_ptr<vitrel::Variants> list = BuildTapPoiMessage(12.5f, 34.5f, poi, std::string(), 77, 31, 0.5f);
  ASSERT_EQ(list->Count(), kTapPoiMessageCount);
  const int32_t ints[][2] = {{0, 77},   {5, 11},   {6, 4},    {7, 2},   {8, 1000}, {9, 2000},
                             {10, 15},  {12, 100}, {13, 200}, {14, 90}, {15, 190}, {16, 110},
                             {17, 210}, {19, 31},  {20, 5},   {21, 6},  {23, 3}};
  for (const auto& v : ints) EXPECT_EQ(list->Get(v[0])->AsInt32(), v[1]) << "value " << v[0];
  EXPECT_EQ(list->Get(1)->AsFloat(), 12.5f);
  EXPECT_EQ(list->Get(2)->AsFloat(), 34.5f);
  EXPECT_EQ(list->Get(3)->ToString(), "B000A7");
  EXPECT_EQ(list->Get(4)->ToString(), "Caf\xc3\xa9 Nord");
  // POI types 4 to 6 carry the info text, the others the info.
  EXPECT_EQ(list->Get(11)->ToString(), "info text");
  EXPECT_EQ(list->Get(18)->GetSize(), 1u);
  EXPECT_EQ(*static_cast<const uint8_t*>(list->Get(18)->Data()), 1);
  EXPECT_EQ(list->Get(22)->ToString(), "g");
  MapPoi other = poi;
  other.poiType = 7;
  EXPECT_EQ(BuildTapPoiMessage(0, 0, other, std::string(), 0, 0, 1.0f)->Get(11)->ToString(), "raw info");

  // An events document gives the id and the name.
  list = BuildTapPoiMessage(0, 0, poi, R"({"poiid":12,"name":"From events"})", 0, 0, 1.0f);
  EXPECT_EQ(list->Get(3)->ToString(), "12");
  EXPECT_EQ(list->Get(4)->ToString(), "From events");

  list = BuildTapBlankMessage(3.0f, 4.0f, 9, 31);
  ASSERT_EQ(list->Count(), kTapBlankMessageCount);
  EXPECT_EQ(list->Get(0)->AsInt32(), 9);
  EXPECT_EQ(list->Get(2)->AsFloat(), 4.0f);
  EXPECT_EQ(list->Get(3)->AsInt32(), 31);
}

TEST(MapTapMessagesTest, EventMembersAreWrittenAsTextByKind) {
  const struct {
    const char* events;
    const char* expected;
  } cases[] = {
      {R"({"name":"x"})", "null"},      {R"({"poiid":12})", "12"},
      {R"({"poiid":-3})", "-3"},        {R"({"poiid":"B01"})", "B01"},
      {R"({"poiid":1.5})", "1.500000"}, {R"({"poiid":true})", "true"},
      {R"({"poiid":false})", "false"},  {R"({"poiid":null})", "null"},
      {R"({"poiid":{"a":1}})", ""},     {R"({"poiid":[1,2]})", ""},
      {R"({"poiid":12)", "null"},       {"not json", "null"},
      {R"([{"poiid":1}])", "null"},     {R"({"poiid":10000000000000000000})", "10000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TapEventMemberText(c.events, "poiid"), c.expected) << c.events;
}

TEST(MapTapMessagesTest, NamesAndIdsAreCutWithinTheirFieldsAndTerminated) {
  // 300 units become 255 and a terminator.
  MapPoi poi;
  EXPECT_TRUE(poi.setName(std::u16string(300, u'a')));
  EXPECT_EQ(poi.nameLength, 255);
  EXPECT_EQ(poi.name[255], u'\0');
  EXPECT_FALSE(poi.setName(u"short"));
  EXPECT_EQ(poi.nameText(), u"short");

  // 255 three-byte characters do not fit 256 bytes: the UTF-8 form stops at
  // a character boundary.
  const std::u16string wide(255, u'\u4e2d');
  const std::string utf8 = TapNameUtf8(wide.data(), wide.size());
  EXPECT_EQ(utf8.size(), 255u);
  EXPECT_EQ(utf8.substr(0, 3), "\xe4\xb8\xad");

  // A POI result keeps its id within 20 bytes with the terminator, and
  // takes the query's window point when the POI has none.
  poi.poiId = std::string(30, 'Z');
  poi.info = "abc";
  SelectPoiInfo query;
  query.requestId = 5;
  query.winx = 7;
  query.winy = 8;
  std::unique_ptr<MapSelectPoiResult> result(NewPoiSelectResult(query, poi, 31));
  EXPECT_EQ(result->poiIdLength, kTapResultIdBytes - 1);
  EXPECT_EQ(result->poiId[kTapResultIdBytes - 1], '\0');
  EXPECT_EQ(std::string(result->poiId), std::string(19, 'Z'));
  EXPECT_EQ(result->winx, 7);
  EXPECT_EQ(result->winy, 8);
  EXPECT_EQ(result->extendInfo, "abc");
  EXPECT_EQ(result->extendInfoLength, 3);
  EXPECT_EQ(result->requestId, 5);
  std::unique_ptr<MapSelectResult> empty(NewEmptySelectResult(query, 31));
  EXPECT_EQ(empty->requestId, 5);
  EXPECT_EQ(empty->winx, 7);
}

TEST(MapTapMessagesTest, SendPoiMessageRefusesInterceptingPoisButNotImmersiveOnes) {
  TapSinkStandIn sink;
  MapGisSelection gis;
  MapTapMessenger messenger(&sink, &gis);
  maptest::MapLogCapture log;
  EXPECT_FALSE(messenger.sendPoiMessage(0, 0, nullptr, std::string(), 0, MapGestureTypeClick, false));
  EXPECT_TRUE(log.Contains("failed-1"));

  MapPoi poi = TapSamplePoi();
  poi.isClickType = 1;
  EXPECT_FALSE(messenger.sendPoiMessage(0, 0, &poi, std::string(), 0, MapGestureTypeClick, false));
  EXPECT_TRUE(log.Contains("failed-2"));
  gis.clickEnable = 1;
  EXPECT_FALSE(messenger.sendPoiMessage(0, 0, &poi, std::string(), 0, MapGestureTypeClick, false));
  EXPECT_TRUE(log.Contains("failed-4"));
  EXPECT_TRUE(sink.deliveries.empty());

  // Type 8 passes both whatever its flags.
  gis.clickEnable = 0;
  poi.poiType = kMapPoiTypeImmersive;
  EXPECT_TRUE(messenger.sendPoiMessage(0, 0, &poi, std::string(), 0, MapGestureTypeLongPress, false));
  ASSERT_EQ(sink.deliveries.size(), 1u);
  EXPECT_EQ(sink.deliveries[0].notice, kTapNoticeLongPress);
  EXPECT_EQ(sink.deliveries[0].kind, kTapPoiMessageCount);
  EXPECT_EQ(sink.commits, 3) << "pending exposure notes are committed before each attempt";
}

TEST(MapTapMessagesTest, AGisPoiGoesToTheClickNoticeAndStartsTheFocus) {
  TapSinkStandIn sink;
  MapGisSelection gis;
  MapTapMessenger messenger(&sink, &gis);
  MapPoi poi = TapSamplePoi();
  poi.gisId = "G7";
  poi.gisType = kMapPoiGisTypePoi;
  poi.gisName = "gis name";
  poi.gisHighlightIds = {"h1", "h2"};
  gis.gisHighlightIds = {"old"};
  EXPECT_TRUE(messenger.sendPoiMessage(0, 0, &poi, std::string(), 0, MapGestureTypeLongPress, false));
  ASSERT_EQ(sink.deliveries.size(), 1u);
  EXPECT_EQ(sink.deliveries[0].notice, kTapNoticeClick);
  EXPECT_EQ(gis.gisPoiId, "G7");
  EXPECT_EQ(gis.gisName, "gis name");
  EXPECT_EQ(gis.isSendMessage, 1);
  EXPECT_EQ(gis.dataState, 4);
  EXPECT_EQ(gis.gisMode, kMapGisModeFocused);
  EXPECT_TRUE(gis.gisHighlightIds.empty());
  EXPECT_EQ(gis.gisHighlightTable.size(), 2u);
  EXPECT_EQ(gis.gisText, "gis text");
  EXPECT_EQ(gis.gisClickPosition[2], 3.0);
  EXPECT_EQ(sink.gisStates, (std::vector<std::string>{"6 on G7"}));

  // Ending it unfocuses the POI and, with clearing, empties the record.
  messenger.endGisFocus(true);
  EXPECT_EQ(sink.gisStates.back(), "6 off G7");
  EXPECT_TRUE(gis.gisPoiId.empty());
  EXPECT_EQ(gis.isSendMessage, 0);
  EXPECT_TRUE(gis.gisHighlightTable.empty());
}

TEST(MapTapMessagesTest, AJumpEventBlocksAGisPoiAndFocusesIt) {
  TapSinkStandIn sink;
  MapGisSelection gis;
  MapTapMessenger messenger(&sink, &gis);
  MapPoi poi = TapSamplePoi();
  poi.poiType = 5;
  poi.gisId = "G9";
  poi.gisType = kMapPoiGisTypePoi;
  poi.info = R"({"events":[{"name":"render_moveTo","parameter":"{\"centerPos\":{\"dx\":10,\"dy\":20}}"},)"
             R"({"name":"jump","parameter":"disabled"}]})";
  maptest::MapLogCapture log;
  // The previous tap sent a message: the blocked one sends a blank instead.
  EXPECT_FALSE(messenger.sendPoiMessage(1, 2, &poi, std::string(), 3, MapGestureTypeClick, true));
  EXPECT_TRUE(log.Contains("failed-3 isBlock=true"));
  ASSERT_EQ(sink.deliveries.size(), 1u);
  EXPECT_EQ(sink.deliveries[0].kind, kTapBlankMessageCount);
  EXPECT_EQ(sink.blankTaps, 1);
  EXPECT_EQ(sink.animations.size(), 1u) << "the camera still moved";
  EXPECT_EQ(gis.gisPoiId, "G9");
  EXPECT_EQ(gis.isSendMessage, 0);
  EXPECT_EQ(gis.gisCameraMoved, 1);
  EXPECT_EQ(sink.gisStates, (std::vector<std::string>{"6 on G9"}));

  // The same POI when it is no GIS POI is sent.
  poi.gisType = 0;
  sink.deliveries.clear();
  EXPECT_TRUE(messenger.sendPoiMessage(1, 2, &poi, std::string(), 3, MapGestureTypeClick, true));
  ASSERT_EQ(sink.deliveries.size(), 1u);
  EXPECT_EQ(sink.deliveries[0].kind, kTapPoiMessageCount);
}

TEST(MapTapMessagesTest, GisMembersAreWrittenIntoTheExtendInfo) {
  EXPECT_EQ(TapExtendInfoWithGis(R"({"a":1,"gis_id":"old"})", 6, "G1"), R"({"a":1,"gis_type":6,"gis_id":"G1"})");
  EXPECT_EQ(TapExtendInfoWithGis("not json", 6, "G1"), R"({"gis_type":6,"gis_id":"G1"})");
}

}  // namespace
}  // namespace veld
