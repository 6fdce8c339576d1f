// The 3D polyline and navigation line items: which list the line is built
// from, the flags that drop points, the line areas from zoom 17 and the
// view state that forces 3D.
#include "overlay/navi/map_navi_line_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/navi_taper_line_builder.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {
namespace navi_line_test {
namespace {

class LinePosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return 1.0f; }
  bool getMapCenter(double& x, double& y, double& z) const override {
    x = cx;
    y = cy;
    z = cz;
    return true;
  }
  double cz = 0.0;
};

// Records the pattern and side record the line is shaped with.
class RecordingBuilder : public PolylineLineBuilder {
 public:
  RecordingBuilder() : PolylineLineBuilder(false) {}
  void setTextureLayout(float uA, float vA, float uB, float vB, float length) override {
    pattern = {uA, vA, uB, vB, length};
    PolylineLineBuilder::setTextureLayout(uA, vA, uB, vB, length);
  }
  void setBorderTextureLayout(float uA, float vA, float uB, float vB) override {
    side = {uA, vA, uB, vB};
    PolylineLineBuilder::setBorderTextureLayout(uA, vA, uB, vB);
  }
  std::vector<float> pattern;
  std::vector<float> side;
};

class AreaFacet : public CMapBusinessDataOperatorImpl {
 public:
  explicit AreaFacet(IMapView* view) : CMapBusinessDataOperatorImpl(view) {}
  bool set(int32_t type, const void*, void*, IMapBusinessDataObserver*) override {
    if (type == MAP_BUSINESSDATA_ADD_POIFILTER) ++areas;
    return true;
  }
  int32_t areas = 0;
};

class StatesFacet : public CMapViewStatesOperatorImpl {
 public:
  explicit StatesFacet(IMapView* view) : CMapViewStatesOperatorImpl(view) {}
  bool get(int32_t type, int32_t* out) const override {
    if (type != kNaviLineForce3DState) return false;
    *out = force3D;
    return true;
  }
  int32_t force3D = 0;
};

class LineView : public point_test::PointTestView {
 public:
  LineView() : business(vitrel::MakeSmart<AreaFacet>(this)), states(vitrel::MakeSmart<StatesFacet>(this)) {}
  IMapViewPosture* getPosture() const override { return const_cast<LinePosture*>(&line); }
  IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id == kFacetBusinessData) return vitrel::SmartPtr<IInterfaceBase>(business).Detach();
    if (id == kFacetViewStates) return vitrel::SmartPtr<IInterfaceBase>(states).Detach();
    return PointTestView::getInterfaceInner(id);
  }
  // The view's state machine once `globe` is set (its globe state on).
  vitrel::StateMachine* getStateMachine() override { return globe ? &globeStates : PointTestView::getStateMachine(); }
  void ShowGlobe(bool on) {
    globe = true;
    globeStates.SetupEntries();
    ASSERT_TRUE(globeStates.SetBool(vitrel::kBoolStateGlobe, on));
  }
  bool globe = false;
  vitrel::StateMachine globeStates;
  LinePosture line;
  vitrel::SmartPtr<AreaFacet> business;
  vitrel::SmartPtr<StatesFacet> states;
};

// Records the strips fed to the builder.
class RecordingNaviLine : public MapNaviLineOverlayItem {
 public:
  RecordingNaviLine(int32_t priority, bool threadSafe) : MapNaviLineOverlayItem(priority, threadSafe) {}
  struct Emit {
    bool start;
    int32_t index;
    double z;
  };
  void moveTo(double x, double y, double z, bool startCap, int32_t index) override {
    emits.push_back({true, index, z});
    MapNaviLineOverlayItem::moveTo(x, y, z, startCap, index);
  }
  void lineTo(double x, double y, double z, int32_t index) override {
    emits.push_back({false, index, z});
    MapNaviLineOverlayItem::lineTo(x, y, z, index);
  }
  void constructLineBuilder(IMapView* view) override {
    if (!m_lineBuilder) m_lineBuilder = std::make_unique<RecordingBuilder>();
    MapNaviLineOverlayItem::constructLineBuilder(view);
  }
  const RecordingBuilder* recorded() const { return static_cast<const RecordingBuilder*>(lineBuilder()); }
  std::vector<int32_t> indexes() const {
    std::vector<int32_t> out;
    for (const Emit& e : emits) out.push_back(e.start ? -1 - e.index : e.index);
    return out;
  }
  std::vector<Emit> emits;
};

