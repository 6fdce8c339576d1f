// The indicative arrow: its ribbon mesh, the width scale, the component
// that waits for its texture, display levels from the owner, the zoom
// range and the animated anchor.
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

constexpr int32_t kArrowTexture = 40;

// Mirrors the mesh's vertex layout: 3 + 3 + 2 floats make the 32 bytes of kVertexStride. The test
// casts the raw vertex data to this struct, so field order and size must match.
struct MeshVertex {
  float position[3];
  float extrusion[3];
  float uv[2];
};

// A valid arrow 0.01 degrees long, the base the tests vary. With the same latitude at both ends
// the direction has no y part, which keeps the expected extrusions simple.
IndicativeArrowParam ArrowParam() {
  IndicativeArrowParam p;
  p.start[0] = 116.40;
  p.start[1] = 39.90;
  p.end[0] = 116.41;
  p.end[1] = 39.90;  // due east
  const float tail[4] = {0.0f, 0.0f, 0.25f, 1.0f};
  const float body[4] = {0.25f, 0.0f, 0.75f, 1.0f};
  const float head[4] = {0.75f, 0.0f, 1.0f, 1.0f};
  memcpy(p.tailRect, tail, sizeof tail);
  memcpy(p.bodyRect, body, sizeof body);
  memcpy(p.headRect, head, sizeof head);
  p.capLength = 2.0f;
  p.maxCapShare = 0.25f;
  p.textureId = kArrowTexture;
  p.maxWidth = 20;
  return p;
}

TEST(IndicativeArrowMeshTest, TwelveVerticesInThreePiecesAndEighteenIndexes) {
  IndicativeArrowData data;
  data.setParam(ArrowParam());
  ComponentMesh mesh;
  double start[3], d[3];
  ASSERT_TRUE(MapIndicativeArrowComponent::BuildMesh(data, &mesh, start, d));
  ASSERT_EQ(12u, mesh.getVertexCount());
  ASSERT_EQ(18u, mesh.getIndexCount());
  ASSERT_EQ(32u, mesh.getStride());
  double sx, sy, sz, ex, ey, ez;
  // The expected points come from the same kind of conversion at height 0, which is why the start
  // and the direction are compared for exact equality.
  LonLatToP20(116.40, 39.90, 0.0, 20, sx, sy, sz);
  LonLatToP20(116.41, 39.90, 0.0, 20, ex, ey, ez);
  EXPECT_EQ(sx, start[0]);
  EXPECT_EQ(ex - sx, d[0]);
  EXPECT_EQ(0.0, d[1]);

  // Due east: d = (1, 0, 0), side s = (0, 0.5, 0), cap c = (2, 0, 0).
  const float L = static_cast<float>(d[0]);
  struct Expect {
    float x;       // position x (0 or the length)
    float ex, ey;  // extrusion
    float u, v;
  };
  // Four vertices for each of tail, body and head. Vertices 2 and 3 have the same position and
  // extrusion as 4 and 5, and 6 and 7 the same as 8 and 9, but their texture coordinates differ,
  // so the pieces cannot share them. At width w the tail ends at 2w and the head begins at L - 2w.
  const Expect expect[12] = {
      {0, 0, 0.5f, 0.0f, 0.0f},   {0, 0, -0.5f, 0.25f, 0.0f}, {0, 2, 0.5f, 0.0f, 1.0f},   {0, 2, -0.5f, 0.25f, 1.0f},
      {0, 2, 0.5f, 0.25f, 0.0f},  {0, 2, -0.5f, 0.75f, 0.0f}, {L, -2, 0.5f, 0.25f, 1.0f}, {L, -2, -0.5f, 0.75f, 1.0f},
      {L, -2, 0.5f, 0.75f, 0.0f}, {L, -2, -0.5f, 1.0f, 0.0f}, {L, 0, 0.5f, 0.75f, 1.0f},  {L, 0, -0.5f, 1.0f, 1.0f},
  };
  const auto* v = reinterpret_cast<const MeshVertex*>(mesh.getVertexData());
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(expect[i].x, v[i].position[0]);
    EXPECT_EQ(0.0f, v[i].position[1]);
    // Extrusions get a small tolerance, while the texture coordinates below must come through from
    // the rectangles unchanged.
    EXPECT_NEAR(expect[i].ex, v[i].extrusion[0], 1e-6);
    EXPECT_NEAR(expect[i].ey, v[i].extrusion[1], 1e-6);
    EXPECT_EQ(0.0f, v[i].extrusion[2]);
    EXPECT_EQ(expect[i].u, v[i].uv[0]);
    EXPECT_EQ(expect[i].v, v[i].uv[1]);
  }
  // Each piece is two triangles over its first vertex b: b, b+1, b+2 and b+2, b+1, b+3, with b =
  // 0, 4 and 8.
  const std::vector<uint16_t> indexes(mesh.getIndexData(), mesh.getIndexData() + 18);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}), indexes);
}

