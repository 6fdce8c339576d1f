/*
 * Runs the flat arrow overlay item through its real layout code and checks what it would draw,
 * with a recording sink in place of the draw calls. The fixture puts a three-point arrow into an
 * overlay attached to a stub view. A test changes styles, points or the view's posture, calls
 * LayOut, and inspects the passes handed to the sink, the parameters and build count of the solid
 * mesh, or the item's own state. Layout is the step that builds meshes and emits passes, so a
 * changed setting shows in the passes only after the next LayOut.
 */
#include "overlay/arrow/map_arrow_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/framework.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr int32_t kFillTexture = 1;
constexpr int32_t kBorderTexture = 2;
constexpr int32_t kShadowTexture = 3;
constexpr int32_t kPendingTexture = 4;
// World units covered by one pixel. Sizes given to the item in pixels must come out doubled in
// world space, so a factor other than 1 exposes a forgotten conversion: a path offset of 5 pixels
// moves the path by 10 units.
constexpr float kUnitsPerPixel = 2.0f;

class ArrowPosture : public point_test::FlatPosture {
 public:
  float getPitchAngle() const override { return pitch; }
  float getPixelUnit() const override { return kUnitsPerPixel; }
  // Tests write this directly between layouts. At 0 the view looks straight down, and the solid
  // arrow then needs the force switch.
  float pitch = 0.0f;
};

class ArrowTestView : public point_test::PointTestView {
 public:
  // The accessor is const but returns a mutable interface, hence the cast. It hands out the member
  // itself rather than a copy, so edits to arrowPosture are seen by the next layout.
  IMapViewPosture* getPosture() const override { return const_cast<ArrowPosture*>(&arrowPosture); }
  vitrel::Framework* GetMapEnv() const override { return env != nullptr ? env : PointTestView::GetMapEnv(); }
  ArrowPosture arrowPosture;
  // Borrowed, not owned. While null, the base view's environment is used; a test that points it at
  // a local framework has to reset it before that framework goes out of scope.
  vitrel::Framework* env = nullptr;
};

// A texture that stands for the environment's flow texture.
using FlowTexture = gpu_test::NullGpuTexture;

// A texture that is not uploaded yet.
class PendingTexture : public CMapOverlayTexture {
 public:
  PendingTexture() : CMapOverlayTexture(nullptr) {}
  // The texture can be found by its id but never becomes ready, which the item must treat
  // differently from having no texture id at all.
  bool uploadTexture(IMapView*) override { return false; }
};

// A copy of the fields the tests compare, taken because the record is only lent to the sink for
// the duration of the call.
struct Pass {
  ArrowPassDrawing drawing;
  int32_t part;
  int64_t key;
  bool second;
  float distance;
  float color[4];
  float passValue;
};

// Appends passes in the order they arrive, so an index into the list is the draw order. It keeps
// growing until LayOut clears it.
class RecordingSink : public IArrowPassSink {
 public:
  void drawPass(IMapView*, vitrel::LayoutParameter*, const ArrowPartMesh& mesh, const ArrowPartStyle&,
                const ArrowPassRecord& pass) override {
    Pass p{pass.drawing, pass.part, pass.token.key, pass.second, pass.distance, {}, pass.passValue};
    for (int i = 0; i < 4; ++i) p.color[i] = pass.color[i];
    passes.push_back(p);
    // Checked on each pass in every test: the mesh and the record drawn from it must carry the
    // same key.
    EXPECT_EQ(mesh.token.key, pass.token.key);
  }
  std::vector<Pass> passes;
};

// The solid builder with its parameters and builds counted.
class CountingSolidBuilder : public Arrow3DMeshBuilderImpl {
 public:
  // Both pointers are borrowed from the item that creates the builder, so the counts carry on if
  // the item asks for another builder.
  explicit CountingSolidBuilder(std::vector<Arrow3DMeshParams>* params, int32_t* builds)
      : m_params(params), m_builds(builds) {}
  void setArrowParams(const Arrow3DMeshParams& p) override {
    // Recorded before forwarding, so the list holds exactly what the item passed in.
    m_params->push_back(p);
    Arrow3DMeshBuilderImpl::setArrowParams(p);
  }
  bool build() override {
    // Counts attempts, whether or not the real build succeeds.
    ++*m_builds;
    return Arrow3DMeshBuilderImpl::build();
  }