using RecordingNaviLineProxy = MapOverlayItemProxyOf<RecordingNaviLine>;

class NaviLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<RecordingNaviLineProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    item_->setWidths(4, 6);
    // A 2D line of three points and a 3D one of five, all in view.
    std::vector<Coord3D<double>> flat = {At(100, 100), At(200, 100), At(300, 100)};
    item_->setPoints(flat.data(), 3, kOverlayCoordWorld20);
  }
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // A fresh item for the next case of a table.
  void Reset() {
    TearDown();
    SetUp();
  }
  Coord3D<double> At(double x, double y, double z = 0.0) const {
    const LinePosture& p = view_.line;
    return {x + p.cx - p.width / 2, y + p.cy - p.height / 2, z};
  }
  void Set3D(int32_t count) {
    std::vector<Coord3D<double>> points;
    for (int32_t i = 0; i < count; ++i) points.push_back(At(50.0 + 60.0 * i, 200.0, 10.0 + i));
    item_->setPoints3D(points.data(), count, kOverlayCoordWorld20);
  }
  bool Frame(bool allow3D) {
    item_->emits.clear();
    return item_->recalculate(&view_, allow3D);
  }

  LineView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<RecordingNaviLineProxy> proxy_;
  RecordingNaviLine* item_ = nullptr;
};

TEST_F(NaviLineTest, TheItemCarriesBothKindBitsAndTheFactoryMakesIt) {
  EXPECT_EQ(item_->getItemType() & (kMapPolyline3DItemBit | kMapNaviLineItemBit),
            kMapPolyline3DItemBit | kMapNaviLineItemBit);
  EXPECT_NE(item_->getItemType() & kMapOverlayItemTypePlainPolyline, 0u);
}

TEST_F(NaviLineTest, TheListInUseFollowsThe3DRequestThePointCountAndTheForcingState) {
  struct Case {
    const char* name;
    int32_t points3D;
    bool allow3D;
    int32_t force3D;
    bool mode3D;
  };
  const Case cases[] = {
      {"3D asked, five points", 5, true, 0, true},
      {"3D not asked", 5, false, 0, false},
      {"state 109 forces 3D", 5, false, 1, true},
      {"one 3D point stays 2D", 1, true, 0, false},
      {"one 3D point, forced, stays 2D", 1, false, 1, false},
  };
  for (const Case& c : cases) {
    Reset();
    Set3D(c.points3D);
    view_.states->force3D = c.force3D;
    ASSERT_TRUE(Frame(c.allow3D)) << c.name;
    EXPECT_EQ(item_->is3DMode(), c.mode3D) << c.name;
    const int32_t lastIndex = c.mode3D ? 4 : 2;
    ASSERT_FALSE(item_->emits.empty()) << c.name;
    EXPECT_EQ(item_->emits.back().index, lastIndex) << c.name;
    // 3D points keep their heights; the 2D line lies flat.
    EXPECT_DOUBLE_EQ(item_->emits.back().z, c.mode3D ? 14.0 : 0.0) << c.name;
  }
}

TEST_F(NaviLineTest, ModeChangesRebuildAndAStableFrameKeepsTheMesh) {
  Set3D(5);
  ASSERT_TRUE(Frame(true));
  EXPECT_FALSE(Frame(true));
  EXPECT_TRUE(Frame(false));
  EXPECT_FALSE(item_->is3DMode());
  view_.states->force3D = 1;
  EXPECT_TRUE(Frame(false));
  EXPECT_TRUE(item_->is3DMode());
}

// The navigation line's builder has no globe mode: on a globe view the line
// (2D or 3D) is not built and says so once per switch; back on the plane it
// builds again.
TEST_F(NaviLineTest, OnTheGlobeTheLineIsNotBuiltAndSaysSoOnceThenBuildsOnThePlane) {
  for (bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    Reset();
    Set3D(5);
    view_.ShowGlobe(false);
    ASSERT_TRUE(Frame(threeD));
    ASSERT_GT(item_->lineBuilder()->getVertexCount(), 0);
    routetest::RouteLogCapture log;
    view_.ShowGlobe(true);
    Frame(threeD);
    EXPECT_TRUE(item_->emits.empty());
    EXPECT_EQ(item_->lineBuilder()->getVertexCount(), 0);
    EXPECT_TRUE(log.Contains("no globe mode")) << log.Text();
    log.Clear();
    item_->invalidate();
    Frame(threeD);
    EXPECT_TRUE(item_->emits.empty());
    EXPECT_FALSE(log.Contains("no globe mode")) << "said once per switch";
    view_.ShowGlobe(false);
    ASSERT_TRUE(Frame(threeD));
    EXPECT_FALSE(item_->emits.empty());
    EXPECT_GT(item_->lineBuilder()->getVertexCount(), 0);
  }
}

