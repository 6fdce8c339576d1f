// The posture facet of a full map view: what it posts for the logic frame,
// what it answers at once, and how a frame merges with the host's writes.
#include "map_modules/framework/posture/map_posture_operator.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// A posture that records what the posture messages apply to it.
class RecordingPosture : public CMapPostureImpl {
 public:
  // Holds one entry per recorded setter call, oldest first. The overrides never call the base
  // class, so a message that runs on this object leaves a line of text and changes no camera.
  std::vector<std::string> calls;
  void setMaxZoomLevel(float level) override { calls.push_back("max " + Num(level)); }
  void setMinZoomLevel(float level) override { calls.push_back("min " + Num(level)); }
  void setMaxMinZoomLevel(float maxLevel, float minLevel) override {
    calls.push_back("maxmin " + Num(maxLevel) + " " + Num(minLevel));
  }
  void setMapCenter(double x, double y, double z) override {
    calls.push_back("center " + Num(x) + " " + Num(y) + " " + Num(z));
  }
  void setZoomLevel(float level) override { calls.push_back("zoom " + Num(level)); }
  void setMovableArea(const MapPostureRect& area, int32_t coordType) override {
    calls.push_back("area " + Num(area.left) + " " + Num(area.bottom) + " type " + std::to_string(coordType));
  }
  void setMapScreenAdapterParam(const MapScreenAdapterParam& param) override {
    calls.push_back("adapter " + std::to_string(param.screenType));
  }

 private:
  // Ten significant digits print a world coordinate such as 221000000 in full, with one decimal to
  // spare and no exponent. Round floats stay short, so 20.0f gives "20" and 15.5f gives "15.5",
  // the form the expected strings use.
  static std::string Num(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.10g", v);
    return text;
  }
};

// Builds a full view on the test's own thread, so queued messages wait until a test drains them or
// runs a frame. This lets a test look at the state between a host write and the frame that applies
// it.
class MapPostureOperatorTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the set-up and googletest skips the test body, so the bodies can use
  // facet_ and the camera without checking them again.
  void SetUp() override {
    view_ = maptest::MakeTestView(maptest::SameThreadViewInit(16, 0, 1024, 768), &resources_);
    view_->GetFramework()->GetStateMachine()->SetBool(vitrel::kBoolStateMapRunning, true);
    MapMessageBuilder* builder = map().getMessageBuilder();
    ASSERT_NE(builder, nullptr);
    // Builder and manager are given the same factory object. Without a factory the facet posts
    // nothing, as the bare tests further down show, and the message counts would stay at zero.
    MapMessageFactory* factory = new MapMessageFactory();
    builder->setFactory(factory);
    manager()->bindFactory(builder, factory);
    facet_ = map().parts().postures.getPostureOperator();
    ASSERT_NE(facet_, nullptr);
    // The user parameters' cameras, bound once the framework is known.
    ASSERT_NE(map().parts().config.GetFrameworkEnv(), nullptr);
    map().parts().config.GetFrameworkEnv()->BindFramework(map().GetMapEnv());
    // A posture without a camera answers with defaults such as -1 for the zoom. Stopping here
    // gives a clearer failure than wrong numbers in the tests.
    ASSERT_TRUE(map().parts().postures.getMapPosture()->state().camera() != nullptr);
    // The view's starting posture, as the controller writes it.
    CMapPostureImpl* frame = facet_->frameSync().cloneMapPostureInner();
    // The start values are written to a clone and handed back through updatePostureInner instead
    // of the facet's setters. This leaves no posture message queued: the zoom read-back test
    // counts exactly one message without draining first.
    frame->controls().setMapViewport(MapPostureViewport{0, 0, 1024, 768}, 1024, 768, 1.0f);
    // The limits come before the zoom because a zoom request is clamped to them; 10 lies inside 3
    // to 20 and is taken as it is.
    frame->setMaxMinZoomLevel(20.0f, 3.0f);
    frame->setMapCenter(221000000.0, 101000000.0, 0.0);
    frame->setZoomLevel(10.0f);
    facet_->frameSync().updatePostureInner(frame);
  }

  CMapView& map() { return view_->getMapView(); }
  CMapMessageManager* manager() { return map().getMessageManager(); }
  int32_t postureMessages() { return manager()->getMessageCount(MapMessageTypePosture); }
  // Runs the queued posture messages on a recording posture.
  std::vector<std::string> Drain() {
    // Running the messages on a recorder empties the queue without touching the view's posture,
    // while the facet's working copy keeps what the host wrote. A test that drains and then needs
    // the value in the view must set it again.
    RecordingPosture recorder;
    manager()->processPostureMessages(&recorder);
    return recorder.calls;
  }

  // Declared before view_ so that it is destroyed after it; the view was given a pointer to this
  // object.
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
  // Borrowed from the view, never released here, and valid only as long as view_ lives.
  CMapPostureOperator* facet_ = nullptr;
};