 private:
  std::vector<Arrow3DMeshParams>* m_params;
  int32_t* m_builds;
};

class TestArrowItem : public MapArrowOverlayItem {
 public:
  TestArrowItem(int32_t code, bool lock) : MapArrowOverlayItem(code, lock) {}
  // The item calls this when it wants a solid mesh builder, which lets the test slip in the
  // counting one. Ownership goes to the caller; solid is only a view of the latest builder and is
  // valid as long as the item keeps it.
  std::unique_ptr<IArrow3DMeshBuilder> createSolidMesh() override {
    auto made = std::make_unique<CountingSolidBuilder>(&params, &builds);
    solid = made.get();
    return made;
  }
  // The solid mesh's head vertices in world units.
  std::vector<vitrel::Vector3d> solidHead() const {
    std::vector<vitrel::Vector3d> head;
    // The builder is given the origin the item built around, so the returned vertices can be
    // compared directly with path points. The list stays empty when no builder has been made.
    const double origin[3] = {m_buildOrigin.x, m_buildOrigin.y, m_buildOrigin.z};
    if (solid != nullptr) solid->getHeadPoints(origin, &head);
    return head;
  }
  // One entry per setArrowParams call, oldest first; the last entry describes the latest build.
  std::vector<Arrow3DMeshParams> params;
  // Counts solid builds only. Laying out the flat arrow leaves it unchanged.
  int32_t builds = 0;
  CountingSolidBuilder* solid = nullptr;
};

// Composes the expected key the same way for each test, so expectations name only the flag and the
// id within the arrow group.
int64_t Key(uint32_t flag, uint32_t id) { return TileCoordKey(kArrowRenderGroup, flag, id).key; }

class FlatArrowItemTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so tests may rely on the three
  // textures being present. The item joins an overlay that already has its view, and the sink is
  // set before the first layout so that no pass is missed.
  void SetUp() override {
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kFillTexture, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kBorderTexture, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kShadowTexture, 16, 16, 0));
    view_.textures->textures[kPendingTexture] = vitrel::MakeSmart<PendingTexture>();
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    item_ = vitrel::MakeSmart<MapOverlayItemProxyOf<TestArrowItem>>(0, false);
    overlay_->addItem(item_);
    arrow()->setPassSink(&sink_);
    const double cx = view_.arrowPosture.cx;
    const double cy = view_.arrowPosture.cy;
    // The last segment runs at 45 degrees, from (cx, cy) to (cx + 100, cy + 100). The footprint
    // test relies on that direction and on this end point.
    const Coord3D<double> points[] = {{cx - 200, cy, 0}, {cx, cy, 0}, {cx + 100, cy + 100, 0}};
    arrow()->setPoints(points, 3, kOverlayCoordWorld20);
    PolylineTexturePair textures;
    textures.lineTextureId = kFillTexture;
    textures.borderTextureId = kBorderTexture;
    arrow()->Textures().setLineTextures(textures);
    // Colours are packed as alpha, red, green, blue. The casts are needed because both values
    // exceed the positive range of int32_t.
    arrow()->setColors(static_cast<int32_t>(0xFF112233u), static_cast<int32_t>(0x80445566u));
    arrow()->solidStyle().setSolidShadowMarker(kShadowTexture);
  }
  // Empties the overlay and detaches the view while view_ and sink_ are still alive, since both
  // were handed over as plain pointers.
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  // The downcast is valid because SetUp creates the item with TestArrowItem as its implementation.
  TestArrowItem* arrow() { return static_cast<TestArrowItem*>(item_->getImpl()); }
  std::vector<Pass> LayOut() {
    // Cleared first, so the result holds the passes of this one layout and an empty result means
    // that nothing was drawn.
    sink_.passes.clear();
    arrow()->Layout(nullptr);
    return sink_.passes;
  }

  ArrowTestView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  RecordingSink sink_;
};