TEST(IndicativeArrowMeshTest, DegenerateArrowsBuildNothing) {
  struct Case {
    const char* what;
    double endLon;
    float capLength;
  };
  // NaN has its own case because it compares false with every number: a plain check for capLength
  // <= 0 would let it through.
  const Case cases[] = {
      {"no length", 116.40, 2.0f}, {"no cap", 116.41, 0.0f}, {"negative cap", 116.41, -1.0f}, {"NaN cap", 116.41, NAN}};
  for (const Case& c : cases) {
    IndicativeArrowParam p = ArrowParam();
    p.end[0] = c.endLon;
    p.capLength = c.capLength;
    vitrel::SmartPtr<IndicativeArrowData> data = vitrel::MakeSmart<IndicativeArrowData>();
    data->setParam(p);
    ComponentMesh mesh;
    double start[3], d[3];
    EXPECT_FALSE(MapIndicativeArrowComponent::BuildMesh(*data, &mesh, start, d)) << c.what;
    EXPECT_EQ(0u, mesh.getVertexCount()) << c.what;
    // With a render texture set, a null result from Create can only come from the degenerate shape
    // and not from a missing texture.
    data->renderTexture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
    EXPECT_EQ(nullptr, MapIndicativeArrowComponent::Create(data, nullptr)) << c.what;
  }
}

TEST(IndicativeArrowMeshTest, WidthScaleIsTheSmallerOfThePixelLimitAndTheCapShare) {
  IndicativeArrowData data;
  data.setParam(ArrowParam());  // cap 2, share 0.25, width 20: min(20 x density, L x 0.125)
  struct Case {
    double length;
    float density;
    float expected;
  };
  // A length of 100 gives 100 x 0.125 = 12.5, below the pixel limit at either density. A length of
  // 1000 gives 125, so the limit decides and grows with the density: 20, 40, 60. At 160 both sides
  // are 20.
  const Case cases[] = {{100.0, 1.0f, 12.5f},  {100.0, 3.0f, 12.5f},  {1000.0, 1.0f, 20.0f},
                        {1000.0, 2.0f, 40.0f}, {1000.0, 3.0f, 60.0f}, {160.0, 1.0f, 20.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.expected, MapIndicativeArrowComponent::WidthScale(data, c.length, c.density))
        << c.length << " at " << c.density;
  }
}

// A texture whose upload can be switched and which hands out a render
// texture once uploaded.
class SwitchableTexture : public point_test::UploadedTexture {
 public:
  // While the switch is off the upload reports failure and GetTexture below is empty, which is the
  // state in which Layout has to leave the item not ready.
  bool uploadTexture(IMapView*) override { return uploads; }
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override {
    return uploads ? vitrel::SmartPtr<vitrel::Texture>(render) : vitrel::SmartPtr<vitrel::Texture>();
  }
  bool uploads = true;
  // One fixed object, so that a test can check that the arrow's data received this very texture.
  vitrel::SmartPtr<vitrel::Texture> render = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
};

class ArrowItemTest : public ::testing::Test {
 protected:
  // Layout finds the view through the owner, so the overlay needs its view and the item its owner
  // before a test lays anything out. The owner is a plain default overlay: the item is tested
  // without the arrow overlay's own prepareLayout.
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapPointIndicativeArrowOverlayItemProxy>(0, true);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    // Centre the flat camera on the arrow's start.
    double x = 0, y = 0;
    LonLatToPixel20(116.40, 39.90, x, y);
    view_.posture.cx = x;
    view_.posture.cy = y;
  }
  // Undoes the links of SetUp, item from owner first and then overlay from view, before the
  // members are destroyed.
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // Registers the texture under the id used by ArrowParam. The fixture keeps its own reference so
  // that a test can flip the switch later.
  void AddArrowTexture(bool uploads) {
    texture_ = vitrel::MakeSmart<SwitchableTexture>();
    texture_->uploads = uploads;
    view_.textures->textures[kArrowTexture] = texture_;
  }

  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapPointIndicativeArrowOverlayItemProxy> proxy_;
  MapPointIndicativeArrowOverlayItem* item_ = nullptr;
  vitrel::SmartPtr<SwitchableTexture> texture_;
};

