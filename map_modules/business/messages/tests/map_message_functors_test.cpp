// The built-in functors: gestures, posture setters, navigation state and the
// controller functors.
#include "map_modules/business/messages/map_message_functors.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// A posture on a 1000 x 800 screen at zoom 10 over (116, 40).
void PrepareFunctorPosture(CMapPostureImpl* posture) {
  // Later expectations build on these values: a skipped posture update must leave zoom 10, and a
  // tilt of 10 must end at pitch 30.
  posture->controls().setScreenSize(1000.0f, 800.0f);
  posture->setZoomLevel(10.0f);
  posture->setMapCenterByLonLat(116.0, 40.0, 0.0);
  posture->setPitchAngle(20.0f);
  posture->setRollAngle(30.0f);
  posture->setProjectionCenter(500.0f, 400.0f);
}

// A payload in which every field is acceptable and differs from what PrepareFunctorPosture sets,
// for example zoom 16 against 10 and angle 90 against 30. An applied field therefore always shows,
// and a case needs to spoil only the field it is about.
MapNaviPayload BaseNavi() {
  MapNaviPayload navi;
  navi.longitude = 121.5;
  navi.latitude = 31.2;
  navi.height = 0.0;
  navi.projectionCenterX = 300.0f;
  navi.projectionCenterY = 600.0f;
  navi.fMapAngle = 90.0f;
  navi.fCameraPitch = 25.0f;  // within the limit of every level the cases reach
  navi.fMapZoomer = 16.0f;
  navi.isMessageEffectiveForMap = 1;
  return navi;
}

// The values a navigation state can change, copied out so that they can be compared after the
// functor has run.
struct PostureSnapshot {
  double x, y;
  float zoom, pitch, angle, px, py;
};

PostureSnapshot Snap(const CMapPostureImpl& p) {
  PostureSnapshot s;
  // The height is read because getMapCenter demands it, but it is not compared.
  double z = 0.0;
  p.getMapCenter(s.x, s.y, z);
  s.zoom = p.getZoomLevel();
  s.pitch = p.getCameraPitch();
  s.angle = p.getMapAngle();
  p.getProjectionCenter(s.px, s.py);
  return s;
}

// Counts the calls made around a message and answers before with a fixed verdict; false vetoes the
// message.
class NaviObserver : public IMapMessageListener {
 public:
  explicit NaviObserver(bool accept) : m_accept(accept) {}
  bool before(IMapMessage*) override {
    ++befores;
    return m_accept;
  }
  void after(IMapMessage*) override { ++afters; }
  // Nothing to free: the tests keep their observers on the stack.
  void release() override {}
  int befores = 0;
  int afters = 0;

 private:
  bool m_accept;
};

TEST(MapNaviFunctorTest, AppliesOnlyTheFieldsItIsGiven) {
  double shanghaiX = 0.0;
  double shanghaiY = 0.0;
  // The expected centre comes from the same kind of conversion the functor has to make from
  // longitude and latitude.
  LonLatToPixel20(121.5, 31.2, shanghaiX, shanghaiY);

  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to plain function pointers.
    void (*edit)(MapNaviPayload*);
    // Which fields must take the payload's value; a false flag means the field must keep its old
    // one.
    bool center, zoom, pitch, angle, projection;
  };
  // Fields are judged separately, but a pair stands or falls together: latitude 86 also discards
  // the valid longitude, and one negative projection coordinate discards the other. The zoom limit
  // itself is accepted, so 20 applies while 20.5 is ignored and not clamped.
  const Case cases[] = {
      {"all fields", [](MapNaviPayload*) {}, true, true, true, true, true},
      {"keep markers",
       [](MapNaviPayload* n) {
         n->fMapAngle = -9999.0f;
         n->fCameraPitch = -1.0f;
         n->projectionCenterX = -1.0f;
         n->projectionCenterY = -1.0f;
       },
       true, true, false, false, false},
      {"zoom above the maximum", [](MapNaviPayload* n) { n->fMapZoomer = 20.5f; }, true, false, true, true, true},
      {"zoom below the minimum", [](MapNaviPayload* n) { n->fMapZoomer = 2.0f; }, true, false, true, true, true},
      {"zoom at the maximum", [](MapNaviPayload* n) { n->fMapZoomer = 20.0f; }, true, true, true, true, true},
      {"latitude 86", [](MapNaviPayload* n) { n->latitude = 86.0; }, false, true, true, true, true},
      {"longitude 181", [](MapNaviPayload* n) { n->longitude = 181.0; }, false, true, true, true, true},
      {"one projection coordinate negative", [](MapNaviPayload* n) { n->projectionCenterY = -0.5f; }, true, true, true,
       true, false},
      {"not effective for the map", [](MapNaviPayload* n) { n->isMessageEffectiveForMap = 0; }, false, false, false,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig per case keeps values applied by one case from passing for the result of the next.
    maptest::MapPostureRig rig(1000, 800);
    CMapPostureImpl& posture = rig.posture();
    PrepareFunctorPosture(&posture);
    const PostureSnapshot before = Snap(posture);
    MapNaviPayload navi = BaseNavi();
    c.edit(&navi);
    MapNaviContext context;
    context.posture = &posture;
    // True in every row, even when fields are ignored or the payload is not meant for the map at
    // all.
    EXPECT_TRUE(DefaultNaviState_Msg_Functor(&navi, &context));
    const PostureSnapshot after = Snap(posture);
    if (c.center) {
      // The tolerance of one unit allows for rounding in the conversion; an untouched centre is
      // compared exactly below.
      EXPECT_NEAR(after.x, shanghaiX, 1.0);
      EXPECT_NEAR(after.y, shanghaiY, 1.0);
    } else {
      EXPECT_EQ(after.x, before.x);
      EXPECT_EQ(after.y, before.y);
    }
    EXPECT_EQ(after.zoom, c.zoom ? navi.fMapZoomer : before.zoom);
    EXPECT_EQ(after.pitch, c.pitch ? 25.0f : before.pitch);
    EXPECT_EQ(after.angle, c.angle ? 90.0f : before.angle);
    EXPECT_EQ(after.px, c.projection ? navi.projectionCenterX : before.px);
    EXPECT_EQ(after.py, c.projection ? navi.projectionCenterY : before.py);
  }
}

