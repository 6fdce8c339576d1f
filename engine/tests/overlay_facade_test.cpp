// The overlay facade and its wrappers over a view's overlays facet:
// creation of the four kinds, priorities and re-sorting, the polyline and
// arrow options, route forwarding and the junction view's hit handling.
#include "engine/overlay_facade.h"

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/arrow/map_arrow3d_overlay_item.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_vector_overlay_inner_impl.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "overlay/route/tests/route_forms_test_support.h"
#include "overlay/route/tests/route_log_capture.h"
#include "platform/tests/wait_until.h"
#include "qtk/geo_converter.h"

namespace {

using orvo_app::OverlayFacade;
using orvo_app::OverlayHandle;

// A junction view whose hit test answers what the test sets and reports
// one hit to the callback.
class FacadeTestVectorOverlay : public veld::MapVectorOverlay {
 public:
  explicit FacadeTestVectorOverlay(bool flag) : veld::MapVectorOverlay(flag) {}
  int32_t hitTest(const uint32_t rect[4], const veld::VectorHitCallback& callback) override {
    for (int i = 0; i < 4; ++i) lastRect[i] = rect[i];
    ++hitTests;
    ranOn = std::this_thread::get_id();
    if (callback) callback(this, 11, 22);
    return answer;
  }
  // Keeps what reaches the overlay; answers dataAnswer.
  int32_t setVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length,
                        VectorCrossModelInfo*) override {
    lastAttr = attr;
    lastData = data;
    lastLength = length;
    if (data != nullptr && length > 0) lastFirstByte = data[0];
    ranOn = std::this_thread::get_id();
    return dataAnswer;
  }
  void getImageArea(int32_t& width, int32_t& height) const override {
    width = areaWidth;
    height = areaHeight;
  }
  // A read-back request: answered at once with RGBA bytes (red i, green
  // 2i, blue 3i, alpha 255 for pixel i), as the render thread would.
  int32_t captureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height,
                            veld::VectorScreenshotListener listener, void* context) override {
    captures.push_back({x, y, width, height});
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i * 4 < rgba.size(); ++i) {
      rgba[i * 4] = static_cast<uint8_t>(i);
      rgba[i * 4 + 1] = static_cast<uint8_t>(2 * i);
      rgba[i * 4 + 2] = static_cast<uint8_t>(3 * i);
      rgba[i * 4 + 3] = 255;
    }
    listener(rgba.data(), width, height, context);
    return 3;
  }
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
  std::vector<std::vector<int32_t>> captures;
  VectorCrossAttr lastAttr;
  const uint8_t* lastData = nullptr;
  int32_t lastLength = 0;
  int32_t answer = 0;
  int32_t dataAnswer = 0;
  int32_t hitTests = 0;
  uint8_t lastFirstByte = 0;
  // The thread of the last data add or hit test.
  std::thread::id ranOn;
  uint32_t lastRect[4] = {0, 0, 0, 0};
};

class FacadeTestFacet : public veld::CMapOverlaysOperatorImpl {
 public:
  FacadeTestFacet() : veld::CMapOverlaysOperatorImpl(nullptr) {}
  veld::MapOverlayWrap createOverlay(int32_t type, bool flag) override {
    if (type != veld::kMapOverlayTypeVectorJunction) return veld::CMapOverlaysOperatorImpl::createOverlay(type, flag);
    auto* overlay = new FacadeTestVectorOverlay(flag);  // a counted object: the proxy adopts it
    lastVector = overlay;
    return vitrel::MakeSmart<veld::MapOverlayProxy>(overlay);
  }
  FacadeTestVectorOverlay* lastVector = nullptr;
};

class FacadeTestTextureCallback : public orvo_app::OverlayTextureCallback {
 public:
  void onTexture(const void* data, int32_t first, int32_t second) override {
    lastData = data;
    values.push_back(first);
    values.push_back(second);
  }
  void onImage(uint32_t* pixels, int32_t width, int32_t height) override {
    images.push_back(std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * height));
    sizes.push_back({width, height});
    free(pixels);
  }
  const void* lastData = nullptr;
  std::vector<int32_t> values;
  std::vector<std::vector<uint32_t>> images;
  std::vector<std::pair<int32_t, int32_t>> sizes;
};

class OverlayFacadeTest : public ::testing::Test {
 protected:
  OverlayFacadeTest()
      : facet_(vitrel::SmartPtr<FacadeTestFacet>::Adopt(new FacadeTestFacet())), facade_(facet_.Get()) {}

  std::pair<int32_t, int32_t> PriorityOf(const orvo_app::OverlayWrapper& wrapper) {
    std::pair<int32_t, int32_t> p{0, 0};
    wrapper.handle()->overlay()->Attributes().getOverlayPriority(p.first, p.second);
    return p;
  }

  vitrel::SmartPtr<FacadeTestFacet> facet_;
  OverlayFacade facade_;
};

TEST(OverlayFallbackTest, EmptyWrappersAndHandlesAnswerTheirFallbacks) {
  orvo_app::PolylineOverlayWrapper noHandle(nullptr);
  orvo_app::ArrowOverlayWrapper emptyHandle(std::make_shared<OverlayHandle>(nullptr));
  for (orvo_app::OverlayWrapper* w : std::vector<orvo_app::OverlayWrapper*>{&noHandle, &emptyHandle}) {
    EXPECT_EQ(w->getType(), 19);
    EXPECT_EQ(w->getSubType(), -1);
    EXPECT_EQ(w->getCount(), -1);
    EXPECT_EQ(w->getOverlayPriority(), -1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isClickable());
    w->setVisible(true);
    w->setOverlayOnTop(true);
    w->setOverlayPriority(3);
    w->removeItem(0);
    w->removeAll();
  }
  EXPECT_FALSE(noHandle.setPolyline(orvo_app::PolylineOptions()));
  EXPECT_FALSE(emptyHandle.setArrow(orvo_app::ArrowOptions()));
  orvo_app::VectorOverlayWrapper vector(std::make_shared<OverlayHandle>(nullptr));
  vector.installListener();
  vector.setDisplayMode(2);
  EXPECT_EQ(vector.getDisplayMode(), 0);
  EXPECT_EQ(vector.addVectorData(orvo_app::VectorDataRecord(), nullptr, 0), -1);
  EXPECT_EQ(vector.hitTest(), 2);
  orvo_app::RouteOverlayWrapper route(nullptr);
  route.addRouteItem(0, nullptr, 0, 0, nullptr, 0, nullptr, 0);
  route.setShowArrow(true);

  OverlayFacade noFacet(nullptr);
  EXPECT_EQ(noFacet.createPolylineOverlay(false), nullptr);
  EXPECT_EQ(noFacet.createArrowOverlay(false), nullptr);
  EXPECT_EQ(noFacet.createRouteOverlay(false), nullptr);
  EXPECT_EQ(noFacet.createVectorOverlay(false), nullptr);
  noFacet.addGLOverlay(&noHandle);
  noFacet.clearAllGLOverlay(1);
}