TEST_F(ArrowItemTest, NewItemDrawsNothingAndCarriesItsTypeBit) {
  EXPECT_NE(0u, item_->getItemType() & 0x80000000000ull);
  double minLevel = 0, maxLevel = 0;
  item_->getDisplayLevel(minLevel, maxLevel);
  EXPECT_EQ(-1.0, minLevel);
  EXPECT_EQ(-1.0, maxLevel);
  // Ready with no component is the starting state: there are no parameters to build from, so
  // Layout skips the build step.
  EXPECT_TRUE(item_->isComponentReady());
  item_->Layout(nullptr);
  EXPECT_FALSE(item_->getComponent());
  EXPECT_FALSE(item_->recalculate(&view_, false));
}

TEST_F(ArrowItemTest, ComponentWaitsForTheTextureAndTheNextLayoutRetries) {
  proxy_->setIndicativeArrowParam(ArrowParam());
  EXPECT_FALSE(item_->isComponentReady());
  EXPECT_EQ(kArrowTexture, item_->getTextureId());

  // The build can stop at two points, first with no texture registered and then with one that
  // fails to upload. In both cases the ready flag must stay false, as it is what makes the next
  // Layout try again.
  item_->Layout(nullptr);  // no texture of that id
  EXPECT_FALSE(item_->getComponent());
  EXPECT_FALSE(item_->isComponentReady());

  AddArrowTexture(false);  // there, but its pixels cannot be queued
  item_->Layout(nullptr);
  EXPECT_FALSE(item_->getComponent());
  EXPECT_FALSE(item_->isComponentReady());

  texture_->uploads = true;
  item_->Layout(nullptr);
  ASSERT_TRUE(item_->getComponent());
  EXPECT_TRUE(item_->isComponentReady());
  // The name checked below joins the item's guid and a fixed suffix; both it and the texture are
  // set in the Layout call that builds the component.
  EXPECT_EQ(texture_->render.Get(), item_->getArrowData()->renderTexture.Get());
  EXPECT_EQ(12u, item_->getComponent()->getMesh().getVertexCount());
  EXPECT_EQ(std::to_string(item_->getGuid()) + "_indicativeArrow", item_->getArrowData()->getName());
  EXPECT_TRUE(item_->recalculate(&view_, false));

  // New parameters rebuild it over new data.
  const std::shared_ptr<MapIndicativeArrowComponent> first = item_->getComponent();
  IndicativeArrowParam p = ArrowParam();
  // A different end latitude gives the direction a y part, which the first arrow lacked, so the
  // last check proves that the new values were used.
  p.end[1] = 39.91;
  proxy_->setIndicativeArrowParam(p);
  item_->Layout(nullptr);
  ASSERT_TRUE(item_->getComponent());
  // The old component is still held by first, so its address cannot be reused and different
  // pointers do mean different objects.
  EXPECT_NE(first.get(), item_->getComponent().get());
  EXPECT_NE(0.0, item_->getComponent()->getDirection()[1]);
}

// An arrow that ends where it starts has no component, and trying again
// each frame cannot change that: it waits for new parameters.
TEST_F(ArrowItemTest, ArrowWithoutLengthGetsNoComponentUntilNewParameters) {
  AddArrowTexture(true);
  IndicativeArrowParam p = ArrowParam();
  p.end[0] = p.start[0];
  proxy_->setIndicativeArrowParam(p);
  item_->Layout(nullptr);
  EXPECT_FALSE(item_->getComponent());
  // Unlike the wait for a texture, this failure is final for these parameters: the item counts as
  // ready although it has no component.
  EXPECT_TRUE(item_->isComponentReady());
  EXPECT_FALSE(item_->recalculate(&view_, false));
  proxy_->setIndicativeArrowParam(ArrowParam());
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->getComponent());
}

