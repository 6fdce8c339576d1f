// The camera set of a view and the globe camera: switching between the map
// and the globe carries the camera state, clones are private, the globe
// looks straight down and converts screen points through the sphere or the
// horizon plane.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_earth_camera_control.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"

namespace {

// A framework with a render view, the default controls (and, on demand,
// the two further kinds) and a set bound to them.
class CameraControlSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_framework.Init());
    m_framework.GetStateMachine()->SetupEntries();
    m_registry.createDefaultControls(&m_framework);
    setScreen(m_registry.find(kCameraRegistryMap));
    setScreen(m_registry.find(kCameraRegistryGlobe));
  }

  static void setScreen(CZvMapCameraControl* control) {
    control->setWindowSize(800, 600, 2.0f);
    control->setViewport(0, 0, 800, 600, 2.0f);
    control->setAspectRatio(800.0f / 600.0f);
  }

  // Adds plain controls as the kinds 3 and 4.
  void addAuxKinds() {
    m_aux3 = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
    m_aux4 = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
    m_aux3->bindFramework(&m_framework);
    m_aux4->bindFramework(&m_framework);
    m_registry.add(kCameraRegistryAux3, m_aux3.Get());
    m_registry.add(kCameraRegistryAux4, m_aux4.Get());
  }

  // Binds the set and puts the map camera at (lon, lat), zoom, pitch, roll.
  void bindAndPlace(double lon, double lat, float zoom, float pitch, float roll) {
    m_set.bind(&m_framework, m_registry);
    CZvMapCameraControl* map = m_set.mapCamera();
    map->setCenter(CamLonLatToWorld(vitrel::Vector3d(lon, lat, 0.0)), zoom);
    map->setPitch(pitch);
    map->setRollAngle(roll);
    map->recalculate();
    m_set.setRequestedZoom(zoom);
  }

  vitrel::StateMachine* sm() { return m_framework.GetStateMachine(); }

  vitrel::Framework m_framework;
  CZvCameraRegistry m_registry;
  vitrel::SmartPtr<CZvMapCameraControl> m_aux3;
  vitrel::SmartPtr<CZvMapCameraControl> m_aux4;
  CZvCameraControlSet m_set;
};

TEST_F(CameraControlSetTest, BindSelectsTheMapCameraForTheRenderView) {
  m_set.bind(&m_framework, m_registry);
  EXPECT_EQ(m_set.current(), m_registry.find(kCameraRegistryMap));
  EXPECT_EQ(m_set.getCurrentType(), 0);
  EXPECT_EQ(m_set.globeCamera(), m_registry.find(kCameraRegistryGlobe));
  EXPECT_EQ(m_framework.GetRenderView()->GetCamera(), m_set.mapCamera()->getRenderCamera());
  EXPECT_EQ(m_set.getByType(3), m_set.globeCamera());
  EXPECT_EQ(m_set.getByType(2), nullptr);
  EXPECT_EQ(m_set.getByType(7), m_set.mapCamera());
  // The set holds a reference of its own.
  EXPECT_GT(m_set.mapCamera()->GetRefCount(), vitrel::kRefCountBias);
}

TEST_F(CameraControlSetTest, MapToGlobeAndBackKeepsCentreZoomAndPitch) {
  bindAndPlace(116.4, 39.9, 12.0f, 30.0f, 25.0f);
  const vitrel::Vector3d centre = m_set.mapCamera()->param().center;

  m_set.switchScene(kCameraSwitchGlobe);
  CZvMapCameraControl* globe = m_set.current();
  ASSERT_EQ(globe, m_set.globeCamera());
  EXPECT_EQ(m_set.getCurrentType(), 3);
  EXPECT_TRUE(sm()->GetBool(vitrel::kBoolStateGlobe));
  EXPECT_EQ(m_framework.GetRenderView()->GetCamera(), globe->getRenderCamera());
  EXPECT_NEAR(globe->param().center.x, centre.x, 1e-6);
  EXPECT_NEAR(globe->param().center.y, centre.y, 1e-6);
  EXPECT_FLOAT_EQ(globe->param().zoomLevel, 12.0f);
  EXPECT_NEAR(globe->param().centerLonLat.x, 116.4, 1e-7);
  EXPECT_NEAR(globe->param().centerLonLat.y, 39.9, 1e-7);
  EXPECT_FLOAT_EQ(globe->param().rollAngle, 25.0f);

  m_set.switchScene(kCameraSwitchMap);
  CZvMapCameraControl* map = m_set.current();
  ASSERT_EQ(map, m_set.mapCamera());
  EXPECT_FALSE(sm()->GetBool(vitrel::kBoolStateGlobe));
  EXPECT_EQ(m_framework.GetRenderView()->GetCamera(), map->getRenderCamera());
  EXPECT_NEAR(map->param().center.x, centre.x, 1e-6);
  EXPECT_NEAR(map->param().center.y, centre.y, 1e-6);
  EXPECT_FLOAT_EQ(map->param().zoomLevel, 12.0f);
  EXPECT_FLOAT_EQ(map->param().pitch, 30.0f);
  EXPECT_FLOAT_EQ(map->param().rollAngle, 25.0f);
  // The map camera is a map camera again: the centre is on the projection
  // centre and the target is the world centre.
  EXPECT_NEAR(map->getRenderCamera()->GetTargetPoint().x, centre.x, 1e-6);
  vitrel::Vector3f s;
  ASSERT_TRUE(map->worldToScreen(centre, s));
  EXPECT_NEAR(s.x, 400.0f, 0.05f);
  EXPECT_NEAR(s.y, 300.0f, 0.05f);
}

