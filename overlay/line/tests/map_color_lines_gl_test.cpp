// The coloured line and the lane band drawn by a real pipeline frame on a
// headless OpenGL ES 3 context (Mesa): the line shows each point's colour
// where its points project and nothing beside it; the lane band shows its
// texture over the band, and in the progress mode only inside the window.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace color_lines_gl_test {
namespace {

constexpr int32_t kSize = 96;
constexpr int32_t kTextureId = 5;

using Pixel = std::vector<int>;

// The frame fixture's view at zoom 16 (the line renderers read the exposure
// gain from its state tables).
class ColorLinesGlTest : public frame_test::OverlayItemsFrameTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWithOverlay(kSize, 16.0f)); }
  void ReleaseItems() override {
    line_.Reset();
    lane_.Reset();
  }

  // A w x h texture of one RGBA colour, nearest and clamped, under kTextureId.
  void AddTexture(const uint8_t rgba[4], int32_t w = 1, int32_t h = 1) {
    std::vector<uint8_t> texels;
    for (int32_t i = 0; i < w * h; ++i) texels.insert(texels.end(), rgba, rgba + 4);
    OverlayFrameTest::AddTexture(kTextureId, texels, w, h);
  }

  vitrel::SmartPtr<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>> line_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>> lane_;
};

TEST_F(ColorLinesGlTest, ColouredLineShowsEachPointsColourWhereItProjects) {
  const uint8_t white[4] = {255, 255, 255, 255};
  AddTexture(white);
  line_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(0, false);
  MapPolyline3DColorOverlayItem* item = line_->impl();
  item->setOwner(overlay_->getImpl());
  owned_.push_back(item);
  item->setWidths(10, 0);
  item->Options().setFillColorFlag(false);
  PolylineTexturePair textures;
  textures.lineTextureId = kTextureId;
  textures.borderTextureId = kTextureId;
  item->Textures().setLineTextures(textures);
  PolylineTextureLayout layout;
  layout.uB = layout.vB = 1.0f;
  layout.repeatLength = 10.0f;
  item->setTextureLayout(layout);
  // Left to right across the view at row 48: red, red, blue, blue.
  const std::vector<Coord3D<double>> points = {World(8, 48), World(30, 48), World(66, 48), World(88, 48)};
  item->setPoints(points.data(), 4, kOverlayCoordWorld20);
  const int32_t colors[4] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFFFF0000u),
                             static_cast<int32_t>(0xFF0000FFu), static_cast<int32_t>(0xFF0000FFu)};
  item->setColors(colors, colors, 4);
  item->setColorGradientEnabled(false);
  ASSERT_TRUE(item->recalculate(&view_, false));
  ASSERT_TRUE(item->isColorBuilderInUse());
  item->updateRenderParams(&view_);

  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter frame(&framework_);
  frame.BeginFrame();
  frame.SetQueues(&queue, &queue);
  item->LayoutLine(&view_, &frame, false);
  frame.SetQueues(nullptr, nullptr);
  ASSERT_GE(queue.Size(), 1u);
  const std::vector<uint8_t> image = Render(queue);

  const Pixel red = At(image, 18, 48);
  const Pixel blue = At(image, 78, 48);
  EXPECT_GT(red[0], 200) << "red where the red points lie";
  EXPECT_LT(red[2], 60);
  EXPECT_GT(blue[2], 200) << "blue where the blue points lie";
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(At(image, 18, 45)[3], 200) << "within half the width";
  EXPECT_EQ(At(image, 18, 40), (Pixel{0, 0, 0, 0})) << "beyond the width";
  EXPECT_EQ(At(image, 78, 56), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(At(image, 48, 20), (Pixel{0, 0, 0, 0})) << "off the line";
  EXPECT_EQ(At(image, 1, 48), (Pixel{0, 0, 0, 0})) << "before the first point";
  EXPECT_EQ(At(image, 94, 48), (Pixel{0, 0, 0, 0})) << "past the last point";
}

TEST_F(ColorLinesGlTest, LaneBandDrawsItsTextureAndTheProgressWindow) {
  const uint8_t green[4] = {0, 255, 0, 255};
  AddTexture(green);
  lane_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapLanePolylineOverlayItem>>(0, false);
  MapLanePolylineOverlayItem* item = lane_->impl();
  item->setOwner(overlay_->getImpl());
  owned_.push_back(item);
  item->setLanePolylineTextureId(kTextureId);
  // Two rails 16 px apart from x = 8 to x = 88 in steps of 10, distances
  // along x; the anchor at screen (0, 40).
  LanePolylineVertexData data;
  for (int32_t rail = 0; rail < 2; ++rail) {
    for (int32_t i = 0; i <= 8; ++i) {
      data.positions.push_back({8.0f + 10.0f * i, rail * 16.0f, 0.0f});
      data.texcoords.push_back({static_cast<float>(rail), 0.5f});
      data.distances.push_back(10.0f * i);
    }
  }
  const Coord3D<double> anchor = World(0, 40);
  data.anchor[0] = anchor.x;
  data.anchor[1] = anchor.y;
  data.distancePair[0] = 30.0f;  // window
  data.distancePair[1] = 20.0f;  // current distance: x from 28 to 58
  ASSERT_TRUE(item->setLanePolylineVertexData(data));

  auto frame = [&]() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    item->recalculate(&view_, false);
    item->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    return queue.Size() > 0 ? Render(queue) : std::vector<uint8_t>();
  };

  item->setLanePolylineMode(kLanePolylineModeSolid);
  std::vector<uint8_t> image = frame();
  ASSERT_FALSE(image.empty());
  for (int x : {12, 48, 84}) EXPECT_EQ(At(image, x, 48), (Pixel{0, 255, 0, 255})) << "solid band at " << x;
  EXPECT_EQ(At(image, 48, 30), (Pixel{0, 0, 0, 0})) << "beside the band";
  EXPECT_EQ(At(image, 4, 48), (Pixel{0, 0, 0, 0})) << "before its start";

  item->setLanePolylineMode(kLanePolylineModeProgress);
  image = frame();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(At(image, 18, 48), (Pixel{0, 0, 0, 0})) << "behind the current distance";
  EXPECT_EQ(At(image, 40, 48)[1], 255) << "inside the window";
  EXPECT_EQ(At(image, 70, 48), (Pixel{0, 0, 0, 0})) << "past the window";

  // Dashed: every second quad (x 8-18, 28-38, ...), shaded at the full
  // factor when both flow parameters are 1.
  LaneFlowAlphaAnimationDesc flow;
  flow.params[0] = 1.0f;
  flow.params[1] = 1.0f;
  ASSERT_TRUE(item->setFlowAlphaAnimationDesc(flow));
  item->setLanePolylineMode(kLanePolylineModeDashed);
  image = frame();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(At(image, 13, 48), (Pixel{0, 255, 0, 255})) << "quad 0";
  EXPECT_EQ(At(image, 23, 48), (Pixel{0, 0, 0, 0})) << "quad 1 is a gap";
  EXPECT_EQ(At(image, 33, 48), (Pixel{0, 255, 0, 255})) << "quad 2";
  EXPECT_EQ(At(image, 43, 48), (Pixel{0, 0, 0, 0})) << "quad 3 is a gap";

  // Mode 0 queues nothing.
  item->setLanePolylineMode(kLanePolylineModeNone);
  EXPECT_TRUE(frame().empty());
}

}  // namespace
}  // namespace color_lines_gl_test
}  // namespace veld
