/*
 * Drives the 3D turn arrow item through whole layouts and checks what it chose to draw, with no
 * graphics calls behind it. The fixture puts the item on an overlay whose view and posture answer
 * from plain fields, so a test changes the camera, lays out again and compares. Flat and solid
 * looks reach the recording sink, while the fine look is caught by an override on the item, so the
 * two results are read from different places. Choices of mesh, style entry and simplification are
 * made during layout, so a test sets its inputs first, calls LayOut and only then asks. Point
 * truncation and style lookup are also checked as free functions, without the fixture.
 */
#include "overlay/arrow/map_arrow3d_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace arrow3d_test {

constexpr int32_t kFillTexture = 1;
constexpr int32_t kBorderTexture = 2;
constexpr int32_t kShadowTexture = 3;
// SetUp registers no texture under this id, so a look that asks for it finds nothing.
constexpr int32_t kMissingTexture = 9;
// Goes into the fine arrow's size: an entry of width 10 gives a half width of 2 x 10 / 2 = 10
// world units.
constexpr float kUnitsPerPixel = 2.0f;

// Answers from public fields, so a test moves the camera by assignment between two layouts and no
// recalculation is needed.
class Arrow3DPosture : public point_test::FlatPosture {
 public:
  float getPitchAngle() const override { return pitch; }
  float getPixelUnit() const override { return units; }
  float getZoomLevel() const override { return zoom; }
  float pitch = 0.0f;
  float units = kUnitsPerPixel;
};

class Arrow3DTestView : public point_test::PointTestView {
 public:
  // The interface hands out a mutable posture from a const method, hence the cast. Writing through
  // it is well defined because the fixture's view is not a const object.
  IMapViewPosture* getPosture() const override { return const_cast<Arrow3DPosture*>(&posture3D); }
  float getScreenScale() const override { return screenScale; }
  Arrow3DPosture posture3D;
  float screenScale = 1.0f;
};

// The part and colour are copied out of the pass, so they stay readable after the draw call has
// returned.
struct Pass {
  int32_t part;
  float color[4];
};

// Stands in for the painter: it keeps the passes in the order they arrive and ignores mesh and
// style, so tests here can judge order, number and colour but not geometry.
class RecordingSink : public IArrowPassSink {
 public:
  void drawPass(IMapView*, vitrel::LayoutParameter*, const ArrowPartMesh&, const ArrowPartStyle&,
                const ArrowPassRecord& pass) override {
    Pass p{pass.part, {}};
    for (int i = 0; i < 4; ++i) p.color[i] = pass.color[i];
    passes.push_back(p);
  }
  std::vector<Pass> passes;
};

// Counts builds and then does the real one, so the mesh is the same as without the counter. The
// count lives in the item and not here, so it goes on if the item makes another builder.
class CountingSolidBuilder : public Arrow3DMeshBuilderImpl {
 public:
  explicit CountingSolidBuilder(int32_t* builds) : m_builds(builds) {}
  bool build() override {
    ++*m_builds;
    return Arrow3DMeshBuilderImpl::build();
  }

 private:
  int32_t* m_builds;
};

// The item with the view's answers injected.
class TestArrow3DItem : public MapArrow3DOverlayItem {
 public:
  TestArrow3DItem(int32_t code, bool lock) : MapArrow3DOverlayItem(code, lock) {}
  std::unique_ptr<IArrow3DMeshBuilder> createSolidMesh() override {
    return std::make_unique<CountingSolidBuilder>(&solidBuilds);
  }
  bool viewDrawsIn3D(IMapView*) const override { return in3D; }
  int32_t mapModeValue(IMapView*) const override { return mapMode; }
  double distanceLevel(IMapViewPosture*) const override { return distance; }
  // Replaces the drawing of the fine look. The three attribute records are copied, but the data
  // pointers in them still refer to the mesh's buffers, so they should not be followed after a
  // rebuild.
  void drawFineArrowParts(IMapView*, vitrel::LayoutParameter*, FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                          FineArrowRenderAttr* shadow, vitrel::Texture*, vitrel::Texture*, vitrel::Texture*) override {
    fineParts.push_back({*surface, *wall, *shadow});
  }

  struct FineParts {
    FineArrowRenderAttr surface, wall, shadow;
  };
  // Grows by one entry for each fine layout that draws. LayOut does not empty it, so a test that
  // expects one entry clears it first.
  std::vector<FineParts> fineParts;
  bool in3D = false;
  int32_t mapMode = 0;
  double distance = 0.0;
  int32_t solidBuilds = 0;
};

