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
#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/route_line_constants.h"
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
class RecordingBuilder : public NaviTaperLineBuilder {
 public:
  RecordingBuilder() : NaviTaperLineBuilder(false) {}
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
  bool set(int32_t type, const void* data, void*, IMapBusinessDataObserver*) override {
    if (type == MAP_BUSINESSDATA_ADD_POIFILTER) {
      ++areas;
      if (data != nullptr) records.push_back(*static_cast<const PoiFilterRecord*>(data));
    }
    return true;
  }
  int32_t areas = 0;
  std::vector<PoiFilterRecord> records;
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

// --- globe views ---------------------------------------------------------------------

constexpr double kGlobeCentre = 100000000.0;

// A line view over a working camera set (map and globe controls): its globe
// state is the set's, switched with the posture's scene.
class GlobeLineView : public LineView {
 public:
  GlobeLineView() : rig(512, 512) {
    rig->setZoomLevel(15.0f);
    rig->setMapCenter(kGlobeCentre, kGlobeCentre, 0.0);
    rig->recalculate();
  }
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  // The globe camera (true) or the map camera.
  void ShowGlobe(bool on) {
    rig->state().switchCameraScene(on ? kPostureSceneIndoor : kPostureSceneNormal);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

struct LineVertex {
  double p[3];
  double e[3];
  double t[2];
};

std::vector<LineVertex> VerticesOf(const OverlayLineBuilder& builder) {
  std::vector<LineVertex> out;
  for (int32_t m = 0; m < builder.getMeshCount(); ++m) {
    int32_t bytes = 0;
    const uint8_t* data = builder.getStream(kLineStreamPosition, bytes, m);
    if (data == nullptr) continue;
    for (int32_t i = 0; i < builder.getVertexCount(m); ++i) {
      float p[3], e[3], t[2];
      memcpy(p, data + i * builder.getStride(), sizeof p);
      memcpy(e, data + i * builder.getStride() + kLineStreamOffsetAttributes, sizeof e);
      memcpy(t, data + i * builder.getStride() + kLineStreamOffsetTexcoord, sizeof t);
      out.push_back({{p[0], p[1], p[2]}, {e[0], e[1], e[2]}, {t[0], t[1]}});
    }
  }
  return out;
}

void EcefOf(double x, double y, double height, double out[3]) {
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, x, y, lon, lat);
  LonLatToSphere(lon, lat, height, kEarthRadius, out[0], out[1], out[2]);
}

double Radius(const double p[3]) { return sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// Screen pixels (y down) of an earth-centred point through a published
// block's model-view-projection.
bool BlockScreen(const RenderEffectParamBlock& block, const double p[3], double side, double* sx, double* sy) {
  const float* m = block.mvp.m;
  double clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = m[12 + r] + m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2];
  if (!(clip[3] > 0.0)) return false;
  *sx = (clip[0] / clip[3] + 1.0) * 0.5 * side;
  *sy = (1.0 - clip[1] / clip[3]) * 0.5 * side;
  return true;
}

class NaviLineGlobeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapNaviLineOverlayItem>>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  const RenderEffectParamBlock* Published() {
    item_->updateRenderParameters(&view_);
    RenderEffectParamBuffer* buffer = item_->LineQueues().getRenderParameters(false);
    if (buffer == nullptr) return nullptr;
    buffer->Acquire();
    return buffer->ReadBlock();
  }

