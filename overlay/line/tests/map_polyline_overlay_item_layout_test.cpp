#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/resource/map_texture_cache.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/components/theme_handler_factory.h"
#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_color_overlay_item.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace polyline_layout_test {
namespace {

using vitrel::geometry_fakes::FakeBufferRenderSystem;

constexpr double kWorld = 268435456.0;

// One world unit a pixel unless a test says otherwise.
class LinePosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return units; }
  float units = 1.0f;
};

// What the item hands to the business-data facet: (type, name of an area
// or the group of a removal).
class RecordingBusinessFacet : public CMapBusinessDataOperatorImpl {
 public:
  explicit RecordingBusinessFacet(IMapView* view) : CMapBusinessDataOperatorImpl(view) {}
  bool set(int32_t type, const void* valueIn, void*, IMapBusinessDataObserver*) override {
    if (type == MAP_BUSINESSDATA_ADD_POIFILTER) {
      areas.push_back(*static_cast<const PoiFilterRecord*>(valueIn));
    } else if (type == MAP_BUSINESSDATA_CLEAR_POIFILTER) {
      int32_t words[2];
      memcpy(words, valueIn, sizeof words);
      removals.push_back(words[0]);
    }
    types.push_back(type);
    return true;
  }
  int32_t count(int32_t type) const {
    int32_t n = 0;
    for (int32_t t : types) n += t == type ? 1 : 0;
    return n;
  }
  std::vector<int32_t> types;
  std::vector<PoiFilterRecord> areas;
  std::vector<int32_t> removals;
};

class MapThemes : public ThemeHandlerFactory, public IThemeHandler {
 public:
  IThemeHandler* create(int64_t, const std::string&, int32_t) override {
    ++created;
    return fail ? nullptr : this;
  }
  void release(IThemeHandler*) override { ++released; }
  std::string getValue(const std::string& token) override {
    auto it = values.find(token);
    return it == values.end() ? std::string() : it->second;
  }
  std::string getImageValue(const std::string&) override { return std::string(); }
  std::map<std::string, std::string> values;
  bool fail = false;
  int32_t created = 0;
  int32_t released = 0;
};

class LineTestView : public point_test::PointTestView {
 public:
  LineTestView() : business(vitrel::MakeSmart<RecordingBusinessFacet>(this)) {}
  IMapViewPosture* getPosture() const override { return const_cast<LinePosture*>(&line); }
  IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id != kFacetBusinessData) return PointTestView::getInterfaceInner(id);
    return vitrel::SmartPtr<IInterfaceBase>(business).Detach();
  }
  ThemeHandlerFactory* getThemeHandlerFactory() const override { return themes; }
  zrc::MapTextureCache* getTextureCache() override { return textureCache; }
  void getCurrentTheme(std::string* theme, int32_t* mode) const override {
    if (theme != nullptr) *theme = "day";
    if (mode != nullptr) *mode = 1;
  }
  LinePosture line;
  vitrel::SmartPtr<RecordingBusinessFacet> business;
  ThemeHandlerFactory* themes = nullptr;
  zrc::MapTextureCache* textureCache = nullptr;
};

// A polyline item that records the strips it feeds to its builder.
class RecordingLineItem : public MapPolylineOverlayItem {
 public:
  RecordingLineItem(int32_t code, bool threadSafe) : MapPolylineOverlayItem(code, threadSafe) {}
  struct Emit {
    bool start;
    int32_t index;
    double x;
    double y;
  };
  void moveTo(double x, double y, double z, bool startCap, int32_t index) override {
    emits.push_back({true, index, x, y});
    MapPolylineOverlayItem::moveTo(x, y, z, startCap, index);
  }
  void lineTo(double x, double y, double z, int32_t index) override {
    emits.push_back({false, index, x, y});
    MapPolylineOverlayItem::lineTo(x, y, z, index);
  }
  std::vector<int32_t> stripStarts() const {
    std::vector<int32_t> out;
    for (const Emit& e : emits) {
      if (e.start) out.push_back(e.index);
    }
    return out;
  }
  std::vector<Emit> emits;
};

using RecordingLineProxy = MapOverlayItemProxyOf<RecordingLineItem>;

// An overlay texture whose pixels count as handed over.
class DrawableTexture : public CMapOverlayTexture {
 public:
  explicit DrawableTexture(vitrel::RenderSystem* rs) : CMapOverlayTexture(rs) {}
  bool uploadTexture(IMapView*) override { return true; }
};

class PolylineLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<RecordingLineProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    item_->setWidths(4, 6);
  }
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // A world point at screen pixel (x, y) of the flat posture.
  Coord3D<double> At(double x, double y) const {
    const LinePosture& p = view_.line;
    return {x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0};
  }
  void SetLine(const std::vector<Coord3D<double>>& points) {
    item_->setPoints(points.data(), static_cast<int32_t>(points.size()), kOverlayCoordWorld20);
  }
  bool Frame() {
    item_->emits.clear();
    return item_->recalculate(&view_, false);
  }

  LineTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<RecordingLineProxy> proxy_;
  RecordingLineItem* item_ = nullptr;
};

// --- building ---------------------------------------------------------------------

TEST_F(PolylineLayoutTest, LongLinesAreCutIntoStripsOf2000PointsSharingTheirEnds) {
  view_.line.width = 20000.0;  // the whole line inside the view
  std::vector<Coord3D<double>> points;
  for (int32_t i = 0; i < 4500; ++i) points.push_back(At(i * 2.0 - 4000.0, (i % 2) * 3.0 + 200.0));
  SetLine(points);
  view_.line.zoom = 18.0f;  // thinning distance 1: nothing drops
  ASSERT_TRUE(Frame());
  EXPECT_EQ(item_->stripStarts(), (std::vector<int32_t>{0, 1999, 3998}));
  // 2000 + 2000 + 502 points, each strip starting where the last ended.
  EXPECT_EQ(item_->emits.size(), 4500u + 2u);
  EXPECT_EQ(item_->emits.back().index, 4499);
  EXPECT_TRUE(item_->isMeshValid());
}

TEST_F(PolylineLayoutTest, AntimeridianCrossingIsOneStripNearTheCamera) {
  // The camera just west of the antimeridian; the line crosses it.
  view_.line.cx = kWorld - 1000.0;
  view_.line.width = 4000.0;
  SetLine({{kWorld - 3000.0, view_.line.cy, 0.0},
           {kWorld - 1500.0, view_.line.cy, 0.0},
           {kWorld - 10.0, view_.line.cy, 0.0},
           {10.0, view_.line.cy, 0.0},
           {1500.0, view_.line.cy, 0.0}});
  ASSERT_TRUE(Frame());
  EXPECT_EQ(item_->stripStarts(), (std::vector<int32_t>{0}));
  ASSERT_EQ(item_->emits.size(), 5u);
  const double expected[] = {-2000.0, -500.0, 990.0, 1010.0, 2500.0};
  for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(item_->emits[i].x, expected[i]) << i;
}

TEST_F(PolylineLayoutTest, AJumpToTheOtherCopyOfTheWorldStartsANewStripThere) {
  // A view of the whole world centred half a world from the antimeridian:
  // the point beyond it belongs to different copies for its two segments.
  view_.line.cx = kWorld / 2;
  view_.line.width = kWorld;
  view_.line.zoom = 18.0f;
  SetLine({{kWorld - 1000.0, view_.line.cy, 0.0},
           {kWorld - 10.0, view_.line.cy, 0.0},
           {10.0, view_.line.cy, 0.0},
           {1000.0, view_.line.cy, 0.0}});
  ASSERT_TRUE(Frame());
  EXPECT_EQ(item_->stripStarts(), (std::vector<int32_t>{0, 2}));
  // The first strip ends on the far copy of point 2, the second starts on
  // its own copy.
  ASSERT_EQ(item_->emits.size(), 5u);
  EXPECT_DOUBLE_EQ(item_->emits[2].x, kWorld + 10.0 - kWorld / 2);
  EXPECT_DOUBLE_EQ(item_->emits[3].x, 10.0 - kWorld / 2);
  EXPECT_DOUBLE_EQ(item_->emits[4].x, 1000.0 - kWorld / 2);
}

TEST_F(PolylineLayoutTest, PanWithinTheBuildRegionAndSmallZoomsKeepTheMesh) {
  SetLine({At(0, 0), At(200, 300), At(500, 500)});
  ASSERT_TRUE(Frame());
  struct Step {
    double dx;
    float dz;
    bool rebuilds;
  };
  // Each step from the state of the build before it.
  const Step steps[] = {{400.0, 0.0f, false},  // under one view width
                        {0.0, 0.2f, false},    // zoom 0.2
                        {0.0, 0.2f, true},     // 0.4 from the build
                        {600.0, 0.0f, true}};  // beyond one view width
  const double cx0 = view_.line.cx;
  float zoom = view_.line.zoom;
  double cx = cx0;
  for (const Step& s : steps) {
    cx += s.dx;
    zoom += s.dz;
    view_.line.cx = cx;
    view_.line.zoom = zoom;
    EXPECT_EQ(Frame(), s.rebuilds) << s.dx << " " << s.dz;
    if (s.rebuilds) {
      EXPECT_FALSE(item_->emits.empty());
    }
  }
}

