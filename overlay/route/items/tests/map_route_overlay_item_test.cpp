// The route line item: passed colours from the overlay and the theme, the
// themed palette, the flowing-arrow switch, the layouts with their
// renderers and draw-order keys, and the occlusion pass; the earth-centred
// build on a globe view.
#include "overlay/route/items/map_route_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "overlay/route/items/map_polymultiline3d_color_overlay_item.h"
#include "overlay/route/items/route_line_renderers.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {
namespace route_item_test {
namespace {

constexpr int32_t kLineTexture = 91;
constexpr int32_t kBorderTexture = 92;
constexpr char kThemeKey[] = "@Color_routeLine";

// A route item that can be made an arrow item, as the route overlay does.
class TestRouteItem : public MapRouteOverlayItem {
 public:
  TestRouteItem(bool useColorProperty, bool arrow) : MapRouteOverlayItem(0, useColorProperty, false) {
    // The arrow type is set during construction, before a theme or a flow switch can reach the
    // item, since both act differently on arrow items.
    if (arrow) addItemType(kItemTypeBitRouteArrow);
  }
};

// Reports an upload as done without touching the GPU, so layouts can use the texture with the
// test's render system.
class RouteTexture : public CMapOverlayTexture {
 public:
  explicit RouteTexture(vitrel::RenderSystem* rs) : CMapOverlayTexture(rs) {}
  bool uploadTexture(IMapView*) override { return true; }
};

class RouteItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    view_.themes = &themes_;
    for (int32_t id : {kLineTexture, kBorderTexture}) {
      auto texture = vitrel::MakeSmart<RouteTexture>(&view_.rs);
      // Four by four pixels of four bytes make 64 bytes, and 255 throughout is opaque white.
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
  }
  void TearDown() override {
    for (TestRouteItem* item : items_) {
      // Both passes are emptied while the item, overlay and view are still connected. The
      // renderers that Laid returned are borrowed from these queues and must not be used after
      // this.
      item->LineQueues().clearQueues(false);
      item->LineQueues().clearQueues(true);
      item->setOwner(nullptr);
    }
    overlay_->getImpl()->setMapView(nullptr);
  }
  TestRouteItem* Make(bool useColorProperty, bool arrow = false) {
    owned_.push_back(vitrel::MakeSmart<TestRouteItem>(useColorProperty, arrow));
    TestRouteItem* item = owned_.back().Get();
    item->setOwner(overlay_->getImpl());
    item->setWidths(8, 12);
    // The two passed colours differ in each colour byte, so a test can tell from the blue byte
    // alone, 0x33 or 0x66, which one a renderer received.
    item->setPassedColors(0xFF112233u, 0xFF445566u);
    PolylineTexturePair pair;
    pair.lineTextureId = kLineTexture;
    pair.borderTextureId = kBorderTexture;
    item->Textures().setLineTextures(pair);
    items_.push_back(item);
    return item;
  }
  // A three-point route in 2D and 3D with distances.
  static void SetRoute(TestRouteItem* item) {
    const std::vector<Coord3D<double>> points = {Pixel(-100, 0, 20), Pixel(0, 30, 20), Pixel(100, 0, 20)};
    item->Points().setPointsTotalNum(3);
    item->setPoints(points.data(), 3, kOverlayCoordWorld20);
    item->set2DPointDistance(Distances(points).data(), 3);
    item->Points().setPoints3DTotalNum(3);
    item->setPoints3D(points.data(), 3, kOverlayCoordWorld20);
    item->set3DPointDistance(Distances(points).data(), 3);
  }
  static void SetPalette(TestRouteItem* item) {
    std::vector<float> palette;
    // Builds 40 colours of four floats. Red climbs from 0.0 to 0.9 and starts over every ten
    // entries, so entry 3 has red 0.3; the other channels stay fixed.
    for (int32_t i = 0; i < 40; ++i) palette.insert(palette.end(), {0.1f * (i % 10), 0.5f, 0.25f, 1.0f});
    item->colors().setPalette(palette.data(), palette.data(), palette.data(), palette.data(), 40);
  }
  // The renderers of one pass after a layout.
  std::vector<vitrel::Renderer*> Laid(TestRouteItem* item, bool is3D, bool second) {
    vitrel::LayoutParameter layout(&view_.framework);
    item->recalculate(&view_, is3D);
    item->LayoutLine(&view_, &layout, second);
    std::vector<vitrel::Renderer*> out;
    vitrel::RefQueueSet* queues = item->LineQueues().getQueues(second);
    for (uint32_t i = 0; queues != nullptr && i < queues->Count(); ++i) out.push_back(queues->GetQueue()->GetAt(i));
    return out;
  }