TEST_F(NaviLineTest, FlaggedPointsAreAbsentAndFlagsAreReadOnlyWhereTheyExist) {
  struct Case {
    const char* name;
    std::vector<uint8_t> flags;
    std::vector<int32_t> expect;  // -1 - i starts a strip at i
  };
  const Case cases[] = {
      {"no flags", {}, {-1, 1, 2, 3, 4}},
      {"middle point flagged", {0, 0, 1, 0, 0}, {-1, 1, -4, 4}},
      {"first point flagged", {1, 0, 0, 0, 0}, {-2, 2, 3, 4}},
      {"flag 2 does not drop", {0, 2, 0, 0, 0}, {-1, 1, 2, 3, 4}},
      // Two flags for five points: points 2-4 have none; point 0 is left
      // alone and makes no line.
      {"short flag list", {0, 1}, {-3, 3, 4}},
  };
  for (const Case& c : cases) {
    Reset();
    if (!c.flags.empty()) item_->setPointFlags(c.flags.data(), static_cast<int32_t>(c.flags.size()));
    Set3D(5);
    ASSERT_TRUE(Frame(true)) << c.name;
    EXPECT_EQ(item_->indexes(), c.expect) << c.name;
  }
}

TEST_F(NaviLineTest, LineAreasRegisterOnlyFromZoom17) {
  item_->Avoidance().setAvoidanceDisabled(false);
  item_->setAvoidanceZoomRange(0.0f, 22.0f);
  Set3D(5);
  struct Case {
    float zoom;
    int32_t areas;
  };
  const Case cases[] = {{16.0f, 0}, {16.9f, 0}, {17.0f, 4}, {19.0f, 4}};
  for (const Case& c : cases) {
    view_.line.zoom = c.zoom;
    view_.business->areas = 0;
    item_->setMeshValid(false);
    ASSERT_TRUE(Frame(true)) << c.zoom;
    EXPECT_EQ(item_->getAreaCount3D(), c.areas) << c.zoom;
    EXPECT_EQ(view_.business->areas, c.areas) << c.zoom;
  }
}

TEST_F(NaviLineTest, SetPoints3DConvertsDegreesAndRefusesBadCounts) {
  Set3D(3);
  const Coord3D<double> degrees[2] = {{116.0, 39.0, 100.0}, {116.001, 39.0, 100.0}};
  item_->setPoints3D(degrees, -2, kOverlayCoordLonLat);
  EXPECT_EQ(item_->getPoints3DCount(), 3);
  item_->setPoints3D(nullptr, 2, kOverlayCoordLonLat);
  EXPECT_EQ(item_->getPoints3DCount(), 3);
  item_->setPoints3D(degrees, 0, kOverlayCoordLonLat);
  EXPECT_EQ(item_->getPoints3DCount(), 3);

  // Degrees go to world units; heights of type 0 are scaled by 0.01 x 4.219,
  // of type 4 by 4.219. Centre the view on the points so they are built.
  double x = 0.0, y = 0.0;
  LonLatToPixel20(116.0005, 39.0, x, y);
  view_.line.cx = x;
  view_.line.cy = y;
  struct Case {
    OverlayCoordType type;
    double z;
  };
  for (const Case& c : {Case{kOverlayCoordLonLat, 100.0 * 0.01 * 4.219}, Case{kOverlayCoordLonLatAlt, 100.0 * 4.219}}) {
    item_->setPoints3D(degrees, 2, c.type);
    EXPECT_EQ(item_->getPoints3DCount(), 2);
    ASSERT_TRUE(Frame(true)) << c.type;
    ASSERT_EQ(item_->emits.size(), 2u) << c.type;
    EXPECT_NEAR(item_->emits[1].z, c.z, 1e-9) << c.type;
  }
}