TEST_F(MapPostureOperatorTest, ZoomLimitsAreClampedBeforeTheyArePosted) {
  // Starts from an empty queue, because the loop compares the message count with the row's own
  // messages.
  Drain();
  // An empty list means the call is dropped. Zero or a negative value given to a single setter is
  // dropped, while a positive value out of range is clamped: 25 becomes 20 and 1 becomes 3. The
  // pair form differs: its minimum of 0 is raised to 3 and posted.
  const struct {
    const char* call;
    float a, b;
    std::vector<std::string> posted;
  } table[] = {
      {"max", 0.0f, 0.0f, {}},
      {"max", -5.0f, 0.0f, {}},
      {"max", 25.0f, 0.0f, {"max 20"}},
      {"max", 15.5f, 0.0f, {"max 15.5"}},
      {"min", 1.0f, 0.0f, {"min 3"}},
      {"min", 0.0f, 0.0f, {}},
      {"maxmin", 30.0f, 0.0f, {"maxmin 20 3"}},
      {"maxmin", 18.0f, 4.0f, {"maxmin 18 4"}},
  };
  for (const auto& row : table) {
    const std::string call = row.call;
    if (call == "max") facet_->setMaxZoomLevel(row.a);
    if (call == "min") facet_->setMinZoomLevel(row.a);
    if (call == "maxmin") facet_->setMaxMinZoomLevel(row.a, row.b);
    // The count is read before Drain, which empties the queue for the next row.
    EXPECT_EQ(postureMessages(), static_cast<int32_t>(row.posted.size())) << call << " " << row.a;
    EXPECT_EQ(Drain(), row.posted) << call << " " << row.a;
  }
  // The working copy took the clamped limits at once.
  float maxLevel = 0.0f, minLevel = 0.0f;
  // The last row, 18 and 4, replaced whatever the earlier rows left, so these are the values to
  // read back.
  facet_->getMaxMinZoomLevel(maxLevel, minLevel);
  EXPECT_FLOAT_EQ(maxLevel, 18.0f);
  EXPECT_FLOAT_EQ(minLevel, 4.0f);
}

TEST_F(MapPostureOperatorTest, ZoomReadsBackAtOnceAndReachesTheViewInTheNextFrame) {
  facet_->setZoomLevel(12.0f);
  EXPECT_FLOAT_EQ(facet_->getZoomLevel(), 12.0f);
  // The view still has its starting zoom because the message is queued but has not run.
  EXPECT_FLOAT_EQ(map().parts().postures.getMapPosture()->getZoomLevel(), 10.0f);
  EXPECT_EQ(postureMessages(), 1);
  // The frame step runs the queued messages, which is why the view has 12 and the queue is empty
  // afterwards.
  map().parts().frameStep.Culling(20);
  EXPECT_FLOAT_EQ(map().parts().postures.getMapPosture()->getZoomLevel(), 12.0f);
  EXPECT_FLOAT_EQ(facet_->getZoomLevel(), 12.0f);
  EXPECT_EQ(postureMessages(), 0);
}