  RouteTestView view_;
  RouteThemes themes_;
  MapOverlayWrap overlay_;
  std::vector<vitrel::SmartPtr<TestRouteItem>> owned_;
  std::vector<TestRouteItem*> items_;
};

// Packs a draw-order key: a above bit 32, b from bit 24 and c below it, so a weighs most when keys
// are compared. The parts must not overlap, which holds for c under 16777216 and b under 256. For
// b = 3 and c = 122347 the lower half is 50331648 + 122347 = 50453995.
int64_t Key(uint64_t a, uint64_t b, uint64_t c) { return static_cast<int64_t>((a << 32) | (b << 24) | c); }

TEST_F(RouteItemTest, ThemePassedColoursFollowTheItemKindAndTheSameKeyAppliesOnce) {
  // The number is 0xFF0000FF in decimal. The theme names just the second passed colour, so the
  // first must keep the value set on the item.
  themes_.values[kThemeKey] = R"({"passedColor1": 4278190335})";
  TestRouteItem* line = Make(false);
  TestRouteItem* arrow = Make(false, true);
  line->setThemeTokenKey(kThemeKey);
  // The repeated key is deliberate: the counts below stay at one property created and one
  // released, which shows that the second call did not read the theme again.
  line->setThemeTokenKey(kThemeKey);
  EXPECT_EQ(themes_.created, 1);
  EXPECT_EQ(themes_.released, 1);
  EXPECT_TRUE(line->hasThemedPassedColors());
  EXPECT_EQ(line->passedColor(false), 0xFF112233u);
  EXPECT_EQ(line->passedColor(true), 0xFF0000FFu);
  arrow->setThemeTokenKey(kThemeKey);
  // An arrow item does not take passed colours from the theme and goes on using those set on it.
  EXPECT_FALSE(arrow->hasThemedPassedColors());
  EXPECT_EQ(arrow->passedColor(true), 0xFF445566u);

  // An empty value clears the theme's colours again.
  themes_.values[kThemeKey] = "";
  // The key is unchanged, and setting the same key again does nothing, so the new value has to
  // come in through updateTheme.
  line->updateTheme("day", 1);
  EXPECT_FALSE(line->hasThemedPassedColors());
  EXPECT_EQ(line->passedColor(true), 0xFF445566u);
}

TEST_F(RouteItemTest, ThemedPaletteEntriesInsideThePaletteAreUsed) {
  TestRouteItem* item = Make(false);
  // The palette has 40 entries, so index 99 in the first theme lies outside it and index 3 in the
  // second lies inside.
  SetPalette(item);
  item->colors().setColorIndex(3);
  item->Avoidance().setAvoidanceOnTop(true);  // selected: the fill palette
  // Keeps the unthemed colour, so that the checks below can tell whether a theme entry really took
  // effect.
  const int32_t plain = item->getFillColor();
  // The colour is 0xFFFF0000 in decimal, opaque red. Its entry points outside the palette, so it
  // is dropped and the themed palette stays off.
  themes_.values[kThemeKey] = R"({"colorPalette": [{"textureId": 99, "fillColor": 4294901760}]})";
  item->setThemeTokenKey(kThemeKey);
  EXPECT_FALSE(item->colors().statusProperty()->useThemedPalette);
  EXPECT_EQ(item->getFillColor(), plain);

  // The entry index now equals the colour index chosen above, so the item's own fill colour must
  // change.
  themes_.values[kThemeKey] = R"({"colorPalette": [{"textureId": 3, "fillColor": 4294901760}]})";
  item->updateTheme("day", 1);
  EXPECT_TRUE(item->colors().statusProperty()->useThemedPalette);
  EXPECT_NE(item->getFillColor(), plain);
  // Red at full strength (the packing truncates 255 x 0.99960 to 254).
  EXPECT_GE(static_cast<uint32_t>(item->getFillColor()) >> 16 & 0xFF, 0xFEu);

  // A theme without a palette switches the themed palette off again instead of leaving the entries
  // of the previous theme in use.
  themes_.values[kThemeKey] = R"({"passedColor0": 1})";
  item->updateTheme("day", 1);
  EXPECT_FALSE(item->colors().statusProperty()->useThemedPalette);
}

// Both items get the same calls, route and zoom, so the item kind alone explains the difference.
// On a line the request is dropped when it is made, and the later recalculation leaves its flow
// off.
TEST_F(RouteItemTest, ArrowFlowIsAnArrowItemsSwitch) {
  TestRouteItem* line = Make(false);
  TestRouteItem* arrow = Make(false, true);
  line->setArrowFlow(true);
  arrow->setArrowFlow(true);
  EXPECT_FALSE(line->getArrowFlow());
  EXPECT_TRUE(arrow->getArrowFlow());
  SetRoute(arrow);
  SetRoute(line);
  view_.route.zoom = 15.0f;
  arrow->recalculate(&view_, false);
  line->recalculate(&view_, false);
  EXPECT_EQ(arrow->flow().state, kRouteFlowSet);
  EXPECT_EQ(line->flow().state, kRouteFlowOff);
}

// Where the second draw sorts depends on the data. Without 3D colour data the copy adds one to the
// lowest part of the key, 122347 to 122348; with it the copy adds one to the middle part, 2 to 3,
// and the lowest part stays.
TEST_F(RouteItemTest, OcclusionIn3DDrawsTheLineAndItsTranslucentCopyWithTheTablesKeys) {
  const struct {
    const char* name;
    bool colorProperty;
    bool colorData;
    int64_t keys[2];
  } cases[] = {
      {"status, plain 3D", false, false, {Key(9000002, 3, 122347), Key(9000002, 3, 122348)}},
      {"colour, plain 3D", true, false, {Key(9000002, 3, 122345), Key(9000002, 3, 122346)}},
      {"status, 3D statuses", false, true, {Key(2000004, 2, 122346), Key(2000004, 3, 122346)}},
      {"colour, 3D colours", true, true, {Key(2000004, 0, 122346), Key(2000004, 1, 122346)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRouteItem* item = Make(c.colorProperty);
    SetRoute(item);
    SetPalette(item);
    // The arrays hold one value for each of the three route points. Which setter is used follows
    // the item's colour property, since status and colour items keep different data.
    if (c.colorData) {
      const int32_t values[] = {1, 2, 3};
      const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                                static_cast<int32_t>(0xFF0000FFu)};
      if (c.colorProperty) {
        item->colors().setColors3D(colors, colors, 3);
      } else {
        item->colors().setStatus3D(values, 3);
      }
    }
    item->Options().setFlagB(true);
    // Two renderers are expected in drawing order: the line itself, then its copy. The assertion
    // on the size protects the indexing that follows.
    const std::vector<vitrel::Renderer*> drawn = Laid(item, true, false);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->GetCommandToken().key, c.keys[0]);
    EXPECT_EQ(drawn[1]->GetCommandToken().key, c.keys[1]);
    // The copy is translucent and tests depth without the depth test value.
    const vitrel::DepthStencilDesc first = drawn[0]->GetStateDescr().GetDepthStencilDesc();
    const vitrel::DepthStencilDesc copy = drawn[1]->GetStateDescr().GetDepthStencilDesc();
    EXPECT_EQ(first.depth_test, 1u);
    EXPECT_EQ(copy.depth_test, 0u);

    // Without the occlusion flag: one draw with t = 0.
    item->Options().setFlagB(false);
    // Makes the second layout start from a fresh build, so the single draw comes from the cleared
    // flag and not from a mesh laid out under the old setting.
    item->setMeshValid(false);
    const std::vector<vitrel::Renderer*> once = Laid(item, true, false);
    ASSERT_EQ(once.size(), 1u);
    // Clearing the flag removes the copy but does not move the line itself, which keeps the first
    // key.
    EXPECT_EQ(once[0]->GetCommandToken().key, c.keys[0]);
  }
}

TEST_F(RouteItemTest, ARouteDrawnWithoutAPostureKeepsItsMatrixAndASparseMeshIsRefused) {
  // Three 32-byte vertices read at offsets 0, 12 and 24, a distance each,
  // and one triangle.
  std::vector<uint8_t> bytes(3 * 32, 0);
  const std::vector<float> distances = {0.0f, 1.0f, 2.0f};
  const std::vector<uint16_t> indexes = {0, 1, 2};
  OverlayLineMesh mesh;
  const int32_t entries[3] = {kLineMeshPositions, kLineMeshAttributes, kLineMeshTexCoords};
  // Each stream starts 12 bytes later in the same 96 bytes, so the sizes are 96, 84 and 72 and the
  // streams all end with the buffer. Leaving out the subtraction would claim bytes beyond it.
  for (int32_t i = 0; i < 3; ++i) {
    mesh.strides[entries[i]] = 32;
    mesh.data[entries[i]] = bytes.data() + 12 * i;
    mesh.sizes[entries[i]] = 3 * 32 - 12 * i;
  }
  // Distances lie in an array of their own, one float per vertex, so their stride is 4 and not 32.
  mesh.strides[kLineMeshRouteStream] = 4;
  mesh.data[kLineMeshRouteStream] = distances.data();
  mesh.sizes[kLineMeshRouteStream] = static_cast<int32_t>(distances.size() * sizeof(float));
  mesh.data[kLineMeshIndexes] = indexes.data();
  mesh.sizes[kLineMeshIndexes] = static_cast<int32_t>(indexes.size() * sizeof(uint16_t));
  mesh.vertexCount = 3;
  mesh.indexCount = 3;
  OverlayLinePass pass;
  pass.texture = view_.textures->textures[kLineTexture].Get();
  vitrel::LayoutParameter layout(&view_.framework);
  vitrel::RefQueueSet queues;

  // No view: the renderer's own matrix stays the identity it was made with.
  ASSERT_TRUE(DrawRouteMesh(nullptr, &layout, &queues, mesh, pass, vitrel::CommandToken(), RouteLinePalette()));
  ASSERT_EQ(queues.Count(), 1u);
  auto* renderer = dynamic_cast<OverlayLineRenderer*>(queues.GetQueue()->GetAt(0));
  ASSERT_NE(renderer, nullptr);
  // A freshly made parameter block supplies the expected matrix, so the test does not spell out
  // the identity itself.
  const maco::DistanceLineMaterialParam made;
  EXPECT_EQ(memcmp(renderer->GetDistanceParam()->mvp_matrix, made.mvp_matrix, sizeof made.mvp_matrix), 0);
  // Emptied so that the count after the refused draw shows whether that draw queued anything. The
  // renderer pointer above is not used past this point.
  queues.Clear();

  // A distance stream a vertex short is refused.
  mesh.sizes[kLineMeshRouteStream] = 2 * sizeof(float);
  EXPECT_FALSE(DrawRouteMesh(nullptr, &layout, &queues, mesh, pass, vitrel::CommandToken(), RouteLinePalette()));
  EXPECT_EQ(queues.Count(), 0u);
}

TEST_F(RouteItemTest, FlatLayoutsPickTheRendererOfTheItemsColourData) {
  // Status route with 2D statuses: the status renderer with the palette,
  // the passed colour and the split.
  TestRouteItem* status = Make(false);
  SetRoute(status);
  SetPalette(status);
  const int32_t values[] = {1, 2, 3};
  status->colors().setStatus(values, 3);
  status->setSplit2DPosition(50.0f);
  // With the occlusion flag off the layout gives a single draw, which the size check below relies
  // on.
  status->Options().setFlagB(false);
  std::vector<vitrel::Renderer*> drawn = Laid(status, false, false);
  ASSERT_EQ(drawn.size(), 1u);
  auto* statusRenderer = dynamic_cast<OverlayStatusRouteLineRenderer*>(drawn[0]);
  ASSERT_NE(statusRenderer, nullptr);
  EXPECT_EQ(drawn[0]->GetCommandToken().key, Key(2000004, 0, 122347));
  vitrel::DistanceStatusLineMaterialParam* p = statusRenderer->GetStatusParam();
  // The whole palette reaches the renderer, 40 colours of four floats, and not just the three
  // statuses the route uses.
  EXPECT_EQ(p->StatusColors().size(), 40u * 4u);
  // The third width parameter carries the split position set on the item.
  EXPECT_FLOAT_EQ(p->width_param[2], 50.0f);
  // Index 2 is the blue channel. 0x33 comes from the first passed colour, as this is not the
  // border pass.
  EXPECT_NEAR(p->passed_color[2], 0x33 / 255.0f, 1e-6f);

  // Colour route with 2D colours: the colour renderer; border pass takes
  // the second passed colour.
  TestRouteItem* colour = Make(true);
  SetRoute(colour);
  const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                            static_cast<int32_t>(0xFF0000FFu)};
  colour->colors().setColors(colors, colors, 3);
  colour->Options().setFlagB(false);
  // The last argument asks for the second pass, the border. That is why the blue byte below is
  // 0x66 from the second passed colour and the border flag is set.
  drawn = Laid(colour, false, true);
  ASSERT_EQ(drawn.size(), 1u);
  auto* colorRenderer = dynamic_cast<OverlayColorRouteLineRenderer*>(drawn[0]);
  ASSERT_NE(colorRenderer, nullptr);
  EXPECT_EQ(drawn[0]->GetCommandToken().key, Key(2000004, 0, 122346));
  EXPECT_NEAR(colorRenderer->GetDistanceParam()->passed_color[2], 0x66 / 255.0f, 1e-6f);
  EXPECT_EQ(colorRenderer->GetDistanceParam()->border_flag, 1);