TEST_F(NaviLineTest, TexturesAndNaviValuesAreStoredAsGiven) {
  Polyline3DTexture texture;
  texture.textureId = 12;
  texture.sideTextureId = 13;
  texture.textureName = "line3d";
  item_->setTexture3D(texture);
  Polyline3DTexture out;
  item_->getTexture3D(out);
  EXPECT_EQ(out.textureId, 12);
  EXPECT_EQ(out.sideTextureId, 13);
  EXPECT_EQ(out.textureName, "line3d");
  item_->setNaviLineIntValue(7);
  item_->setNaviLineDoubleValue(2.5);
  EXPECT_EQ(item_->getNaviLineIntValue(), 7);
  EXPECT_DOUBLE_EQ(item_->getNaviLineDoubleValue(), 2.5);
}

// The end line's start width and texture draw the line: the polyline takes
// them (no border), and the record keeps what was handed over.
TEST_F(NaviLineTest, TheEndLineWidthAndTextureReachTheLine) {
  item_->setLineWidths(6.4f, 9.0f);
  int32_t line = 0, border = -1;
  item_->getWidths(line, border);
  EXPECT_EQ(line, 6);
  EXPECT_EQ(border, 0);
  item_->setLineTexture(21, -1);
  EXPECT_EQ(item_->Textures().getLineTextures().lineTextureId, 21);
  EXPECT_EQ(item_->getRecord().endWidth, 9.0f);
  EXPECT_EQ(item_->getRecord().textureRes, 21);
  // No texture id: the line is left without one.
  item_->setLineTexture(0, -1);
  EXPECT_EQ(item_->Textures().getLineTextures().lineTextureId, kPolylineNoTexture);
}

// The end line narrows or widens evenly from its start width at the first
// point to its end width at the last: the built vertices' extrusions are
// half the start width there and half the end width here.
TEST_F(NaviLineTest, TheEndLineTapersFromItsStartWidthToItsEndWidth) {
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapNaviLineOverlayItem>>(0, false);
  MapNaviLineOverlayItem* line = proxy->impl();
  line->setOwner(overlay_->getImpl());
  const std::vector<Coord3D<double>> ends = {At(100, 200), At(400, 200)};
  line->setEndPoints(ends.data(), kOverlayCoordWorld20);
  struct Case {
    float start;
    float end;
  };
  for (const Case& c : {Case{4.0f, 12.0f}, Case{10.0f, 2.0f}, Case{6.0f, 6.0f}}) {
    SCOPED_TRACE(c.end);
    line->setLineWidths(c.start, c.end);
    ASSERT_TRUE(line->recalculate(&view_, false));
    const OverlayLineBuilder* builder = line->lineBuilder();
    ASSERT_NE(dynamic_cast<const NaviTaperLineBuilder*>(builder), nullptr);
    ASSERT_GT(builder->getMeshCount(), 0);
    int32_t bytes = 0;
    const uint8_t* data = builder->getStream(kLineStreamPosition, bytes);
    ASSERT_NE(data, nullptr);
    const int32_t stride = builder->getStride();
    float minX = 1e30f, maxX = -1e30f;
    for (int32_t i = 0; i < builder->getVertexCount(); ++i) {
      float p[3];
      memcpy(p, data + i * stride, sizeof p);
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
    }
    // The widest extrusion among the vertices at each end.
    float atStart = 0.0f, atEnd = 0.0f;
    for (int32_t i = 0; i < builder->getVertexCount(); ++i) {
      float p[3], e[3];
      memcpy(p, data + i * stride, sizeof p);
      memcpy(e, data + i * stride + kLineStreamOffsetAttributes, sizeof e);
      const float length = sqrtf(e[0] * e[0] + e[1] * e[1]);
      if (fabsf(p[0] - minX) < 0.5f) atStart = std::max(atStart, length);
      if (fabsf(p[0] - maxX) < 0.5f) atEnd = std::max(atEnd, length);
    }
    EXPECT_NEAR(atEnd / atStart, c.end / c.start, 0.02f);
  }
  line->setOwner(nullptr);
}