TEST_F(MapPostureOperatorTest, AFrameThatMovesTheCentreKeepsTheHostsPendingZoom) {
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  ASSERT_TRUE(facet_->getMapCenter(x0, y0, z0));
  facet_->setZoomLevel(13.0f);
  // The message has not run yet (it is dropped here), but a frame moves the
  // centre.
  manager()->remove(MapMessageTypePosture);
  // Whatever is still queued goes to a recorder, so the host's zoom of 13 has no way into the
  // view's posture in this test.
  Drain();
  // Plays the part of a frame: the clone starts from the view's values, zoom 10 included, and only
  // its centre is moved before it is handed back.
  CMapPostureImpl* frame = facet_->frameSync().cloneMapPostureInner();
  frame->setMapCenter(x0 + 5000.0, y0 - 3000.0, z0);
  facet_->frameSync().updatePostureInner(frame);

  double x = 0.0, y = 0.0, z = 0.0;
  map().parts().postures.getMapPosture()->getMapCenter(x, y, z);
  EXPECT_NEAR(x, x0 + 5000.0, 1.0);
  EXPECT_NEAR(y, y0 - 3000.0, 1.0);
  // The pending host zoom is merged into the working copy only; the view keeps the 10 that the
  // frame wrote.
  EXPECT_FLOAT_EQ(map().parts().postures.getMapPosture()->getZoomLevel(), 10.0f);
  // The working copy has the frame's centre and still the host's zoom.
  ASSERT_TRUE(facet_->getMapCenter(x, y, z));
  EXPECT_NEAR(x, x0 + 5000.0, 1.0);
  EXPECT_NEAR(y, y0 - 3000.0, 1.0);
  // Taking over the frame's posture as a whole would turn this into 10. The host's unapplied write
  // is laid over the frame's values instead.
  EXPECT_FLOAT_EQ(facet_->getZoomLevel(), 13.0f);
}

TEST_F(MapPostureOperatorTest, CentreOutsideTheMovableAreaIsPostedLimited) {
  // A world-coordinate area around the centre, four screens wide.
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  ASSERT_TRUE(facet_->getMapCenter(x0, y0, z0));
  double bx = 0.0, by = 0.0, bw = 0.0, bh = 0.0;
  // bw and bh are the size of the visible bound in world units, so the area and the move below
  // scale with the view.
  ASSERT_TRUE(facet_->getMapBound(bx, by, bw, bh, true));
  MapPostureRect area;
  area.left = x0 - 2.0 * bw;
  area.right = x0 + 2.0 * bw;
  area.top = y0 - 2.0 * bh;
  area.bottom = y0 + 2.0 * bh;
  Drain();
  facet_->setMovableArea(area, kPostureCoordWorld);
  // The coordinate type reaches the message's functor.
  const std::vector<std::string> posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  // The recorder writes the coordinate type as a number, and kPostureCoordWorld prints as 1.
  EXPECT_NE(posted[0].find("type 1"), std::string::npos) << posted[0];
  // Set a second time because Drain ran the first message on the recorder. This one stays queued
  // for the frame, which applies it to the view.
  facet_->setMovableArea(area, kPostureCoordWorld);
  map().parts().frameStep.Culling(20);
  EXPECT_DOUBLE_EQ(map().parts().postures.getMapPosture()->getMovableArea().left, area.left);
  EXPECT_DOUBLE_EQ(map().parts().postures.getMapPosture()->getMovableArea().bottom, area.bottom);

  // The centre may go no nearer to an edge than half a view. The area ends at x0 + 2 bw, so the
  // limit is x0 + 1.5 bw, and likewise in y. The move has the same proportion in both directions
  // and therefore reaches both limits at once, in the corner.
  facet_->setMapCenter(x0 + 10.0 * bw, y0 + 10.0 * bh, 0.0);
  const std::vector<std::string> centre = Drain();
  ASSERT_EQ(centre.size(), 1u);
  double x = 0.0, y = 0.0;
  // Reads x and y back from the recorder's text; the z that follows is left unread.
  ASSERT_EQ(sscanf(centre[0].c_str(), "center %lf %lf", &x, &y), 2);
  EXPECT_NEAR(x, area.right - bw / 2.0, 1.0);
  EXPECT_NEAR(y, area.bottom - bh / 2.0, 1.0);
}