  // No colour data: the plain distance renderer.
  TestRouteItem* plain = Make(false);
  SetRoute(plain);
  plain->Options().setFlagB(false);
  drawn = Laid(plain, false, false);
  ASSERT_EQ(drawn.size(), 1u);
  // The cast shows that the renderer is of the distance line family. The middle part of the key, 1
  // here against 0 in the cases above, sets the plain line apart as well.
  EXPECT_NE(dynamic_cast<OverlayLineRenderer*>(drawn[0]), nullptr);
  EXPECT_EQ(drawn[0]->GetCommandToken().key, Key(2000004, 1, 122345));
}

TEST_F(RouteItemTest, FlatOcclusionFollowsTheViewsRenderStateAndAsksForItsPass) {
  TestRouteItem* item = Make(false);
  SetRoute(item);
  item->Options().setFlagB(true);
  std::vector<int32_t> passes;
  // The recalculation comes first because the answer depends on whether the item is currently
  // shown flat or in 3D.
  item->recalculate(&view_, false);
  item->addOcclusionPass(passes);
  EXPECT_TRUE(passes.empty());
  // The item's own flag is not enough: the view's state machine must also hold this value as true.
  // Before it is defined, the call above adds no pass.
  ASSERT_TRUE(vitrel::ParameterTable(view_.getStateMachine()).DefineBool(kRouteOcclusionRenderState, true));
  item->addOcclusionPass(passes);
  EXPECT_EQ(passes, (std::vector<int32_t>{kRouteOcclusionPass}));
  // The frame's depth base is below 338 here: one opaque draw, t = 0,
  // without the depth test value.
  const std::vector<vitrel::Renderer*> drawn = Laid(item, false, false);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->GetCommandToken().key, Key(2000004, 1, 122345));
  EXPECT_EQ(drawn[0]->GetStateDescr().GetDepthStencilDesc().depth_test, 0u);
  // In 3D the item asks for no pass.
  passes.clear();
  item->recalculate(&view_, true);
  item->addOcclusionPass(passes);
  EXPECT_TRUE(passes.empty());
}