TEST_F(FlatArrowItemTest, FactoryMakesTheFlatArrowWithItsDefaults) {
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypePlainArrow, 0, false);
  ASSERT_TRUE(made);
  auto* flat = dynamic_cast<MapArrowOverlayItem*>(made->getImpl());
  ASSERT_NE(flat, nullptr);
  // The arrow must still carry the plain polyline bits in its type, since it is tested with a mask
  // and not for equality.
  EXPECT_NE(flat->getItemType() & kMapOverlayItemTypePlainPolyline, 0u);
  int32_t line = 0;
  int32_t border = 0;
  flat->getWidths(line, border);
  EXPECT_EQ(line, kArrowDefaultLineWidth);
  int32_t lift = 0;
  int32_t depth = 0;
  flat->solidStyle().getSolidLiftAndDepth(lift, depth);
  EXPECT_EQ(lift, kArrowDefaultLift);
  EXPECT_EQ(depth, kArrowDefaultDepth);
  // The start values differ from the expected ones, so a getter that left an argument untouched
  // would fail.
  uint32_t a = 1;
  uint32_t b = 0;
  uint32_t c = 1;
  flat->solidStyle().getSolidOutlineColors(a, b, c);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, kArrowDefaultOutlineColorB);
  EXPECT_EQ(c, 0u);
}

// Three ways to offer too few points: a single point, three longitude/latitude points that
// coincide or lie 1e-7 degrees apart and so merge, and a null array with a count of 3. Each call
// must leave the earlier path in place rather than clear it.
TEST_F(FlatArrowItemTest, FewerThanTwoKeptPointsKeepThePath) {
  std::vector<vitrel::Vector3d> before;
  arrow()->getPoints(before);
  ASSERT_EQ(before.size(), 3u);
  const Coord3D<double> one[] = {{1, 2, 0}};
  arrow()->setPoints(one, 1, kOverlayCoordWorld20);
  const Coord3D<double> same[] = {{116.3, 39.9, 0}, {116.3, 39.9, 0}, {116.3 + 1e-7, 39.9, 0}};
  arrow()->setPoints(same, 3, kOverlayCoordLonLat);
  arrow()->setPoints(nullptr, 3, kOverlayCoordWorld20);
  std::vector<vitrel::Vector3d> after;
  arrow()->getPoints(after);
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(after[i].x, before[i].x);
}

// A border that is wanted but not ready holds back the fill as well, while a border that was never
// set just drops its own pass. A missing or pending fill draws nothing at all, even when the
// border is ready.
TEST_F(FlatArrowItemTest, NormalPassesFollowTheTextures) {
  struct Case {
    const char* name;
    int32_t border;
    int32_t fill;
    size_t passes;
  } cases[] = {
      {"border and fill", kBorderTexture, kFillTexture, 2},
      {"no border texture", kPolylineNoTexture, kFillTexture, 1},
      {"border not ready", kPendingTexture, kFillTexture, 0},
      {"fill not ready", kBorderTexture, kPendingTexture, 0},
      {"no fill texture", kBorderTexture, kPolylineNoTexture, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolylineTexturePair textures;
    textures.lineTextureId = c.fill;
    textures.borderTextureId = c.border;
    arrow()->Textures().setLineTextures(textures);
    const std::vector<Pass> passes = LayOut();
    ASSERT_EQ(passes.size(), c.passes);
    // There is no last pass to look at when nothing was drawn.
    if (c.passes == 0) continue;
    const Pass& fill = passes.back();
    EXPECT_EQ(fill.drawing, ArrowPassDrawing::kLine);
    EXPECT_EQ(fill.key, Key(0, kFlatArrowKeyNormalFill));
    if (c.passes == 2) {
      EXPECT_EQ(passes[0].key, Key(0, kFlatArrowKeyNormalBorder));
      // The border colour 0x80445566, the fill colour 0xFF112233.
      EXPECT_NEAR(passes[0].color[3], 0x80 * 0.00392f, 1e-6f);
      EXPECT_NEAR(passes[0].color[0], 0x44 * 0.00392f, 1e-6f);
      EXPECT_NEAR(fill.color[0], 0x11 * 0.00392f, 1e-6f);
      EXPECT_NEAR(fill.color[3], 0xFF * 0.00392f, 1e-6f);
    } else {
      // Without a border texture the fill is plain white.
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(fill.color[i], 1.0f);
    }
  }
  // The last case draws no pass, yet the item still reports the normal mesh: mesh state and
  // texture readiness are separate.
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNormal);
}

