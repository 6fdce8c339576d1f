/*
 * Checks how a model overlay item loads, places, scales, shows, drops and hit-tests its model. The
 * fixture puts a recording component inside a real item, so a test drives the item through its
 * setters and LayOut, then reads counters and stored values from the component. Camera, zoom and
 * projection come from a fake posture owned by the fake view, which tests edit between layouts.
 * State carries over within a test, so the expected counts are running totals and the order of
 * calls matters.
 */
#include "overlay/point/map_model_overlay.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// A posture with a map angle, a fixed projection of world points to the
// screen and an identity camera (normalised device coordinates are world
// coordinates) on a 200 x 100 viewport.
class ModelPosture : public overlay_test::ZoomPosture {
 public:
  float getMapAngle() const override { return angle; }
  // Ignores the world point: the answer is the viewport centre, written even when projects is
  // false, so a caller can tell failure only by the return value.
  bool p20ToScreen3D(double, double, double, float& sx, float& sy) const override {
    sx = 100.0f;
    sy = 50.0f;
    return projects;
  }
  // Linear and independent of the row, so one pixel is 3 world units with the default
  // worldPerPixel.
  float getPixelUnitLengthAtRow(float pixels, float) const override { return pixels * worldPerPixel; }
  float getScreenLogicalScale() const override { return screenScale; }
  void getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const override {
    left = 0;
    top = 0;
    width = 200;
    height = 100;
  }
  void getViewMatrix(float out[16]) const override { Identity(out); }
  void getProjectionMatrix(float out[16]) override { Identity(out); }
  static void Identity(float out[16]) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so row and column order make no
    // difference.
    for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
  }

  float angle = 30.0f;
  bool projects = true;
  float worldPerPixel = 3.0f;
  float screenScale = 2.0f;
};

class ModelView : public overlay_test::CountingMapView {
 public:
  ModelView() : CountingMapView(5) {}
  // Hands out the view's own posture member, so a test that changes view->posture affects the next
  // layout. The const_cast is needed because the method is const but returns a mutable pointer.
  IMapViewPosture* getPosture() const override { return const_cast<ModelPosture*>(&posture); }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  ModelPosture posture;
  vitrel::Framework framework;
};

// A component that records what it is told and answers a box of its own.
class RecordingComponent : public CMapModelComponent {
 public:
  // Counts first and then forwards, so the URI, context id and load mode that tests read back come
  // from the real component code.
  bool setDataHttpQuery(const std::string& uri, int64_t contextId) override {
    ++queries;
    return CMapModelComponent::setDataHttpQuery(uri, contextId);
  }
  void clearData() override {
    ++clears;
    CMapModelComponent::clearData();
  }
  bool checkEffectBundleCacheStatus(vitrel::Framework*) override { return ready; }
  ModelBoundingBox getBoundingBox() const override { return box; }
  // Does not forward to the base, so a layout is only counted and the parameter is never touched;
  // that lets the fixture pass null.
  void layout(vitrel::LayoutParameter*) override { ++layouts; }

  int queries = 0;
  int clears = 0;
  int layouts = 0;
  bool ready = true;
  // Left default-constructed, it stands for a component that has no model box.
  ModelBoundingBox box;
};

ModelBoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  ModelBoundingBox box;
  box.min[0] = x0;
  box.min[1] = y0;
  box.min[2] = z0;
  box.max[0] = x1;
  box.max[1] = y1;
  box.max[2] = z1;
  return box;
}

class ModelItemProxy : public MapOverlayItemProxy {
 public:
  explicit ModelItemProxy(std::unique_ptr<CMapModelComponent> component)
      : MapOverlayItemProxy(vitrel::MakeSmart<MapModelOverlayItem>(0, true, std::move(component)).Detach()) {}
  // The downcast holds because the constructor always wraps a MapModelOverlayItem.
  MapModelOverlayItem* impl() const { return static_cast<MapModelOverlayItem*>(getImpl()); }
};

class ModelOverlayTest : public ::testing::Test {
 protected:
  // The facets must exist before the operator is fetched, and the operator before the overlay is
  // created. The proxy keeps the item, and through it the component, in use for the whole test;
  // item and component are plain observers that must not be deleted here.
  void SetUp() override {
    view = vitrel::MakeSmart<ModelView>();
    view->createFacets();
    facet = GetMapOverlaysOperator(view.Get());
    ASSERT_TRUE(facet);
    overlay = facet->createOverlay(kMapOverlayTypeModel, true);
    ASSERT_TRUE(overlay);
    auto made = std::make_unique<RecordingComponent>();
    // The raw pointer has to be taken before the move, which leaves made null.
    component = made.get();
    proxy = vitrel::MakeSmart<ModelItemProxy>(std::move(made));
    item = proxy->impl();
    overlay->addItem(MapOverlayItemWrap(proxy));
  }
  void LayOut() { item->Layout(nullptr); }