TEST(MapNaviFunctorTest, ModeOneObserverVetoAndMissingPostureApplyNothing) {
  MapNaviPayload navi = BaseNavi();
  MapNaviContext context;
  // The context has no posture yet, and that alone makes the functor fail.
  EXPECT_FALSE(DefaultNaviState_Msg_Functor(&navi, &context));

  maptest::MapPostureRig rig(1000, 800);
  CMapPostureImpl& posture = rig.posture();
  PrepareFunctorPosture(&posture);
  const PostureSnapshot before = Snap(posture);
  context.posture = &posture;

  NaviObserver veto(false);
  context.observer = &veto;
  // A veto ends the call after before: the functor returns false and after is never called.
  EXPECT_FALSE(DefaultNaviState_Msg_Functor(&navi, &context));
  EXPECT_EQ(veto.befores, 1);
  EXPECT_EQ(veto.afters, 0);
  EXPECT_EQ(Snap(posture).zoom, before.zoom);

  // Mode 1 blocks navigation states, but the observer still hears of it.
  NaviObserver accept(true);
  context.observer = &accept;
  posture.frameRecord().mode = 1;
  // Unlike the veto this counts as handled, so the result is true and both observer calls are made
  // although the posture keeps its values.
  EXPECT_TRUE(DefaultNaviState_Msg_Functor(&navi, &context));
  EXPECT_EQ(accept.befores, 1);
  EXPECT_EQ(accept.afters, 1);
  EXPECT_EQ(Snap(posture).zoom, before.zoom);
  EXPECT_EQ(Snap(posture).x, before.x);
}