// Solid drawing needs the enable switch plus either a pitched view or the force switch. The first
// pass tells the forms apart: a shadow pass opens the solid arrow and a line pass the flat one.
TEST_F(FlatArrowItemTest, SolidNeedsPitchOrForce) {
  arrow()->solidStyle().setSolidEnabled(true);
  std::vector<Pass> passes = LayOut();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kLine);
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNormal);

  arrow()->setForceSolid(true);
  passes = LayOut();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kShadow);
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshSolid);

  arrow()->setForceSolid(false);
  view_.arrowPosture.pitch = 30.0f;
  passes = LayOut();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kShadow);

  // The pitch is still 30 here, so this shows that pitch alone does not make the arrow solid.
  arrow()->solidStyle().setSolidEnabled(false);
  passes = LayOut();
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes[0].drawing, ArrowPassDrawing::kLine);
}

TEST_F(FlatArrowItemTest, SolidPassesInOrderWithTheirKeys) {
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  struct Expected {
    int32_t part;
    int64_t key;
    bool second;
  };
  // Draw order matters as much as content, so the seven passes are compared by index. The later
  // lists are built from these entries.
  const std::vector<Expected> plain = {
      {kArrowPartFlatAlias, Key(0, kFlatArrowKeyShadow), true},
      {kArrowPartEdgeRibbons, Key(0, kFlatArrowKeyOutlineC), true},
      {kArrowPartWalls, Key(1, kFlatArrowKeyPart3), true},
      {kArrowPartGlow, Key(0, kFlatArrowKeyOutlineB), true},
      {kArrowPartHalo, Key(1, kFlatArrowKeyOutlineALower), true},
      {kArrowPartTop, Key(0, kFlatArrowKeyPart1Plain), true},
      {kArrowPartHeadEdges, Key(0, kFlatArrowKeyOutlineAUpper), true},
  };
  auto check = [](const std::vector<Pass>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].part, want[i].part) << "pass " << i;
      EXPECT_EQ(got[i].key, want[i].key) << "pass " << i;
      EXPECT_EQ(got[i].second, want[i].second) << "pass " << i;
    }
  };
  std::vector<Pass> passes = LayOut();
  check(passes, plain);
  EXPECT_FLOAT_EQ(passes[0].passValue, kArrowShadowPassValue);
  EXPECT_FLOAT_EQ(passes[1].passValue, kArrowPassValue);

  // Flag C repeats parts 3, 9, 1 and 7 with their second keys, the second
  // flag off and the extra distance.
  arrow()->setFlagC(true);
  // Each repeat directly follows the pass it repeats, giving 7 + 4 = 11 passes. Walls and halo
  // repeat under the same id with the key flag changed from 1 to 0; top and head edges have a
  // separate id for the repeat.
  const std::vector<Expected> repeated = {
      plain[0],
      plain[1],
      plain[2],
      {kArrowPartWalls, Key(0, kFlatArrowKeyPart3), false},
      plain[3],
      plain[4],
      {kArrowPartHalo, Key(0, kFlatArrowKeyOutlineALower), false},
      plain[5],
      {kArrowPartTop, Key(0, kFlatArrowKeyPart1PlainRepeat), false},
      plain[6],
      {kArrowPartHeadEdges, Key(0, kFlatArrowKeyOutlineAUpperRepeat), false},
  };
  passes = LayOut();
  check(passes, repeated);
  // An ASSERT inside the lambda leaves only the lambda, so the size is asserted again before
  // indexing.
  ASSERT_EQ(passes.size(), repeated.size());
  // Index 3 is the repeated walls pass and carries the extra distance; index 2 is its original and
  // stays at 0.
  EXPECT_FLOAT_EQ(passes[3].distance, static_cast<float>(kPolylineDefaultExtraDistance));
  EXPECT_FLOAT_EQ(passes[2].distance, 0.0f);
  arrow()->setFlagC(false);

  // Width A 0 drops the two A outlines, width C 0 the C outline.
  arrow()->solidStyle().setSolidOutlineWidths(0, 3, 3);
  passes = LayOut();
  check(passes, {plain[0], plain[1], plain[2], plain[3], plain[5]});
  arrow()->solidStyle().setSolidOutlineWidths(3, 3, 0);
  passes = LayOut();
  check(passes, {plain[0], plain[2], plain[3], plain[4], plain[5], plain[6]});
}

