// Mass points: the quadtree that indexes them (capacities per depth, the
// depth cap, the thinning query), the anchor's reduction, and the overlay
// drawn on OpenGL ES 3 and read back: every visible point in one draw, and
// the tap test over the items of the drawn frame.
#include "OrvoCommon/gl_multi_point_overlay.h"

#include <gtest/gtest.h>
#include <math.h>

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
  size_t n = node.count;
  for (const GLMultiPointIndex::Node* child : node.children) n += child != nullptr ? Count(*child) : 0;
  return n;
}

TEST(GLMultiPointIndexTest, ItemsAtOneSpotFillTheRootThenItsFirstChildDownToTheDepthCap) {
  GLMultiPointOptions options;
  options.SetItems(ItemsAt(std::vector<std::pair<double, double>>(250, {1000.0, 2000.0})));
  const GLMultiPointIndex::Node* root = options.Index().Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(200u, root->count);
  ASSERT_NE(root->children[0], nullptr);
  EXPECT_EQ(50u, root->children[0]->count);
  EXPECT_EQ(0u, Count(*root->children[1]) + Count(*root->children[2]) + Count(*root->children[3]));

  // Far more than the capacities down to the cap hold: the deepest node
  // grows, no item is lost and the tree stops at the cap.
  constexpr size_t kMany = 5000;
  options.SetItems(ItemsAt(std::vector<std::pair<double, double>>(kMany, {1000.0, 2000.0})));
  const GLMultiPointIndex::Node* node = options.Index().Root();
  while (node->children[0] != nullptr) node = node->children[0];
  EXPECT_EQ(kMultiPointMaxDepth, node->depth);
  EXPECT_GT(node->count, static_cast<size_t>(kMultiPointDeepCapacity));
  EXPECT_EQ(kMany, Count(*options.Index().Root()));
  std::vector<int32_t> all;
  options.Query(0.0, 0.0, 4000.0, 4000.0, 0.0, &all);
  EXPECT_EQ(kMany, all.size());
}

// The positions a query hands out are those of the indexes it finds, in the
// same order, for rectangles that hold whole nodes, cut through nodes, or
// miss everything.
TEST(GLMultiPointIndexTest, AQueryHandsOutThePositionsOfTheItemsItFinds) {
  std::vector<GLMultiPointItem> items(3000);
  uint32_t x32 = 12345u;
  for (GLMultiPointItem& item : items) {
    x32 = x32 * 1664525u + 1013904223u;
    item.x = static_cast<double>(x32 % 10000u);
    x32 = x32 * 1664525u + 1013904223u;
    item.y = static_cast<double>(x32 % 10000u);
  }
  GLMultiPointIndex index;
  index.Build(items, 0.0, 0.0, 10000.0, 10000.0);
  struct Case {
    const char* what;
    double x, y, w, h;
  };
  for (const Case& c : {Case{"everything", -1.0, -1.0, 10002.0, 10002.0}, Case{"a cut", 1234.5, 2000.0, 3100.0, 777.7},
                        Case{"a sliver", 5000.0, 0.0, 0.5, 10000.0}, Case{"nothing", 20000.0, 0.0, 10.0, 10.0}}) {
    std::vector<int32_t> found;
    std::vector<double> positions;
    index.Query(c.x, c.y, c.w, c.h, 0.0, &found, &positions);
    ASSERT_EQ(found.size() * 2, positions.size()) << c.what;
    size_t inside = 0;
    for (const GLMultiPointItem& item : items) {
      if (item.x >= c.x && item.x <= c.x + c.w && item.y >= c.y && item.y <= c.y + c.h) ++inside;
    }
    EXPECT_EQ(inside, found.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(items[static_cast<size_t>(found[i])].x, positions[2 * i]) << c.what;
      EXPECT_EQ(items[static_cast<size_t>(found[i])].y, positions[2 * i + 1]) << c.what;
    }
  }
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

// A flat map far out in the level-20 range, where floats no longer hold
// whole world units, with terrain whose height tells the position it was
// asked for; nothing answers west of kNoTerrainWestOf.
class TerrainOwner : public orvo_owner_test::FlatViewOwner {
 public:
  static constexpr double kCentre = 250000000.0;
  static constexpr int32_t kNoTerrainWestOf = 249999950;
  TerrainOwner() : FlatViewOwner(orvo_owner_test::FlatView(kCentre, kCentre, 200.0, 2.0)) {}
  bool GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) override {
    if (level != 0 || x < kNoTerrainWestOf) return false;
    *altitude = HeightAt(x, y);
    return true;
  }
  static float HeightAt(int32_t x, int32_t y) { return static_cast<float>(x % 1000) + static_cast<float>(y % 10) / 10; }
};