class Arrow3DItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kFillTexture, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kBorderTexture, 16, 16, 0));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kShadowTexture, 16, 16, 0));
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    // Made directly and not through the factory, because the factory would create the plain item
    // without the overrides the tests rely on.
    item_ = vitrel::MakeSmart<MapOverlayItemProxyOf<TestArrow3DItem>>(0, false);
    overlay_->addItem(item_);
    arrow()->setPassSink(&sink_);
    cx_ = view_.posture3D.cx;
    cy_ = view_.posture3D.cy;
    // The two lists differ on purpose: the flat one turns diagonally (lengths 200 and about 141),
    // the raised one at a right angle (200 and 100). A test can thus tell which list was used.
    const Coord3D<double> flat[] = {{cx_ - 200, cy_, 0}, {cx_, cy_, 0}, {cx_ + 100, cy_ + 100, 0}};
    arrow()->setPoints(flat, 3, kOverlayCoordWorld20);
    // The heights 10, 30 and 50 identify this list: a last height of 50 means it is still in
    // place, and heights between them show interpolation.
    const Coord3D<double> raised[] = {{cx_ - 200, cy_, 10}, {cx_, cy_, 30}, {cx_, cy_ + 100, 50}};
    arrow()->setPoints3D(raised, 3, kOverlayCoordWorld20);
    PolylineTexturePair textures;
    textures.lineTextureId = kFillTexture;
    textures.borderTextureId = kBorderTexture;
    arrow()->Textures().setLineTextures(textures);
    arrow()->setColors(static_cast<int32_t>(0xFF112233u), static_cast<int32_t>(0x80445566u));
    arrow()->solidStyle().setSolidShadowMarker(kShadowTexture);
  }
  // Runs while the fixture's members still exist, so the overlay gives up its items and its view
  // pointer before the view is destroyed.
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  // The unchecked cast holds because SetUp builds the proxy around a TestArrow3DItem.
  TestArrow3DItem* arrow() { return static_cast<TestArrow3DItem*>(item_->getImpl()); }
  // Empties the sink first, so the result belongs to this one layout. It is returned by value, and
  // a later layout does not change a result already held.
  std::vector<Pass> LayOut() {
    sink_.passes.clear();
    arrow()->Layout(nullptr);
    return sink_.passes;
  }

  Arrow3DTestView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  RecordingSink sink_;
  double cx_ = 0.0;
  double cy_ = 0.0;
};

TEST(Arrow3DItem, FactoryMakesTheItemWithPolylineAndArrowKinds) {
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypeArrow3D, 0, false);
  ASSERT_TRUE(made);
  auto* item = dynamic_cast<MapArrow3DOverlayItem*>(made->getImpl());
  ASSERT_NE(item, nullptr);
  // The kinds are bits of one mask, so the item answers to both and has to be tested with & rather
  // than for equality.
  const uint64_t kinds = made->getItemType();
  EXPECT_NE(kinds & kMapOverlayItemTypePlainArrow, 0u);
  EXPECT_NE(kinds & kMapOverlayItemTypeArrow3D, 0u);
  EXPECT_EQ(item->getDrawRatio(), 1.0);
  EXPECT_FALSE(item->isDrawFineArrow());
}

TEST_F(Arrow3DItemTest, RefusedPointListsKeepThePreviousPoints) {
  const Coord3D<double> one[] = {{1, 2, 3}};
  // The points lie at most 5e-7 degrees apart. Their heights 0, 5 and 9 differ, but that must not
  // make them count as separate points.
  const Coord3D<double> repeats[] = {{116.3, 39.9, 0}, {116.3, 39.9, 5}, {116.3000005, 39.9000005, 9}};
  struct Case {
    const char* name;
    const Coord3D<double>* points;
    int32_t count;
    OverlayCoordType type;
  } cases[] = {
      {"null", nullptr, 3, kOverlayCoordWorld20},
      {"negative count", one, -2, kOverlayCoordWorld20},
      {"one point", one, 1, kOverlayCoordWorld20},
      {"geographic repeats", repeats, 3, kOverlayCoordLonLat},
      {"screen coordinates", repeats, 3, kOverlayCoordScreen},
  };
  for (const Case& c : cases) {
    arrow()->setPoints3D(c.points, c.count, c.type);
    const std::vector<vitrel::Vector3d> kept = arrow()->getPoints3D();
    ASSERT_EQ(kept.size(), 3u) << c.name;
    // The size alone would not show a refusal, since several refused lists also claim three
    // points. The last height of 50 shows that SetUp's list is still there.
    EXPECT_DOUBLE_EQ(kept[2].z, 50.0) << c.name;
  }
}