TEST_F(FlatArrowItemTest, TheBuiltInFlowTextureIsUsedOnlyWhenTheEnvironmentHasIt) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  auto core = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
  // The item looks up the flow texture through the environment's core resources, so the service is
  // registered before the view starts returning this framework.
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, core.Get()));
  view_.env = &framework;
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  auto texturedTop = [](const std::vector<Pass>& passes) {
    for (const Pass& p : passes) {
      if (p.part == kArrowPartTop && p.drawing == ArrowPassDrawing::kTextured) return true;
    }
    return false;
  };
  // Switched on without the texture: cleared, the plain passes are drawn.
  arrow()->setBuiltInFlowTexture(true);
  // The first layout finds no texture and turns the switch off. Adding the texture afterwards is
  // therefore not enough: the switch has to be set again.
  EXPECT_FALSE(texturedTop(LayOut()));
  EXPECT_FALSE(texturedTop(LayOut()));
  core->setResource(maco::kMapCoreTextureKind, kArrowFlowTextureId, vitrel::MakeSmart<FlowTexture>().Get());
  EXPECT_FALSE(texturedTop(LayOut())) << "the switch stays off once cleared";
  arrow()->setBuiltInFlowTexture(true);
  const std::vector<Pass> passes = LayOut();
  EXPECT_TRUE(texturedTop(passes));
  for (const Pass& p : passes) EXPECT_NE(p.part, kArrowPartHalo) << "no A outlines with the flow";
  // The framework is local while the view belongs to the fixture, so the pointer is reset before
  // TearDown uses the view.
  view_.env = nullptr;
  vitrel::ServiceTable(&framework).Remove(maco::kMapCoreResourcesService);
}

TEST_F(FlatArrowItemTest, SolidOutlineColoursFallBack) {
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  // A unset: the border colour; C unset: A's.
  arrow()->solidStyle().setSolidOutlineColors(0, 0xFF0000FFu, 0);
  std::vector<Pass> passes = LayOut();
  ASSERT_EQ(passes.size(), 7u);
  EXPECT_NEAR(passes[1].color[0], 0x44 * 0.00392f, 1e-6f);  // C -> A -> border 0x80445566
  EXPECT_NEAR(passes[3].color[2], 1.0f * 0xFF * 0.00392f, 1e-6f);
  EXPECT_NEAR(passes[4].color[3], 0x80 * 0.00392f, 1e-6f);
}