TEST_F(CameraControlSetTest, GlobeTakesTheRequestedZoomWithinItsLimits) {
  bindAndPlace(10.0, 20.0, 12.0f, 0.0f, 0.0f);
  m_set.globeCamera()->SetMaxZoomLevel(20.0f);
  m_set.setRequestedZoom(14.5f);
  m_set.switchTo(kCameraSwitchGlobe, false);
  EXPECT_FLOAT_EQ(m_set.current()->param().zoomLevel, 14.5f);
  // The map limits travel with the state: a request above them is clamped.
  m_set.switchTo(kCameraSwitchMap, false);
  m_set.mapCamera()->SetMaxZoomLevel(16.0f);
  m_set.setRequestedZoom(19.0f);
  m_set.switchTo(kCameraSwitchGlobe, false);
  EXPECT_FLOAT_EQ(m_set.current()->param().zoomLevel, 16.0f);
  // Without apply the render view keeps its camera.
  EXPECT_EQ(m_framework.GetRenderView()->GetCamera(), m_set.mapCamera()->getRenderCamera());
}

TEST_F(CameraControlSetTest, GlobeLooksStraightDownAndIgnoresPitch) {
  bindAndPlace(-70.0, -33.0, 8.0f, 35.0f, 0.0f);
  m_set.switchScene(kCameraSwitchGlobe);
  CZvMapCameraControl* globe = m_set.current();
  globe->setPitch(60.0f);
  globe->recalculate();
  EXPECT_FLOAT_EQ(globe->param().pitch, 35.0f);  // the carried map pitch, unchanged
  maco::MapCoreCamera* cam = globe->getRenderCamera();
  vitrel::Vector3d down = cam->GetTargetPoint() - cam->GetEyeWorld();
  vitrel::Vector3d::Normalize(down);
  vitrel::Vector3d radial = globe->param().centerEcef;
  vitrel::Vector3d::Normalize(radial);
  EXPECT_NEAR(vitrel::Vector3d::Dot(down, radial), -1.0, 1e-9);
  // Near and far planes: a tenth of the distance and the horizon distance.
  double d = globe->param().cameraDistance;
  EXPECT_DOUBLE_EQ(globe->param().nearPlane, 0.1 * d);
  EXPECT_NEAR(globe->param().farPlane, (d + 6378137.0) - 6378137.0 * 6378137.0 / (d + 6378137.0), 1e-6);
  // The render camera draws past the globe, the saved projection does not.
  EXPECT_NEAR(cam->GetFar(), globe->param().farPlane + 12756274.0, 1.0);
  EXPECT_NE(memcmp(static_cast<CZvEarthCameraControl*>(globe)->getSavedProjection().m, cam->GetProjectionMatrix().m,
                   sizeof(float) * 16),
            0);
  // Anchored zoom does nothing on the globe.
  vitrel::Vector3d c(1, 2, 3);
  vitrel::Vector3d same = globe->zoomAroundScreenPoint(c, 10.0f, 100.0f, 100.0f);
  EXPECT_EQ(same.x, 1.0);
}