TEST_F(MapPostureOperatorTest, ScreenAdapterRecordIsKeptAndPostedThroughTheFacet) {
  const MapScreenAdapterParam* before = facet_->getMapScreenAdapterParam();
  EXPECT_EQ(before->screenType, 0);
  EXPECT_EQ(before->width, 0);
  Drain();
  MapScreenAdapterParam param;
  param.screenType = 2;
  param.use_nx = 300.0f;
  param.use_ny = 200.0f;
  param.width = 600;
  param.height = 400;
  param.vx = 7;
  facet_->setMapScreenAdapterParam(param);
  // The record is fetched again after the write instead of reading through the earlier pointer, so
  // the test does not depend on both calls returning the same address.
  const MapScreenAdapterParam* after = facet_->getMapScreenAdapterParam();
  EXPECT_EQ(after->screenType, 2);
  EXPECT_EQ(after->vx, 7);
  EXPECT_EQ(map().parts().postures.getMapPosture()->getMapScreenAdapterParam()->screenType, 2);  // the view's at once
  // A message is posted as well, although the view's posture already has the record.
  EXPECT_EQ(postureMessages(), 1);
  MapScreenAdapter read;
  facet_->getScreenAdapter(&read);
  EXPECT_EQ(read.type, 2);
  EXPECT_EQ(read.width, 600);
}

TEST_F(MapPostureOperatorTest, UpdatePostureTakesTheSourceAndPostsAClone) {
  // clone() hands its reference to the caller. AdoptRef takes that reference over without adding
  // another, so the smart pointer releases the clone at the end of the test.
  vitrel::SmartPtr<IMapPosture> source(facet_->clone(), vitrel::AdoptRef());
  ASSERT_TRUE(source);
  CMapPostureImpl* posture = static_cast<CMapPostureImpl*>(source.Get());
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  posture->getMapCenter(x0, y0, z0);
  posture->setMapCenter(x0 + 2000.0, y0, z0);
  Drain();
  // The facet answers with the new centre before any frame has run, and the single queued message
  // brings it to the view in the frame below.
  facet_->updatePosture(posture);
  double x = 0.0, y = 0.0, z = 0.0;
  facet_->getMapCenter(x, y, z);
  EXPECT_NEAR(x, x0 + 2000.0, 1.0);
  EXPECT_EQ(postureMessages(), 1);
  map().parts().frameStep.Culling(20);
  map().parts().postures.getMapPosture()->getMapCenter(x, y, z);
  EXPECT_NEAR(x, x0 + 2000.0, 1.0);
}

TEST(MapPostureOperatorBareTest, WithoutAViewTheWorkingCopyStillAnswers) {
  // Declared before the facet, which is given its address, so that it outlives the facet.
  CMapPostureImpl viewPosture;
  vitrel::SmartPtr<CMapPostureOperator> facet = vitrel::MakeSmart<CMapPostureOperator>(nullptr, &viewPosture);
  EXPECT_EQ(facet->getInterfaceId(), veld::kFacetPosture);
  EXPECT_EQ(facet->getFacetId(), 16);
  EXPECT_EQ(facet->getReservedValue(), 0);
  // No message factory: nothing is posted, the working copy takes the
  // value, and a clone meant for a message is released.
  facet->setMaxMinZoomLevel(30.0f, 0.0f);
  float maxLevel = 0.0f, minLevel = 0.0f;
  facet->getMaxMinZoomLevel(maxLevel, minLevel);
  // The same clamping as with a view: 30 is lowered to 20 and 0 is raised to 3.
  EXPECT_FLOAT_EQ(maxLevel, 20.0f);
  EXPECT_FLOAT_EQ(minLevel, 3.0f);
  facet->updatePosture(&viewPosture);
}