// --- globe views ---------------------------------------------------------------------

// A route view over a working camera set (map and globe controls): the
// view's globe state is the set's, switched with the posture's scene.
class GlobeRouteView : public RouteTestView {
 public:
  // Places the camera at zoom 15 over the point that Pixel measures from and recalculates, so the
  // posture is usable before an item asks for it.
  GlobeRouteView() : rig(512, 512) {
    rig->setZoomLevel(15.0f);
    rig->setMapCenter(kCentre, kCentre, 0.0);
    rig->recalculate();
  }
  // The interface method is const while the rig hands out a posture that can be changed, hence the
  // cast.
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  // Shares the rig's state machine, so an item reads the same globe flag that the camera switch
  // sets.
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  // The globe camera (true) or the map camera.
  void ShowGlobe(bool on) {
    // The refresh has to follow the scene change, since the items read the camera and the globe
    // flag straight afterwards.
    rig->state().switchCameraScene(on ? kPostureSceneIndoor : kPostureSceneNormal);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

// A status route item that keeps the positions its builder held at the
// upload.
class PositionsRouteItem : public MapRouteOverlayItem {
 public:
  PositionsRouteItem() : MapRouteOverlayItem(0, false, false) {}
  void createMeshBuffers(IMapView* view) override {
    positions.clear();
    if (OverlayLineBuilder* b = lineBuilder()) {
      int32_t bytes = 0;
      const uint8_t* data = b->getStream(kRouteStreamPosition, bytes);
      // A vertex is taken only if its 12 position bytes fit in the stream, so a short tail is
      // skipped and a null stream gives no positions.
      for (int32_t at = 0; data != nullptr && at + 12 <= bytes; at += kStatusLineStride) {
        float p[3];
        // Copied bytewise because the stream is a plain byte array, which may not be read through
        // a float pointer.
        memcpy(p, data + at, sizeof p);
        positions.push_back({p[0], p[1], p[2]});
      }
    }
    MapRouteOverlayItem::createMeshBuffers(view);
  }
  std::vector<vitrel::Vector3d> positions;
};

// Turns a level 20 world pixel into longitude and latitude and then into a point on the sphere at
// height 0. This gives the tests expected positions that do not come from the line builder.
void EcefOf(double x, double y, double out[3]) {
  double lon = 0.0, lat = 0.0;
  PixelToLonLat(20, x, y, lon, lat);
  LonLatToSphere(lon, lat, 0.0, kEarthRadius, out[0], out[1], out[2]);
}

// Screen pixels (y down) of an earth-centred point through a published
// block's model-view-projection.
bool BlockScreen(const RenderEffectParamBlock& block, const double p[3], double side, double* sx, double* sy) {
  const float* m = block.mvp.m;
  double clip[4];
  // The matrix is stored by columns: m[12 + r] is the translation of row r, and the point's w is
  // taken as 1.
  for (int r = 0; r < 4; ++r) clip[r] = m[12 + r] + m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2];
  // A point whose w is not positive lies behind the camera and has no screen position. The outputs
  // are left untouched, so callers must check the result. Writing the test as a negation also
  // rejects a NaN.
  if (!(clip[3] > 0.0)) return false;
  *sx = (clip[0] / clip[3] + 1.0) * 0.5 * side;
  *sy = (1.0 - clip[1] / clip[3]) * 0.5 * side;
  return true;
}

class GlobeRouteItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    for (auto& item : items_) item->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // A route of three points about the view's centre, with traffic
  // statuses unless `plain`.
  PositionsRouteItem* Make(bool plain) {
    // The list keeps the item alive for the whole test, and TearDown detaches each of its items
    // from the overlay.
    items_.push_back(vitrel::MakeSmart<PositionsRouteItem>());
    PositionsRouteItem* item = items_.back().Get();
    item->setOwner(overlay_->getImpl());
    item->setWidths(8, 12);
    const std::vector<Coord3D<double>> points = {Pixel(-3000, 0), Pixel(0, 2000), Pixel(3000, 0)};
    item->Points().setPointsTotalNum(3);
    item->setPoints(points.data(), 3, kOverlayCoordWorld20);
    item->set2DPointDistance(Distances(points).data(), 3);
    if (!plain) {
      // The statuses lead the item to the status builder, which can build on the globe. A plain
      // item lacks them and so has no globe mode.
      const int32_t statuses[] = {1, 2, 3};
      item->colors().setStatus(statuses, 3);
    }
    return item;
  }
  // Publishes the item's camera parameters and reads them back as a renderer would: update first,
  // then Acquire, then the block. The block belongs to the item's buffer, and a null result means
  // that there is no buffer.
  const RenderEffectParamBlock* Published(PositionsRouteItem* item) {
    item->updateRenderParams(&view_);
    RenderEffectParamBuffer* buffer = item->LineQueues().getRenderParameters(false);
    if (buffer == nullptr) return nullptr;
    buffer->Acquire();
    return buffer->ReadBlock();
  }