TEST_F(OverlayFacadeTest, CreatesEachKindWithItsSetUp) {
  auto polyline = facade_.createPolylineOverlay(true);
  auto arrow = facade_.createArrowOverlay(false);
  auto route = facade_.createRouteOverlay(false);
  auto vector = facade_.createVectorOverlay(false);
  ASSERT_TRUE(polyline && arrow && route && vector);
  EXPECT_EQ(polyline->getType(), 1);
  EXPECT_EQ(arrow->getType(), 4);
  EXPECT_EQ(vector->getType(), 5);
  EXPECT_EQ(route->getType(), 16);

  // Polylines and arrows start with one item of their kind.
  ASSERT_EQ(polyline->getCount(), 1);
  // Line items carry the polyline and coloured line bits beside their own.
  EXPECT_EQ(polyline->handle()->overlay()->getItemAt(0)->getItemType(), veld::kMapOverlayItemTypePolyline |
                                                                            veld::kMapOverlayItemTypePolyline3DColor |
                                                                            veld::kMapOverlayItemTypePlainPolyline);
  EXPECT_TRUE(polyline->handle()->overlay()->isThreadSafe());
  auto navi = [](const orvo_app::OverlayWrapper& w) {
    return static_cast<veld::MapNaviOverlay*>(w.handle()->overlay());
  };
  EXPECT_FALSE(navi(*polyline)->getSecondaryFlag());
  EXPECT_FALSE(navi(*route)->getSecondaryFlag());
  EXPECT_TRUE(navi(*arrow)->getSecondaryFlag());
  EXPECT_EQ(route->getCount(), 0);
  ASSERT_EQ(arrow->getCount(), 1);

  // The arrow's value is its own address, and its item has the default look.
  veld::MapBaseOverlay* arrowOverlay = arrow->handle()->overlay();
  EXPECT_EQ(arrowOverlay->Attributes().getSecondaryValue(), reinterpret_cast<uintptr_t>(arrow->handle()->wrap().Get()));
  auto item = arrowOverlay->getItemAt(0);
  // The 3D turn arrow carries the polyline's and the flat arrow's kinds too.
  ASSERT_EQ(item->getItemType(), veld::kMapOverlayItemTypeArrow | veld::kMapOverlayItemTypePlainArrow |
                                     veld::kMapOverlayItemTypePlainPolyline);
  auto* arrowItem = static_cast<veld::MapArrow3DOverlayItem*>(item->getImpl());
  const veld::PolylineTextureLayout arrowLayout = arrowItem->Textures().getTextureLayout();
  EXPECT_EQ((veld::OverlayRegion{arrowLayout.uA, arrowLayout.vA, arrowLayout.uB, arrowLayout.vB}),
            (veld::OverlayRegion{0.12f, 0.77f, 0.88f, 0.77f}));
  EXPECT_EQ(arrowItem->getItemFlag(3), 1);
  const veld::ArrowItemProperties props = arrowItem->getArrowProperties();
  EXPECT_EQ(props.arrowRegion, (veld::OverlayRegion{0.12f, 0.75f, 0.88f, 0.00f}));
  EXPECT_EQ(props.fillMode, 1);
  EXPECT_EQ(props.blendFactors[1], 17);
  EXPECT_EQ(props.animation.period, 60);
  EXPECT_EQ(props.animation.speed, 2.0f);
  EXPECT_EQ(props.alpha, 255.0);
  EXPECT_EQ(props.arrowStyle, 1);
  EXPECT_EQ(props.bodyRegion, (veld::OverlayRegion{0.35f, 0.625f, 0.65f, 0.82f}));
  EXPECT_EQ(props.tailRegion, (veld::OverlayRegion{0.10f, 0.625f, 0.90f, 0.10f}));
  EXPECT_EQ(props.headRegion, (veld::OverlayRegion{0.35f, 0.625f, 0.65f, 0.625f}));
  EXPECT_EQ(props.headValue, 0.001f);

  // Besides the wrapper's handle only the facet's store of created
  // overlays holds the proxy; the proxy alone holds the implementation.
  EXPECT_EQ(arrow->handle()->wrap()->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(arrowOverlay->GetRefCount(), vitrel::kRefCountBias);
}

TEST_F(OverlayFacadeTest, NewOverlaysGetTheirKindsDefaultPriority) {
  struct Case {
    int32_t kind;
    int32_t mapMode;
    int32_t layer;
    int32_t sub;
  } cases[] = {
      {orvo_app::kOverlayKindPolyline, 0, 80, 10},         {orvo_app::kOverlayKindRoute, 0, 1000, 0},
      {orvo_app::kOverlayKindVectorJunction, 0, 1000, 50}, {orvo_app::kOverlayKindTurnArrow, 3, 60, 40},
      {orvo_app::kOverlayKindTurnArrow, 6, 60, 40},        {orvo_app::kOverlayKindTurnArrow, 12, 60, 40},
      {orvo_app::kOverlayKindTurnArrow, 1, 120, 0},
  };
  for (const Case& c : cases) {
    auto wrapper = facade_.createOverlay(c.kind, c.mapMode);
    ASSERT_NE(wrapper, nullptr) << c.kind;
    EXPECT_EQ(wrapper->getType(), c.kind);
    EXPECT_EQ(PriorityOf(*wrapper), std::make_pair(c.layer, c.sub)) << c.kind << " mode " << c.mapMode;
  }
  EXPECT_EQ(facade_.createOverlay(2, 0), nullptr);
}

TEST_F(OverlayFacadeTest, PrioritiesFollowTheTableInAndOutOfTheView) {
  // A plain overlay of type 0 keeps its sub-priority 20 above what callers see.
  OverlayHandle plain(facet_->createOverlay(veld::kMapOverlayTypeDefault, false));
  plain.setOverlayPriority(5);
  int32_t layer = -9, sub = -9;
  plain.overlay()->Attributes().getOverlayPriority(layer, sub);
  EXPECT_EQ(sub, 25);
  EXPECT_EQ(plain.getOverlayPriority(), 5);

  auto polyline = facade_.createOverlay(orvo_app::kOverlayKindPolyline, 0);
  polyline->setOverlayPriority(5);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(80, 5));
  EXPECT_EQ(polyline->getOverlayPriority(), 5);

  facade_.addGLOverlay(polyline.get());
  polyline->setOverlayOnTop(false);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(80, 5));
  polyline->setOverlayOnTop(true);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(1000, 21));
  polyline->setOverlayPriority(7);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(1000, 7));

  // Rows outside the table change nothing.
  polyline->setOverlayPriorityOnly(22);
  polyline->setOverlayPriorityOnly(-1);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(1000, 7));
  polyline->setOverlayPriorityOnly(3);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(120, -1));

  // Once removed, the overlay still takes its priorities.
  facade_.removeGLOverlay(polyline.get());
  polyline->setOverlayOnTop(true);
  EXPECT_EQ(PriorityOf(*polyline), std::make_pair(1000, 21));
}