TEST_F(Arrow3DItemTest, AcceptedPointsSetTheBoundToTheirRectangle) {
  // No two of these points alone give the rectangle: minX comes from the first, maxX and minY from
  // the second and maxY from the third. A bound taken from the ends would give a maxX of 600.
  const Coord3D<double> points[] = {{500, 700, 1}, {900, 650, 2}, {600, 1000, 3}};
  arrow()->setPoints3D(points, 3, kOverlayCoordWorld20);
  const PolylineWorldRegion bound = arrow()->getItemBound();
  EXPECT_DOUBLE_EQ(bound.minX, 500);
  EXPECT_DOUBLE_EQ(bound.maxX, 900);
  EXPECT_DOUBLE_EQ(bound.minY, 650);
  EXPECT_DOUBLE_EQ(bound.maxY, 1000);
  // The bound is known as soon as the points are accepted, while a mesh has to wait for a layout.
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNone);
}

TEST(Arrow3DTruncation, CutsByPlanarLengthAndInterpolatesHeight) {
  // Segments of planar length 30 and 10 (heights do not count).
  const std::vector<vitrel::Vector3d> path = {{0, 0, 0}, {30, 0, 300}, {30, 10, 100}};
  struct Case {
    double ratio;
    size_t count;
    vitrel::Vector3d last;
  } cases[] = {
      {0.5, 2, {20, 0, 200}},   // 20 of 40 along the first segment
      {0.75, 2, {30, 0, 300}},  // exactly the table entry of point 1: t = 1
      {0.875, 3, {30, 5, 200}}, {1.0, 3, {30, 10, 100}}, {0.0, 2, {0, 0, 0}},
  };
  // The cut lies at ratio x 40. For 0.875 that is 35, which is 5 into the second segment of 10, so
  // t = 0.5 and the height is 300 + 0.5 x (100 - 300) = 200. A ratio of 0 still yields two points,
  // both at the start, so the result remains a usable segment list.
  for (const Case& c : cases) {
    // A fresh table for each case, so that no case can lean on lengths worked out by the one
    // before.
    std::vector<double> cumulative;
    std::vector<vitrel::Vector3d> out;
    ASSERT_TRUE(TruncateArrowPoints(path, cumulative, c.ratio, out)) << c.ratio;
    ASSERT_EQ(out.size(), c.count) << c.ratio;
    EXPECT_NEAR(out.back().x, c.last.x, 1e-9) << c.ratio;
    EXPECT_NEAR(out.back().y, c.last.y, 1e-9) << c.ratio;
    EXPECT_NEAR(out.back().z, c.last.z, 1e-9) << c.ratio;
  }
  std::vector<double> cumulative;
  std::vector<vitrel::Vector3d> out;
  EXPECT_FALSE(TruncateArrowPoints(path, cumulative, 1.5, out));
  // These points differ only in height, so the planar length is 0 and there is no place along it
  // to cut.
  const std::vector<vitrel::Vector3d> spot = {{5, 5, 0}, {5, 5, 10}, {5, 5, 20}};
  // The call above used the same vector. Clearing it makes the emptiness check below speak for
  // this path alone.
  cumulative.clear();
  EXPECT_FALSE(TruncateArrowPoints(spot, cumulative, 0.5, out));
  EXPECT_TRUE(cumulative.empty());
  EXPECT_FALSE(TruncateArrowPoints({{1, 1, 1}}, cumulative, 0.5, out));
}