TEST_F(FlatArrowItemTest, SolidSizesShrinkBelowZoomNineteen) {
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  // The width is halved as an integer before it is scaled to world units, so an odd pixel width
  // loses half a pixel.
  const double halfWidth = kUnitsPerPixel * (kArrowDefaultLineWidth >> 1);
  struct Case {
    float zoom;
    bool attenuation;
    double scale;
  } cases[] = {{17.0f, true, 0.64}, {19.0f, true, 1.0}, {20.0f, true, 1.0}, {17.0f, false, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    view_.arrowPosture.zoom = c.zoom;
    arrow()->solidStyle().setZoomAttenuation(c.attenuation);
    // Setting the progress drops the mesh, so the last recorded parameters belong to this case. A
    // ratio of 0 also leaves progress_on false.
    arrow()->setProgressRatio(0.0f);  // rebuild
    LayOut();
    ASSERT_FALSE(arrow()->params.empty());
    const Arrow3DMeshParams& p = arrow()->params.back();
    EXPECT_NEAR(p.line_width, c.scale * kArrowSolidWidthFactor * halfWidth, 1e-4);
    EXPECT_NEAR(p.height, c.scale * kUnitsPerPixel * kArrowDefaultDepth, 1e-4);
    EXPECT_NEAR(p.border_width, kUnitsPerPixel * kArrowDefaultOutlineWidth, 1e-6);
    EXPECT_FLOAT_EQ(p.head_angle, 80.0f);
    EXPECT_FLOAT_EQ(p.head_width_rate, 3.0f);
    EXPECT_FALSE(p.progress_on);
  }
}

TEST_F(FlatArrowItemTest, MeshesRebuildOnlyWhenTheZoomOrDataChange) {
  arrow()->solidStyle().setSolidEnabled(true);
  arrow()->setForceSolid(true);
  LayOut();
  LayOut();
  EXPECT_EQ(arrow()->builds, 1);
  // A difference this small counts as the same zoom, while a quarter level does not.
  view_.arrowPosture.zoom += 1e-9f;
  LayOut();
  EXPECT_EQ(arrow()->builds, 1);
  view_.arrowPosture.zoom += 0.25f;
  LayOut();
  EXPECT_EQ(arrow()->builds, 2);
  arrow()->setProgressRatio(0.5f);
  LayOut();
  EXPECT_EQ(arrow()->builds, 3);
  EXPECT_TRUE(arrow()->params.back().progress_on);
  // Changes of the mesh's shape rebuild it too.
  arrow()->setWidths(30, 0);
  LayOut();
  EXPECT_EQ(arrow()->builds, 4);
  arrow()->solidStyle().setSolidOutlineWidths(2, 2, 2);
  LayOut();
  EXPECT_EQ(arrow()->builds, 5);
  arrow()->setExtraMarker(9);  // stored only
  LayOut();
  EXPECT_EQ(arrow()->builds, 5);
  const double cx = view_.arrowPosture.cx;
  const Coord3D<double> points[] = {{cx, 0, 0}, {cx + 300, 0, 0}};
  arrow()->setPoints(points, 2, kOverlayCoordWorld20);
  // New points drop the mesh at once, without waiting for a layout.
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNone);
}

TEST_F(FlatArrowItemTest, ALineOfNoWidthIsNeitherBuiltNorDrawn) {
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "normal");
    arrow()->solidStyle().setSolidEnabled(solid);
    arrow()->setForceSolid(solid);
    for (int32_t width : {0, -3}) {
      arrow()->setWidths(width, 0);
      // Dropping the mesh makes the next layout try to build again; otherwise a mesh from an
      // earlier width could hide the result.
      arrow()->setProgressRatio(0.0f);  // rebuild
      EXPECT_TRUE(LayOut().empty()) << width;
      EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNone);
    }
    arrow()->setWidths(kArrowDefaultLineWidth, 0);
    EXPECT_FALSE(LayOut().empty());
  }
  // The flat round never counts, and the refused widths never reach the solid builder, so the only
  // build is the one after the width is restored in the solid round.
  EXPECT_EQ(arrow()->builds, 1);
}