TEST_F(PolylineLayoutTest, ThinningKeepsFlaggedPointsAndDropsUnflaggedOnesAtLowZoom) {
  // Inner points 1 pixel apart: closer than the thinning distance.
  std::vector<Coord3D<double>> points;
  for (int32_t i = 0; i < 6; ++i) points.push_back(At(100.0 + i, 100.0));
  points.push_back(At(400.0, 100.0));
  SetLine(points);
  item_->setWidths(40, 0);
  const uint8_t flags[] = {0, kPolylinePointFlagKeep, 0, kPolylinePointFlagLowZoom, 0, 0, 0};
  item_->setPointFlags(flags, 7);
  struct Case {
    float zoom;
    std::vector<uint8_t> skipped;
  };
  const Case cases[] = {
      // zoom 17: distance 10; point 1 kept by its flag, the rest too close.
      {17.0f, {0, 0, 1, 1, 1, 1, 0}},
      // zoom 10: flag-0 points drop whatever the distance; point 3 (bit 0)
      // falls to the distance rule.
      {10.0f, {0, 0, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    view_.line.zoom = c.zoom;
    item_->invalidate();
    item_->setPoints(points.data(), static_cast<int32_t>(points.size()), kOverlayCoordWorld20);
    Frame();
    std::vector<uint8_t> skipped(item_->Points().skipFlags(), item_->Points().skipFlags() + 7);
    EXPECT_EQ(skipped, c.skipped) << c.zoom;
  }
  // Far apart at zoom 10: flag 0 still drops, the flagged points stay.
  std::vector<Coord3D<double>> wide;
  for (int32_t i = 0; i < 7; ++i) wide.push_back(At(i * 60.0, 100.0));
  item_->setPoints(wide.data(), 7, kOverlayCoordWorld20);
  view_.line.zoom = 10.0f;
  Frame();
  std::vector<uint8_t> skipped(item_->Points().skipFlags(), item_->Points().skipFlags() + 7);
  EXPECT_EQ(skipped, (std::vector<uint8_t>{0, 0, 1, 0, 1, 1, 0}));
}

// The 3D thinning variant with its subclass hooks: a special pair and a
// minimum pair distance.
class Thinning3DItem : public MapPolylineOverlayItem {
 public:
  Thinning3DItem() : MapPolylineOverlayItem(0, false) { m_thinning3D = true; }
  bool isSpecialPair(int32_t, int32_t second) const override { return second == special; }
  double getMinPairDistance(IMapView*, int32_t kind) const override { return kind == 3 ? minPair : 0.0; }
  int32_t special = -1;
  double minPair = 0.0;
};

TEST_F(PolylineLayoutTest, ThinningIn3DMeasuresSpaceDistanceAndHonoursTheHooks) {
  auto item = vitrel::MakeSmart<Thinning3DItem>();
  item->setOwner(overlay_->getImpl());
  item->setWidths(40, 0);
  view_.line.zoom = 17.0f;  // thinning distance 10
  // Points 4 units apart in x; point 2 rises 20 units: far in space.
  std::vector<Coord3D<double>> points;
  const double zs[] = {0, 0, 20, 20, 20, 20};
  for (int32_t i = 0; i < 6; ++i) {
    Coord3D<double> p = At(100.0 + 4.0 * i, 100.0);
    p.z = zs[i];
    points.push_back(p);
  }
  const uint8_t flags[] = {1, 1, 1, 1, 1, 1};
  struct Case {
    int32_t special;
    double minPair;
    std::vector<uint8_t> skipped;
  };
  const Case cases[] = {
      {-1, 0.0, {0, 1, 0, 1, 1, 0}},  // near points drop; the rise keeps point 2; the last stays
      // The special pair (2, 3), closer than 5, drops the anchor 2; the
      // last point, close to its anchor 3, drops that one in turn.
      {3, 5.0, {0, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    item->special = c.special;
    item->minPair = c.minPair;
    item->setPoints(points.data(), 6, kOverlayCoordWorld20);
    item->setPointFlags(flags, 6);
    item->recalculate(&view_, false);
    EXPECT_EQ(std::vector<uint8_t>(item->Points().skipFlags(), item->Points().skipFlags() + 6), c.skipped) << c.special;
  }
  // Without point flags nothing is marked.
  auto plain = vitrel::MakeSmart<Thinning3DItem>();
  plain->setOwner(overlay_->getImpl());
  plain->setWidths(40, 0);
  plain->setPoints(points.data(), 6, kOverlayCoordWorld20);
  plain->recalculate(&view_, false);
  EXPECT_EQ(std::vector<uint8_t>(plain->Points().skipFlags(), plain->Points().skipFlags() + 6),
            std::vector<uint8_t>(6, 0));
  plain->setOwner(nullptr);
  item->setOwner(nullptr);
}

TEST_F(PolylineLayoutTest, ALineWithoutWidthIsNeitherBuiltNorDrawn) {
  SetLine({At(0, 0), At(300, 300)});
  for (int32_t width : {0, -3}) {
    item_->setWidths(width, 2);
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(item_->emits.empty());
    EXPECT_FALSE(item_->isMeshValid());
  }
}

// --- drawing ----------------------------------------------------------------------

TEST_F(PolylineLayoutTest, AMissingTextureDrawsNothingAndIsRetriedUntilItArrives) {
  FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  framework.SetRenderSystem(&rs);
  vitrel::LayoutParameter layout(&framework);
  SetLine({At(0, 0), At(300, 300)});
  PolylineTexturePair pair;
  pair.lineTextureId = 71;
  pair.borderTextureId = 72;
  item_->Textures().setLineTextures(pair);
  item_->Textures().setTextured(true);
  // Without its texture the line is built but stays invalid: nothing is
  // drawn and every frame builds again.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(item_->isMeshValid());
    item_->LayoutLine(&view_, &layout, false);
    EXPECT_EQ(item_->LineQueues().getQueues(false)->Count(), 0u);
  }
  // A texture with a render texture of the fake render system.
  auto texture = vitrel::MakeSmart<DrawableTexture>(&rs);
  const std::vector<uint8_t> pixels(8 * 16 * 4, 255);
  OverlayTextureParam param;
  param.resID = 71;
  param.iconType = kOverlayIconRawData;
  param.dataBuffer = pixels.data();
  param.dataSize = static_cast<int32_t>(pixels.size());
  param.width = 8;
  param.height = 16;
  ASSERT_TRUE(texture->setTextureParam(param, true));
  view_.textures->textures[71] = texture;
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(item_->isMeshValid());
  EXPECT_FALSE(Frame());  // built once it arrived
  item_->updateRenderParameters(&view_);
  item_->LayoutLine(&view_, &layout, false);
  EXPECT_EQ(item_->LineQueues().getQueues(false)->Count(), 1u);
  // The border texture is still missing: its pass draws nothing.
  item_->LayoutLine(&view_, &layout, true);
  EXPECT_EQ(item_->LineQueues().getQueues(true)->Count(), 0u);
  item_->LineQueues().clearQueues(false);
  framework.SetRenderSystem(nullptr);
}

TEST_F(PolylineLayoutTest, TheBorderPassIsOrderedBeforeTheFillAndWiderByItsRatio) {
  FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  framework.SetRenderSystem(&rs);
  vitrel::LayoutParameter layout(&framework);
  for (int32_t id : {81, 82}) {
    auto texture = vitrel::MakeSmart<DrawableTexture>(&rs);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    OverlayTextureParam param;
    param.resID = id;
    param.iconType = kOverlayIconRawData;
    param.dataBuffer = pixels.data();
    param.dataSize = static_cast<int32_t>(pixels.size());
    param.width = 4;
    param.height = 4;
    ASSERT_TRUE(texture->setTextureParam(param, true));
    view_.textures->textures[id] = texture;
  }
  PolylineTexturePair pair;
  pair.lineTextureId = 81;
  pair.borderTextureId = 82;
  item_->Textures().setLineTextures(pair);
  item_->setWidths(4, 6);
  item_->setColors(static_cast<int32_t>(0xFF00FF00u), static_cast<int32_t>(0x80FF0000u));
  view_.line.units = 2.0f;  // two world units a pixel at the build
  SetLine({At(0, 0), At(300, 300)});
  ASSERT_TRUE(Frame());
  item_->updateRenderParameters(&view_);
  item_->LayoutLine(&view_, &layout, true);
  item_->LayoutLine(&view_, &layout, false);
  ASSERT_EQ(item_->LineQueues().getQueues(true)->Count(), 1u);
  ASSERT_EQ(item_->LineQueues().getQueues(false)->Count(), 1u);
  auto* border = dynamic_cast<OverlayPlainLineRenderer*>(item_->LineQueues().getQueues(true)->GetQueue()->GetAt(0));
  auto* fill = dynamic_cast<OverlayPlainLineRenderer*>(item_->LineQueues().getQueues(false)->GetQueue()->GetAt(0));
  ASSERT_NE(border, nullptr);
  ASSERT_NE(fill, nullptr);
  // The overlay line group in the top word, the pass's order below.
  EXPECT_EQ(border->GetCommandToken().key >> 32, 2000001);
  EXPECT_EQ(border->GetCommandToken().key & 0xFFFFFF, 243037);
  EXPECT_EQ(fill->GetCommandToken().key >> 32, 2000001);
  EXPECT_EQ(fill->GetCommandToken().key & 0xFFFFFF, 243038);
  EXPECT_FLOAT_EQ(border->GetOverlayParam()->widthRatio, 1.5f / 2.0f);
  EXPECT_FLOAT_EQ(fill->GetOverlayParam()->widthRatio, 1.0f / 2.0f);
  // The border always takes its colour; the fill only with its colour flag.
  EXPECT_FLOAT_EQ(border->GetOverlayParam()->color[0], 1.0f);
  EXPECT_NEAR(border->GetOverlayParam()->color[3], 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(fill->GetOverlayParam()->color[0], 1.0f);
  EXPECT_FLOAT_EQ(fill->GetOverlayParam()->color[2], 1.0f);
  // Both passes share the item's parameter buffers.
  EXPECT_EQ(fill->GetParameters(), item_->LineQueues().getRenderParameters(false));
  EXPECT_EQ(border->GetParameters(), item_->LineQueues().getRenderParameters(true));
  // Filled once: a later frame hands the same renderers on.
  item_->LayoutLine(&view_, &layout, false);
  EXPECT_EQ(item_->LineQueues().getQueues(false)->GetQueue()->GetAt(0), fill);
  item_->LineQueues().clearQueues(false);
  item_->LineQueues().clearQueues(true);
  framework.SetRenderSystem(nullptr);
}

TEST_F(PolylineLayoutTest, ANamedTextureNotYetLoadedIsRequestedOnceAndRetried) {
  FakeBufferRenderSystem rs;
  vitrel::Framework framework;
  framework.SetRenderSystem(&rs);
  vitrel::LayoutParameter layout(&framework);
  zrc::MapTextureCache cache;
  cache.Init(&framework, nullptr, nullptr, nullptr, nullptr, nullptr);
  view_.textureCache = &cache;
  const std::string name = "file:///texture_assets/line_arrow.png";
  PolylineTexturePair pair;
  pair.lineTextureName = name;
  item_->Textures().setLineTextures(pair);
  item_->Textures().setTextured(true);
  SetLine({At(0, 0), At(300, 300)});
  for (int frame = 0; frame < 3; ++frame) {
    // Not loaded: the build stops before the strips and tries again next
    // frame; nothing is drawn.
    Frame();
    EXPECT_TRUE(item_->emits.empty());
    EXPECT_FALSE(item_->isMeshValid());
    item_->LayoutLine(&view_, &layout, false);
    EXPECT_EQ(item_->LineQueues().getQueues(false)->Count(), 0u);
  }
  // One request under the name's key, kept while it loads.
  vitrel::SmartPtr<zrc::CZvMapTexture> requested = cache.FindTexture(StringToHashKey(name));
  ASSERT_TRUE(requested);
  EXPECT_FALSE(requested->IsTextureReady());
  view_.textureCache = nullptr;
  cache.Uninit();
  framework.SetRenderSystem(nullptr);
}

// --- hit tests --------------------------------------------------------------------

TEST_F(PolylineLayoutTest, TapsHitWithinHalfOfTheMinimumHitWidthPlusTheExtraTolerance) {
  SetLine({At(100, 200), At(400, 200)});
  item_->setWidths(4, 0);
  struct Case {
    double y;
    int32_t extra;
    bool hit;
  };
  const Case cases[] = {{210.0, 0, true},  // 10 px beside a 4-px line: hit width 20
                        {211.0, 0, false},
                        {213.0, 3, true},
                        {190.0, 0, true},
                        {200.0, -1, false}};  // a negative tolerance never hits
  const vitrel::Vector3d* points = nullptr;
  int32_t count = 0;
  points = item_->Points().getPointArray(count);
  for (const Case& c : cases) {
    EXPECT_EQ(item_->hitTestPoints(c.extra, points, count, 250.0, c.y), c.hit) << c.y << " " << c.extra;
  }
  // Beyond the ends the nearest end point counts.
  EXPECT_TRUE(item_->hitTestPoints(0, points, count, 408.0, 200.0));
  EXPECT_FALSE(item_->hitTestPoints(0, points, count, 411.0, 200.0));
}

TEST_F(PolylineLayoutTest, RectangleTestsUseHalfTheHitWidthAsTolerance) {
  SetLine({At(100, 200), At(400, 200)});
  item_->setWidths(4, 0);
  int32_t count = 0;
  const vitrel::Vector3d* points = item_->Points().getPointArray(count);
  EXPECT_TRUE(item_->hitTestRectPoints(200, 260, 205, 230, points, count));   // 5 px below
  EXPECT_FALSE(item_->hitTestRectPoints(200, 260, 212, 230, points, count));  // 12 px below
  EXPECT_FALSE(item_->hitTestRectPoints(260, 200, 205, 230, points, count));  // empty rectangle
  item_->Options().setHitWidth(30);
  EXPECT_TRUE(item_->hitTestRectPoints(200, 260, 212, 230, points, count));
  std::vector<Rect<double>> pieces;
  EXPECT_TRUE(item_->intersectRectPieces(150, 250, 150, 250, points, count, &pieces));
  ASSERT_EQ(pieces.size(), 1u);
  // The pieces are clipped in single precision: world units near 1e8 are
  // 8 apart.
  EXPECT_NEAR(pieces[0].left, 150.0, 8.0);
  EXPECT_NEAR(pieces[0].top, 200.0, 8.0);
  EXPECT_NEAR(pieces[0].right - pieces[0].left, 30.0, 8.0);
}

// --- taps on a globe view ---------------------------------------------------------

// A line test view over a working camera set (map and globe cameras), 800 x
// 600 pixels at zoom 14.5; its globe state is the set's.
class RigLineView : public LineTestView {
 public:
  RigLineView() : rig(800, 600) {
    rig->setZoomLevel(14.5f);
    rig->recalculate();
    rig->refreshCamera();
  }
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  void ShowGlobe() {
    rig->state().switchCameraScene(kPostureSceneIndoor);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

// Taps and rectangles on a globe view and a plane view of the same line:
// each view hits the line where its own camera shows it (on the globe the
// points on the sphere through the globe camera) within half the hit width
// in screen pixels, and misses 20 pixels beside it.
TEST(PolylineGlobeTapTest, EachViewHitsTheLineWhereItsCameraShowsIt) {
  struct Map {
    RigLineView view;
    MapOverlayWrap overlay;
    vitrel::SmartPtr<RecordingLineProxy> proxy;
    float sx = 0.0f, sy = 0.0f;
  };
  Map globe, plane;
  globe.view.ShowGlobe();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  // A line across the screen, 5000 units below the centre.
  const Coord3D<double> points[] = {{cx - 12000.0, cy + 5000.0, 0.0}, {cx + 12000.0, cy + 5000.0, 0.0}};
  for (Map* m : {&globe, &plane}) {
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    m->proxy = vitrel::MakeSmart<RecordingLineProxy>(0, false);
    m->proxy->impl()->setOwner(m->overlay->getImpl());
    m->proxy->impl()->setWidths(4, 0);
    m->proxy->impl()->setPoints(points, 2, kOverlayCoordWorld20);
    // A point of the line a quarter along.
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(cx - 6000.0, cy + 5000.0, 0.0, m->sx, m->sy));
  }
  ASSERT_GT(fabs(globe.sy - plane.sy), 14.0f) << "the cameras should place the line apart";
  struct Case {
    const char* what;
    double dy;
    int32_t radius;
    bool hit;
  };
  // A 4-px line has the minimum hit width of 20 px.
  const Case cases[] = {{"on the line", 0, 0, true},
                        {"9 px below", 9, 0, true},
                        {"20 px below", 20, 0, false},
                        {"20 px above", -20, 0, false},
                        {"radius 12 at 20 px", 20, 12, true}};
  for (Map* m : {&globe, &plane}) {
    const char* which = m == &globe ? "globe" : "plane";
    RecordingLineItem* item = m->proxy->impl();
    for (const Case& c : cases) {
      EXPECT_EQ(c.hit, item->isIntersectCircle(m->sx, m->sy + c.dy, c.radius)) << which << ": " << c.what;
    }
    const Map& other = m == &globe ? plane : globe;
    EXPECT_FALSE(item->isIntersectCircle(m->sx, other.sy, 0)) << which << " answered the other camera's tap";
    // Rectangles: touching the line, 20 px beside it (beyond half the hit width).
    EXPECT_TRUE(item->isIntersectRect(m->sx - 10, m->sy - 3, m->sx + 10, m->sy + 3)) << which;
    EXPECT_FALSE(item->isIntersectRect(m->sx - 10, m->sy + 20, m->sx + 10, m->sy + 40)) << which;
    EXPECT_FALSE(item->isIntersectRect(m->sx - 10, m->sy - 40, m->sx + 10, m->sy - 20)) << which;
    // The overlap tests take the same tolerance, in world units of a pixel.
    int32_t count = 0;
    const vitrel::Vector3d* stored = item->Points().getPointArray(count);
    std::vector<Rect<double>> overlaps;
    EXPECT_TRUE(item->intersectRectPoints(m->sx - 10, m->sx + 10, m->sy - 3, m->sy + 3, stored, count, &overlaps))
        << which;
    EXPECT_FALSE(item->intersectRectPoints(m->sx - 10, m->sx + 10, m->sy + 20, m->sy + 40, stored, count, nullptr))
        << which;
    EXPECT_FALSE(item->intersectRectPoints(m->sx - 10, m->sx + 10, m->sy - 40, m->sy - 20, stored, count, nullptr))
        << which;
  }
  // A line on the far side of the globe is not under any tap.
  const Coord3D<double> far[] = {{cx + 134217728.0 - 12000.0, cy + 5000.0, 0.0},
                                 {cx + 134217728.0 + 12000.0, cy + 5000.0, 0.0}};
  globe.proxy->impl()->setPoints(far, 2, kOverlayCoordWorld20);
  EXPECT_FALSE(globe.proxy->impl()->isIntersectCircle(globe.sx, globe.sy, 0));
  EXPECT_FALSE(globe.proxy->impl()->isIntersectCircle(400, 300, 50));
  for (Map* m : {&globe, &plane}) {
    m->proxy->impl()->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
  }
}

// The avoidance areas of a line on a globe view and on a plane view are as
// wide on each view's screen as the line: on the globe a pixel's world size
// at the camera's target, not the globe camera's own pixel unit.
TEST(PolylineGlobeTapTest, AvoidanceAreasAreAsWideAsTheLineOnEachScreen) {
  RigLineView globe, plane;
  globe.ShowGlobe();
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.rig->getMapCenter(cx, cy));
  const vitrel::Vector3d points[] = {{cx - 6000.0, cy + 3000.0, 0.0}, {cx + 6000.0, cy + 3000.0, 0.0}};
  for (RigLineView* view : {&globe, &plane}) {
    const char* which = view == &globe ? "globe" : "plane";
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay);
    overlay->getImpl()->setMapView(view);
    auto proxy = vitrel::MakeSmart<RecordingLineProxy>(0, false);
    RecordingLineItem* item = proxy->impl();
    item->setOwner(overlay->getImpl());
    item->setWidths(10, 0);
    item->Avoidance().setAreaShape(kPolylineDefaultAvoidancePriority, true, false);
    item->Avoidance().setAvoidanceZoomRange(0.0f, 20.0f);
    item->Avoidance().setAvoidanceDisabled(false);
    item->Avoidance().updateAvoidanceAreas(view, points, 2, cx, cy);
    ASSERT_EQ(1u, view->business->areas.size()) << which;
    // Corners 0 and 1 lie across the line at its first point.
    float screen[2][2];
    for (int i = 0; i < 2; ++i) {
      const PoiFilterPoint& corner = view->business->areas[0].points[i];
      double x = 0.0, y = 0.0;
      LonLatToPixel20(corner.lon, corner.lat, x, y);
      ASSERT_TRUE(view->rig->p20ToScreen3D(x, y, 0.0, screen[i][0], screen[i][1])) << which;
    }
    EXPECT_NEAR(10.0, hypot(screen[1][0] - screen[0][0], screen[1][1] - screen[0][1]), 1.0) << which;
    item->setOwner(nullptr);
    overlay->getImpl()->setMapView(nullptr);
  }
}

// The plain and the coloured line (with and without colours) follow their
// view onto the globe and back: a mesh built for the other coordinate mode
// is built again on the next frame, though the camera's zoom and region
// did not change, and a frame in the same mode keeps the mesh.
TEST(PolylineGlobeTapTest, EveryLineKindRebuildsWhenItsViewSwitchesBetweenGlobeAndPlane) {
  struct Kind {
    const char* what;
    bool colour;
    int32_t colours;
  };
  const Kind kinds[] = {
      {"plain line", false, 0}, {"colour line without colours", true, 0}, {"colour line with colours", true, 2}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    RigLineView view;
    double cx = 0.0, cy = 0.0;
    ASSERT_TRUE(view.rig->getMapCenter(cx, cy));
    const Coord3D<double> points[] = {{cx - 6000.0, cy + 3000.0, 0.0}, {cx + 6000.0, cy + 3000.0, 0.0}};
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay);
    overlay->getImpl()->setMapView(&view);
    vitrel::SmartPtr<MapOverlayItemProxyOf<MapPolylineColorOverlayItem>> colourProxy;
    vitrel::SmartPtr<RecordingLineProxy> plainProxy;
    MapPolylineOverlayItem* item = nullptr;
    if (kind.colour) {
      colourProxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolylineColorOverlayItem>>(0, false);
      item = colourProxy->impl();
    } else {
      plainProxy = vitrel::MakeSmart<RecordingLineProxy>(0, false);
      item = plainProxy->impl();
    }
    item->setOwner(overlay->getImpl());
    item->setWidths(6, 0);
    item->setPoints(points, 2, kOverlayCoordWorld20);
    if (kind.colours > 0) {
      const int32_t colours[] = {static_cast<int32_t>(0xff00ff00u), static_cast<int32_t>(0xffff0000u)};
      static_cast<MapPolylineColorOverlayItem*>(item)->setColors(colours, nullptr, kind.colours);
    }
    ASSERT_TRUE(item->recalculate(&view, false));
    EXPECT_FALSE(item->LineQueues().builtOnGlobe());
    EXPECT_FALSE(item->recalculate(&view, false)) << "a still plane frame rebuilt the mesh";
    view.ShowGlobe();
    ASSERT_TRUE(view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
    EXPECT_TRUE(item->recalculate(&view, false)) << "the plane mesh was kept on the globe";
    EXPECT_TRUE(item->LineQueues().builtOnGlobe());
    EXPECT_FALSE(item->recalculate(&view, false)) << "a still globe frame rebuilt the mesh";
    view.rig->state().switchCameraScene(kPostureSceneNormal);
    view.rig->refreshCamera();
    EXPECT_TRUE(item->recalculate(&view, false)) << "the globe mesh was kept on the plane";
    EXPECT_FALSE(item->LineQueues().builtOnGlobe());
    item->setOwner(nullptr);
    overlay->getImpl()->setMapView(nullptr);
  }
}

// --- avoidance areas --------------------------------------------------------------

TEST_F(PolylineLayoutTest, OneAvoidanceAreaPerSimplifiedSegmentAndTheirRemovalOnDetach) {
  item_->Avoidance().setAvoidanceDisabled(false);
  view_.line.zoom = 18.0f;
  // Collinear points simplify to one segment; the bend adds a second.
  SetLine({At(100, 100), At(150, 100), At(200, 100), At(300, 100), At(300, 300)});
  ASSERT_TRUE(Frame());
  EXPECT_EQ(view_.business->count(MAP_BUSINESSDATA_ADD_POIFILTER), 2);
  ASSERT_EQ(view_.business->areas.size(), 2u);
  const PoiFilterRecord& first = view_.business->areas[0];
  EXPECT_LT(strlen(first.name), sizeof first.name);
  EXPECT_NE(std::string(first.name), std::string(view_.business->areas[1].name));
  EXPECT_EQ(first.poitype, kPolylineDefaultAvoidancePriority);
  // Corners are geographic: a world point near the map centre is some way
  // from longitude 0 but never outside the world.
  for (const PoiFilterPoint& corner : first.points) {
    EXPECT_GE(corner.lon, -180.0);
    EXPECT_LE(corner.lon, 180.0);
  }
  EXPECT_EQ(view_.business->count(MAP_BUSINESSDATA_CLEAR_POIFILTER), 0);
  item_->setOwner(nullptr);
  EXPECT_EQ(view_.business->count(MAP_BUSINESSDATA_CLEAR_POIFILTER), 1);
  EXPECT_EQ(view_.business->removals, (std::vector<int32_t>{kPolylineAvoidanceKind}));
  item_ = nullptr;
}

TEST_F(PolylineLayoutTest, AvoidanceAreasStayOffOutsideTheirZoomRange) {
  item_->Avoidance().setAvoidanceDisabled(false);
  SetLine({At(100, 100), At(300, 100)});
  view_.line.zoom = 16.0f;  // below 17 - 0.3
  ASSERT_TRUE(Frame());
  EXPECT_EQ(view_.business->count(MAP_BUSINESSDATA_ADD_POIFILTER), 0);
}

// --- theme ------------------------------------------------------------------------

TEST_F(PolylineLayoutTest, ThemeKeysTakeTheirColoursFromTheThemeService) {
  MapThemes themes;
  themes.values["@Color_line"] = "#FF8000";
  themes.values["@Color_border"] = "#FF800080";
  view_.themes = &themes;
  item_->setColors(1, 2);
  item_->setThemeTokenKey("@Color_line,@Color_border");
  int32_t line = 0;
  int32_t border = 0;
  item_->getColors(line, border);
  EXPECT_EQ(static_cast<uint32_t>(line), 0xFFFF8000u);
  EXPECT_EQ(static_cast<uint32_t>(border), 0x80FF8000u);
  EXPECT_EQ(themes.created, themes.released);

  // A line key without a token prefix: neither colour changes.
  item_->setColors(1, 2);
  item_->setThemeTokenKey("plainKey,@Color_border");
  item_->getColors(line, border);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(border, 2);

  // One key without ",": the border key stays.
  themes.values["@Color_other"] = "#00FF00";
  item_->setThemeTokenKey("@Color_other");
  item_->getColors(line, border);
  EXPECT_EQ(static_cast<uint32_t>(line), 0xFF00FF00u);
  EXPECT_EQ(static_cast<uint32_t>(border), 0x80FF8000u);

  // No handler: logged, colours kept.
  themes.fail = true;
  maptest::MapLogCapture log;
  item_->updateTheme("night", 2);
  EXPECT_TRUE(log.Contains("themeHandler create error theme:night, mode:2"));
  view_.themes = nullptr;
}

}  // namespace
}  // namespace polyline_layout_test
}  // namespace veld