  vitrel::SmartPtr<ModelView> view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet;
  MapOverlayWrap overlay;
  vitrel::SmartPtr<ModelItemProxy> proxy;
  MapModelOverlayItem* item = nullptr;
  RecordingComponent* component = nullptr;
};

TEST_F(ModelOverlayTest, TheFactoryMakesTheRealKinds) {
  EXPECT_EQ(overlay->getType(), kMapOverlayTypeModel);
  EXPECT_NE(dynamic_cast<MapModelOverlay*>(overlay->getImpl()), nullptr);
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypeModel, 0, true);
  ASSERT_TRUE(made);
  auto* model = dynamic_cast<MapModelOverlayItem*>(made->getImpl());
  ASSERT_NE(model, nullptr);
  // Tested as a bit, so the item type may carry other flags as well.
  EXPECT_NE(model->getItemType() & kMapOverlayItemTypeModel, 0u);
  ASSERT_NE(model->getComponent(), nullptr);
  EXPECT_FALSE(model->getComponent()->checkEffectBundleCacheStatus(nullptr)) << "no framework, no model";
}

TEST_F(ModelOverlayTest, EachResourceClearsTheDataAndLoadsAtTheNextLayout) {
  item->setModelResource("http://models/a.dat", 7);
  // Setting the resource clears at once, while the query waits for LayOut.
  EXPECT_EQ(component->clears, 1);
  EXPECT_TRUE(item->needsLoad());
  LayOut();
  EXPECT_EQ(component->queries, 1);
  EXPECT_EQ(component->getUri(), "http://models/a.dat");
  EXPECT_EQ(component->getContextId(), 7);
  EXPECT_EQ(component->getLoadMode(), kModelLoadModeB) << "state 55 is not set";
  EXPECT_FALSE(item->needsLoad());
  EXPECT_EQ(component->layouts, 0) << "a loading layout stops there";

  // The query of a.dat dropped the model once more; b.dat drops it again
  // (the URI stays until the next query replaces it).
  item->setModelResource("http://models/b.dat", 8);
  // Three clears in total: one from setting a.dat, one from its query during the layout, one from
  // setting b.dat.
  EXPECT_EQ(component->clears, 3);
  EXPECT_FALSE(component->hasModelData());
  LayOut();
  EXPECT_EQ(component->queries, 2);
  EXPECT_EQ(component->getUri(), "http://models/b.dat");
  // The layout before this one was spent on the b.dat query; this one finds nothing to load and
  // reaches the component's layout.
  LayOut();
  EXPECT_EQ(component->layouts, 1);

  // An empty URI fails to load and is retried.
  item->setModelResource("", 0);
  LayOut();
  EXPECT_TRUE(item->needsLoad());
  // The counter rises on entry to setDataHttpQuery, so an unchanged 2 shows that the empty URI
  // never got as far as the component.
  EXPECT_EQ(component->queries, 2);
}