TEST_F(Arrow3DItemTest, DrawRatioCutsTheThreeDimensionalPoints) {
  arrow()->in3D = true;
  // Planar lengths 200 and 100: 0.5 ends 150 along the first segment.
  arrow()->setDrawRatio(0.5);
  std::vector<vitrel::Vector3d> shown = arrow()->getPoints3D();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NEAR(shown[1].x, cx_ - 50, 1e-6);
  // The cut is 150 / 200 = 0.75 along the first segment, so the height is 10 + 0.75 x (30 - 10) =
  // 25.
  EXPECT_NEAR(shown[1].z, 25.0, 1e-6);
  EXPECT_DOUBLE_EQ(arrow()->getDrawRatio(), 0.5);
  // Ratios outside [0, 1] act as 1: the whole arrow again.
  for (double ratio : {1.5, -1.0}) {
    // Cuts to two points first. Without this, finding three points afterwards would not show that
    // the ratio restored them.
    arrow()->setDrawRatio(0.5);
    arrow()->setDrawRatio(ratio);
    EXPECT_EQ(arrow()->getPoints3D().size(), 3u) << ratio;
    EXPECT_DOUBLE_EQ(arrow()->getDrawRatio(), 1.0) << ratio;
  }
}

TEST_F(Arrow3DItemTest, DrawRatioInTwoDimensionsCutsTheFlatPoints) {
  arrow()->setDrawRatio(0.5);
  // The ratio applies to the list the view draws. Half of about 341 is about 171, still inside the
  // first flat segment of 200, so two points remain and the 3D list keeps its three.
  EXPECT_EQ(arrow()->Points().getPointCount(), 2);
  EXPECT_EQ(arrow()->getPoints3D().size(), 3u);
}

TEST_F(Arrow3DItemTest, DrawRatioReturnsToOneWithoutAnimation) {
  arrow()->in3D = true;
  arrow()->setDrawRatio(0.25);
  ASSERT_EQ(arrow()->getPoints3D().size(), 2u);
  LayOut();
  // With no animation running, the layout itself puts the ratio back to 1 and brings the third
  // point back. A test that wants to see the cut must therefore read it before calling LayOut.
  EXPECT_DOUBLE_EQ(arrow()->getDrawRatio(), 1.0);
  EXPECT_EQ(arrow()->getPoints3D().size(), 3u);
}

TEST_F(Arrow3DItemTest, LayoutPicksTheMeshOfTheViewAndSolidSwitch) {
  struct Case {
    bool in3D;
    bool solid;
    float pitch;
    int32_t status;
  } cases[] = {
      {false, false, 0.0f, kArrowMeshNormal},  {false, true, 30.0f, kArrowMeshSolid},
      {true, false, 0.0f, kArrowMeshNormal3D}, {true, true, 30.0f, kArrowMeshSolid3D},
      {true, true, 0.0f, kArrowMeshNormal3D},  // solid needs a pitch unless forced
  };
  // The cases share one item and its points are not set again, so each case after the first also
  // checks that the item leaves the mesh of the previous one.
  for (const Case& c : cases) {
    arrow()->in3D = c.in3D;
    arrow()->solidStyle().setSolidEnabled(c.solid);
    view_.posture3D.pitch = c.pitch;
    const std::vector<Pass> passes = LayOut();
    EXPECT_EQ(arrow()->getRecalculateStatus(), c.status) << c.in3D << c.solid << c.pitch;
    EXPECT_FALSE(passes.empty()) << c.in3D << c.solid << c.pitch;
  }
}

TEST_F(Arrow3DItemTest, SolidPartsComeInTheirOrder) {
  arrow()->in3D = true;
  arrow()->solidStyle().setSolidEnabled(true);
  view_.posture3D.pitch = 40.0f;
  std::vector<int32_t> parts;
  for (const Pass& p : LayOut()) parts.push_back(p.part);
  // Compares the whole sequence, so a part that is missing, added or moved fails the test.
  EXPECT_EQ(parts, (std::vector<int32_t>{8, 11, 3, 10, 9, 1, 7}));
}

TEST_F(Arrow3DItemTest, SolidMeshFollowsTheZoomAndTheFlatMeshDoesNot) {
  arrow()->in3D = true;
  arrow()->solidStyle().setSolidEnabled(true);
  view_.posture3D.pitch = 40.0f;
  LayOut();
  LayOut();
  // Two layouts at an unchanged zoom share one build, so the mesh is reused between frames.
  EXPECT_EQ(arrow()->solidBuilds, 1);
  view_.posture3D.zoom = 16.5f;
  LayOut();
  EXPECT_EQ(arrow()->solidBuilds, 2);

  // Without a pitch the solid switch, though still on, no longer counts and the item goes over to
  // the flat 3D mesh.
  view_.posture3D.pitch = 0.0f;
  LayOut();
  ASSERT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNormal3D);
  view_.posture3D.zoom = 12.0f;
  LayOut();
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshNormal3D);
}