TEST_F(CameraControlSetTest, GlobeScreenPointsRoundTripAndFallBackToTheHorizon) {
  bindAndPlace(30.0, 50.0, 11.0f, 0.0f, 40.0f);
  m_set.switchScene(kCameraSwitchGlobe);
  CZvMapCameraControl* globe = m_set.current();
  vitrel::Vector3d w;
  ASSERT_TRUE(globe->screenToWorld(400.0f, 300.0f, w));
  EXPECT_NEAR(w.x, globe->param().center.x, 1.0);
  EXPECT_NEAR(w.y, globe->param().center.y, 1.0);
  const float pts[][2] = {{10, 10}, {790, 20}, {300, 580}, {640, 450}};
  for (const auto& p : pts) {
    ASSERT_TRUE(globe->screenToWorld(p[0], p[1], w));
    vitrel::Vector3f s;
    ASSERT_TRUE(globe->worldToScreen(w, s));
    EXPECT_NEAR(s.x, p[0], 0.05f);
    EXPECT_NEAR(s.y, p[1], 0.05f);
  }
  // Zoomed far out the screen corners look past the limb: the horizon plane
  // answers, farther out than any point of the disc.
  m_set.globeCamera()->setCenter(m_set.globeCamera()->param().center, 3.0f);
  globe->recalculate();
  vitrel::Vector3d corner;
  ASSERT_TRUE(globe->screenToWorld(0.0f, 0.0f, corner));
  vitrel::Vector3d origin;
  vitrel::Vector3d dir;
  globe->getRenderCamera()->ScreenRay(0.0f, 0.0f, origin, dir);
  double b = vitrel::Vector3d::Dot(origin, dir);
  double disc = b * b - (vitrel::Vector3d::Dot(origin, origin) - 6378137.0 * 6378137.0);
  EXPECT_LT(disc, 0.0);  // the ray misses the sphere
  EXPECT_TRUE(isfinite(corner.x));
  EXPECT_TRUE(isfinite(corner.y));
}

TEST_F(CameraControlSetTest, GlobeLatitudeLimitAndVisibleTiles) {
  bindAndPlace(0.0, 0.0, 5.0f, 0.0f, 0.0f);
  m_set.switchScene(kCameraSwitchGlobe);
  CZvMapCameraControl* globe = m_set.current();
  sm()->SetFloat(vitrel::kFloatStateGlobeLatLimit, 60.0f);
  vitrel::Vector3d high = CamLonLatToWorld(vitrel::Vector3d(20.0, 70.0, 0.0));
  globe->setTarget(high.x, high.y, 0.0);
  EXPECT_NEAR(globe->param().centerLonLat.y, 60.0, 1e-7);
  EXPECT_NEAR(globe->param().centerLonLat.x, 20.0, 1e-7);
  vitrel::Vector3d low = CamLonLatToWorld(vitrel::Vector3d(20.0, -45.0, 0.0));
  globe->setTarget(low.x, low.y, 0.0);
  EXPECT_NEAR(globe->param().centerLonLat.y, -45.0, 1e-7);
  EXPECT_EQ(globe->getTarget().y, low.y);
  sm()->SetFloat(vitrel::kFloatStateGlobeLatLimit, 0.0f);

  globe->reapplyCenter();
  globe->recalculate();
  // The box test: the surface around the centre is inside; a quarter of the
  // earth away (lon 110 on the equator) is outside the side planes; a box
  // larger than the view cuts planes: in view for mode 1 only.
  vitrel::Vector3d c = globe->param().centerEcef;
  EXPECT_TRUE(globe->boxInView(0, vitrel::Vector3d(-1000, -1000, -1000), vitrel::Vector3d(1000, 1000, 1000)));
  vitrel::Vector3d away = CamLonLatToEcef(vitrel::Vector3d(110.0, 0.0, 0.0)) - c;
  EXPECT_FALSE(
      globe->boxInView(1, away - vitrel::Vector3d(1000, 1000, 1000), away + vitrel::Vector3d(1000, 1000, 1000)));
  vitrel::Vector3d big(5e6, 5e6, 5e6);
  EXPECT_TRUE(globe->boxInView(1, big * -1.0, big));
  EXPECT_FALSE(globe->boxInView(0, big * -1.0, big));
  // The visible tiles cover the centre.
  CamCorners corners;
  CamWorldRect r = globe->getBoundOfScreenRect(CamScreenRect(), &corners);
  EXPECT_LT(r.left, globe->param().center.x);
  EXPECT_GT(r.right, globe->param().center.x);
  EXPECT_LT(r.top, globe->param().center.y);
  EXPECT_GT(r.bottom, globe->param().center.y);
  EXPECT_EQ(corners.x[2], r.right);
  // The map control never reports a box in view.
  EXPECT_FALSE(m_set.mapCamera()->boxInView(1, vitrel::Vector3d(-1, -1, -1), vitrel::Vector3d(1, 1, 1)));
}