TEST(MapPostureOperatorBareTest, ItsLogLinesNameTheFacetAndNotItsCopies) {
  CMapPostureImpl viewPosture;
  vitrel::SmartPtr<CMapPostureOperator> facet = vitrel::MakeSmart<CMapPostureOperator>(nullptr, &viewPosture);
  char self[48];
  // The expected prefix is printed with %p from the facet's own address. A line logged by the
  // facet's working copy would carry another address and not match. Without a view the engine id
  // is 0.
  snprintf(self, sizeof self, "[this=%p][engineid=0]", static_cast<const void*>(facet.Get()));
  MapScreenAdapterParam adapter;
  adapter.screenType = 1;
  const struct {
    const char* line;  // what follows the facet's address and engine id
    std::function<void()> run;
  } rows[] = {
      {"[setChangedSize]: width=640", [&] { facet->setChangedSize(640, 480, 1.0f); }},
      {"[MapPostureOperator: setMapCenter]:x = 1000", [&] { facet->setMapCenter(1000.0, 2000.0, 0.0); }},
      {"engineid=0, fScale = 12", [&] { facet->setZoomLevel(12.0f); }},
      {"[MapPostureOperator]:setMaxZoomLevel fScale = 18", [&] { facet->setMaxZoomLevel(18.0f); }},
      {"[MapPostureOperator]:type = 1", [&] { facet->setMapScreenAdapterParam(adapter); }},
  };
  for (const auto& row : rows) {
    // A new capture for each row, so a line logged by an earlier row cannot satisfy a later one.
    maptest::MapLogCapture log;
    row.run();
    EXPECT_TRUE(log.Contains(std::string(self) + row.line)) << row.line;
  }
}

TEST(MapPostureOperatorBareTest, ZoomerGeoFitsTheSpanToTheNearestTenth) {
  CMapPostureImpl viewPosture;
  vitrel::SmartPtr<CMapPostureOperator> facet = vitrel::MakeSmart<CMapPostureOperator>(nullptr, &viewPosture);
  ASSERT_FLOAT_EQ(facet->getMaxZoomLevel(), 20.0f);
  ASSERT_FLOAT_EQ(facet->getMinZoomLevel(), 3.0f);
  // Rows with unusable input expect the current level back, whatever it is, so it is read here and
  // not written as a number.
  const float current = facet->getZoomLevel();
  // At level 20 one unit takes one pixel, and doubling the span costs one level: 2048 units on
  // 1024 pixels give 19. For 3000 units, log2(3000 / 1024) is about 1.55, so 18.45 becomes 18.4.
  // In the last row the scale of 2 makes 1024 pixels count as 2048, so 4096 units also give 19.
  const struct {
    int32_t x1, y1, x2, y2, width, height;
    float scale, expected;
  } table[] = {
      {0, 0, 1024, 0, 1024, 1024, 1.0f, 20.0f},        {0, 0, 2048, 0, 1024, 1024, 1.0f, 19.0f},
      {0, 0, 3000, 100, 1024, 1024, 1.0f, 18.4f},      {0, 0, 1, 0, 1024, 1024, 1.0f, 20.0f},  // capped at the maximum
      {0, 0, 268435456, 0, 1024, 1024, 1.0f, 3.0f},                                            // held at the minimum
      {0, 0, 2048, 0, 0, 1024, 1.0f, current},                                                 // no width
      {0, 0, 2048, 0, 1024, 1024, 0.0f, current},                                              // no scale
      {500, 500, 500, 500, 1024, 1024, 1.0f, current},                                         // one point
      {0, 0, 0, 4096, 1024, 1024, 2.0f, 19.0f},  // scale widens the screen
  };
  for (const auto& row : table) {
    EXPECT_FLOAT_EQ(facet->calculateMapZoomerGeo(row.x1, row.y1, row.x2, row.y2, row.width, row.height, row.scale),
                    row.expected)
        << row.x2 << "," << row.y2 << " " << row.width << " " << row.scale;
  }
}

}  // namespace
}  // namespace veld