TEST_F(OverlayFacadeTest, AddRemoveAndClear) {
  auto polyline = facade_.createPolylineOverlay(false);
  auto arrow = facade_.createArrowOverlay(false);
  facade_.addGLOverlay(polyline.get());
  facade_.addGLOverlay(polyline.get());
  facade_.addGLOverlay(arrow.get());
  facade_.addGLOverlay(nullptr);
  EXPECT_EQ(facet_->getOverlayCount(), 2);
  facade_.removeGLOverlay(arrow.get());
  EXPECT_EQ(facet_->getOverlayCount(), 1);
  facade_.addGLOverlay(arrow.get());

  facade_.clearAllGLOverlay(0);
  EXPECT_EQ(facet_->getOverlayCount(), 0);
  EXPECT_EQ(polyline->getCount(), 1);  // kept its item
  facade_.addGLOverlay(polyline.get());
  facade_.clearAllGLOverlay(1);
  EXPECT_EQ(polyline->getCount(), 0);  // disposed of
  EXPECT_EQ(arrow->getCount(), 1);     // was not in the view
}

TEST_F(OverlayFacadeTest, SetPolylineAppliesTheOptionsToTheFirstItem) {
  auto polyline = facade_.createPolylineOverlay(false);
  orvo_app::PolylineOptions options;
  options.firstWidth = 3.9f;
  options.secondWidth = -2.7f;
  options.firstColor = 0x11;
  options.secondColor = 0x22;
  // The world centre, and the same point one world further east.
  options.points = {{134217728.0, 134217728.0, 0.0}, {134217728.0 + 268435456.0, 134217728.0, 0.0}};
  options.colors = {1, 2};
  options.sideColors = {3, 4, 5};
  options.styleValues[0] = 6;
  options.styleValues[1] = 7;
  options.itemFlag1 = 1;
  options.itemFlags[3] = 1;
  options.visible = 0;
  options.colorFlag = 1;
  options.lineRegion = {0.1f, 0.2f, 0.3f, 0.4f};
  options.lineValue = 0.5f;
  options.secondRegion = {0.6f, 0.7f, 0.8f, 0.9f};
  ASSERT_TRUE(polyline->setPolyline(options));

  auto item = polyline->handle()->overlay()->getItemAt(0);
  auto* line = static_cast<veld::MapPolyline3DColorOverlayItem*>(item->getImpl());
  EXPECT_FALSE(polyline->isVisible());
  EXPECT_FALSE(line->isItemVisible());
  int32_t a = 0, b = 0;
  line->getColors(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(0x11, 0x22));
  line->getWidths(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, -2));
  const veld::PolylineTextureLayout layout = line->Textures().getTextureLayout();
  EXPECT_EQ((veld::OverlayRegion{layout.uA, layout.vA, layout.uB, layout.vB}), options.lineRegion);
  EXPECT_EQ(layout.repeatLength, 0.5f);
  // Both points wrap to the world centre.
  std::vector<vitrel::Vector3d> points;
  line->getPoints(points);
  ASSERT_EQ(points.size(), 2u);
  for (const auto& p : points) {
    EXPECT_NEAR(p.x, 134217728.0, 1.0);
    EXPECT_NEAR(p.y, 134217728.0, 1.0);
    EXPECT_EQ(p.z, 0.0);
  }
  EXPECT_EQ(line->getPoints3D().size(), 2u);
  for (bool threeD : {false, true}) {
    EXPECT_EQ(line->getColors(threeD), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(line->getSideColors(threeD), (std::vector<int32_t>{3, 4}));
  }
  EXPECT_EQ(line->getStyle().first, 6);
  EXPECT_EQ(line->getStyle().second, 7);
  EXPECT_EQ(line->getItemFlag(1), 1);
  EXPECT_EQ(line->getItemFlag(2), 0);
  EXPECT_EQ(line->getItemFlag(5), 1);
  EXPECT_EQ(line->getColorFlag2D(), 1);
  EXPECT_EQ(line->getColorFlag3D(), 1);
}

TEST_F(OverlayFacadeTest, SetPolylineRefusesWhatItCannotApply) {
  auto polyline = facade_.createPolylineOverlay(false);
  orvo_app::PolylineOptions options;
  options.visible = 0;
  options.colors = {1, 2, 3};
  options.sideColors = {4};  // fewer side colours than colours
  EXPECT_FALSE(polyline->setPolyline(options));
  EXPECT_TRUE(polyline->isVisible());
  auto item = polyline->handle()->overlay()->getItemAt(0);
  EXPECT_TRUE(static_cast<veld::MapPolyline3DColorOverlayItem*>(item->getImpl())->getColors(false).empty());

  options.sideColors = {4, 5, 6};
  polyline->removeAll();
  EXPECT_FALSE(polyline->setPolyline(options));  // no items

  // Another kind's overlay is not touched.
  auto arrow = facade_.createArrowOverlay(false);
  orvo_app::PolylineOverlayWrapper wrong(arrow->sharedHandle());
  EXPECT_FALSE(wrong.setPolyline(options));
  EXPECT_TRUE(arrow->isVisible());
}