TEST_F(NaviLineTest, ThreeDTextureBringsItsPatternAndSideRecordElseThePolylinesOwn) {
  PolylineTextureLayout own;
  own.uA = 0.1f;
  own.vA = 0.2f;
  own.uB = 0.3f;
  own.vB = 0.4f;
  own.repeatLength = 8.0f;
  item_->setTextureLayout(own);
  const float ownSide[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  item_->setBorderTextureLayout(ownSide);
  Polyline3DLinePattern pattern;
  pattern.values[0] = 0.9f;
  pattern.values[1] = 1.0f;
  pattern.values[2] = 1.1f;
  pattern.values[3] = 1.2f;
  item_->setLinePattern3D(pattern);
  Polyline3DSidePattern side;
  side.values[0] = 2.0f;
  side.values[1] = 2.1f;
  side.values[2] = 2.2f;
  side.values[3] = 2.3f;
  item_->setSidePattern3D(side);
  // The repeat length is the polyline's in every case, in world units (one
  // a pixel here).
  const struct {
    const char* name;
    int32_t textureId;
    std::vector<float> pattern;
    std::vector<float> side;
  } cases[] = {
      {"no 3D texture", -1, {0.1f, 0.2f, 0.3f, 0.4f, 8.0f}, {0.5f, 0.6f, 0.7f, 0.8f}},
      {"3D texture 0", 0, {0.9f, 1.0f, 1.1f, 1.2f, 8.0f}, {2.0f, 2.1f, 2.2f, 2.3f}},
      {"3D texture 3", 3, {0.9f, 1.0f, 1.1f, 1.2f, 8.0f}, {2.0f, 2.1f, 2.2f, 2.3f}},
  };
  Set3D(5);
  for (const auto& c : cases) {
    Polyline3DTexture texture;
    texture.textureId = c.textureId;
    item_->setTexture3D(texture);
    item_->setMeshValid(false);
    ASSERT_TRUE(Frame(true)) << c.name;
    ASSERT_NE(item_->recorded(), nullptr) << c.name;
    EXPECT_EQ(item_->recorded()->pattern, c.pattern) << c.name;
    EXPECT_EQ(item_->recorded()->side, c.side) << c.name;
  }
}

TEST_F(NaviLineTest, TheLineSitsAtTheViewCentresHeightWhichThePassCarriesAndMarksTheStencilIn3D) {
  view_.line.cz = 7.0;
  Set3D(5);
  const struct {
    bool allow3D;
    double lastZ;
    double originZ;
    int32_t stateFlags;
  } cases[] = {{true, 14.0 - 7.0, 7.0, kLinePassStencilMark}, {false, 0.0, 0.0, 0}};
  for (const auto& c : cases) {
    item_->setMeshValid(false);
    ASSERT_TRUE(Frame(c.allow3D)) << c.allow3D;
    ASSERT_FALSE(item_->emits.empty());
    EXPECT_DOUBLE_EQ(item_->emits.back().z, c.lastZ) << c.allow3D;
    for (bool side : {false, true}) {
      OverlayLinePass pass;
      item_->adjustLinePass(&view_, side, pass);
      EXPECT_DOUBLE_EQ(pass.origin[2], c.originZ) << c.allow3D << side;
      EXPECT_EQ(pass.stateFlags, c.stateFlags) << c.allow3D << side;
    }
  }
}

// Every line item keys its passes as (group, 0, order): the group in the top
// word, so the plain polyline sorts in the overlay line group (2000001) with
// the coloured and 3D lines, its side pass just before its line pass.
TEST(NaviLineOrder, LineAndSidePassesSitAtTheirDrawOrderKeys) {
  MapPolylineOverlayItem plain(0, false);
  MapPolyline3DOverlayItem line3D(0, false);
  MapNaviLineOverlayItem navi(0, false);
  const struct {
    const char* name;
    const MapPolylineOverlayItem* item;
    int64_t line;
    int64_t side;
  } cases[] = {
      {"plain polyline", &plain, 0x1E84810003B55E, 0x1E84810003B55D},
      {"3D polyline", &line3D, 0x1E84810003B561, 0x1E84810003B560},
      {"navigation line", &navi, 0x1E848E0003B570, 0x1E848E0003B56F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item->linePassToken(false).key, c.line) << c.name;
    EXPECT_EQ(c.item->linePassToken(true).key, c.side) << c.name;
  }
}

}  // namespace
}  // namespace navi_line_test
}  // namespace veld
