// Box items drawn by real pipeline frames on a headless OpenGL ES 3
// context: the 3D geometry overlay collects its boxes into one draw list
// placed against the view's camera and submits it as one draw with the
// per-vertex colour technique. Straight down a box shows its top face; at
// a pitch of 60 degrees also the face turned toward the viewer (compared
// with a reference image); on the globe a box stands on the local
// vertical; a frame of many boxes costs one GL draw.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/point/map_box_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_functions.h"
#include "render/gles/tests/draw_path_support.h"

namespace veld {
namespace {

using BoxGlProxy = MapOverlayItemProxyOf<MapBoxOverlayItem>;

constexpr int32_t kBoxFrameSize = 64;
constexpr int32_t kBoxTemplateA = 5;
constexpr int32_t kBoxTemplateB = 6;
constexpr double kBoxLon = 116.39;
constexpr double kBoxLat = 39.91;
// Faces: top, front (-y), right (+x), back (+y), left (-x), bottom.
constexpr uint32_t kBoxGlFaces[kBoxFaces] = {0xFFE02020u, 0xFF20C020u, 0xFF2040E0u,
                                             0xFFE0C020u, 0xFF20C0C0u, 0xFF808080u};

class BoxGlTest : public frame_test::OverlayFrameTest {
 protected:
  void SetUp() override {
    // The faces sort by depth.
    ASSERT_NO_FATAL_FAILURE(Open(kBoxFrameSize));
    view_.frame.zoom = 17.0f;
    // The camera looks at the boxes' world point.
    double z = 0.0;
    LonLatToP20(static_cast<float>(kBoxLon), static_cast<float>(kBoxLat), 0.0, 20, view_.frame.cx, view_.frame.cy, z);
    overlay_ = vitrel::MakeSmart<MapOverlayProxyOf<Map3DGeometryOverlay>>(false);
    MapBoxGeometryTemplate faces;
    std::copy(kBoxGlFaces, kBoxGlFaces + kBoxFaces, faces.faces);
    ASSERT_TRUE(geometry()->setGeometryTemplate(kBoxTemplateA, kBoxTemplateB, &faces));
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    if (overlay_) {
      for (const auto& box : boxes_) overlay_->removeItem(MapOverlayItemWrap(box.Get()));
      overlay_->getImpl()->setMapView(nullptr);
    }
    boxes_.clear();
    overlay_.Reset();
    OverlayFrameTest::TearDown();
  }
  Map3DGeometryOverlay* geometry() { return static_cast<Map3DGeometryOverlay*>(overlay_->getImpl()); }

  // A box of (s1, s2, s3) metres at the boxes' point moved by (dx, dy)
  // degrees.
  MapBoxOverlayItem* AddBox(float s1, float s2, float s3, double dx = 0.0, double dy = 0.0) {
    auto box = vitrel::MakeSmart<BoxGlProxy>(0, false);
    overlay_->addItem(std::vector<MapOverlayItemWrap>{MapOverlayItemWrap(box.Get())});
    MapBoxParam param;
    param.sizes[0] = s1;
    param.sizes[1] = s2;
    param.sizes[2] = s3;
    param.templateA = kBoxTemplateA;
    param.templateB = kBoxTemplateB;
    const double position[3] = {kBoxLon + dx, kBoxLat + dy, 0.0};
    box->impl()->setBoxParam(param, position, 0);
    boxes_.push_back(box);
    return box->impl();
  }
  // The overlay's layout into a fresh queue; the queue's renderers.
  size_t LayOut(vitrel::RefQueue<vitrel::Renderer>* queue) {
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(queue, queue);
    overlay_->getImpl()->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    return queue->Size();
  }
  std::vector<uint8_t> Frame(size_t* queued) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    *queued = LayOut(&queue);
    return Render(queue);
  }
  // Whether (x, y) shows `argb` within the reference tolerance.
  ::testing::AssertionResult Shows(const std::vector<uint8_t>& image, int x, int y, uint32_t argb) {
    const std::vector<int> p = At(image, x, y);
    const int want[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                         static_cast<int>(argb & 0xFF)};
    for (int c = 0; c < 3; ++c) {
      if (abs(p[c] - want[c]) > frame_test::kReferenceChannelTolerance)
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << p[0] << ", " << p[1] << ", " << p[2];
    }
    return ::testing::AssertionSuccess();
  }