TEST_F(OverlayFacadeTest, SetArrowTakesPointsOnlyWhenThereAreTwo) {
  auto arrow = facade_.createArrowOverlay(false);
  auto item = arrow->handle()->overlay()->getItemAt(0);
  auto* arrowItem = static_cast<veld::MapArrow3DOverlayItem*>(item->getImpl());

  orvo_app::ArrowOptions options;
  options.width = 7.6f;
  options.firstColor = 0x0A;
  options.secondColor = 0x0B;
  options.thirdArrowValue = 0x0C;
  options.arrowValue = 9;
  options.styleValues[0] = 4;
  options.points = {134217728, 134217728};  // one point: points stay
  ASSERT_TRUE(arrow->setArrow(options));
  std::vector<vitrel::Vector3d> points;
  arrowItem->getPoints(points);
  EXPECT_TRUE(points.empty());
  int32_t a = 0, b = 0;
  arrowItem->getWidths(a, b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(15, 7));
  int32_t colors[3];
  arrowItem->getArrowColors(colors);
  EXPECT_EQ(std::vector<int32_t>(colors, colors + 3), (std::vector<int32_t>{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(arrowItem->getArrowValue(), 9);
  EXPECT_EQ(arrowItem->getStyle().first, 4);

  options.points = {134217728, 134217728, 0, 0};
  options.visible = 0;
  ASSERT_TRUE(arrow->setArrow(options));
  arrowItem->getPoints(points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].x, 134217728.0, 1.0);
  // The world corner comes back through the latitude clamp of degrees.
  EXPECT_NEAR(points[1].x, 0.0, 4.0);
  EXPECT_NEAR(points[1].y, 0.0, 4.0);
  EXPECT_FALSE(arrow->isVisible());

  // An odd number of values is refused whole.
  options.points = {1, 2, 3, 4, 5};
  options.visible = 1;
  options.firstColor = 0x77;
  EXPECT_FALSE(arrow->setArrow(options));
  EXPECT_FALSE(arrow->isVisible());
  arrowItem->getPoints(points);
  EXPECT_EQ(points.size(), 2u);
  arrowItem->getColors(a, b);
  EXPECT_EQ(a, 0x0A);
}

TEST_F(OverlayFacadeTest, RouteItemsAndSettersReachTheRouteOverlay) {
  auto route = facade_.createRouteOverlay(false);
  auto* overlay = static_cast<veld::MapRouteOverlay*>(route->handle()->overlay());

  // Line items that may be ranged get 3..20 until one refuses.
  class RefusingItem : public veld::MapPolyline3DColorOverlayItem {
   public:
    RefusingItem(int32_t code, bool threadSafe) : veld::MapPolyline3DColorOverlayItem(code, threadSafe) {}
    int32_t setDisplayLevel(double, double) override { return -1; }
  };
  using LineProxy = veld::MapOverlayItemProxyOf<veld::MapPolyline3DColorOverlayItem>;
  std::vector<veld::MapOverlayItemWrap> items = {
      vitrel::MakeSmart<LineProxy>(0, false),
      vitrel::MakeSmart<LineProxy>(0, false),
      vitrel::MakeSmart<veld::MapOverlayItemProxyOf<RefusingItem>>(0, false),
      vitrel::MakeSmart<LineProxy>(0, false),
  };
  auto line = [&](size_t i) { return dynamic_cast<veld::MapLineHostValues*>(items[i]->getImpl()); };
  line(0)->setCapabilities(1u << 22, 0);
  line(1)->setCapabilities(0, 0);
  line(2)->setCapabilities(0, 1u << 10);
  line(3)->setCapabilities(1u << 22, 0);
  for (auto& item : items) overlay->addItemInner(item);

  // A structured route of three car-flagged points with one look; the
  // overlay has no view, so no items are cut, but the route is parsed and
  // its distances kept.
  orvo_app::GLRouteOverlayDataRecord data;
  data.checkFlag = static_cast<int32_t>(veld::route_data::kRecordCheckFlag);
  data.points2D = {{418680000, 143640000}, {418681000, 143640000}, {418682000, 143640000}};
  data.points2DFlags = {4, 4, 4};
  data.trafficStates = {{3, 0, 0, 0}};
  orvo_app::GLRoutePropertyRecord property;
  property.mapRouteTexture = 3;
  property.lineWidth = 12;
  const int32_t passed[3] = {0x11, 0x22, 0x33};
  route->addRouteItem(4, &property, 1, 1, data, passed, 3, orvo_app::kRouteDataStructured, 0);
  ASSERT_TRUE(route->keptRoute());
  EXPECT_EQ(route->keptRoute()->buffer, (std::vector<int32_t>{0x11, 0x22, 0x33}));
  veld::MapRouteOverlayInnerImpl* inner = overlay->inner();
  ASSERT_EQ(inner->distances2D().size(), 3u);
  EXPECT_EQ(inner->distances2D()[0], 0.0f);
  EXPECT_GT(inner->distances2D()[2], inner->distances2D()[1]);
  EXPECT_EQ(inner->flagged2D(), (std::vector<int32_t>{0, 1, 2}));

  double lo = 0, hi = 0;
  items[0]->getDisplayLevel(lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0, 20.0));
  items[1]->getDisplayLevel(lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0, 22.0));  // not a ranged item
  items[3]->getDisplayLevel(lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0, 22.0));  // after the refusal

  route->setHighlightType(1);
  route->setHighlightParam(1, 2, 3, 4, -5);
  EXPECT_EQ(inner->highlightType(), 1);
  EXPECT_EQ(std::vector<uint32_t>(inner->highlight().colors, inner->highlight().colors + 5),
            (std::vector<uint32_t>{1, 2, 3, 4, 0xFFFFFFFBu}));

  // A binary buffer the parser refuses changes nothing.
  veld::RouteOverlayParam look;
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  route->addRouteItem(0, &look, 1, 1, junk, sizeof junk, nullptr, 0);
  EXPECT_EQ(inner->distances2D().size(), 3u);
}

// Through the facade's buffer call, a damaged route (here a latitude of 95
// degrees) in the binary and JSON forms is refused with its reason, the
// call answers false and the route the overlay holds stays; the sound route
// is taken in both forms and the call answers true.
TEST_F(OverlayFacadeTest, ADamagedRouteBufferLeavesTheRouteAndLogsWhy) {
  auto route = facade_.createRouteOverlay(false);
  auto* overlay = static_cast<veld::MapRouteOverlay*>(route->handle()->overlay());
  veld::MapRouteOverlayInnerImpl* inner = overlay->inner();
  veld::RouteOverlayParam look;
  veld::routetest::FormRoute sound;
  const std::vector<uint8_t> soundBinary = veld::routetest::BinaryForm(sound, true);
  EXPECT_TRUE(route->addRouteItem(0, &look, 1, 1, soundBinary.data(), static_cast<uint32_t>(soundBinary.size()),
                                  nullptr, veld::route_data::kBufTypeBinary));
  const std::vector<float> shown = inner->distances2D();
  ASSERT_EQ(shown.size(), 3u);

  veld::routetest::FormRoute damaged;
  damaged.points[1].lat = 95 * 3600000;
  const std::vector<uint8_t> binary = veld::routetest::BinaryForm(damaged, false);
  const std::string json = veld::routetest::JsonForm(damaged);
  for (const uint8_t type : {veld::route_data::kBufTypeBinary, veld::route_data::kBufTypeJson}) {
    SCOPED_TRACE(static_cast<int>(type));
    veld::routetest::RouteLogCapture log;
    if (type == veld::route_data::kBufTypeBinary) {
      EXPECT_FALSE(
          route->addRouteItem(0, &look, 1, 1, binary.data(), static_cast<uint32_t>(binary.size()), nullptr, type));
    } else {
      EXPECT_FALSE(route->addRouteItem(0, &look, 1, 1, reinterpret_cast<const uint8_t*>(json.data()),
                                       static_cast<uint32_t>(json.size()), nullptr, type));
    }
    EXPECT_TRUE(log.Contains("route refused: point 1 outside the world"));
    EXPECT_EQ(inner->distances2D(), shown);
  }
  // The sound route as JSON is taken.
  veld::routetest::RouteLogCapture log;
  const std::string soundJson = veld::routetest::JsonForm(sound);
  EXPECT_TRUE(route->addRouteItem(0, &look, 1, 1, reinterpret_cast<const uint8_t*>(soundJson.data()),
                                  static_cast<uint32_t>(soundJson.size()), nullptr, veld::route_data::kBufTypeJson));
  EXPECT_FALSE(log.Contains("routeParser.ParseRoute error"));
  EXPECT_TRUE(log.Contains("addRouteItem, routeScene="));
  EXPECT_EQ(inner->distances2D().size(), 3u);
  // Looks the route cannot take are refused with their reason too.
  veld::RouteOverlayParam looks[veld::kRouteMaxParamNum + 1];
  EXPECT_FALSE(route->addRouteItem(0, looks, veld::kRouteMaxParamNum + 1, 1,
                                   reinterpret_cast<const uint8_t*>(soundJson.data()),
                                   static_cast<uint32_t>(soundJson.size()), nullptr, veld::route_data::kBufTypeJson));
  EXPECT_TRUE(log.Contains("route refused: 41 looks, at most 40"));
  EXPECT_FALSE(route->addRouteItem(0, nullptr, 0, 1, reinterpret_cast<const uint8_t*>(soundJson.data()),
                                   static_cast<uint32_t>(soundJson.size()), nullptr, veld::route_data::kBufTypeJson));
  EXPECT_TRUE(log.Contains("route refused: no looks (0 given)"));
}