  GlobeRouteView view_;
  MapOverlayWrap overlay_;
  std::vector<vitrel::SmartPtr<PositionsRouteItem>> items_;
};

// On a globe view the route's mesh is earth-centred (every vertex on the
// sphere, within the line's width of the route) and its camera block is
// the globe camera's: the route's points land where the posture projects
// them, and the block's width scale is the ground metres of one pixel
// there. Leaving the globe builds the plane mesh again, relative to the
// view's centre.
TEST_F(GlobeRouteItemTest, RouteBuildsOnTheGlobeWhileTheViewShowsItAndInThePlaneAfter) {
  PositionsRouteItem* item = Make(false);
  ASSERT_TRUE(item->recalculate(&view_, false));
  EXPECT_FALSE(item->LineQueues().builtOnGlobe());
  ASSERT_FALSE(item->positions.empty());
  // Plane positions are offsets from the view's centre, at most 3000 and 2000 along the route plus
  // the line's width, so they stay far below the limit.
  for (const vitrel::Vector3d& p : item->positions) ASSERT_LT(fabs(p.x) + fabs(p.y), 20000.0);

  view_.ShowGlobe(true);
  ASSERT_TRUE(view_.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  // No call invalidates the item between the two frames: the switch to the globe must force the
  // rebuild by itself.
  ASSERT_TRUE(item->recalculate(&view_, false));
  EXPECT_TRUE(item->LineQueues().builtOnGlobe());
  ASSERT_FALSE(item->positions.empty());
  // The corners of the route in the order in which Make lists them, so neighbouring entries are
  // the ends of a leg.
  double route[3][3];
  EcefOf(kCentre - 3000, kCentre, route[0]);
  EcefOf(kCentre, kCentre + 2000, route[1]);
  EcefOf(kCentre + 3000, kCentre, route[2]);
  for (const vitrel::Vector3d& p : item->positions) {
    const double r = sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A float near the earth's radius in metres moves in steps of 0.5, and a flat strip over a
    // sphere leaves it slightly, so the radius cannot match exactly.
    ASSERT_NEAR(r, kEarthRadius, 5.0);
    // Near the route's two legs (their chords; 600 m long each).
    double nearest = 1e30;
    for (int leg = 0; leg < 2; ++leg) {
      const double* a = route[leg];
      const double* b = route[leg + 1];
      double ab[3], ap[3];
      for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ap[k] = (k == 0 ? p.x : k == 1 ? p.y : p.z) - a[k];
      }
      // Projects the vertex onto the leg: t is 0 at its start and 1 at its end. Clamping measures
      // vertices beyond an end to the corner itself; otherwise they would count as close to an
      // endless line.
      double t = (ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
      t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) d2 += (ap[k] - t * ab[k]) * (ap[k] - t * ab[k]);
      // A vertex has to be close to one of the legs and not to both, so the smaller distance
      // counts.
      nearest = fmin(nearest, sqrt(d2));
    }
    EXPECT_LT(nearest, 60.0) << p.x << ", " << p.y << ", " << p.z;
  }

  const RenderEffectParamBlock* block = Published(item);
  ASSERT_NE(block, nullptr);
  IMapPosture* posture = view_.getPosture();
  // The same earth point goes to the screen by two ways, through the posture and through the
  // published matrix. If the block held another camera or another origin, the two would part by
  // far more than 1.5 pixels.
  for (const auto& p : route) {
    float wantX = 0.0f, wantY = 0.0f;
    ASSERT_TRUE(posture->worldToScreen(p[0], p[1], p[2], wantX, wantY));
    double gotX = 0.0, gotY = 0.0;
    // 512 is the side of the view that the rig was made with; another value would scale both
    // coordinates wrongly.
    ASSERT_TRUE(BlockScreen(*block, p, 512.0, &gotX, &gotY));
    EXPECT_NEAR(gotX, wantX, 1.5);
    EXPECT_NEAR(gotY, wantY, 1.5);
  }
  // 100 pixels of ground along the first leg, at the view's middle.
  ASSERT_GT(block->width_scale, 0.0f);
  double centre[3], along[3];
  // The two points lie one world pixel apart in x, which gives a direction along the ground at the
  // centre. Its length is divided out below, so the size of that step does not matter.
  EcefOf(kCentre, kCentre, centre);
  EcefOf(kCentre + 1.0, kCentre, along);
  double unit[3], length = 0.0;
  for (int k = 0; k < 3; ++k) length += (along[k] - centre[k]) * (along[k] - centre[k]);
  length = sqrt(length);
  // Moves 100 times the width scale from the centre along that direction. If the scale is the
  // metres of one pixel, the point lands 100 pixels away on the screen, as checked below.
  for (int k = 0; k < 3; ++k) unit[k] = centre[k] + (along[k] - centre[k]) / length * 100.0 * block->width_scale;
  double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
  ASSERT_TRUE(BlockScreen(*block, centre, 512.0, &ax, &ay));
  ASSERT_TRUE(BlockScreen(*block, unit, 512.0, &bx, &by));
  EXPECT_NEAR(hypot(bx - ax, by - ay), 100.0, 3.0);

  view_.ShowGlobe(false);
  ASSERT_TRUE(item->recalculate(&view_, false));
  EXPECT_FALSE(item->LineQueues().builtOnGlobe());
  ASSERT_FALSE(item->positions.empty());
  for (const vitrel::Vector3d& p : item->positions) ASSERT_LT(fabs(p.x) + fabs(p.y), 20000.0);
}