// Textures and programs without a device: the overlay culls and fills, and
// has nothing to hand its command to.
class NoDeviceContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return nullptr; }
};

// The fill writes the items the index finds into the slots from the first,
// each at its position from the centre less the pixel offset, with the
// owner's height for its exact integer position (0 where it has none).
TEST(GLMultiPointFillTest, EachVisibleItemTakesTheNextSlotWithTheHeightOfItsIntegerPosition) {
  TerrainOwner owner;
  orvo_owner_test::NoOverlaysListener listener;
  NoDeviceContext render;
  GLOverlayContainer container(&owner, nullptr);
  container.SetListener(&listener);
  container.GetMapContext()->SetRenderContext(&render);
  container.UpdateMapState();
  constexpr double kC = TerrainOwner::kCentre;
  struct Case {
    double x, y;
    bool visible;
    double askedX, askedY;  // the integer position the height is asked for; NaN: none
  };
  const double kNone = NAN;
  const Case cases[] = {
      {kC + 3.75, kC - 2.5, true, kC + 3, kC - 3},  // truncated, not rounded to a float
      {kC + 9000.0, kC, false, kNone, kNone},       // out of view: no slot
      {kC + 17.0, kC + 181.0, true, kC + 17, kC + 181},
      {kC - 60.5, kC + 1.0, true, kNone, kNone},  // no terrain there: height 0
  };
  std::vector<std::pair<double, double>> points;
  for (const Case& c : cases) points.push_back({c.x, c.y});
  GLMultiPointOptions options;
  options.SetItems(ItemsAt(points));
  GLMultiPointOverlay overlay;
  overlay.SetImage(orvo_point_test::SolidImage(120300, 4, 4, 0, 0, 255));
  constexpr double kOffsetPx = 1.5;
  constexpr double kUnitsPerPixel = 2.0;
  overlay.SetPixelOffset(kOffsetPx, -kOffsetPx);
  ASSERT_TRUE(container.Add(&options, &overlay));
  overlay.Draw();
  size_t slot = 0;
  for (const Case& c : cases) {
    if (!c.visible) continue;
    ASSERT_LT(slot, overlay.VisibleCount());
    const float height =
        isnan(c.askedX) ? 0.0f : TerrainOwner::HeightAt(static_cast<int32_t>(c.askedX), static_cast<int32_t>(c.askedY));
    for (int k = 0; k < kMultiPointVerticesPerItem; ++k) {
      const float* v = overlay.Vertices() + (slot * kMultiPointVerticesPerItem + k) * kMultiPointFloatsPerVertex;
      EXPECT_EQ(static_cast<float>(c.x - (kC + kOffsetPx * kUnitsPerPixel)), v[0]) << c.x << " vertex " << k;
      EXPECT_EQ(static_cast<float>(c.y - (kC - kOffsetPx * kUnitsPerPixel)), v[1]) << c.x << " vertex " << k;
      EXPECT_EQ(height, v[2]) << c.x << " vertex " << k;
    }
    ++slot;
  }
  EXPECT_EQ(slot, overlay.VisibleCount());
  container.Remove(&options);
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
