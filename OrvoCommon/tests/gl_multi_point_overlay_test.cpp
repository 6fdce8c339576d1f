// Mass points: the quadtree that indexes them (capacities per depth, the
// depth cap, the thinning query), the anchor's reduction, and the overlay
// drawn on OpenGL ES 3 and read back: every visible point in one draw, and
// the tap test over the items of the drawn frame.
#include "OrvoCommon/gl_multi_point_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/tests/gl_point_test_support.h"

namespace {

using orvo_point_test::kCentreX;
using orvo_point_test::kCentreY;
using orvo_point_test::PointFrame;
using orvo_point_test::SolidImage;

std::vector<GLMultiPointItem> ItemsAt(const std::vector<std::pair<double, double>>& points) {
  std::vector<GLMultiPointItem> items;
  for (const auto& [x, y] : points) {
    GLMultiPointItem item;
    item.x = x;
    item.y = y;
    item.index = static_cast<int32_t>(items.size());
    item.customerId = "item" + std::to_string(items.size());
    items.push_back(item);
  }
  return items;
}

size_t Count(const GLMultiPointIndex::Node& node) {
  size_t n = node.items.size();
  for (const auto& child : node.children) n += child != nullptr ? Count(*child) : 0;
  return n;
}

TEST(GLMultiPointIndexTest, ItemsAtOneSpotFillTheRootThenItsFirstChildDownToTheDepthCap) {
  GLMultiPointOptions options;
  options.SetItems(ItemsAt(std::vector<std::pair<double, double>>(250, {1000.0, 2000.0})));
  const GLMultiPointIndex::Node* root = options.Index().Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(200u, root->items.size());
  ASSERT_NE(root->children[0], nullptr);
  EXPECT_EQ(50u, root->children[0]->items.size());
  EXPECT_EQ(0u, Count(*root->children[1]) + Count(*root->children[2]) + Count(*root->children[3]));

  // Far more than the capacities down to the cap hold: the deepest node
  // grows, no item is lost and the tree stops at the cap.
  constexpr size_t kMany = 5000;
  options.SetItems(ItemsAt(std::vector<std::pair<double, double>>(kMany, {1000.0, 2000.0})));
  const GLMultiPointIndex::Node* node = options.Index().Root();
  while (node->children[0] != nullptr) node = node->children[0].get();
  EXPECT_EQ(kMultiPointMaxDepth, node->depth);
  EXPECT_GT(node->items.size(), static_cast<size_t>(kMultiPointDeepCapacity));
  EXPECT_EQ(kMany, Count(*options.Index().Root()));
  std::vector<int32_t> all;
  options.Query(0.0, 0.0, 4000.0, 4000.0, 0.0, &all);
  EXPECT_EQ(kMany, all.size());
}

TEST(GLMultiPointIndexTest, AQueryStopsAtNodesSmallAgainstTheDensity) {
  // 250 items over a 1000 x 1000 box: 200 in the root, the rest below.
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 250; ++i) points.push_back({(i * 37) % 1001 * 1.0, (i * 91) % 1001 * 1.0});
  points.push_back({0.0, 0.0});
  points.push_back({1000.0, 1000.0});
  GLMultiPointOptions options;
  options.SetItems(ItemsAt(points));
  std::vector<int32_t> found;
  options.Query(0.0, 0.0, 1000.0, 1000.0, 0.0, &found);
  EXPECT_EQ(points.size(), found.size()) << "no density: every item";
  // The root's area is half the density value: its own items only.
  found.clear();
  options.Query(0.0, 0.0, 1000.0, 1000.0, 2.0 * 1000.0 * 1000.0, &found);
  EXPECT_EQ(200u, found.size());
  // Options without items have no bounds and no index.
  options.SetItems({});
  EXPECT_EQ(-1.0, options.GetBounds().left);
  found.clear();
  EXPECT_TRUE(options.Query(0.0, 0.0, 1.0, 1.0, 0.0, &found)->empty());
  EXPECT_TRUE(found.empty());
}

// A render device that counts the draws it forwards.
class CountingDevice : public GLRenderDevice {
 public:
  using GLRenderDevice::GLRenderDevice;
  void draw(const GLDrawCommand& command) override {
    ++draws;
    GLRenderDevice::draw(command);
  }
  int draws = 0;
};

class CountingRenderContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return &device_; }
  mutable CountingDevice device_{GetShaderManager()};
};

class MassPointFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_TRUE(scene_.Open()) << "the frame is incomplete";
    scene_.container->GetMapContext()->SetRenderContext(&render_);
    overlay_.SetImage(SolidImage(120200, 20, 20, 0, 255, 0));
    ASSERT_TRUE(scene_.container->Add(&options_, &overlay_));
  }
  void TearDown() override {
    if (scene_.container != nullptr) scene_.container->Remove(&options_);
  }
  void DrawFrame() { scene_.DrawFrame(options_.GetLevel()); }

  CountingRenderContext render_;
  orvo_point_test::FlatMapScene scene_;
  GLMultiPointOptions options_;
  GLMultiPointOverlay overlay_;
};