  GlobeLineView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapNaviLineOverlayItem>> proxy_;
  MapNaviLineOverlayItem* item_ = nullptr;
};

// On a globe view the tapered end line is earth-centred: each vertex is the
// plane build's vertex carried onto the sphere, it lands where the posture
// projects that point, its extrusion spans as many pixels as on the plane
// (the taper included: the widths at both ends are the plane's) and its
// texture coordinates are the plane's.
TEST_F(NaviLineGlobeTest, TheTaperedLineLiesOnTheSphereWhereThePostureProjectsItAsWideAsOnThePlane) {
  const Coord3D<double> ends[2] = {{kGlobeCentre - 3000.0, kGlobeCentre - 1000.0, 0.0},
                                   {kGlobeCentre + 3000.0, kGlobeCentre + 1500.0, 0.0}};
  item_->setEndPoints(ends, kOverlayCoordWorld20);
  item_->setLineWidths(12.0f, 4.0f);
  PolylineTextureLayout layout;
  layout.uA = 0.0f;
  layout.vA = 0.0f;
  layout.uB = 1.0f;
  layout.vB = 1.0f;
  layout.repeatLength = 16.0f;
  item_->setTextureLayout(layout);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->LineQueues().builtOnGlobe());
  const std::vector<LineVertex> plane = VerticesOf(*item_->lineBuilder());
  ASSERT_GT(plane.size(), 4u);
  const double unitsPerPixel = view_.getPosture()->getPixelUnit();
  ASSERT_GT(unitsPerPixel, 0.0);

  view_.ShowGlobe(true);
  ASSERT_TRUE(view_.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  routetest::RouteLogCapture log;
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(log.Contains("no globe mode")) << log.Text();
  EXPECT_TRUE(item_->LineQueues().builtOnGlobe());
  const std::vector<LineVertex> globe = VerticesOf(*item_->lineBuilder());
  // The line is shorter than a piece: the same vertices as on the plane.
  ASSERT_EQ(globe.size(), plane.size());
  const RenderEffectParamBlock* block = Published();
  ASSERT_NE(block, nullptr);
  IMapPosture* posture = view_.getPosture();
  double cx = 0.0, cy = 0.0, cz = 0.0;
  ASSERT_TRUE(posture->getMapCenter(cx, cy, cz));
  double centre[3], step[3], unit[3];
  EcefOf(cx, cy, 0.0, centre);
  EcefOf(cx + 1.0, cy, 0.0, step);
  for (int k = 0; k < 3; ++k) unit[k] = step[k] - centre[k];
  ASSERT_GT(block->width_scale, 0.0f);
  const double alongScale = unitsPerPixel * Radius(unit) / block->width_scale;
  for (size_t i = 0; i < globe.size(); ++i) {
    SCOPED_TRACE(i);
    const LineVertex& g = globe[i];
    const LineVertex& f = plane[i];
    ASSERT_NEAR(Radius(g.p), kEarthRadius, 1.0);
    double want[3];
    EcefOf(cx + f.p[0], cy + f.p[1], f.p[2], want);
    float wantX = 0.0f, wantY = 0.0f;
    ASSERT_TRUE(posture->worldToScreen(want[0], want[1], want[2], wantX, wantY));
    double gotX = 0.0, gotY = 0.0;
    ASSERT_TRUE(BlockScreen(*block, g.p, 512.0, &gotX, &gotY));
    EXPECT_NEAR(gotX, wantX, 1.5);
    EXPECT_NEAR(gotY, wantY, 1.5);
    // The extrusion in pixels: through the globe camera, and on the plane.
    const double tip[3] = {g.p[0] + g.e[0], g.p[1] + g.e[1], g.p[2] + g.e[2]};
    double tipX = 0.0, tipY = 0.0;
    ASSERT_TRUE(BlockScreen(*block, tip, 512.0, &tipX, &tipY));
    const double globePx = hypot(tipX - gotX, tipY - gotY);
    const double planePx = hypot(f.e[0], f.e[1]) / unitsPerPixel;
    EXPECT_NEAR(globePx, planePx, 0.25);
    // The texture repeats every 16 pixels along the line on both: along
    // the line the plane's coordinate scaled by the two cameras' ground
    // metres per pixel.
    EXPECT_NEAR(g.t[0], f.t[0], 0.02);
    EXPECT_NEAR(g.t[1], f.t[1] * alongScale, 0.02);
  }
  // Across the line: half the start width at its first point, half the end
  // width at its last.
  const double dx = ends[1].x - ends[0].x;
  const double dy = ends[1].y - ends[0].y;
  const double length = hypot(dx, dy);
  double across[2] = {0.0, 0.0};
  for (const LineVertex& f : plane) {
    const double half = fabs(f.e[0] * dy - f.e[1] * dx) / length / unitsPerPixel;
    for (int end = 0; end < 2; ++end) {
      if (hypot(cx + f.p[0] - ends[end].x, cy + f.p[1] - ends[end].y) < 1.0) across[end] = std::max(across[end], half);
    }
  }
  EXPECT_NEAR(across[0], 6.0, 0.1);
  EXPECT_NEAR(across[1], 2.0, 0.1);

  view_.ShowGlobe(false);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->LineQueues().builtOnGlobe());
  for (const LineVertex& v : VerticesOf(*item_->lineBuilder())) ASSERT_LT(fabs(v.p[0]) + fabs(v.p[1]), 20000.0);
}