TEST_F(ModelOverlayTest, PositionsByCoordinateType) {
  struct Case {
    OverlayCoordType type;
    Coord3D<double> in;
    // False where the item must refuse the position: world coordinates with x or y equal to 0.
    bool taken;
  };
  for (const Case& c :
       {Case{kOverlayCoordWorld20, {0, 5, 1}, false}, Case{kOverlayCoordWorld20, {5, 0, 1}, false},
        Case{kOverlayCoordWorld20, {5, 6, 1}, true}, Case{kOverlayCoordLonLat, {116.4, 39.9, 100}, true},
        Case{kOverlayCoordScreen, {9, 8, 7}, true}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // A marker value that none of the inputs use, so a refused position shows up as -1 still being
    // there.
    component->setPosition(-1, -1, -1);
    item->setPosition(c.in, c.type);
    const double* at = component->getPosition();
    if (!c.taken) {
      EXPECT_EQ(at[0], -1);
      continue;
    }
    if (c.type == kOverlayCoordLonLat) {
      EXPECT_GT(at[0], 1e8) << "level-20 world units";
      // An input z of 100 is stored as 100 * 0.01 * 6.698324 = 6.698324, whereas the other two
      // types keep z unchanged.
      EXPECT_NEAR(at[2], 100 * 0.01 * 6.698324, 1e-4);
    } else {
      EXPECT_EQ(at[0], c.in.x);
      EXPECT_EQ(at[2], c.in.z);
    }
  }
}

TEST_F(ModelOverlayTest, ScaleFollowsTheMapOrTheScreenBound) {
  item->setScale(vitrel::Vector3f{2, 3, 4});
  item->setRotation(vitrel::Vector3f{10, 20, 15});
  component->box = Box(0, 0, 0, 50, 10, 10);
  LayOut();
  ASSERT_EQ(component->layouts, 1);
  EXPECT_FLOAT_EQ(item->getLaidOutScale()[0], 2.0f) << "scales with the map: the stored scale";
  // 30 from the posture plus the item's own 15 gives 45; the first angle stays as set.
  EXPECT_FLOAT_EQ(component->getRotation()[2], 45.0f) << "the map angle is added to the yaw";
  EXPECT_FLOAT_EQ(component->getRotation()[0], 10.0f);

  // A fixed screen size: s = 3 world units per pixel, f = 2.
  struct Case {
    vitrel::Rectd bound;
    ModelBoundingBox box;
    bool projects;
    float expected[3];
  };
  const ModelBoundingBox wide = Box(0, 0, 0, 50, 10, 10);
  const ModelBoundingBox flat = Box(0, 0, 0, 0, 10, 10);
  // With a rectangle the stored scale {2, 3, 4} drops out and all axes get one value: 110 - 10 =
  // 100 wide over a 50 wide model is 2, times s = 3 and f = 2 gives 12. When the projection fails
  // the result is 4, which is the same product with s taken as 1.
  for (const Case& c : {
           // No rectangle: the stored scale times s.
           Case{{0, 0, 0, 0}, wide, true, {6, 9, 12}},
           // (10, 10, 110, 60) on a model 50 wide: s f 100 / 50 = 2 s f.
           Case{{10, 10, 110, 60}, wide, true, {12, 12, 12}},
           Case{{10, 10, 110, 60}, wide, false, {4, 4, 4}},
           // A box without width: k = 1; no box: k = 0.
           Case{{10, 10, 110, 60}, flat, true, {3, 3, 3}},
           Case{{10, 10, 110, 60}, ModelBoundingBox(), true, {0, 0, 0}},
       }) {
    SCOPED_TRACE(c.bound.maxX);
    item->setScaleWithMap(false);
    item->setScreenBoundParam(c.bound, 1.0f);
    component->box = c.box;
    // Box and projection are set again for each case because the fixture is shared by the whole
    // loop.
    view->posture.projects = c.projects;
    LayOut();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(item->getLaidOutScale()[i], c.expected[i]) << i;
  }
}

TEST_F(ModelOverlayTest, NothingIsLaidOutUntilReadyAndInsideTheDisplayLevels) {
  component->ready = false;
  LayOut();
  EXPECT_EQ(component->layouts, 0);
  component->ready = true;
  item->setDisplayLevel(16, 18);
  // Both postures start at 15, below the lowest level 16. Only view->posture moves to 17
  // afterwards, and that alone lets the layout through.
  view->zoomPosture.zoom = 15.0f;
  view->posture.zoom = 15.0f;
  LayOut();
  EXPECT_EQ(component->layouts, 0);
  view->posture.zoom = 17.0f;
  LayOut();
  EXPECT_EQ(component->layouts, 1);
  item->setItemVisible(false);
  LayOut();
  EXPECT_EQ(component->layouts, 1);
}

TEST_F(ModelOverlayTest, LeavingTheOverlayOrTheViewDropsTheModel) {
  item->setModelResource("http://models/a.dat", 1);
  LayOut();
  ASSERT_EQ(component->getUri(), "http://models/a.dat");
  // Loading has already cleared the component, so the checks below count from here and not from
  // zero.
  const int before = component->clears;
  overlay->getImpl()->setMapView(nullptr);
  EXPECT_EQ(component->clears, before + 1);
  EXPECT_FALSE(component->hasModelData());

  // Attached again so that removal is tested from an attached state. Attaching and removing
  // together add exactly one clear.
  overlay->getImpl()->setMapView(view.Get());
  overlay->removeItem(proxy);
  // The component can still be read after the removal because the fixture's proxy holds the item.
  EXPECT_EQ(component->clears, before + 2);
}

TEST_F(ModelOverlayTest, AClickHitsTheModelsBoxThroughTheCamera) {
  // The identity camera maps the viewport onto [-1, 1]: the centre pixel
  // looks along z through (0, 0).
  component->box = Box(-0.2, -0.2, -0.2, 0.2, 0.2, 0.2);
  item->setClickable(true);
  EXPECT_TRUE(item->isIntersectCircle(100, 50, 0));
  // Pixel (10, 10) maps to x = 10 / 200 * 2 - 1 = -0.9 and to 0.8 from the centre in y, both
  // outside the box's 0.2.
  EXPECT_FALSE(item->isIntersectCircle(10, 10, 0));
  component->box = ModelBoundingBox();
  EXPECT_FALSE(item->isIntersectCircle(100, 50, 0)) << "no model, no box";
  // The box that was hit before is put back, so the miss below can only come from the clickable
  // flag.
  component->box = Box(-0.2, -0.2, -0.2, 0.2, 0.2, 0.2);
  item->setClickable(false);
  EXPECT_FALSE(item->isIntersectCircle(100, 50, 0));
}

}  // namespace
}  // namespace veld
