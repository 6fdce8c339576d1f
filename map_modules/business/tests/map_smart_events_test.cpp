// The map events of a smart-map POI's info text.
#include "map_modules/business/map_smart_events.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qtk/geo_converter.h"

namespace veld {
namespace {

// The values all differ, so a field copied into the wrong animation key shows up in the tests
// below.
SmartEventCamera SmartTestCamera() {
  SmartEventCamera camera;
  camera.pitchDegrees = 30.0;
  camera.elevationDegrees = 12.0;
  camera.zoom = 14.5;
  camera.viewportWidth = 640;
  camera.viewportHeight = 480;
  return camera;
}

// Wraps the elements in the events array. Each event's parameter is JSON text held inside a JSON
// string, which is why the quotes in it are escaped once more.
std::string SmartEvents(const std::string& elements) { return R"({"events":[)" + elements + "]}"; }

TEST(MapSmartEventsTest, AMoveThenAZoomGiveTwoRequestsInOrder) {
  const std::string info =
      SmartEvents(R"({"name":"render_moveTo","parameter":"{\"centerPos\":{\"dx\":116.4,\"dy\":39.9,\"dz\":5}}"},)"
                  R"({"name":"render_zoomTo","parameter":"{\"zoomTo\":17.25,\"centerPos\":{\"dx\":116.5}}"})");
  const SmartEventsResult result = ReadSmartEvents(info, false, SmartTestCamera());
  EXPECT_TRUE(result.cameraMoved);
  EXPECT_FALSE(result.isBlock);
  ASSERT_EQ(result.requests.size(), 2u);
  double x = 0.0, y = 0.0;
  // The expected position comes from the same converter at level 20 and is compared exactly, so a
  // change of level or of the conversion steps in ReadSmartEvents fails here.
  LonLatToPixel(20, 116.4, 39.9, x, y);
  const MapAnimationData& move = result.requests[0];
  EXPECT_EQ(move.token, kSmartEventTokenMove);
  EXPECT_EQ(move.duration, kSmartEventDuration);
  EXPECT_EQ(move.params.at(kSmartEventKeyPitch), 30.0);
  EXPECT_EQ(move.params.at(kSmartEventKeyElevation), 12.0);
  EXPECT_EQ(move.params.at(kSmartEventKeyZoom), 14.5) << "a move keeps the zoom";
  EXPECT_EQ(move.params.at(kSmartEventKeyX), x);
  EXPECT_EQ(move.params.at(kSmartEventKeyY), y);
  EXPECT_EQ(move.params.at(kSmartEventKeyHeight), 5.0);
  const MapAnimationData& zoom = result.requests[1];
  EXPECT_EQ(zoom.params.at(kSmartEventKeyZoom), 17.25);
  // The second event has no dy, so its latitude is taken as 0 and not carried over from the move
  // before it.
  LonLatToPixel(20, 116.5, 0.0, x, y);
  EXPECT_EQ(zoom.params.at(kSmartEventKeyX), x) << "absent coordinates are 0";
  EXPECT_EQ(zoom.params.at(kSmartEventKeyY), y);
}

TEST(MapSmartEventsTest, ABoundInAnyCornerOrderGivesTheSameRectangle) {
  // The corners come as upper left with lower right, then with both swapped, then with only the
  // latitudes swapped. All three span 116.3 to 116.5 and 39.8 to 40.0, so minimum and maximum must
  // be sorted per axis.
  const char* bounds[] = {
      R"(\"lt_dx\":116.3,\"lt_dy\":40.0,\"rb_dx\":116.5,\"rb_dy\":39.8)",
      R"(\"lt_dx\":116.5,\"lt_dy\":39.8,\"rb_dx\":116.3,\"rb_dy\":40.0)",
      R"(\"lt_dx\":116.3,\"lt_dy\":39.8,\"rb_dx\":116.5,\"rb_dy\":40.0)",
  };
  std::map<int32_t, double> first;
  for (const char* bound : bounds) {
    const std::string info =
        SmartEvents(std::string(R"({"name":"render_boundTo","parameter":"{\"bound\":{)") + bound + R"(}}"})");
    const SmartEventsResult result = ReadSmartEvents(info, false, SmartTestCamera());
    ASSERT_EQ(result.requests.size(), 1u) << bound;
    const MapAnimationData& data = result.requests[0];
    EXPECT_EQ(data.token, kSmartEventTokenBound);
    EXPECT_LT(data.params.at(kSmartEventKeyMinX), data.params.at(kSmartEventKeyMaxX));
    EXPECT_LT(data.params.at(kSmartEventKeyMinY), data.params.at(kSmartEventKeyMaxY));
    EXPECT_EQ(data.params.at(kSmartEventKeyWidth), 640.0);
    EXPECT_EQ(data.params.at(kSmartEventKeyHeightPx), 480.0);
    // The first bound sets the reference and the later ones must match it in every key, including
    // the viewport size.
    if (first.empty()) first = data.params;
    EXPECT_EQ(data.params, first) << bound;
  }
}

TEST(MapSmartEventsTest, IncompleteOrInvalidEventsDoNothing) {
  // Besides broken JSON, the cases cover events that is not an array, elements that are not
  // objects, a zoom without a centre, a bound lacking one of its four sides, and a jump on a POI
  // that is not GIS. The number 1e999 is beyond the range of a double, so that zoom is dropped
  // too.
  const char* infos[] = {
      "",
      "not json",
      R"({"events":{}})",
      R"({"events":[null,1,{"name":"render_zoomTo"}]})",
      R"({"events":[{"name":"render_zoomTo","parameter":"{\"zoomTo\":12}"}]})",
      R"({"events":[{"name":"render_moveTo","parameter":"not json"}]})",
      R"({"events":[{"name":"render_boundTo","parameter":"{\"bound\":{\"lt_dx\":1,\"lt_dy\":2,\"rb_dx\":3}}"}]})",
      R"({"events":[{"name":"jump","parameter":"disabled"}]})",
      R"({"events":[{"name":"render_zoomTo","parameter":"{\"zoomTo\":1e999,\"centerPos\":{}}"}]})",
  };
  for (const char* info : infos) {
    const SmartEventsResult result = ReadSmartEvents(info, false, SmartTestCamera());
    EXPECT_FALSE(result.cameraMoved) << info;
    EXPECT_FALSE(result.isBlock) << info;
    EXPECT_TRUE(result.requests.empty()) << info;
  }
  // A text after the first NUL is not read.
  std::string cut = SmartEvents(R"({"name":"jump","parameter":"disabled"})");
  // The whole text does block, which shows that the false result below comes from the NUL put in
  // front of it.
  EXPECT_TRUE(ReadSmartEvents(cut, true, SmartTestCamera()).isBlock);
  cut.insert(0, 1, '\0');
  EXPECT_FALSE(ReadSmartEvents(cut, true, SmartTestCamera()).isBlock);
}

// The later "enabled" jump does not lift the block that "disabled" set. The flag passed to
// ReadSmartEvents decides whether a jump counts at all; the camera move is read either way.
TEST(MapSmartEventsTest, AJumpBlocksOnlyGisPoisEvenAfterACameraMove) {
  const std::string info =
      SmartEvents(R"({"name":"render_moveTo","parameter":"{\"centerPos\":{\"dx\":1,\"dy\":2}}"},)"
                  R"({"name":"jump","parameter":"disabled"},{"name":"jump","parameter":"enabled"})");
  const SmartEventsResult gis = ReadSmartEvents(info, true, SmartTestCamera());
  EXPECT_TRUE(gis.isBlock);
  EXPECT_TRUE(gis.cameraMoved);
  const SmartEventsResult plain = ReadSmartEvents(info, false, SmartTestCamera());
  EXPECT_FALSE(plain.isBlock);
  EXPECT_EQ(plain.requests.size(), 1u);
}

}  // namespace
}  // namespace veld