TEST_F(Arrow3DItemTest, FlatBandNeedsItsFillTextureAndTintsOnlyWithABorder) {
  arrow()->in3D = true;
  PolylineTexturePair textures;
  textures.lineTextureId = kMissingTexture;
  textures.borderTextureId = kBorderTexture;
  arrow()->Textures().setLineTextures(textures);
  // The border texture is present here, yet nothing is drawn: a border is not drawn without its
  // fill.
  EXPECT_TRUE(LayOut().empty());

  textures.lineTextureId = kFillTexture;
  textures.borderTextureId = kMissingTexture;
  arrow()->Textures().setLineTextures(textures);
  const std::vector<Pass> passes = LayOut();
  ASSERT_EQ(passes.size(), 1u);
  // SetUp gave the item two colours, but with the border missing the one remaining pass keeps a
  // neutral white, so the fill texture shows untinted.
  for (float channel : passes[0].color) EXPECT_FLOAT_EQ(channel, 1.0f);
}

TEST_F(Arrow3DItemTest, MapModeValuesSelectTheSpecialLook) {
  const struct {
    int32_t value;
    bool special;
  } cases[] = {{4, true}, {15, true}, {22, true}, {24, true}, {0, false}, {5, false}, {23, false}};
  // 5 and 23 sit next to values that do count, so the look is tied to single values and a range
  // test such as 22 to 24 would fail.
  for (const auto& c : cases) {
    arrow()->mapMode = c.value;
    LayOut();
    EXPECT_EQ(arrow()->isSpecialMapMode(), c.special) << c.value;
  }
}

// Three entries of widths 10, 20, 30 for levels 10, 15 and 18.
std::string ZoomStyle(int32_t type) {
  // The type decides what a level is compared with: the tests below use 0 for the map zoom and 1
  // for the camera distance.
  const std::string t = std::to_string(type);
  return "[{\"type\":" + t + ",\"width\":10,\"level\":[10]},{\"type\":" + t +
         ",\"width\":20,\"level\":[15]},{\"type\":" + t + ",\"width\":30,\"level\":[18]}]";
}