TEST_F(MassPointFixture, EveryVisiblePointIsDrawnInOneDraw) {
  // Screen points (px, py) of the flat map; the last lies outside the view.
  const int screen[][2] = {{20, 20}, {64, 64}, {100, 30}, {30, 100}, {400, 400}};
  std::vector<std::pair<double, double>> points;
  for (const auto& p : screen) points.push_back({kCentreX + p[0] - 64, kCentreY + p[1] - 64});
  options_.SetItems(ItemsAt(points));
  DrawFrame();
  EXPECT_EQ(1, render_.device_.draws);
  EXPECT_EQ(4u, overlay_.VisibleCount());
  for (int i = 0; i < 4; ++i) {
    // Anchor (0.5, 0.5): the 20 x 20 icon centred on its point.
    const orvo_render_test::Rgba centre = PointFrame::At(screen[i][0], screen[i][1]);
    EXPECT_EQ(255, centre.g) << i;
    EXPECT_EQ(255, PointFrame::At(screen[i][0] - 10, screen[i][1] - 10).g) << i;
    EXPECT_EQ(0, PointFrame::At(screen[i][0] - 11, screen[i][1]).g) << i;
    EXPECT_EQ(0, PointFrame::At(screen[i][0], screen[i][1] + 10).g) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MassPointFixture, ATapReturnsTheLaterDrawnItemEvenAfterTheItemsAreReplaced) {
  options_.SetItems(ItemsAt({{kCentreX, kCentreY}, {kCentreX + 8, kCentreY}}));
  GLMultiPointHit hit;
  EXPECT_FALSE(overlay_.HitTest(kCentreX, kCentreY, 0.0, &hit)) << "nothing drawn yet";
  DrawFrame();
  ASSERT_TRUE(overlay_.HitTest(kCentreX + 4, kCentreY, 0.0, &hit));
  EXPECT_EQ("item1", hit.customerId);
  ASSERT_TRUE(overlay_.HitTest(kCentreX - 9, kCentreY, 0.0, &hit));
  EXPECT_EQ("item0", hit.customerId);
  // Extra pixels grow the box: 14 px off the first item's centre is inside
  // a 30 x 30 box only.
  EXPECT_FALSE(overlay_.HitTest(kCentreX - 14, kCentreY, 0.0, nullptr));
  EXPECT_TRUE(overlay_.HitTest(kCentreX - 14, kCentreY, 10.0, nullptr));

  // Replaced by one far item: until the next frame the test answers from
  // the items drawn, which it holds itself.
  options_.SetItems(ItemsAt({{kCentreX + 40, kCentreY + 40}}));
  ASSERT_TRUE(overlay_.HitTest(kCentreX + 4, kCentreY, 0.0, &hit));
  EXPECT_EQ("item1", hit.customerId);
  DrawFrame();
  EXPECT_FALSE(overlay_.HitTest(kCentreX + 4, kCentreY, 0.0, &hit));
  ASSERT_TRUE(overlay_.HitTest(kCentreX + 40, kCentreY + 40, 0.0, &hit));
  EXPECT_EQ("item0", hit.customerId);
  EXPECT_EQ(1, overlay_.Capacity()) << "the buffer follows the item count";
  overlay_.SetHidden(true);
  EXPECT_FALSE(overlay_.HitTest(kCentreX + 40, kCentreY + 40, 0.0, &hit));
}

TEST_F(MassPointFixture, TheTapBoxStandsOnTheAnchorAndGrowsByTheExtraPixels) {
  // Icons 20 x 20 above their points; the second item 10 px east.
  overlay_.SetAnchor(0.5, 1.0);
  options_.SetItems(ItemsAt({{kCentreX, kCentreY}, {kCentreX + 10, kCentreY}}));
  DrawFrame();
  struct Case {
    double dx, dy, extra;
    int32_t index;  // -1: no hit
  };
  const Case cases[] = {
      {5.0, -10.0, 0.0, 1},     // both icons cover it: the later item
      {-8.0, -10.0, 0.0, 0},    // only the first
      {5.0, 1.0, 0.0, -1},      // below the anchor
      {-11.0, -10.0, 0.0, -1},  // beside the first
      {-11.0, -10.0, 2.0, 0},   // in reach with extra pixels
      {100.0, -10.0, 0.0, -1},
  };
  for (const Case& c : cases) {
    GLMultiPointHit hit;
    EXPECT_EQ(c.index >= 0, overlay_.HitTest(kCentreX + c.dx, kCentreY + c.dy, c.extra, &hit)) << c.dx << "," << c.dy;
    EXPECT_EQ(c.index, hit.index) << c.dx << "," << c.dy;
  }
}

}  // namespace