veld::CMapView* FacadeTestViewOf(int32_t engineId) {
  return engineId == 7 ? reinterpret_cast<veld::CMapView*>(uintptr_t{0x1000}) : nullptr;
}

TEST_F(OverlayFacadeTest, RemoveRouteNameNeedsAViewOfTheEngine) {
  auto route = facade_.createRouteOverlay(false);
  veld::routetest::RouteLogCapture log;
  route->removeRouteName(7);  // no resolver yet
  orvo_app::SetEngineViewResolver(&FacadeTestViewOf);
  route->removeRouteName(3);  // an engine the hub does not know
  EXPECT_FALSE(log.Contains("删除高亮路名"));
  route->removeRouteName(7);
  EXPECT_TRUE(log.Contains("mapView=0x1000"));
  orvo_app::SetEngineViewResolver(nullptr);
}

TEST_F(OverlayFacadeTest, JunctionViewSwitchesToMode3OnTheThirdHit) {
  auto vector = facade_.createVectorOverlay(false);
  FacadeTestVectorOverlay* overlay = facet_->lastVector;
  ASSERT_NE(overlay, nullptr);
  auto callback = vitrel::SmartPtr<FacadeTestTextureCallback>::Adopt(new FacadeTestTextureCallback());
  vector->setTextureCallback(callback.Get());
  EXPECT_EQ(vector->getTextureCallback().Get(), callback.Get());
  vector->installListener();
  vector->setDisplayMode(1);
  vector->setViewRect({{-5.0, 10.7, 1e12, 300.0}});
  overlay->answer = 3;

  overlay->notifyListener(2);  // other kinds are not counted
  overlay->notifyListener(1);
  overlay->notifyListener(1);
  EXPECT_EQ(vector->getDisplayMode(), 1);
  EXPECT_EQ(overlay->hitTests, 0);
  overlay->notifyListener(1);
  EXPECT_EQ(vector->getDisplayMode(), 3);
  EXPECT_EQ(overlay->getDisplayMode(), 3);
  EXPECT_EQ(std::vector<uint32_t>(overlay->lastRect, overlay->lastRect + 4),
            (std::vector<uint32_t>{0u, 10u, 4294967295u, 300u}));
  EXPECT_EQ(callback->lastData, overlay);
  EXPECT_EQ(callback->values, (std::vector<int32_t>{11, 22}));

  // The count restarted: two more notices do nothing.
  vector->setDisplayMode(0);
  overlay->notifyListener(1);
  overlay->notifyListener(1);
  EXPECT_EQ(vector->getDisplayMode(), 0);
  // A hit of another part leaves the mode.
  overlay->answer = 2;
  overlay->notifyListener(1);
  EXPECT_EQ(vector->getDisplayMode(), 0);
  EXPECT_EQ(vector->hitTest(), 2);

  // The wrapper takes its listener away when it goes.
  vitrel::SmartPtr<veld::MapBaseOverlay> keep(overlay);
  vector.reset();
  EXPECT_EQ(overlay->getListener(), nullptr);
  overlay->notifyListener(1);
}

// With the relay bound, every frame the overlay draws in mode 1 is read
// back over its whole area and reaches the host's callback as 0xAARRGGBB
// pixels; images of the wrong size or without pixels are refused with -1
// (and freed: the sanitizer build sees any leak), as is any image while no
// relay is bound.
TEST_F(OverlayFacadeTest, TheRelayHandsDrawnJunctionImagesToTheHostAndRefusesBadOnes) {
  auto vector = facade_.createVectorOverlay(false);
  FacadeTestVectorOverlay* overlay = facet_->lastVector;
  ASSERT_NE(overlay, nullptr);
  auto callback = vitrel::SmartPtr<FacadeTestTextureCallback>::Adopt(new FacadeTestTextureCallback());
  vector->setTextureCallback(callback.Get());
  vector->installListener();
  auto image = [](int32_t count) { return static_cast<uint32_t*>(calloc(static_cast<size_t>(count) + 1, 4)); };
  EXPECT_EQ(vector->deliverJunctionImage(image(4), 2, 2), -1) << "no relay bound";

  vector->bindTextureRelay();
  vector->setDisplayMode(1);
  overlay->setDisplayMode(1);
  overlay->areaWidth = 3;
  overlay->areaHeight = 2;
  overlay->notifyListener(1);
  ASSERT_EQ(overlay->captures.size(), 1u);
  EXPECT_EQ(overlay->captures[0], (std::vector<int32_t>{0, 0, 3, 2}));
  ASSERT_EQ(callback->images.size(), 1u);
  EXPECT_EQ(callback->sizes[0], (std::pair<int32_t, int32_t>{3, 2}));
  EXPECT_EQ(callback->images[0][0], 0xFF000000u);
  EXPECT_EQ(callback->images[0][5], 0xFF050A0Fu);

  struct Case {
    const char* name;
    bool pixels;
    int32_t width;
    int32_t height;
    int32_t answer;
  } cases[] = {
      {"the area's size", true, 3, 2, 0},
      {"another size", true, 2, 3, -1},
      {"no pixels", false, 3, 2, -1},
      {"a negative size", true, -3, -2, -1},
      {"past the largest side", true, 9000, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vector->deliverJunctionImage(c.pixels ? image(6) : nullptr, c.width, c.height), c.answer);
  }
  EXPECT_EQ(callback->images.size(), 2u);

  // Outside mode 1 nothing is read back; a wrapper that went leaves the
  // overlay's notices unanswered.
  overlay->setDisplayMode(0);
  overlay->notifyListener(1);
  EXPECT_EQ(overlay->captures.size(), 1u);
  vitrel::SmartPtr<veld::MapBaseOverlay> keep(overlay);
  vector.reset();
  overlay->notifyListener(1);
  EXPECT_EQ(overlay->captures.size(), 1u);
}

