// The indoor scenes of a drawing map view over the fixture city: both are
// the indoor plugins' scenes, read the view's camera, styles, data access
// manager and observer binder, and keep up with the view's frames, shown or
// hidden, until the view closes.
#include <gtest/gtest.h>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using cityview::CityView;
using cityview::kCalmFrames;

constexpr int32_t kCityIndoorSide = 64;
constexpr float kCityIndoorZoom = 18.0f;

void CityIndoorFrames(CityView& view, int count) {
  for (int i = 0; i < count; ++i) {
    view.Frame(i == 0);
    view.DrawFrame();
  }
}

TEST(CityIndoorScenesTest, ADrawingViewGetsBothIndoorScenesOverItsOwnServices) {
  CityView view;
  ASSERT_TRUE(view.Open(kCityIndoorSide, kCityIndoorSide, 2, true)) << view.error();
  view.Look(view.anchor().lon, view.anchor().lat, kCityIndoorZoom);
  CityIndoorFrames(view, kCalmFrames);

  vitrel::Framework* render = view.view()->GetRenderFramework();
  vitrel::SceneManager* scenes = render->GetSceneManager();
  auto* detail = dynamic_cast<maco::SeniorIndoorScene*>(scenes->FindScene(maco::kIndoorDetailSceneType).Get());
  auto* parking = dynamic_cast<maco::IndoorParkingScene*>(scenes->FindScene(maco::kIndoorParkingSceneType).Get());
  ASSERT_NE(nullptr, detail);
  ASSERT_NE(nullptr, parking);
  const vitrel::Vector3d target = view.camera()->getTarget();
  for (maco::SeniorIndoorScene* scene : {detail, static_cast<maco::SeniorIndoorScene*>(parking)}) {
    SCOPED_TRACE(scene->SceneTypeCode());
    EXPECT_EQ(maco::GetDataAccessMgr(render), scene->Requester());
    ASSERT_NE(nullptr, scene->Requester());
    EXPECT_NE(nullptr, scene->Styles()) << "the view's current style";
    EXPECT_EQ(static_cast<maco::IndoorObserver*>(view.view()->GetBinders()->GetObserverBinder()), scene->Observer());
    EXPECT_FLOAT_EQ(kCityIndoorZoom, scene->CameraZoom());
    double rect[4] = {0.0, 0.0, 0.0, 0.0};
    ASSERT_TRUE(scene->ViewRect(rect));
    EXPECT_LT(rect[0], target.x);
    EXPECT_GT(rect[2], target.x);
    EXPECT_LT(rect[1], target.y);
    EXPECT_GT(rect[3], target.y);
  }

  // Shown, both scenes cull and lay out with the view's frames; the city
  // has no indoor building, so none becomes active.
  bool shown = true;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  parking->UpdateState(maco::kIndoorOpShowState, &shown);
  view.PanBy(200.0);
  CityIndoorFrames(view, kCalmFrames);
  EXPECT_TRUE(detail->IsShown());
  EXPECT_TRUE(parking->IsShown());
  EXPECT_EQ(nullptr, detail->GetManager()->ActiveGrid());
  EXPECT_EQ(nullptr, parking->GetManager()->ActiveGrid());
  shown = false;
  detail->UpdateState(maco::kIndoorOpShowState, &shown);
  CityIndoorFrames(view, 2);
  EXPECT_FALSE(detail->IsShown());
  // Closing the view takes the scenes and their managers down in turn.
  view.Close();
}

}  // namespace