TEST_F(ArrowItemTest, DisplayLevelsComeFromTheOwnerAndAreTruncated) {
  AddArrowTexture(true);
  overlay_->getImpl()->Attributes().setDisplayLevels(12.7, 17.2);
  proxy_->setIndicativeArrowParam(ArrowParam());
  struct Case {
    float zoom;
    bool hidden;
  };
  // The range becomes 12 to 17 and the zoom is truncated as well: 17.9 counts as 17 and is shown,
  // 11.9 counts as 11 and is hidden. Zoom 12.0 is shown although it lies below the 12.7 that was
  // set.
  const Case cases[] = {{15.0f, false}, {17.9f, false}, {18.0f, true}, {12.0f, false}, {11.9f, true}};
  for (const Case& c : cases) {
    view_.posture.zoom = c.zoom;
    item_->Layout(nullptr);
    EXPECT_EQ(12, item_->getArrowData()->getMinZoom());
    EXPECT_EQ(17, item_->getArrowData()->getMaxZoom());
    EXPECT_EQ(c.hidden, item_->isHiddenByZoom()) << c.zoom;
    EXPECT_EQ(!c.hidden, item_->recalculate(&view_, false)) << c.zoom;
  }
  // The item's own levels win once both are set.
  ASSERT_EQ(0, item_->setDisplayLevel(13.0, 16.0));
  // The data's zoom range is written only while a component is being built, so setting parameters
  // again is what carries the new levels into getMinZoom. Zoom 16.5 then counts as 16, the last
  // level of 13 to 16.
  proxy_->setIndicativeArrowParam(ArrowParam());
  view_.posture.zoom = 16.5f;
  item_->Layout(nullptr);
  EXPECT_EQ(13, item_->getArrowData()->getMinZoom());
  EXPECT_FALSE(item_->isHiddenByZoom());
}

TEST_F(ArrowItemTest, AnimatedPositionMovesTheAnchor) {
  AddArrowTexture(true);
  proxy_->setIndicativeArrowParam(ArrowParam());
  // The item has data by now but no component, and setAnimatedPosition needs both, so this move is
  // lost and the later Layout starts from the plain start point.
  item_->setAnimatedPosition(MapPointIndicativeArrowOverlayItem::kAnimatedWorld, 100.0, 200.0);
  EXPECT_FALSE(item_->getArrowData()->hasOverridePosition()) << "no component yet";
  item_->Layout(nullptr);
  ASSERT_TRUE(item_->getComponent());
  double anchor[3];
  item_->getComponent()->getAnchor(anchor);
  EXPECT_EQ(item_->getComponent()->getStartWorld()[0], anchor[0]);

  // One coordinate of 0 is enough to reject a world position, even with a usable y of 5. The call
  // after it uses a kind that is neither of the two known ones.
  item_->setAnimatedPosition(MapPointIndicativeArrowOverlayItem::kAnimatedWorld, 0.0, 5.0);
  item_->setAnimatedPosition(7, 100.0, 200.0);
  EXPECT_FALSE(item_->getArrowData()->hasOverridePosition()) << "ignored";
  item_->setAnimatedPosition(MapPointIndicativeArrowOverlayItem::kAnimatedWorld, 100.0, 200.0);
  item_->getComponent()->getAnchor(anchor);
  EXPECT_EQ(100.0, anchor[0]);
  EXPECT_EQ(200.0, anchor[1]);
  // Replaces the world position set above. Exact equality holds because the item converts with the
  // same LonLatToPixel20 call as the expectation.
  item_->setAnimatedPosition(MapPointIndicativeArrowOverlayItem::kAnimatedLonLat, 116.5, 39.8);
  double x = 0, y = 0;
  LonLatToPixel20(116.5, 39.8, x, y);
  item_->getComponent()->getAnchor(anchor);
  EXPECT_EQ(x, anchor[0]);
  EXPECT_EQ(y, anchor[1]);
}