TEST_F(FlatArrowItemTest, ProgressAndPointsUntilRatio) {
  struct {
    float in;
    float stored;
  } ratios[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
  // Stored progress is clamped to the range 0 to 1, and NaN becomes 0, so the getter never returns
  // NaN.
  for (const auto& r : ratios) {
    arrow()->setProgressRatio(r.in);
    EXPECT_FLOAT_EQ(arrow()->getProgressRatio(), r.stored) << r.in;
  }
  const Coord3D<double> points[] = {{0, 0, 0}, {100, 0, 0}, {100, 300, 0}};
  arrow()->setPoints(points, 3, kOverlayCoordWorld20);
  std::vector<Coord3D<double>> out;
  // Ratio 0: the first point and the start of the first segment.
  ASSERT_TRUE(arrow()->getPointsUntilRatio(out, 0.0));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_DOUBLE_EQ(out[0].x, 0.0);
  EXPECT_DOUBLE_EQ(out[1].x, 0.0);
  // Half of 400: 100 along the first segment and 100 up the second.
  ASSERT_TRUE(arrow()->getPointsUntilRatio(out, 0.5));
  // Three points and not five: the output is replaced on each call, not appended to.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_DOUBLE_EQ(out[2].x, 100.0);
  EXPECT_DOUBLE_EQ(out[2].y, 100.0);
  ASSERT_TRUE(arrow()->getPointsUntilRatio(out, 1.0));
  EXPECT_DOUBLE_EQ(out.back().y, 300.0);
  // Unlike setProgressRatio, this query refuses a ratio above 1 instead of clamping it.
  EXPECT_FALSE(arrow()->getPointsUntilRatio(out, 1.5));
  // A path of no length has no ratio.
  const Coord3D<double> still[] = {{5, 5, 0}, {5, 5, 0}};
  arrow()->setPoints(still, 2, kOverlayCoordWorld20);
  // Had these points been rejected, the earlier path of length 400 would still answer 0.5. The
  // failure shows that equal points in world units replace the path, whereas equal
  // longitude/latitude points are merged and refused.
  EXPECT_FALSE(arrow()->getPointsUntilRatio(out, 0.5));
}

TEST_F(FlatArrowItemTest, PathOffsetIsAppliedOncePerPointSet) {
  const double cx = view_.arrowPosture.cx;
  const double cy = view_.arrowPosture.cy;
  const Coord3D<double> points[] = {{cx - 200, cy, 0}, {cx + 200, cy, 0}};
  arrow()->setPoints(points, 2, kOverlayCoordWorld20);
  arrow()->setPathOffset(5);
  // The offset is written into the stored points, so a second layout must not shift them again: y
  // ends at cy + 10, not cy + 20.
  LayOut();
  LayOut();
  std::vector<vitrel::Vector3d> shifted;
  arrow()->getPoints(shifted);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_DOUBLE_EQ(shifted[0].y, cy + 5 * kUnitsPerPixel);
  EXPECT_DOUBLE_EQ(shifted[1].y, cy + 5 * kUnitsPerPixel);

  // A corner is bevelled: the offset path has more points than the item
  // held, and its arrays grow to take them.
  const Coord3D<double> corner[] = {{cx - 200, cy, 0}, {cx, cy, 0}, {cx, cy + 200, 0}};
  // The offset setting outlives the old points and is applied to the new set at its first layout.
  // The corner point becomes two, so 3 points turn into 4.
  arrow()->setPoints(corner, 3, kOverlayCoordWorld20);
  EXPECT_EQ(arrow()->Points().pointCapacity(), 3);
  LayOut();
  arrow()->getPoints(shifted);
  ASSERT_EQ(shifted.size(), 4u);
  EXPECT_GE(arrow()->Points().pointCapacity(), 4);
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNormal);
}