TEST_F(OverlayFacadeTest, VectorOperationsReachTheOverlay) {
  auto vector = facade_.createVectorOverlay(false);
  FacadeTestVectorOverlay* overlay = facet_->lastVector;
  vector->setBackgroundResId(10);
  vector->setCarResId(11);
  vector->setArrowResId(true, 12);
  vector->addVectorCar(5, 1.5, 2.5, 3.5);
  orvo_app::VectorDataRecord record;
  record.type = 2;
  record.values[0] = 7;
  record.params[2] = 9;
  record.firstColor = 0x80FF0000;
  record.secondColor = 0xFF0000FF;
  record.block[20] = 0x5A;
  record.rect[0] = 10;
  record.rect[1] = 20;
  record.rect[2] = 30;
  record.rect[3] = 40;
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(vector->addVectorData(record, bytes, 3), 0);

  const VectorCrossOverlayData scene = overlay->inner()->getSceneData();
  EXPECT_EQ(scene.bkTextureResId, 10);
  EXPECT_EQ(scene.carTextureId, 11);
  EXPECT_EQ(scene.arrowTextureIdOn, 12);
  // (x = b, y = a) as longitude and latitude at the scene's zoom level.
  double x = 0.0, y = 0.0;
  veld::LonLatToPixel(kVectorCrossDefaultZoomLevel, 2.5, 1.5, x, y);
  EXPECT_DOUBLE_EQ(scene.carX, x);
  EXPECT_DOUBLE_EQ(scene.carY, y);
  EXPECT_EQ(scene.carZ, 3.5);
  EXPECT_EQ(scene.carAngle, 5);
  // The record becomes the attribute block: the viewport's far corner is
  // left/top plus width/height, the guide colour the first ARGB colour.
  EXPECT_EQ(overlay->lastAttr.isDay, 2);
  EXPECT_EQ(overlay->lastAttr.minX, 10);
  EXPECT_EQ(overlay->lastAttr.minY, 20);
  EXPECT_EQ(overlay->lastAttr.maxX, 40);
  EXPECT_EQ(overlay->lastAttr.maxY, 60);
  EXPECT_EQ(overlay->lastAttr.guideColor[0], 0xFF);
  EXPECT_EQ(overlay->lastAttr.guideColor[3], 0x80);
  EXPECT_EQ(overlay->lastData, bytes);
  EXPECT_EQ(overlay->lastLength, 3);
}

TEST(OverlayPointTest, WorldUnitsWrapBeforeConversion) {
  double lat = 0, lon = 0;
  orvo_app::WrappedPixel20ToLonLat(0.0, 134217728.0, &lat, &lon);
  EXPECT_NEAR(lon, -180.0, 1e-5);  // the formula's rounded half circumference
  EXPECT_NEAR(lat, 0.0, 1e-9);
  double lat2 = 0, lon2 = 0;
  orvo_app::WrappedPixel20ToLonLat(3.0 * 268435456.0 + 201326592.0, 67108864.0, &lat2, &lon2);
  EXPECT_NEAR(lon2, 90.0, 1e-5);
  EXPECT_NEAR(lat2, 66.51326044311186, 1e-6);
}

// A view whose logic frames run on the test's thread (applyPending stands
// for the start of each logic frame) and a host thread that calls the
// facade: the host's changes wait for the next frame, apply in order, and a
// change of an overlay that left the view before the frame is dropped.
class OverlayFacadeCommandTest : public ::testing::Test {
 protected:
  OverlayFacadeCommandTest() {
    view_ = vitrel::MakeSmart<veld::point_test::PointTestView>();
    view_->createFacets();
    facet_ = veld::GetMapOverlaysOperator(view_.Get());
    facade_ = std::make_unique<OverlayFacade>(facet_.Get());
  }
  ~OverlayFacadeCommandTest() override { facet_->releaseOverlays(); }

  void OnHost(const std::function<void()>& calls) {
    std::thread host(calls);
    host.join();
  }
  void Frame() { facet_->hostCommands().applyPending(); }

  vitrel::SmartPtr<veld::point_test::PointTestView> view_;
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet_;
  std::unique_ptr<OverlayFacade> facade_;
};

TEST_F(OverlayFacadeCommandTest, HostChangesOfAnOverlayInTheViewApplyAtTheNextFrame) {
  using Wrapper = orvo_app::OverlayWrapper;
  struct Case {
    const char* name;
    int32_t kind;
    std::function<void(Wrapper&)> change;
    std::function<bool(Wrapper&)> applied;
  };
  auto levels = [](Wrapper& w) {
    double lo = 0.0, hi = 0.0;
    w.handle()->overlay()->Attributes().getDisplayLevels(lo, hi);
    return std::make_pair(lo, hi);
  };
  auto firstItem = [](Wrapper& w) { return w.handle()->overlay()->getItemAt(0)->getImpl(); };
  orvo_app::PolylineOptions line;
  line.points = {{134217728.0, 134217728.0, 0.0}, {134218240.0, 134217728.0, 0.0}};
  line.colors = {3, 4};
  line.sideColors = {5, 6};
  orvo_app::ArrowOptions arrow;
  arrow.points = {134217728, 134217728, 134218240, 134217728};
  arrow.arrowValue = 7;
  constexpr int32_t kLine = orvo_app::kOverlayKindPolyline;
  const Case cases[] = {
      {"visibility", kLine, [](Wrapper& w) { w.setVisible(false); }, [](Wrapper& w) { return !w.isVisible(); }},
      {"clickability", kLine, [](Wrapper& w) { w.setClickable(false); }, [](Wrapper& w) { return !w.isClickable(); }},
      {"priority", kLine, [](Wrapper& w) { w.setOverlayPriority(6); },
       [](Wrapper& w) { return w.getOverlayPriority() == 6; }},
      {"priority row", kLine, [](Wrapper& w) { w.setOverlayPriorityOnly(0); },
       [](Wrapper& w) { return w.getOverlayPriority() == 0; }},
      {"minimum level", kLine, [](Wrapper& w) { w.setMinDisplayLevel(7.0); },
       [&](Wrapper& w) { return levels(w).first == 7.0; }},
      {"maximum level", kLine, [](Wrapper& w) { w.setMaxDisplayLevel(9.0); },
       [&](Wrapper& w) { return levels(w).second == 9.0; }},
      {"remove all items", kLine, [](Wrapper& w) { w.removeAll(); }, [](Wrapper& w) { return w.getCount() == 0; }},
      {"polyline options", kLine,
       [&](Wrapper& w) { EXPECT_TRUE(static_cast<orvo_app::PolylineOverlayWrapper&>(w).setPolyline(line)); },
       [&](Wrapper& w) {
         return static_cast<veld::MapPolyline3DColorOverlayItem*>(firstItem(w))->getColors(false) == line.colors;
       }},
      {"arrow options", orvo_app::kOverlayKindTurnArrow,
       [&](Wrapper& w) { EXPECT_TRUE(static_cast<orvo_app::ArrowOverlayWrapper&>(w).setArrow(arrow)); },
       [&](Wrapper& w) {
         return static_cast<veld::MapArrow3DOverlayItem*>(firstItem(w))->getArrowValue() == arrow.arrowValue;
       }},
      {"junction display mode", orvo_app::kOverlayKindVectorJunction,
       [](Wrapper& w) { static_cast<orvo_app::VectorOverlayWrapper&>(w).setDisplayMode(3); },
       [](Wrapper& w) { return static_cast<veld::MapVectorOverlay*>(w.handle()->overlay())->getDisplayMode() == 3; }},
  };
  Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<orvo_app::OverlayWrapper> line = facade_->createOverlay(c.kind, 0);
    ASSERT_NE(nullptr, line);
    const int32_t before = facet_->getOverlayCount();
    OnHost([&] {
      facade_->addGLOverlay(line.get());
      c.change(*line);
    });
    EXPECT_EQ(before, facet_->getOverlayCount());
    EXPECT_FALSE(c.applied(*line));
    EXPECT_EQ(2u, facet_->hostCommands().pendingCount());
    Frame();
    EXPECT_EQ(before + 1, facet_->getOverlayCount());
    EXPECT_TRUE(c.applied(*line));
    OnHost([&] { facade_->removeGLOverlay(line.get()); });
    Frame();
    EXPECT_EQ(before, facet_->getOverlayCount());
  }
}