  MapOverlayWrap overlay_;
  std::vector<vitrel::SmartPtr<BoxGlProxy>> boxes_;
};

TEST_F(BoxGlTest, StraightDownTheTopFaceAtPitch60AlsoTheNearSide) {
  // 3 m (x) by 2 m (y) by 2 m: 20 x 13 pixels seen from above.
  AddBox(2.0f, 3.0f, 2.0f);
  size_t queued = 0;
  const std::vector<uint8_t> top = Frame(&queued);
  EXPECT_EQ(queued, 1u);
  const int c = kBoxFrameSize / 2;
  EXPECT_TRUE(Shows(top, c, c, kBoxGlFaces[0]));
  EXPECT_TRUE(Shows(top, c - 8, c - 5, kBoxGlFaces[0]));
  EXPECT_EQ(At(top, c - 12, c)[3], 0) << "left of the box";
  EXPECT_EQ(At(top, c, c - 9)[3], 0) << "above the box";
  const int lit = Lit(top);
  EXPECT_NEAR(lit, 20 * 13, 40);

  // Pitched, two boxes: the near side of each (the +y face, toward the
  // screen's bottom) shows below its top.
  AddBox(1.5f, 1.5f, 4.0f, 0.00002, -0.00002);
  view_.frame.pitch = 60.0f;
  const std::vector<uint8_t> pitched = Frame(&queued);
  EXPECT_EQ(queued, 1u) << "both boxes in one draw";
  size_t near = 0;
  for (int y = 0; y < kBoxFrameSize; ++y)
    for (int x = 0; x < kBoxFrameSize; ++x) near += Shows(pitched, x, y, kBoxGlFaces[3]) ? 1 : 0;
  EXPECT_GT(near, 40u) << "the near sides";
  ExpectReference(pitched, "box_items_pitch60");
}

TEST_F(BoxGlTest, OnTheGlobeABoxStandsOnTheLocalVertical) {
  ASSERT_TRUE(framework_.GetStateMachine()->SetBool(vitrel::kBoolStateGlobe, true));
  MapBoxOverlayItem* box = AddBox(2.0f, 3.0f, 2.0f);
  // The map view has no globe camera yet: the overlay draws nothing.
  size_t queued = 0;
  Frame(&queued);
  EXPECT_EQ(queued, 0u);

  // A camera 100 m above the box on the sphere, looking down with north
  // up: the box's top face, 3 m east-west by 2 m north-south, in the middle.
  const double lon = static_cast<float>(kBoxLon) * kBoxDegreesToRadians;
  const double lat = static_cast<float>(kBoxLat) * kBoxDegreesToRadians;
  const double east[3] = {cos(lon), -sin(lon), 0.0};
  const double north[3] = {-sin(lat) * sin(lon), -sin(lat) * cos(lon), cos(lat)};
  const double up[3] = {cos(lat) * sin(lon), cos(lat) * cos(lon), sin(lat)};
  double eye[3];
  LonLatToSphere(static_cast<float>(kBoxLon), static_cast<float>(kBoxLat), 100.0, kBoxEarthRadius, eye[0], eye[1],
                 eye[2]);
  const double half = 5.0;  // metres from the middle to the frame's edge
  const double zNear = 1.0;
  const double zFar = 500.0;
  float vp[16] = {};
  for (int axis = 0; axis < 3; ++axis) {
    vp[axis * 4 + 0] = static_cast<float>(east[axis] / half);
    vp[axis * 4 + 1] = static_cast<float>(north[axis] / half);
    vp[axis * 4 + 2] = static_cast<float>(-2.0 / (zFar - zNear) * up[axis]);
  }
  vp[14] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
  vp[15] = 1.0f;
  DrawList list;
  list.setCamera(eye, vp);
  box->collectDraw(&list);
  ASSERT_EQ(list.records().size(), 1u);
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter layout(&framework_);
  layout.BeginFrame();
  layout.SetQueues(&queue, &queue);
  ASSERT_TRUE(list.submit(&layout, kGeometryDrawRenderKey, kGeometryDrawCode));
  layout.SetQueues(nullptr, nullptr);
  ASSERT_EQ(queue.Size(), 1u);
  const std::vector<uint8_t> image = Render(queue);
  const int c = kBoxFrameSize / 2;
  EXPECT_TRUE(Shows(image, c, c, kBoxGlFaces[0]));
  // 3 m of 10 across, 2 m of 10 down: about 19 by 13 pixels.
  EXPECT_NEAR(Lit(image), 19 * 13, 40);
  EXPECT_EQ(At(image, c + 12, c)[3], 0) << "east of the box";
  EXPECT_EQ(At(image, c, c + 9)[3], 0) << "south of the box";
}

TEST_F(BoxGlTest, AHundredBoxesCostOneGlDraw) {
  for (int i = 0; i < 100; ++i) AddBox(0.4f, 0.4f, 0.5f, 0.000008 * (i % 10) - 0.00004, 0.000006 * (i / 10) - 0.00003);
  vitrel::RefQueue<vitrel::Renderer> empty;
  const vitrel::draw_test::DrawCounts base = vitrel::draw_test::CountCalls([&] { Render(empty); });
  vitrel::RefQueue<vitrel::Renderer> queue;
  ASSERT_EQ(LayOut(&queue), 1u);
  std::vector<uint8_t> image;
  const vitrel::draw_test::DrawCounts boxes = vitrel::draw_test::CountCalls([&] { image = Render(queue); });
  EXPECT_EQ(boxes.draw_elements - base.draw_elements, 1);
  EXPECT_EQ(boxes.draw_arrays, base.draw_arrays);
  EXPECT_GT(Lit(image), 200) << "the boxes show";
}

}  // namespace
}  // namespace veld