TEST_F(ArrowItemTest, VisibleWhenTheAnchorOrTheShaftIsOnScreen) {
  AddArrowTexture(true);
  proxy_->setIndicativeArrowParam(ArrowParam());
  item_->Layout(nullptr);
  std::shared_ptr<MapIndicativeArrowComponent> c = item_->getComponent();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->isVisible(&view_)) << "the start is the screen centre";
  const double length = c->getLength();
  point_test::FlatPosture& p = view_.posture;
  // The start left of the screen, the shaft crossing it.
  p.cx = c->getStartWorld()[0] + length / 2;
  // The camera sits at the middle of the arrow, so a length greater than the screen width puts the
  // start outside the screen. Only the test of the segment can then make the arrow visible.
  EXPECT_GT(length, p.width);
  EXPECT_TRUE(c->isVisible(&view_));
  // Both ends far above the screen.
  p.cy = c->getStartWorld()[1] + 5000.0;
  EXPECT_FALSE(c->isVisible(&view_));
  p.cy = c->getStartWorld()[1];
  // No Layout follows, so the component is asked directly, with the zoom range its data got when
  // it was built.
  p.zoom = 22.5f;  // the overlay's levels: 3 to 22
  EXPECT_FALSE(c->isVisible(&view_)) << "outside the data's zoom range";
}

// A clock that moves only when the test says so. It is a global because the clock is set as a
// plain function pointer, which cannot carry state.
int64_t g_arrowAnimationNow = 0;
int64_t ArrowAnimationNow() { return g_arrowAnimationNow; }

// Leaving the zoom range resets the animation chain and gives each member
// back the counter saved when the chain (re)started in range; coming back
// saves them again and starts the chain afresh.
TEST_F(ArrowItemTest, LeavingTheZoomRangeRestoresTheSavedAnimationCounters) {
  SetAnimationClock(&ArrowAnimationNow);
  g_arrowAnimationNow = 1000;
  AddArrowTexture(true);
  overlay_->getImpl()->Attributes().setDisplayLevels(10.0, 18.0);
  proxy_->setIndicativeArrowParam(ArrowParam());
  AnimationParam param;
  AnimationParam::Init(param, 10000, InterpolatorDesc(), 0.5);
  auto head = vitrel::MakeSmart<AnimationOverlayAlpha>(1, param);
  auto member = vitrel::MakeSmart<AnimationOverlayAlpha>(2, param);
  // The member follows the head in the chain, and the saved counters keep that order. The
  // different values 5 and 2 would show a swap.
  head->append(MapAnimationWrap{member, 0});
  head->setCounter(5);
  member->setCounter(2);
  ASSERT_TRUE(item_->setAnimation(head));

  view_.posture.zoom = 15.0f;
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->recalculate(&view_, false));  // saves 5, 2 and starts the chain
  EXPECT_EQ((std::vector<int32_t>{5, 2}), item_->getSavedAnimationValues());
  EXPECT_TRUE(head->isRunning());
  // recalculate has already made one step after starting the chain, and these three bring it to
  // four: 5 becomes 9 and 2 becomes 6.
  for (int i = 0; i < 3; ++i) {
    g_arrowAnimationNow += 16;
    head->stepItem(0, proxy_.Get());
  }
  EXPECT_EQ(9, head->getCounter());
  EXPECT_EQ(6, member->getCounter());
  EXPECT_TRUE(item_->recalculate(&view_, false));  // running: no new snapshot
  EXPECT_EQ((std::vector<int32_t>{5, 2}), item_->getSavedAnimationValues());

  view_.posture.zoom = 19.0f;  // out of range
  // This Layout alone resets the chain and writes 5 and 2 back. The chain then counts as not
  // started, which is what lets recalculate start it again later.
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->isHiddenByZoom());
  EXPECT_EQ(5, head->getCounter());
  EXPECT_EQ(2, member->getCounter());
  EXPECT_FALSE(head->isRunning());
  EXPECT_TRUE(head->isNotStarted());

  // Changed after the restore and with no further Layout out of range, which would put 5 back. The
  // first recalculate in range takes a new snapshot, so it finds 7 and the member's restored 2.
  head->setCounter(7);
  view_.posture.zoom = 15.0f;
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->recalculate(&view_, false));
  EXPECT_EQ((std::vector<int32_t>{7, 2}), item_->getSavedAnimationValues());
  EXPECT_TRUE(head->isRunning());
  // The animation is detached and the clock put back because the clock is set outside the fixture
  // and would otherwise stay in force for later tests.
  item_->setAnimationForce(OverlayAnimationWrap());
  SetAnimationClock(nullptr);
}

}  // namespace
}  // namespace veld