// The 2D and the 3D line both follow the view onto the globe and back: on
// the globe every vertex is on the sphere (the 3D line at its heights),
// back on the plane the mesh is relative to the build origin again.
TEST_F(NaviLineGlobeTest, TheTwoAndThreeDimensionalLinesBuildOnTheGlobeAndOnThePlaneAfter) {
  const Coord3D<double> ends[2] = {{kGlobeCentre - 2000.0, kGlobeCentre, 0.0},
                                   {kGlobeCentre + 2000.0, kGlobeCentre + 500.0, 0.0}};
  const Coord3D<double> ends3D[2] = {{kGlobeCentre - 2500.0, kGlobeCentre + 800.0, 10.0},
                                     {kGlobeCentre + 1500.0, kGlobeCentre - 800.0, 14.0}};
  item_->setEndPoints(ends, kOverlayCoordWorld20);
  item_->setEndPoints3D(ends3D, kOverlayCoordWorld20);
  item_->setLineWidths(8.0f, 8.0f);
  for (bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D" : "2D");
    for (bool globe : {true, false}) {
      SCOPED_TRACE(globe ? "globe" : "plane");
      view_.ShowGlobe(globe);
      ASSERT_TRUE(item_->recalculate(&view_, threeD));
      EXPECT_EQ(item_->is3DMode(), threeD);
      EXPECT_EQ(item_->LineQueues().builtOnGlobe(), globe);
      const std::vector<LineVertex> vertices = VerticesOf(*item_->lineBuilder());
      ASSERT_FALSE(vertices.empty());
      for (const LineVertex& v : vertices) {
        if (globe) {
          ASSERT_GT(Radius(v.p), kEarthRadius - 1.0);
          ASSERT_LT(Radius(v.p), kEarthRadius + (threeD ? 15.0 : 1.0));
        } else {
          ASSERT_LT(fabs(v.p[0]) + fabs(v.p[1]), 100000.0);
        }
      }
    }
  }
}

// From zoom 17 the 3D line's segments are areas that labels avoid; the
// areas lie in the plane, as wide in plane world units as the line is in
// pixels, on the globe as on the plane.
TEST_F(NaviLineGlobeTest, LineAreasOnTheGlobeAreAsWideInPlaneUnitsAsTheLine) {
  view_.rig->setZoomLevel(17.0f);
  view_.rig->recalculate();
  const Coord3D<double> ends3D[2] = {{kGlobeCentre - 800.0, kGlobeCentre, 0.0},
                                     {kGlobeCentre + 800.0, kGlobeCentre, 0.0}};
  item_->setEndPoints(ends3D, kOverlayCoordWorld20);
  item_->setEndPoints3D(ends3D, kOverlayCoordWorld20);
  item_->setLineWidths(10.0f, 10.0f);
  item_->Avoidance().setAvoidanceDisabled(false);
  item_->setAvoidanceZoomRange(0.0f, 22.0f);
  for (bool globe : {false, true}) {
    SCOPED_TRACE(globe ? "globe" : "plane");
    view_.ShowGlobe(globe);
    view_.business->records.clear();
    ASSERT_TRUE(item_->recalculate(&view_, true));
    ASSERT_EQ(item_->LineQueues().builtOnGlobe(), globe);
    ASSERT_EQ(view_.business->records.size(), 1u);
    // The area's corners across the line's start (a west-east line: across
    // is the world's y).
    const PoiFilterRecord& area = view_.business->records.front();
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    LonLatToPixel20(area.points[0].lon, area.points[0].lat, x0, y0);
    LonLatToPixel20(area.points[1].lon, area.points[1].lat, x1, y1);
    const double want = 2.0 * 10.0 * LineWorldUnitsPerPixel(&view_);
    EXPECT_NEAR(fabs(y1 - y0), want, 0.02 * want);
  }
}