TEST_F(OverlayFacadeCommandTest, AChangeForAnOverlayThatLeftTheViewIsDroppedAndTheLogicThreadsOwnCallsApplyAtOnce) {
  std::unique_ptr<orvo_app::OverlayWrapper> line = facade_->createOverlay(orvo_app::kOverlayKindPolyline, 0);
  ASSERT_NE(nullptr, line);
  // Outside any view a change applies at once, on any thread.
  OnHost([&] { line->setOverlayPriority(3); });
  EXPECT_EQ(3, line->getOverlayPriority());
  Frame();
  // The logic thread's own calls.
  facade_->addGLOverlay(line.get());
  line->setOverlayPriority(4);
  EXPECT_EQ(1, facet_->getOverlayCount());
  EXPECT_EQ(4, line->getOverlayPriority());
  // The host removes it and then changes it: the change, queued while the
  // overlay was still in the view, finds it gone and does nothing.
  OnHost([&] {
    line->setVisible(false);
    facade_->removeGLOverlay(line.get());
  });
  OnHost([&] { line->setOverlayPriority(5); });
  Frame();
  EXPECT_EQ(0, facet_->getOverlayCount());
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(4, line->getOverlayPriority());
  // After the view stops, the host's calls apply on the host's thread.
  facet_->shutdownOverlays();
  OnHost([&] { line->setOverlayPriority(6); });
  EXPECT_EQ(6, line->getOverlayPriority());
}

// The host's item calls on a markers overlay of the view: each waits for
// the next frame, and one for an item that has left the overlay by then
// does nothing.
class OverlayFacadeItemCommandTest : public OverlayFacadeCommandTest {
 protected:
  OverlayFacadeItemCommandTest() {
    markers_ = facet_->createOverlay(veld::kMapOverlayTypePoint, true);
    facet_->addOverlay(markers_);
    for (int32_t code = 0; code < kFirstMarkers; ++code) markers_->addItem(Marker(code));
    Frame();
  }
  veld::MapOverlayItemWrap Marker(int32_t code) {
    return facet_->createOverlayItem(veld::kMapOverlayItemTypePoint, code, true);
  }

  static constexpr int32_t kFirstMarkers = 3;
  veld::MapOverlayWrap markers_;
};