TEST_F(CameraControlSetTest, CloneIsPrivateAndLeavesOutTheRegistryThreeKind) {
  addAuxKinds();
  bindAndPlace(2.35, 48.85, 13.0f, 20.0f, 0.0f);
  m_set.switchScene(kCameraSwitchGlobe);
  std::unique_ptr<CZvCameraControlSet> clone(m_set.clone());
  EXPECT_EQ(clone->getCurrentType(), 3);
  EXPECT_NE(clone->current(), m_set.current());
  EXPECT_NE(clone->mapCamera(), m_set.mapCamera());
  EXPECT_EQ(clone->getByType(2), nullptr);
  EXPECT_NE(m_set.getByType(2), nullptr);
  EXPECT_EQ(clone->getFramework(), &m_framework);
  EXPECT_FLOAT_EQ(clone->getRequestedZoom(), 13.0f);
  EXPECT_NEAR(clone->current()->param().center.x, m_set.current()->param().center.x, 1e-9);
  // Work on the clone does not reach the view's controls or render view.
  clone->switchTo(kCameraSwitchMap, false);
  clone->current()->setCenter(vitrel::Vector3d(1000000, 1000000, 0), 5.0f);
  EXPECT_EQ(m_set.current(), m_set.globeCamera());
  EXPECT_FLOAT_EQ(m_set.mapCamera()->param().zoomLevel, 13.0f);
  EXPECT_EQ(m_framework.GetRenderView()->GetCamera(), m_set.globeCamera()->getRenderCamera());

  // copyFrom takes the state back.
  clone->copyFrom(m_set);
  EXPECT_EQ(clone->getCurrentType(), 3);
  EXPECT_EQ(clone->current(), clone->globeCamera());
  EXPECT_FLOAT_EQ(clone->mapCamera()->param().zoomLevel, 13.0f);
}

TEST_F(CameraControlSetTest, FurtherKindsAndMissingControls) {
  // Without further kinds a switch to them changes nothing.
  bindAndPlace(5.0, 5.0, 9.0f, 0.0f, 0.0f);
  m_set.switchTo(kCameraSwitchAux4, true);
  EXPECT_EQ(m_set.getCurrentType(), 0);
  EXPECT_EQ(m_set.current(), m_set.mapCamera());
  m_set.switchScene(kCameraSwitchAux2);  // not a scene type
  EXPECT_EQ(m_set.getCurrentType(), 0);

  addAuxKinds();
  bindAndPlace(5.0, 5.0, 9.0f, 0.0f, 0.0f);
  // Type 4 takes the screen and the geographic centre.
  m_set.switchTo(kCameraSwitchAux4, true);
  EXPECT_EQ(m_set.current(), m_aux4.Get());
  EXPECT_EQ(m_aux4->param().viewport.width, 800);
  EXPECT_EQ(m_aux4->param().windowHeight, 600);
  EXPECT_NEAR(m_aux4->param().centerLonLat.x, 5.0, 1e-7);
  // Between two further kinds only the current control changes.
  m_set.switchTo(kCameraSwitchAux2, true);
  EXPECT_EQ(m_set.current(), m_aux3.Get());
  EXPECT_EQ(m_set.getCurrentType(), 2);
  EXPECT_EQ(m_aux3->param().viewport.width, 1);  // nothing carried
  // Back to the map from type 2: the screen comes back, the map keeps its
  // own centre.
  m_set.mapCamera()->setViewport(0, 0, 640, 480, 1.0f);
  m_aux3->setViewport(0, 0, 1024, 768, 1.0f);
  m_set.switchTo(kCameraSwitchMap, true);
  EXPECT_EQ(m_set.mapCamera()->param().viewport.width, 1024);
  EXPECT_NEAR(m_set.mapCamera()->param().centerLonLat.x, 5.0, 1e-7);
  // Type 1: the map without carrying anything, reported as type 0.
  m_set.switchTo(kCameraSwitchAux4, true);
  m_set.switchTo(kCameraSwitchMapPlain, true);
  EXPECT_EQ(m_set.current(), m_set.mapCamera());
  EXPECT_EQ(m_set.getCurrentType(), 0);
}

TEST_F(CameraControlSetTest, NakeEyeSettingsReachMapAndGlobe) {
  m_set.bind(&m_framework, m_registry);
  m_set.setNakeEyeEnabled(true);
  m_set.setNakeEyeState(2, 5);
  for (CZvMapCameraControl* c : {m_set.mapCamera(), m_set.globeCamera()}) {
    EXPECT_TRUE(c->param().nakeEyeEnabled);
    EXPECT_EQ(c->param().nakeEyeState, 2);
    EXPECT_EQ(c->param().nakeEyeParam, 5);
  }
  // On the globe the projection centre takes the right-eye offset unless
  // kBoolStateCentredGlobe centres it.
  m_set.switchScene(kCameraSwitchGlobe);
  m_set.current()->mutableParam().nx = 0.5f;
  m_set.current()->mutableParam().ny = 0.5f;
  m_set.current()->recalculate();
  EXPECT_FLOAT_EQ(m_set.current()->getRenderCamera()->GetProjectionCenter().x, 0.516f);
  sm()->SetBool(vitrel::kBoolStateCentredGlobe, true);
  m_set.current()->recalculate();
  EXPECT_FLOAT_EQ(m_set.current()->getRenderCamera()->GetProjectionCenter().x, 0.5f);
}

}  // namespace