// A segment longer than the globe's piece length is cut into equal pieces
// that follow the sphere; the taper's width at each piece end is the one
// interpolated there (the plane build's).
TEST(NaviTaperGlobe, LongSegmentsAreCutIntoPiecesWithTheTaperedWidthAtEachPieceEnd) {
  const double ox = kGlobeCentre;
  const double oy = kGlobeCentre;
  const float length = static_cast<float>(2.5 * kLineGlobePieceLength);
  NaviTaperLineBuilder builder(false);
  builder.setVertexMode(kPolylineBuilderVertexMode);
  ASSERT_TRUE(builder.setGlobeMode(true, ox, oy));
  builder.setWidth(20.0f);
  builder.setEndRatio(0.25f);
  builder.moveTo(false, 0.0f, 0.0f, 0.0f);
  builder.lineTo(length, 0.0f, 0.0f);
  ASSERT_TRUE(builder.finish());
  const std::vector<LineVertex> vertices = VerticesOf(builder);
  ASSERT_FALSE(vertices.empty());
  // Three pieces: ends at 0, 1/3, 2/3 and 1 of the segment, each the
  // earth-centred point there, its extrusion half the width interpolated.
  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const double t = k / 3.0;
    double want[3], aside[3], across[3];
    EcefOf(ox + length * t, oy, 0.0, want);
    EcefOf(ox + length * t, oy + 1.0, 0.0, aside);
    for (int c = 0; c < 3; ++c) across[c] = aside[c] - want[c];
    const double acrossLength = Radius(across);
    double nearest = 1e30;
    double extrusion = 0.0;
    for (const LineVertex& v : vertices) {
      const double d = hypot(hypot(v.p[0] - want[0], v.p[1] - want[1]), v.p[2] - want[2]);
      if (d < nearest - 1e-3) {
        nearest = d;
        extrusion = 0.0;
      }
      // The part of the extrusion across the line (a cap's reaches along
      // it too).
      const double side = fabs(v.e[0] * across[0] + v.e[1] * across[1] + v.e[2] * across[2]) / acrossLength;
      if (d <= nearest + 1e-3) extrusion = std::max(extrusion, side);
    }
    EXPECT_LT(nearest, 1.0);
    EXPECT_NEAR(extrusion, 10.0 * (1.0 - 0.75 * t), 0.05);
  }
  for (const LineVertex& v : vertices) {
    ASSERT_NEAR(Radius(v.p), kEarthRadius, 1.0);
    // The extrusions lie in the tangent plane.
    const double up = (v.p[0] * v.e[0] + v.p[1] * v.e[1] + v.p[2] * v.e[2]) / Radius(v.p);
    EXPECT_NEAR(up, 0.0, 1e-3);
  }
  // Off again: the plane as the points come.
  builder.reset();
  ASSERT_TRUE(builder.setGlobeMode(false, 0.0, 0.0));
  builder.moveTo(false, 0.0f, 0.0f, 0.0f);
  builder.lineTo(length, 0.0f, 0.0f);
  ASSERT_TRUE(builder.finish());
  for (const LineVertex& v : VerticesOf(builder)) ASSERT_LT(fabs(v.p[0]), length + 100.0);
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