TEST(MapGestureFunctorTest, MoveScaleRotateTiltAccumulateOnThePosture) {
  maptest::MapPostureRig rig(1000, 800);
  CMapPostureImpl& posture = rig.posture();
  PrepareFunctorPosture(&posture);
  // Replaces the prepared 30 degrees, so the rotation below starts from 0; from 30 it would end at
  // 345, not 315.
  posture.setRollAngle(0.0f);
  // Zoom 20 leaves room for the scale step of -2 further down, which must end at 18.
  posture.setZoomLevel(20.0f);
  MapGestureContext context;
  context.posture = &posture;
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  posture.getMapCenter(x0, y0, z0);

  // Two moves in one frame add up: the map follows the finger, the point
  // 30 pixels left of and 10 below the centre comes to the centre each time.
  MapGesturePayload move;
  move.type = MapViewGestureTypeMove;
  move.value1 = 30.0f;
  move.value2 = -10.0f;
  for (int i = 0; i < 2; ++i) {
    // The expected point must be measured with the camera as the previous move left it, hence a
    // refresh before each screenToWorld.
    posture.refreshCamera();
    double gx = 0.0, gy = 0.0;
    // The offset has the opposite sign of the gesture: a move by (30, -10) brings the point at
    // (470, 410) to the centre.
    posture.screenToWorld(500.0 - 30.0, 400.0 + 10.0, gx, gy);
    EXPECT_TRUE(Move_Msg_Functor(&move, &context));
    double x = 0.0, y = 0.0, z = 0.0;
    posture.getMapCenter(x, y, z);
    EXPECT_NEAR(x, gx, 1e-6);
    EXPECT_NEAR(y, gy, 1e-6);
    // A move leaves the centre's height alone.
    EXPECT_EQ(z, z0);
  }
  double x = 0.0, y = 0.0, z = 0.0;
  posture.getMapCenter(x, y, z);
  // With the map angle at 0, screen left means smaller x and screen down means greater y.
  EXPECT_LT(x, x0);
  EXPECT_GT(y, y0);

  // Scale about an anchor: the anchor keeps its world position.
  double ax = 0.0, ay = 0.0;
  // The second move changed the centre after the last refresh, so the anchor's world position
  // needs a current camera.
  posture.refreshCamera();
  posture.screenToWorld(700.0, 300.0, ax, ay);
  MapGesturePayload scale;
  scale.type = MapViewGestureTypeScale;
  // value1 is the change in zoom, value2 and value3 are the anchor on the screen.
  scale.value1 = -2.0f;
  scale.value2 = 700.0f;
  scale.value3 = 300.0f;
  EXPECT_TRUE(Scale_Msg_Functor(&scale, &context));
  EXPECT_FLOAT_EQ(posture.getZoomLevel(), 18.0f);
  double bx = 0.0, by = 0.0;
  // Without this refresh the anchor would be read through the camera from before the scale.
  posture.refreshCamera();
  posture.screenToWorld(700.0, 300.0, bx, by);
  EXPECT_NEAR(bx, ax, 1.0);
  EXPECT_NEAR(by, ay, 1.0);

  // Rotation adds to the current angle and wraps into [0, 360).
  MapGesturePayload rotate;
  rotate.type = MapViewGestureTypeRotate;
  // 0 - 45 = -45, which wraps to 315.
  rotate.value1 = -45.0f;
  rotate.value2 = 500.0f;
  rotate.value3 = 400.0f;
  EXPECT_TRUE(Rotate_Msg_Functor(&rotate, &context));
  EXPECT_FLOAT_EQ(posture.getMapAngle(), 315.0f);

  // Tilt adds to the pitch and marks whether the user tilted.
  MapGesturePayload tilt;
  tilt.type = MapViewGestureTypeTilt;
  // The pitch starts at 20 from the preparation, so two tilts by 5 give 25 and then 30.
  tilt.value1 = 5.0f;
  tilt.userData = 1;
  EXPECT_TRUE(Tilt_Msg_Functor(&tilt, &context));
  EXPECT_FLOAT_EQ(posture.getCameraPitch(), 25.0f);
  EXPECT_TRUE(posture.values().userTilt);
  // The flag follows the latest tilt: a userData of 0 clears what the tilt before it set.
  tilt.userData = 0;
  EXPECT_TRUE(Tilt_Msg_Functor(&tilt, &context));
  EXPECT_FLOAT_EQ(posture.getCameraPitch(), 30.0f);
  EXPECT_FALSE(posture.values().userTilt);

  // Begin and end tell the camera.
  EXPECT_TRUE(GestureBegin_Msg_Functor(&tilt, &context));
  EXPECT_EQ(posture.values().gestureDepth, 1);
  EXPECT_TRUE(GestureEnd_Msg_Functor(&tilt, &context));
  EXPECT_EQ(posture.values().gestureDepth, 0);

  // Without a posture the camera gestures do nothing.
  MapGestureContext empty;
  EXPECT_FALSE(Move_Msg_Functor(&move, &empty));
  EXPECT_FALSE(Tilt_Msg_Functor(&tilt, &empty));
}

TEST(MapGestureFunctorTest, ClickAndLongPressNeedAView) {
  MapGesturePayload click;
  click.type = MapViewGestureTypeClick;
  MapGestureContext context;
  // Neither a view nor a posture is set, so both functors report failure.
  EXPECT_FALSE(Click_Msg_Functor(&click, &context));
  EXPECT_FALSE(LongPress_Msg_Functor(&click, &context));
  CMapView view(5);  // a bare view has no gesture object
  context.view = &view;
  // Having a view is enough for success; the missing gesture object does not turn the result into
  // false.
  EXPECT_TRUE(Click_Msg_Functor(&click, &context));
  EXPECT_TRUE(LongPress_Msg_Functor(&click, &context));
}

TEST(MapGestureFunctorTest, TouchEventsReachThePosture) {
  maptest::MapPostureRig rig;
  CMapPostureImpl& posture = rig.posture();
  MapGestureContext context;
  context.posture = &posture;
  // No view is set in this context, so the test covers just the part of the functor that works on
  // the posture.
  MapGestureDataPayload touch;
  touch.action = 8;
  // Taken before the call, because the rig's own setup may already have refreshed the camera.
  const int64_t refreshes = posture.values().refreshCount;
  EXPECT_TRUE(GestureData_Msg_Functor(&touch, &context));
  EXPECT_EQ(posture.frameRecord().touchCount, 1);
  EXPECT_GT(posture.values().refreshCount, refreshes);
}