// A route line whose builder has no globe mode (no colour data) is not
// built on a globe view, and says so once; back in the plane it builds.
TEST_F(GlobeRouteItemTest, LineWithoutGlobeModeIsRefusedWithALogLineOnTheGlobe) {
  PositionsRouteItem* item = Make(true);
  view_.ShowGlobe(true);
  // The capture starts after the switch to the globe, so it sees what the recalculations log.
  routetest::RouteLogCapture log;
  item->recalculate(&view_, false);
  EXPECT_FALSE(item->meshBuffers().present);
  EXPECT_TRUE(log.Contains("no globe mode")) << log.Text();
  log.Clear();
  // Forces another build attempt. Without it a quiet second frame could simply mean that the item
  // had nothing to do, and the missing log line would prove nothing.
  item->invalidate();
  item->recalculate(&view_, false);
  EXPECT_FALSE(item->meshBuffers().present);
  EXPECT_FALSE(log.Contains("no globe mode")) << "said once per switch";

  view_.ShowGlobe(false);
  // After the switch back the item must recover by itself: the refusal on the globe may not leave
  // it marked as finished.
  ASSERT_TRUE(item->recalculate(&view_, false));
  EXPECT_TRUE(item->meshBuffers().present);
}

// The coloured polyline item and the multi-line item (two segments) build
// earth-centred on the globe too, and in the plane again after it.
TEST_F(GlobeRouteItemTest, ColouredAndMultiLineItemsBuildOnTheGlobeAndInThePlaneAfter) {
  auto coloured = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(0, false);
  auto multi = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyMultiLine3DColorOverlayItem>>(0, false);
  const std::vector<Coord3D<double>> points = {Pixel(-3000, 0), Pixel(0, 2000), Pixel(3000, 0)};
  coloured->impl()->setPoints(points.data(), 3, kOverlayCoordWorld20);
  // Makes one segment of three points, shifted by dy. The two segments run level, 1500 apart, both
  // relative to the same centre.
  auto segment = [](double dy) {
    std::vector<vitrel::Vector3d> out;
    for (double dx : {-3000.0, 0.0, 3000.0}) out.push_back({kCentre + dx, kCentre + dy, 0.0});
    return out;
  };
  multi->impl()->setMultiPoints({segment(0.0), segment(1500.0)}, kOverlayCoordWorld20);
  const int32_t colors[3] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                             static_cast<int32_t>(0xFF0000FFu)};
  // Both items are driven through the coloured polyline base class, so the same checks hold for
  // the single line and the multi-line.
  for (MapPolyline3DColorOverlayItem* item :
       {coloured->impl(), static_cast<MapPolyline3DColorOverlayItem*>(multi->impl())}) {
    SCOPED_TRACE(item == coloured->impl() ? "coloured" : "multi-line");
    item->setOwner(overlay_->getImpl());
    item->setWidths(8, 2);
    item->setColors(colors, colors, 3);
    // The globe comes first, so the plane turn also shows that a mesh built earth-centred is
    // replaced when the view leaves the globe.
    for (bool globe : {true, false}) {
      SCOPED_TRACE(globe ? "globe" : "plane");
      view_.ShowGlobe(globe);
      ASSERT_TRUE(item->recalculate(&view_, false));
      EXPECT_EQ(item->LineQueues().builtOnGlobe(), globe);
      ASSERT_TRUE(item->isColorBuilderInUse());
      OverlayLineBuilder* builder = item->lineBuilder();
      int32_t bytes = 0;
      // The mesh is read from the builder after the recalculation, without a recording subclass,
      // so these items must still hold their vertices at this point.
      const uint8_t* data = builder->getStream(kRouteStreamPosition, bytes);
      ASSERT_NE(data, nullptr);
      ASSERT_GT(builder->getVertexCount(), 0);
      for (int32_t v = 0; v < builder->getVertexCount(); ++v) {
        float p[3];
        // The stride comes from the builder in use, so the loop holds for either item, and the
        // offset is computed in size_t before it is added.
        memcpy(p, data + static_cast<size_t>(v) * builder->getStride(), sizeof p);
        // The squares are taken in double. A coordinate of several million squared has more digits
        // than a float keeps, which would blur a check to within 5.
        const double r = sqrt(static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1] +
                              static_cast<double>(p[2]) * p[2]);
        if (globe) {
          ASSERT_NEAR(r, kEarthRadius, 5.0) << v;
        } else {
          ASSERT_LT(r, 20000.0) << v;
        }
      }
    }
    // These items are local to the test and TearDown does not know them, so each is detached here
    // before it and the overlay go.
    item->setOwner(nullptr);
  }
}

}  // namespace
}  // namespace route_item_test
}  // namespace veld