// The ground the arrow covers for collision follows its built mesh: none
// before a build or after a change drops the mesh, then the path and the
// head the mesh drew past the path's end (wider than the shaft, both
// layouts; the raised arrow at its top as well), each build marking the
// item for a collision update.
TEST_F(FlatArrowItemTest, TheCollisionFootprintIsThePathAndTheBuiltHead) {
  const double cx = view_.arrowPosture.cx;
  const double cy = view_.arrowPosture.cy;
  const vitrel::Vector3d end(cx + 100, cy + 100, 0);
  // Unit direction of the last segment, which rises as much as it runs.
  const double dx = M_SQRT1_2;
  const double dy = M_SQRT1_2;
  const double halfLine = kUnitsPerPixel * kArrowDefaultLineWidth / 2.0;
  EXPECT_TRUE(arrow()->collisionFootprint().empty());
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "flat");
    arrow()->solidStyle().setSolidEnabled(solid);
    arrow()->setForceSolid(solid);
    arrow()->forceRecalculate();
    // Cleared so that the flag checked after the layout can only come from this build.
    arrow()->setNeedUpdate(false);
    LayOut();
    EXPECT_TRUE(arrow()->isNeedUpdate());
    const std::vector<vitrel::Vector3d> footprint = arrow()->collisionFootprint();
    // The first three points are the path itself; anything beyond them comes from the head.
    ASSERT_GT(footprint.size(), 3u);
    EXPECT_DOUBLE_EQ(footprint[0].x, cx - 200);
    EXPECT_DOUBLE_EQ(footprint[2].x, end.x);
    EXPECT_DOUBLE_EQ(footprint[2].y, end.y);
    // Along the last segment past its end, and across it.
    double along = 0.0;
    double across = 0.0;
    double top = 0.0;
    for (const vitrel::Vector3d& p : footprint) {
      top = std::max(top, p.z);
      along = std::max(along, (p.x - end.x) * dx + (p.y - end.y) * dy);
      // Across is measured only at or past the end. The path's start lies about 141 units off the
      // line of the last segment and would otherwise satisfy the width check without any head.
      if ((p.x - end.x) * dx + (p.y - end.y) * dy >= 0.0)
        across = std::max(across, fabs(-(p.x - end.x) * dy + (p.y - end.y) * dx));
    }
    EXPECT_GT(along, 1.0);
    EXPECT_LT(along, 20.0 * halfLine);
    EXPECT_GT(across, 1.0);
    // The raised arrow covers the screen up to its top too; the band
    // (half the line's width to either side) reaches every vertex of its
    // head.
    if (solid) {
      EXPECT_GT(top, 0.0);
      const std::vector<vitrel::Vector3d> head = arrow()->solidHead();
      ASSERT_GE(head.size(), 3u);
      for (const vitrel::Vector3d& v : head) {
        double nearest = 1e30;
        for (size_t i = 1; i < footprint.size(); ++i) {
          const vitrel::Vector3d& a = footprint[i - 1];
          const vitrel::Vector3d& b = footprint[i];
          const double ex = b.x - a.x;
          const double ey = b.y - a.y;
          const double l2 = ex * ex + ey * ey;
          // Projects the vertex onto the segment and clamps to its ends, giving the distance to
          // the segment and not to its infinite line. Consecutive points with the same ground
          // position have length 0 and use their first point, which avoids dividing by zero.
          const double t = l2 > 0.0 ? std::max(0.0, std::min(1.0, ((v.x - a.x) * ex + (v.y - a.y) * ey) / l2)) : 0.0;
          nearest = std::min(nearest, hypot(v.x - a.x - t * ex, v.y - a.y - t * ey));
        }
        EXPECT_LE(nearest, halfLine) << "head vertex " << v.x << ", " << v.y;
        // The head lies past the path's end.
        EXPECT_GT((v.x - end.x) * dx + (v.y - end.y) * dy, -halfLine);
      }
    } else {
      EXPECT_EQ(top, 0.0);
    }
  }
  const Coord3D<double> points[] = {{cx, cy, 0}, {cx + 300, cy, 0}};
  arrow()->setPoints(points, 2, kOverlayCoordWorld20);
  EXPECT_TRUE(arrow()->collisionFootprint().empty());
}

TEST_F(FlatArrowItemTest, RectangleTestsReportOnlyTheDrawnMesh) {
  std::vector<Rect<double>> out;
  EXPECT_FALSE(arrow()->intersectRect(0, 512, 0, 512, &out));
  // Nothing built yet: no mesh, no hit.
  EXPECT_FALSE(arrow()->intersectRectKeptPoints(0, 512, 0, 512, &out));
  LayOut();
  // The head of the built arrow lies inside the screen.
  EXPECT_TRUE(arrow()->intersectRectKeptPoints(0, 512, 0, 512, &out));
  EXPECT_FALSE(out.empty());
  // This query reports no hit even with the mesh built; the head is found through
  // intersectRectKeptPoints.
  EXPECT_FALSE(arrow()->isIntersectRect(0, 0, 512, 512));
}

}  // namespace
}  // namespace veld