// ---------------------------------------------------------------------------
// Posture setters.

class MapPostureFunctorTest : public ::testing::Test {
 protected:
  // Also called directly by the table test below to start each case afresh; reset then frees the
  // rig of the case before.
  void SetUp() override {
    m_rig.reset(new maptest::MapPostureRig(1000, 800));
    PrepareFunctorPosture(&m_rig->posture());
  }

  // Calls one functor on the fixture's posture with the given numbers as its payload. Object
  // serves the functors that take a pointer, and skip goes into the context, where each functor
  // decides whether to heed it.
  bool Run(MsgFunctor functor, std::vector<double> values, bool skip, void* object = nullptr) {
    MapPosturePayload payload;
    // Four values at most are copied; entries that are not given keep the payload's defaults.
    for (size_t i = 0; i < values.size() && i < 4; ++i) payload.values[i] = values[i];
    payload.object = object;
    MapPostureContext context;
    context.posture = &m_rig->posture();
    context.skip = skip;
    return functor(&payload, &context);
  }

  std::unique_ptr<maptest::MapPostureRig> m_rig;
};

// Runs each setter twice on the same posture, first with skip and then without. The predicate must
// be false after the first run and true after the second, so a table value must differ from what
// the fresh posture holds.
TEST_F(MapPostureFunctorTest, SkippingSettersOnlyRefreshTheCameraWhileSkipIsSet) {
  struct Case {
    const char* name;
    MsgFunctor functor;
    std::vector<double> values;
    bool (*changed)(const CMapPostureImpl&);
  };
  // Some values are converted on the way: the map angle -90 is stored as 270, scene type 3.7 is
  // cut to 3, and longitude 0 becomes x = 134217728, which is 2^27.
  const Case cases[] = {
      {"centre",
       MapCenter_Msg_Functor,
       {1000.0, 2000.0, 3.0},
       [](const CMapPostureImpl& p) { return p.values().centerX == 1000.0 && p.values().centerZ == 3.0; }},
      {"zoom", ZoomLevel_Msg_Functor, {12.5}, [](const CMapPostureImpl& p) { return p.getZoomLevel() == 12.5f; }},
      {"pitch", CameraAngle_Msg_Functor, {40.0}, [](const CMapPostureImpl& p) { return p.getCameraPitch() == 40.0f; }},
      {"map angle", MapAngle_Msg_Functor, {-90.0}, [](const CMapPostureImpl& p) { return p.getMapAngle() == 270.0f; }},
      {"movable area",
       MovableArea_Msg_Functor,
       {110.0, 45.0, 122.0, 35.0},
       [](const CMapPostureImpl& p) { return p.getMovableArea().right > 0.0; }},
      {"centre lon/lat",
       MapCenterLonlat_Msg_Fuctor,
       {0.0, 0.0, 0.0},
       [](const CMapPostureImpl& p) { return fabs(p.values().centerX - 134217728.0) < 1.0; }},
      {"scene type",
       MapViewScenceTypeChange_Msg_Fuctor,
       {3.7},
       [](const CMapPostureImpl& p) { return p.values().sceneType == 3u; }},
      {"zoom scale",
       MapZoomScale_Msg_Fuctor,
       {1.25},
       [](const CMapPostureImpl& p) { return p.values().zoomScale == 1.25f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because the case before has already changed the posture, and its refresh count with
    // it.
    SetUp();
    int64_t refreshes = m_rig->posture().values().refreshCount;
    EXPECT_TRUE(Run(c.functor, c.values, true));
    EXPECT_FALSE(c.changed(m_rig->posture()));
    // A skipped setter still has one effect, exactly one camera refresh.
    EXPECT_EQ(m_rig->posture().values().refreshCount, refreshes + 1);
    EXPECT_TRUE(Run(c.functor, c.values, false));
    EXPECT_TRUE(c.changed(m_rig->posture()));
  }
}

TEST_F(MapPostureFunctorTest, NonSkippingSettersApplyEvenWhileSkipIsSet) {
  // skip is true here, and the new projection centre must arrive nevertheless.
  EXPECT_TRUE(Run(ScreenCenter_Msg_Functor, {120.0, 80.0}, true));
  float px = 0.0f, py = 0.0f;
  m_rig->posture().getProjectionCenter(px, py);
  EXPECT_FLOAT_EQ(px, 120.0f);
  EXPECT_FLOAT_EQ(py, 80.0f);
  // Fractions of the 1000 x 800 screen: 0.5 * 1000 = 500 and 0.25 * 800 = 200.
  EXPECT_TRUE(Run(ScreenCenterPercent_Msg_Functor, {0.5, 0.25}, true));
  m_rig->posture().getProjectionCenter(px, py);
  EXPECT_FLOAT_EQ(px, 500.0f);
  EXPECT_FLOAT_EQ(py, 200.0f);

  // Zoom limits also go to kIntStateMaxZoom and kIntStateMinZoom, truncated.
  vitrel::StateMachine* states = m_rig->states();
  // 18.9 becomes 18 in the posture and in the state machine alike: it is cut, not rounded.
  EXPECT_TRUE(Run(MaxZoomLevel_Msg_Functor, {18.9}, true));
  EXPECT_FLOAT_EQ(m_rig->posture().getMaxZoomLevel(), 18.0f);  // whole levels
  EXPECT_EQ(states->GetInt(vitrel::kIntStateMaxZoom), 18);
  EXPECT_TRUE(Run(MinZoomLevel_Msg_Functor, {4.5}, true));
  EXPECT_EQ(states->GetInt(vitrel::kIntStateMinZoom), 4);
  // The maximum comes first in the payload, the minimum second.
  EXPECT_TRUE(Run(MaxMinZoomLevel_Msg_Functor, {17.0, 5.0}, true));
  EXPECT_EQ(m_rig->posture().getMaxZoomLevel(), 17.0f);
  EXPECT_EQ(m_rig->posture().getMinZoomLevel(), 5.0f);
  EXPECT_EQ(states->GetInt(vitrel::kIntStateMaxZoom), 17);
  EXPECT_EQ(states->GetInt(vitrel::kIntStateMinZoom), 5);
  // A value beyond the integer range saturates instead of overflowing.
  EXPECT_TRUE(Run(MaxZoomLevel_Msg_Functor, {1e300}, false));
  EXPECT_EQ(states->GetInt(vitrel::kIntStateMaxZoom), 2147483647);

  EXPECT_TRUE(Run(SetWinSkyHight_Msg_Functor, {0.3}, true));
  EXPECT_FLOAT_EQ(m_rig->posture().values().skyHeight, 0.3f);
  EXPECT_TRUE(Run(NakeEyeProjectCenter_Msg_Functor, {1.0, 2.0, 3.0, 4.0}, true));
  // The last of the four components is checked, which shows that the whole payload gets through.
  EXPECT_EQ(m_rig->posture().values().nakeEyeCenter[3], 4.0f);
}

TEST_F(MapPostureFunctorTest, CameraSwitchesTurnOnAboveTheThreshold) {
  const struct {
    double value;
    bool on;
  } cases[] = {{0.0, false}, {9e-9, false}, {-9e-9, false}, {1e-8, true}, {-1e-8, true}, {1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Both switches share the rule, and both ignore skip.
    EXPECT_TRUE(Run(CameraPosAnchor_Msg_Functor, {c.value}, true));
    EXPECT_EQ(m_rig->posture().values().cameraPosAnchor, c.on);
    EXPECT_TRUE(Run(CameraSwitch_Msg_Functor, {c.value}, true));
    EXPECT_EQ(m_rig->posture().values().cameraSwitch, c.on);
  }
}

TEST_F(MapPostureFunctorTest, UnknownSceneTypesChangeNothing) {
  // 2 lies between the accepted types 1 and 3, so a plain range check would not do; -5 and 1e12
  // cover a negative and a very large value.
  for (double value : {2.0, 7.0, -5.0, 1e12}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(Run(MapViewScenceTypeChange_Msg_Fuctor, {value}, false));
    EXPECT_EQ(m_rig->posture().state().sceneType, 0u);
  }
  // Shows that the values above were refused for what they are and not because the functor never
  // applies a type.
  EXPECT_TRUE(Run(MapViewScenceTypeChange_Msg_Fuctor, {1.0}, false));
  EXPECT_EQ(m_rig->posture().state().sceneType, 1u);
}

TEST_F(MapPostureFunctorTest, UpdatePostureConsumesItsSnapshotWhetherSkippedOrNot) {
  // Under AddressSanitizer a snapshot left behind fails the run.
  CMapPostureImpl* skipped = new CMapPostureImpl(nullptr, m_rig->posture().state().cloneCameraSet());
  skipped->setZoomLevel(4.0f);
  EXPECT_TRUE(Run(UpdatePosture_Msg_Functor, {}, true, skipped));
  // The snapshot's zoom 4 was discarded, so the prepared zoom 10 is still there.
  EXPECT_EQ(m_rig->posture().getZoomLevel(), 10.0f);

  CMapPostureImpl* applied = new CMapPostureImpl(nullptr, m_rig->posture().state().cloneCameraSet());
  applied->setZoomLevel(6.0f);
  // Without skip the snapshot's zoom is taken over before the snapshot is deleted.
  EXPECT_TRUE(Run(UpdatePosture_Msg_Functor, {}, false, applied));
  EXPECT_EQ(m_rig->posture().getZoomLevel(), 6.0f);
}

class FixedAdapter : public IMapScreenAdapterSource {
 public:
  // Fills in fixed values. The functor asks for them through the pointer in the payload's object
  // field, so the adapter has to live until Run returns.
  void getScreenAdapter(MapScreenAdapter* out) override {
    out->type = 2;
    out->x = 11.0f;
    out->y = 22.0f;
    out->width = 300;
    out->height = 200;
  }
};

TEST_F(MapPostureFunctorTest, ScreenAdapterSetsTheProjectionCentre) {
  FixedAdapter adapter;
  // Applied although skip is set, like the other setters that do not skip.
  EXPECT_TRUE(Run(ScreenAdapter_Msg_Functor, {}, true, &adapter));
  EXPECT_EQ(m_rig->posture().values().screenAdapter.width, 300);
  // The adapter's point is taken on the adapter's 300 x 200 screen and read
  // back on the 1000 x 800 viewport.
  float px = 0.0f, py = 0.0f;
  m_rig->posture().getProjectionCenter(px, py);
  // 11 / 300 * 1000 is about 36.67 and 22 / 200 * 800 is 88, so each axis is scaled by itself.
  EXPECT_NEAR(px, 11.0f / 300.0f * 1000.0f, 1e-3f);
  EXPECT_NEAR(py, 22.0f / 200.0f * 800.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Functors that act on a whole view.

class FunctorTestRenderOperator : public IRenderOperator {
 public:
  int32_t getMaxRenderFps(EGLDeviceID) override { return 0; }
  int32_t getLowerFpsBound(EGLDeviceID) override { return 0; }
  int32_t getSetFps(EGLDeviceID) override { return 0; }
  float getRealRenderFps(EGLDeviceID) override { return 0.0f; }
  int64_t getFrameCount(EGLDeviceID) override { return 0; }
  void renderPause(EGLDeviceID, int32_t) override {}
  void renderResume(EGLDeviceID, int32_t) override {}
  bool isRenderPaused(EGLDeviceID) override { return false; }
  void recordResumeFailed(EGLDeviceID, int32_t, int32_t) override {}
  RenderPauseDebugInfo getPauseResumeRecord(EGLDeviceID) override { return RenderPauseDebugInfo(); }
  // The one call these tests look at; the other overrides return neutral values to satisfy the
  // interface.
  void setMaxDuration(EGLDeviceID deviceId, int32_t ms) override { durations.push_back({deviceId, ms}); }
  int32_t getRenderVendor() override { return 0; }
  void setRenderRequestFlag(bool) override {}
  bool getRenderRequestFlag() override { return false; }
  void setDevicePointer(EGLDeviceID, void*) override {}
  int32_t getRenderSystemCounter(EGLDeviceID) override { return 0; }
  void autoDropFrame(EGLDeviceID) override {}
  void onRequireRenderMap(EGLDeviceID, int32_t) override {}
  bool vsyncTick(EGLDeviceID) override { return false; }
  // One entry {device, milliseconds} per call, in call order.
  std::vector<std::vector<int32_t>> durations;
};

class FunctorTestController : public IMapMessageController {
 public:
  explicit FunctorTestController(CMapView* view) : m_view(view) {}
  // Knows a single view and answers null for any other engine id, so a payload has to carry the
  // view's own id.
  CMapView* getMapView(int32_t engineId) override { return m_view->getEngineId() == engineId ? m_view : nullptr; }
  IRenderOperator* getRenderOperator() override { return &renderOperator; }
  void notify(int32_t engineId, int32_t kind, const int32_t* record) override {
    // Copies the first integer of the record at once, since the pointer may not be valid after the
    // call. It must not be null.
    notices.push_back({engineId, kind, *record});
  }
  FunctorTestRenderOperator renderOperator;
  std::vector<std::vector<int32_t>> notices;

 private:
  CMapView* m_view;
};

class FunctorTestImmersive : public IMapImmersive {
 public:
  // Keeps a copy of each gesture, so the test can compare them after the functors have returned.
  void setImmersiveGesture(const MapImmersiveGesture& gesture) override { gestures.push_back(gesture); }
  bool query() override { return true; }
  void release() override {}
  std::vector<MapImmersiveGesture> gestures;
};

class MapViewFunctorTest : public ::testing::Test {
 protected:
  // Builds the view with engine id 21 on device 3; the payloads and the expected records below use
  // the same numbers.
  void SetUp() override { m_base = maptest::MakeTestView(maptest::SameThreadViewInit(21, 3, 640, 480), &m_resources); }

  CMapView& view() { return m_base->getMapView(); }
  // -1 until a gesture has been reported.
  int32_t LastGestureEvent() { return view().getMapGesture()->getLastGestureEvent(); }

  // Declared before m_base and therefore destroyed after it, so the resources outlast the view
  // that was made with them.
  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
};

TEST_F(MapViewFunctorTest, ControllerFunctorsUseTheViewStatesAndTellTheController) {
  FunctorTestController controller(&view());
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(&view());
  ASSERT_TRUE(states);
  MapControllerPayload payload;
  payload.engineId = 21;
  // The functors reach the render operator and the notices through this pointer; the view itself
  // comes as the second argument.
  payload.controller = &controller;

  // 1: the traffic state chooses the device's second maximum duration.
  states->setState(MAP_STATE_IS_TRAFFIC_ON, 1, 0);
  EXPECT_TRUE(TrafficState_Msg_Functor(&payload, &view()));
  states->setState(MAP_STATE_IS_TRAFFIC_ON, 0, 0);
  EXPECT_TRUE(TrafficState_Msg_Functor(&payload, &view()));
  // Both calls go to device 3: 10000 ms while traffic is on, 0 once it is off.
  EXPECT_EQ(controller.renderOperator.durations, (std::vector<std::vector<int32_t>>{{3, 10000}, {3, 0}}));

  // 2: highlight below 1 reports 1, else 0.
  states->setState(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, 0, 0);
  // The report is inverted: state 0 sends 1, and state 1 sends 0.
  EXPECT_TRUE(TrafficHighlightState_Msg_Functor(&payload, &view()));
  states->setState(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, 1, 0);
  EXPECT_TRUE(TrafficHighlightState_Msg_Functor(&payload, &view()));

  // 3: the colour-blind state takes the payload value.
  payload.value = 1;
  EXPECT_TRUE(TrafficColorBlindState_Msg_Functor(&payload, &view()));
  int32_t colourBlind = -1;
  EXPECT_TRUE(states->getState(MAP_STATE_IS_TRAFFIC_COLORBLIND_ON, &colourBlind));
  EXPECT_EQ(colourBlind, 1);
  // Each entry is {engine id, kind, value}. The highlight reports have kind 1, the colour-blind
  // report kind 2, and the traffic functor sent none.
  EXPECT_EQ(controller.notices, (std::vector<std::vector<int32_t>>{{21, 1, 1}, {21, 1, 0}, {21, 2, 1}}));

  // Without a view nothing happens.
  EXPECT_FALSE(TrafficColorBlindState_Msg_Functor(&payload, nullptr));
  // Still the three notices from before, so the failed call did not reach the controller.
  EXPECT_EQ(controller.notices.size(), 3u);
}

TEST_F(MapViewFunctorTest, CacheCountFactorIsSetBetweenDbliteOffAndOnAndFreed) {
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(&view());
  ASSERT_TRUE(business);
  MapControllerBusinessDataPayload payload;
  payload.code = 4;
  payload.engineId = 21;
  payload.data = new float(1.5f);  // freed by the functor (AddressSanitizer checks)
  EXPECT_TRUE(CacheCountFactor_Msg_Functor(&payload, &view()));
  // The cleared pointer prevents a second delete and turns the next call with the same payload
  // into the case without a factor.
  EXPECT_EQ(payload.data, nullptr);
  // Two switch messages, one for off and one for on, with the factor sent once between them.
  EXPECT_EQ(business->getSentCount(MAP_BUSINESSDATA_ON_OFF_DBLITE), 2);
  EXPECT_EQ(business->getSentCount(MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR), 1);
  // Without a factor only the switch goes off and on again.
  EXPECT_TRUE(CacheCountFactor_Msg_Functor(&payload, &view()));
  // 2 + 2 = 4 switch messages, while the count for the factor stays at 1.
  EXPECT_EQ(business->getSentCount(MAP_BUSINESSDATA_ON_OFF_DBLITE), 4);
  EXPECT_EQ(business->getSentCount(MAP_BUSINESSDATA_SET_CACHECOUNTFACTOR), 1);
}

// A cloud-resource message goes to the view's cloud-resource operator; a
// view without one (this one has no style service) cannot take it, and the
// message says so rather than reporting it processed.
TEST_F(MapViewFunctorTest, CloudResourceRecordFailsWithoutTheViewsOperator) {
  // On the stack, unlike the cache factor above: this call must not delete the record.
  MapCloudResourceRecord record;
  record.value1 = 12;
  record.value2 = 1;
  record.text = "{\"code\":0}";
  MapControllerBusinessDataPayload payload;
  payload.code = 8;
  payload.engineId = 21;
  payload.data = &record;
  EXPECT_FALSE(Set_Cloud_Resource_Data_Msg_Functor(&payload, &view()));
  // Missing data and a missing payload give the same false as the missing operator, without a
  // crash.
  payload.data = nullptr;
  EXPECT_FALSE(Set_Cloud_Resource_Data_Msg_Functor(&payload, &view()));
  EXPECT_FALSE(Set_Cloud_Resource_Data_Msg_Functor(nullptr, &view()));
}

// A click needs both the switch and action 8. The steps try each condition alone first and then
// the two together.
TEST_F(MapViewFunctorTest, TapFromATouchEventOnlyWhileParameter241IsOn) {
  vitrel::StateMachine* states = view().getStateMachine();
  ASSERT_NE(states, nullptr);
  MapGestureContext context;
  context.view = &view();
  context.posture = view().parts().postures.getMapPosture();
  MapGestureDataPayload touch;
  touch.action = 8;
  states->SetBool(vitrel::kBoolStateTouchTap, false);
  // The touch event itself is handled, hence true, although no click comes of it.
  EXPECT_TRUE(GestureData_Msg_Functor(&touch, &context));
  EXPECT_EQ(LastGestureEvent(), -1);
  // Now the switch is on but the action is the wrong one, so the last event must stay at -1.
  touch.action = 1;
  states->SetBool(vitrel::kBoolStateTouchTap, true);
  EXPECT_TRUE(GestureData_Msg_Functor(&touch, &context));
  EXPECT_EQ(LastGestureEvent(), -1);
  touch.action = 8;
  EXPECT_TRUE(GestureData_Msg_Functor(&touch, &context));
  EXPECT_EQ(LastGestureEvent(), MapViewGestureTypeClick);
}

TEST_F(MapViewFunctorTest, GesturesReportTheirTypeAndFeedTheImmersiveInterface) {
  FunctorTestImmersive immersive;
  // The environment gets a plain pointer to a local object, which has to be taken out again before
  // the test ends.
  view().getInnerMapEnv()->setImmersive(&immersive);
  // The posture comes from a rig and not from the view, so the starting pitch is the prepared 20.
  maptest::MapPostureRig rig(1000, 800);
  CMapPostureImpl& posture = rig.posture();
  PrepareFunctorPosture(&posture);
  MapGestureContext context;
  context.view = &view();
  context.posture = &posture;

  MapGesturePayload scale;
  scale.type = MapViewGestureTypeScale;
  scale.value1 = 1.0f;
  scale.value2 = 100.0f;
  scale.value3 = 200.0f;
  // Comes out again as the extra field of the immersive record.
  scale.userData = 6;
  EXPECT_TRUE(Scale_Msg_Functor(&scale, &context));
  EXPECT_EQ(LastGestureEvent(), MapViewGestureTypeScale);
  MapGesturePayload tilt;
  tilt.type = MapViewGestureTypeTilt;
  tilt.value1 = 10.0f;
  EXPECT_TRUE(Tilt_Msg_Functor(&tilt, &context));
  EXPECT_EQ(LastGestureEvent(), MapViewGestureTypeTilt);
  MapGesturePayload move;
  EXPECT_TRUE(Move_Msg_Functor(&move, &context));
  EXPECT_EQ(LastGestureEvent(), MapViewGestureTypeMove);
  // Begin and end report nothing.
  EXPECT_TRUE(GestureBegin_Msg_Functor(&move, &context));
  // The last event is still the move: a begin must not overwrite it.
  EXPECT_EQ(LastGestureEvent(), MapViewGestureTypeMove);

  // Four functors ran, but just the scale and the tilt are passed on; the move and the begin add
  // no record.
  ASSERT_EQ(immersive.gestures.size(), 2u);
  const MapImmersiveGesture& s = immersive.gestures[0];
  EXPECT_EQ(s.type, 1);
  EXPECT_EQ(s.value1, 1.0f);
  EXPECT_EQ(s.value2, 100.0f);
  EXPECT_EQ(s.value3, 200.0f);
  // A scale uses the first three values, for the zoom change and the anchor, and leaves the fourth
  // at 0.
  EXPECT_EQ(s.value4, 0.0f);
  EXPECT_EQ(s.extra, 6);
  const MapImmersiveGesture& t = immersive.gestures[1];
  EXPECT_EQ(t.type, 3);
  // 20 + 10 = 30: the record carries the resulting pitch, not the step of the gesture.
  EXPECT_EQ(t.value4, 30.0f);  // the new pitch
  EXPECT_EQ(t.extra, 0);
  // The fixture's view outlives this local object, so the pointer must not stay behind in its
  // environment.
  view().getInnerMapEnv()->setImmersive(nullptr);
}

}  // namespace
}  // namespace veld