TEST_F(OverlayFacadeItemCommandTest, HostItemCallsApplyAtTheNextFrame) {
  struct Case {
    const char* name;
    std::function<bool()> call;
    std::function<bool()> applied;
  };
  veld::MapOverlayItemWrap added = Marker(kFirstMarkers);
  veld::MapOverlayItemWrap second = Marker(kFirstMarkers + 1);
  const Case cases[] = {
      {"add items",
       [&] {
         return orvo_app::PostItemsAdd(markers_, {added, nullptr, second});
       },
       [&] { return markers_->indexOf(added) >= 0 && markers_->indexOf(second) >= 0; }},
      {"change an item",
       [&] {
         return orvo_app::PostItemChange(markers_, added, [](veld::MapBaseOverlayItem* item) {
           item->setItemVisible(false);
           item->setClickable(false);
         });
       },
       [&] { return !added->isItemVisible() && !added->isClickable(); }},
      {"remove an item", [&] { return orvo_app::PostItemRemove(markers_, added); },
       [&] { return markers_->indexOf(added) < 0; }},
      {"remove the first item", [&] { return orvo_app::PostItemRemoveAt(markers_, 0); },
       [&] { return markers_->getItemCount() == kFirstMarkers; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool queued = false;
    OnHost([&] { queued = c.call(); });
    EXPECT_TRUE(queued);
    EXPECT_FALSE(c.applied());
    Frame();
    EXPECT_TRUE(c.applied());
  }
}

TEST_F(OverlayFacadeItemCommandTest, AnItemCallForAnItemThatLeftTheOverlayIsANoOp) {
  veld::MapOverlayItemWrap first = markers_->getItemAt(0);
  ASSERT_TRUE(first);
  veld::MapOverlayItemWrap other = markers_->getItemAt(1);
  ASSERT_TRUE(other);
  // Removed (and given to another overlay) before the host's change runs:
  // the change does not reach it, and the host's removal removes nothing.
  OnHost([&] {
    EXPECT_TRUE(orvo_app::PostItemRemove(markers_, first));
    EXPECT_TRUE(
        orvo_app::PostItemChange(markers_, first, [](veld::MapBaseOverlayItem* item) { item->setAlpha(0.25); }));
    EXPECT_TRUE(orvo_app::PostItemRemove(markers_, first));
  });
  veld::MapOverlayWrap elsewhere = facet_->createOverlay(veld::kMapOverlayTypePoint, true);
  Frame();
  EXPECT_EQ(kFirstMarkers - 1, markers_->getItemCount());
  EXPECT_EQ(1.0, first->getAlpha());
  EXPECT_EQ(0, markers_->indexOf(other));
  // An item that moved to another overlay keeps what that overlay gives it.
  elsewhere->addItem(first);
  OnHost(
      [&] { orvo_app::PostItemChange(markers_, first, [](veld::MapBaseOverlayItem* item) { item->setAlpha(0.5); }); });
  Frame();
  EXPECT_EQ(1.0, first->getAlpha());
  EXPECT_EQ(1, elsewhere->getItemCount());
  // Empty calls queue nothing.
  EXPECT_FALSE(orvo_app::PostItemsAdd(markers_, {}));
  EXPECT_FALSE(orvo_app::PostItemRemoveAt(markers_, -1));
  EXPECT_FALSE(orvo_app::PostItemRemove(markers_, nullptr));
  EXPECT_EQ(0u, facet_->hostCommands().pendingCount());
}

// The junction view's answering calls from a host thread: each is a query
// the view's next logic frame runs (the host waits for it and gets the
// overlay's answer), the logic thread's own call runs at once, the view's
// stop ends a host's wait, and an overlay that left the view before the
// query's turn answers the fallback.
class OverlayFacadeJunctionQueryTest : public OverlayFacadeCommandTest {
 protected:
  OverlayFacadeJunctionQueryTest() {
    overlay_ = new FacadeTestVectorOverlay(true);  // a counted object: the proxy adopts it
    vector_ = std::make_unique<orvo_app::VectorOverlayWrapper>(
        std::make_shared<OverlayHandle>(vitrel::MakeSmart<veld::MapOverlayProxy>(overlay_)));
    overlay_->answer = 3;
    overlay_->dataAnswer = 7;
    Frame();
    facade_->addGLOverlay(vector_.get());
  }

  // Starts `query` on a host thread and returns once it is queued behind
  // `queuedBefore` commands (or, when it did not wait for a frame, has
  // returned).
  void StartOnHost(const std::function<int32_t()>& query, size_t queuedBefore = 0) {
    host_ = std::thread([this, query] {
      answer_ = query();
      returned_.store(true);
    });
    engine_test::WaitUntil([&] { return returned_.load() || facet_->hostCommands().pendingCount() > queuedBefore; });
  }
  int32_t JoinHost() {
    host_.join();
    return answer_;
  }
  // Runs `frame` until the host's query has returned, then joins the host.
  // The queue counts a command before it links it into its list, so the
  // first frame after the count rose may still find the list empty: the
  // query is answered by the frame that follows its arrival.
  int32_t AnswerByFrames(const std::function<void()>& frame) {
    do {
      frame();
      if (!returned_.load()) std::this_thread::yield();
    } while (!returned_.load());
    return JoinHost();
  }

  FacadeTestVectorOverlay* overlay_ = nullptr;
  std::unique_ptr<orvo_app::VectorOverlayWrapper> vector_;
  std::thread host_;
  std::atomic<bool> returned_{false};
  int32_t answer_ = 0;  // written by the host thread before it ends
};

TEST_F(OverlayFacadeJunctionQueryTest, HostQueriesWaitForTheNextFrameAndAnswerTheOverlaysResult) {
  const uint8_t bytes[2] = {0x42, 0x43};
  struct Case {
    const char* name;
    std::function<int32_t(orvo_app::VectorOverlayWrapper&)> query;
    int32_t answer;
    int32_t fallback;
  };
  const Case cases[] = {
      {"data add",
       [&](orvo_app::VectorOverlayWrapper& v) { return v.addVectorData(orvo_app::VectorDataRecord(), bytes, 2); }, 7,
       -1},
      {"data add of the host bridge",
       [&](orvo_app::VectorOverlayWrapper& v) { return v.addVectorData(orvo_app::VectorConfigRecord(), bytes, 2); }, 7,
       -1},
      {"hit test", [](orvo_app::VectorOverlayWrapper& v) { return v.hitTest(); }, 3, 2},
  };
  ASSERT_EQ(1, facet_->getOverlayCount());
  const std::thread::id logic = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlay_->ranOn = std::thread::id();
    returned_.store(false);
    StartOnHost([&] { return c.query(*vector_); });
    EXPECT_FALSE(returned_.load());
    EXPECT_EQ(std::thread::id(), overlay_->ranOn);
    EXPECT_EQ(c.answer, AnswerByFrames([this] { Frame(); }));
    EXPECT_EQ(logic, overlay_->ranOn);
    // The logic thread's own call runs at once.
    overlay_->ranOn = std::thread::id();
    EXPECT_EQ(c.answer, c.query(*vector_));
    EXPECT_EQ(logic, overlay_->ranOn);
    EXPECT_EQ(0u, facet_->hostCommands().pendingCount());
  }
  EXPECT_EQ(0x42, overlay_->lastFirstByte);
  // Removed from the view before the query's turn: the fallback, and the
  // overlay untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    returned_.store(false);
    OnHost([&] { facade_->removeGLOverlay(vector_.get()); });
    overlay_->ranOn = std::thread::id();
    StartOnHost([&] { return c.query(*vector_); }, 1);
    EXPECT_FALSE(returned_.load());
    EXPECT_EQ(c.fallback, AnswerByFrames([this] { Frame(); }));
    EXPECT_EQ(std::thread::id(), overlay_->ranOn);
    facade_->addGLOverlay(vector_.get());
  }
}

TEST_F(OverlayFacadeJunctionQueryTest, APausedViewsFramesAnswerAHostsQuery) {
  StartOnHost([this] { return vector_->hitTest(); });
  EXPECT_FALSE(returned_.load());
  // The device has paused the view's logic: a paused frame runs no logic
  // step, but it runs the host's commands, so the host need not wait for
  // the resume.
  EXPECT_EQ(3, AnswerByFrames([this] { view_->deviceSide().stagePausedFrame(); }));
  EXPECT_EQ(std::this_thread::get_id(), overlay_->ranOn);
}

TEST_F(OverlayFacadeJunctionQueryTest, TheViewsStopEndsAHostsWait) {
  StartOnHost([this] { return vector_->hitTest(); });
  EXPECT_FALSE(returned_.load());
  // The view stops instead of running another frame: its stop runs the
  // query on the stopping thread, or, when the query was counted but not
  // yet listed as the stop took the list, the host's own post runs it once
  // it sees the view stopped.
  const std::thread::id host = host_.get_id();
  facet_->shutdownOverlays();
  EXPECT_EQ(3, JoinHost());
  EXPECT_TRUE(overlay_->ranOn == std::this_thread::get_id() || overlay_->ranOn == host);
  // Afterwards a host's query runs on the host's thread.
  returned_.store(false);
  StartOnHost([this] { return vector_->hitTest(); });
  EXPECT_EQ(3, JoinHost());
  EXPECT_NE(std::this_thread::get_id(), overlay_->ranOn);
}

}  // namespace