// The text goes over as bytes and a length. Callers pass temporaries that are gone before the next
// layout, so the item must not hold on to this pointer.
void SetStyle(MapArrow3DOverlayItem* item, const std::string& text) {
  item->setFineArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

TEST(FineArrowStyle, LevelsOutsideFallToTheEnds) {
  const std::string text = ZoomStyle(0);
  vitrel::SmartPtr<ArrowStyleRecord> table =
      ParseArrowStyleText(kArrowStyleKind3D, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(table);
  const struct {
    double level;
    float width;
  } cases[] = {{5, 10}, {10, 10}, {12.5, 10}, {15, 20}, {17.9, 20}, {18, 30}, {22, 30}};
  // The entry taken is the last one whose level is not above the value: 12.5 stays with level 10
  // and 17.9 with level 15. Below the first level the first entry serves, so 5 gives width 10.
  for (const auto& c : cases) {
    const ArrowStyleEntry* entry = findFineArrowStyle(*table, c.level);
    ASSERT_NE(entry, nullptr) << c.level;
    EXPECT_FLOAT_EQ(entry->width, c.width) << c.level;
  }
  ArrowStyleRecord empty;
  // A table without entries has no end to fall back to, so callers must be ready for null.
  EXPECT_EQ(findFineArrowStyle(empty, 12), nullptr);
}

TEST_F(Arrow3DItemTest, FineStyleSelectsByZoomAndKeepsWithinAStep) {
  view_.screenScale = 2.0f;
  arrow()->setDrawFineArrow(true);
  SetStyle(arrow(), ZoomStyle(0));
  // The expected widths are the entry's times the display scale of 2. 15.05 would select level 15,
  // but it is only 0.15 from the 14.9 of the last choice, so width 10 x 2 = 20 stays. At 15.3 the
  // move is large enough and the result is 20 x 2 = 40.
  const struct {
    float zoom;
    float width;
  } steps[] = {{14.9f, 20.0f}, {15.05f, 20.0f}, {15.3f, 40.0f}, {19.0f, 60.0f}, {3.0f, 20.0f}};
  for (const auto& s : steps) {
    view_.posture3D.zoom = s.zoom;
    EXPECT_TRUE(LayOut().empty()) << "the fine arrow draws no flat or solid parts";
    ASSERT_NE(arrow()->currentFineStyle(), nullptr) << s.zoom;
    // Widths are scaled by the display scale.
    EXPECT_FLOAT_EQ(arrow()->currentFineStyle()->width, s.width) << s.zoom;
  }
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshFine2D);
}

TEST_F(Arrow3DItemTest, DistanceStyleSelectsByCameraDistanceUnscaled) {
  // A scale of 2 would double the widths if it were applied, so equality with the unscaled
  // reference below shows that it is not.
  view_.screenScale = 2.0f;
  arrow()->setDrawFineArrow(true);
  const std::string text = ZoomStyle(1);
  SetStyle(arrow(), text);
  // Parsed separately from the same text, so the expected widths come from the table itself and
  // the loop checks only which entry is chosen.
  vitrel::SmartPtr<ArrowStyleRecord> reference =
      ParseArrowStyleText(kArrowStyleKind3D, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(reference);
  // Distance 19 stays within 5 of 16 and keeps the entry of level 15.
  const struct {
    double distance;
    // From 16 the entry of level 15 is chosen. 30 is 14 away and moves on to the last entry, and 0
    // lies below the first level and falls back to the first.
    size_t entry;
  } steps[] = {{16.0, 1}, {19.0, 1}, {30.0, 2}, {0.0, 0}};
  for (const auto& s : steps) {
    arrow()->distance = s.distance;
    view_.posture3D.zoom = 19.0f;  // the zoom does not choose here
    LayOut();
    ASSERT_NE(arrow()->currentFineStyle(), nullptr) << s.distance;
    EXPECT_FLOAT_EQ(arrow()->currentFineStyle()->width, reference->entryAt(s.entry)->width) << s.distance;
  }
}

TEST_F(Arrow3DItemTest, BadStyleTextKeepsTheStyleInUse) {
  arrow()->setDrawFineArrow(true);
  SetStyle(arrow(), ZoomStyle(0));
  LayOut();
  // The address is kept, not the values: if a bad text replaced the table by an equal one, the
  // comparisons below would notice.
  const ArrowStyleEntry* before = arrow()->currentFineStyle();
  ASSERT_NE(before, nullptr);
  for (const std::string& bad :
       {std::string("[{\"width\":3"), std::string("{\"width\":3}"), std::string("[{\"width\":3}]"), std::string()}) {
    // The texts fail in different ways: an array cut short, an object where an array is expected,
    // an entry without type and level, and no text at all. The layout after each gives the item a
    // chance to switch before the check.
    SetStyle(arrow(), bad);
    LayOut();
    EXPECT_EQ(arrow()->currentFineStyle(), before) << bad;
  }
  // A null pointer with a length that is not zero must be refused before a byte is read.
  arrow()->setFineArrowStyleParam(nullptr, 12);
  LayOut();
  EXPECT_EQ(arrow()->currentFineStyle(), before);
}

TEST_F(Arrow3DItemTest, AreaQueryAnswersForTheDrawnArrowOnly) {
  arrow()->in3D = true;
  arrow()->solidStyle().setSolidEnabled(true);
  view_.posture3D.pitch = 40.0f;
  std::vector<Rect<double>> hits;
  // Nothing built yet.
  EXPECT_FALSE(arrow()->intersectRect(0, 512, 0, 512, &hits));
  LayOut();
  ASSERT_EQ(arrow()->getRecalculateStatus(), kArrowMeshSolid3D);
  const struct {
    const char* name;
    double left, right, top, bottom;
    bool hit;
  } cases[] = {
      {"whole screen", 0, 512, 0, 512, true}, {"around the first point", 40, 70, 240, 270, true},
      {"far corner", 0, 20, 0, 20, false},    {"inverted", 512, 0, 0, 512, false},
      {"empty", 100, 100, 0, 512, false},
  };
  for (const auto& c : cases) {
    // The sides go in as left, right, top, bottom, not in corner order.
    EXPECT_EQ(arrow()->intersectRect(c.left, c.right, c.top, c.bottom, &hits), c.hit) << c.name;
    // The same vector is passed to each query. The misses come after hits, so an empty vector
    // there shows that the query clears old results.
    EXPECT_EQ(hits.empty(), !c.hit) << c.name;
  }
  arrow()->setDrawFineArrow(true);
  // No layout follows the switch, so the solid mesh still exists. It is no longer the look in use,
  // though, and must not answer for the fine arrow.
  EXPECT_FALSE(arrow()->intersectRect(0, 512, 0, 512, &hits));
}

// One zoom entry of width 10 for level 15 with a shadow cast along the
// heading (angle 90 against the map's 90-degree turn) at half the width.
const char kFineStyle[] = R"([{"type":0,"width":10,"headWidthRate":2,"headAngle":60,"height":1,"shadowAngle":90,)"
                          R"("shadowOffsetRate":0.5,"level":[15]}])";

TEST_F(Arrow3DItemTest, FineArrowBuildsFromTheListInUseAndDrawsSurfaceWallAndShadow) {
  arrow()->setDrawFineArrow(true);
  SetStyle(arrow(), kFineStyle);
  view_.posture3D.zoom = 15.0f;
  const struct {
    bool in3D;
    int32_t status;
  } cases[] = {{false, kArrowMeshFine2D}, {true, kArrowMeshFine3D}};
  for (const auto& c : cases) {
    arrow()->in3D = c.in3D;
    // LayOut empties the sink but not this list, and the size check below expects the record of
    // one layout.
    arrow()->fineParts.clear();
    EXPECT_TRUE(LayOut().empty()) << c.in3D;
    ASSERT_EQ(arrow()->getRecalculateStatus(), c.status) << c.in3D;
    ASSERT_EQ(arrow()->fineParts.size(), 1u) << c.in3D;
    const TestArrow3DItem::FineParts& parts = arrow()->fineParts[0];
    // Half width = the builder's scale (units per pixel for a zoom entry)
    // x the entry width / 2.
    const float halfWidth = kUnitsPerPixel * 10.0f * 0.5f;
    EXPECT_FLOAT_EQ(parts.surface.width, halfWidth) << c.in3D;
    EXPECT_GT(parts.surface.primitiveCount, 0u) << c.in3D;
    // Three 16-bit indices make 6 bytes for each triangle.
    EXPECT_EQ(parts.surface.primitiveCount * 6u, parts.surface.indexBytes) << c.in3D;
    EXPECT_TRUE(parts.surface.IsValid()) << c.in3D;
    // The wall is a strip: vertices - 2 triangles.
    ASSERT_GE(parts.wall.vertexBytes, 3u * kFineArrowVertexBytes) << c.in3D;
    EXPECT_EQ(parts.wall.primitiveCount, parts.wall.vertexBytes / kFineArrowVertexBytes - 2u) << c.in3D;
    EXPECT_EQ(parts.wall.indexData, nullptr) << c.in3D;
    EXPECT_TRUE(parts.wall.depthTested) << c.in3D;
    EXPECT_GT(parts.shadow.primitiveCount, 0u) << c.in3D;
    // The shadow is the surface's transform moved by (cos 0, sin 0) x half
    // width x 0.5 in world units.
    const float dx = halfWidth * 0.5f;
    // Elements 12 and 13 hold the matrix's translation, and element 0 scales world x. Moving by dx
    // = 10 x 0.5 = 5 along x therefore adds matrix[0] x 5 to the first and, as this camera does
    // not turn the map, nothing to the second.
    EXPECT_NEAR(parts.shadow.matrix[12] - parts.surface.matrix[12], parts.surface.matrix[0] * dx, 1e-4) << c.in3D;
    EXPECT_NEAR(parts.shadow.matrix[13] - parts.surface.matrix[13], 0.0, 1e-4) << c.in3D;
  }
}

TEST_F(Arrow3DItemTest, FineMeshIsKeptWithinATenthOfALevelAndRebuiltBeyond) {
  arrow()->setDrawFineArrow(true);
  SetStyle(arrow(), kFineStyle);
  view_.posture3D.zoom = 15.0f;
  LayOut();
  ASSERT_EQ(arrow()->getRecalculateStatus(), kArrowMeshFine2D);
  // A rebuild takes the new units per pixel into the builder's scale.
  view_.posture3D.units = 4.0f;
  const struct {
    float zoom;
    float halfWidth;
  } steps[] = {{15.05f, 10.0f}, {15.09f, 10.0f}, {15.15f, 20.0f}};
  // The zoom is compared with that of the last build, not of the last frame: 15.15 is only 0.06
  // from 15.09 but 0.15 from the built 15.0, so it rebuilds. Until then the old size of 2 x 10 / 2
  // = 10 stays although the units have changed, and afterwards it is 4 x 10 / 2 = 20.
  for (const auto& s : steps) {
    view_.posture3D.zoom = s.zoom;
    arrow()->fineParts.clear();
    LayOut();
    ASSERT_EQ(arrow()->fineParts.size(), 1u) << s.zoom;
    EXPECT_FLOAT_EQ(arrow()->fineParts[0].surface.width, s.halfWidth) << s.zoom;
  }
  // Switching to the 3D points rebuilds at once.
  arrow()->in3D = true;
  LayOut();
  EXPECT_EQ(arrow()->getRecalculateStatus(), kArrowMeshFine3D);
}

TEST_F(Arrow3DItemTest, FineArrowAreaQueryAsksItsMesh) {
  arrow()->setDrawFineArrow(true);
  std::vector<Rect<double>> hits;
  LayOut();
  EXPECT_FALSE(arrow()->intersectRect(0, 512, 0, 512, &hits)) << "no style, no mesh";
  SetStyle(arrow(), kFineStyle);
  view_.posture3D.zoom = 15.0f;
  LayOut();
  ASSERT_EQ(arrow()->getRecalculateStatus(), kArrowMeshFine2D);
  // The posture puts world x at screen x - cx + 256 (y alike): the flat
  // points run from (56, 256) to (256, 256) and on to (356, 356).
  const struct {
    const char* name;
    double left, right, top, bottom;
    bool hit;
  } cases[] = {
      {"whole screen", 0, 512, 0, 512, true},
      {"around the body", 100, 140, 240, 270, true},
      {"far corner", 0, 20, 0, 20, false},
      {"inverted", 512, 0, 0, 512, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arrow()->intersectRect(c.left, c.right, c.top, c.bottom, &hits), c.hit) << c.name;
    EXPECT_EQ(hits.empty(), !c.hit) << c.name;
    // The rectangles are cut to the area asked about. The body runs from 56 to 256 across the
    // screen, so an uncut one would reach past the query from 100 to 140.
    for (const Rect<double>& r : hits) {
      EXPECT_GE(r.left, c.left) << c.name;
      EXPECT_LE(r.right, c.right) << c.name;
    }
  }
}

TEST_F(Arrow3DItemTest, SimplificationDropsPointsWithinItsToleranceOnceAfterTheyAreSet) {
  // A middle point 3 units off the line from the first to the last.
  const Coord3D<double> bent[] = {{cx_ - 100, cy_, 5}, {cx_, cy_ + 3, 5}, {cx_ + 100, cy_, 5}};
  const struct {
    int32_t tolerance;
    size_t kept;
  } cases[] = {{0, 3}, {2, 3}, {5, 2}};
  // The middle point is 3 units off the line: a tolerance of 2 keeps it and 5 drops it, while 0
  // changes nothing.
  for (const auto& c : cases) {
    // The points are set anew for each case because simplification removes them from the item's
    // own lists, and a point once dropped would be missing in the next case.
    arrow()->setPoints(bent, 3, kOverlayCoordWorld20);
    arrow()->setPoints3D(bent, 3, kOverlayCoordWorld20);
    arrow()->setSimplification(c.tolerance);
    LayOut();
    EXPECT_EQ(arrow()->getPoints3D().size(), c.kept) << c.tolerance;
    int32_t flatCount = 0;
    arrow()->Points().getPointArray(flatCount);
    EXPECT_EQ(static_cast<size_t>(flatCount), c.kept) << c.tolerance;
    EXPECT_EQ(arrow()->getPoints3D().front().x, cx_ - 100) << "the ends stay";
    EXPECT_EQ(arrow()->getPoints3D().back().x, cx_ + 100);
  }
}

TEST_F(Arrow3DItemTest, HostArrowValuesRoundTrip) {
  arrow()->setArrowValue(7);
  arrow()->setArrowColors(1, 2, 3);
  arrow()->setFillMode(1);
  arrow()->setHeadRegion({0.1f, 0.2f, 0.3f, 0.4f}, 0.5f, 1);
  // The getter writes three values through the pointer, so the array must have room for three.
  int32_t colors[3] = {};
  arrow()->getArrowColors(colors);
  EXPECT_EQ(arrow()->getArrowValue(), 7);
  EXPECT_EQ(colors[2], 3);
  const ArrowItemProperties p = arrow()->getArrowProperties();
  EXPECT_EQ(p.fillMode, 1);
  EXPECT_FLOAT_EQ(p.headValue, 0.5f);
}

}  // namespace arrow3d_test
}  // namespace veld
