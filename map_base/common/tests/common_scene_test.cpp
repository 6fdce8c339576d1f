#include "map_base/common/common_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/tests/common_test_support.h"
#include "map_base/core/cull/screen_source.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/visitor.h"

namespace {

using maco::CommonScene;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int64_t kMicrosPerSecond = 1000000;
// What the data service receives: the view's style group file, its device
// grade and request module 0.
const char kRequest[] = "group.json|device_grade_low0|0";

class CommonSceneTest : public ::testing::Test {
 protected:
  CommonSceneTest() {
    view_.user->GetViewTexts().SetCurrentGroupFile("group.json");
    scene_ = NewScene();
  }
  ~CommonSceneTest() override { scene_->OnShut(); }

  SmartPtr<CommonScene> NewScene() {
    SmartPtr<CommonScene> scene = MakeSmart<CommonScene>();
    // Wall clock in microseconds; the scene keeps whole seconds.
    scene->SetMicrosClock([this]() { return wall_seconds_ * kMicrosPerSecond + kMicrosPerSecond - 1; });
    scene->Initialize(&view_.framework);
    return scene;
  }

  // One culled frame at `seconds` of frame time (milliseconds truncated).
  void CullAt(CommonScene* scene, int64_t seconds) {
    view_.framework.GetFrameRecord().logic_begin_ms = seconds * 1000 + 999;
    scene->OnCulling(&param_);
  }
  size_t Requests() const { return view_.Requests().size(); }
  void SetActivity(int32_t value) { view_.framework.GetStateMachine()->SetInt(maco::kIntStateAppActivity, value); }

  common_test::TestView view_;
  SmartPtr<CommonScene> scene_;
  vitrel::VisitorParameter param_;
  int64_t wall_seconds_ = 0;
};

TEST_F(CommonSceneTest, CulledFramesRequestOnceAnHour) {
  struct Case {
    int64_t gap;
    size_t requests;
  };
  const int64_t start = 1700000000;
  for (const Case& c : {Case{0, 1}, Case{3599, 1}, Case{3600, 2}, Case{7199, 2}}) {
    SCOPED_TRACE(c.gap);
    const size_t before = Requests();
    SmartPtr<CommonScene> scene = NewScene();
    // The first culled frame always requests: the last request starts at 0.
    CullAt(scene.Get(), start);
    EXPECT_EQ(scene->GetLastBatchVersionRequest(), start);
    CullAt(scene.Get(), start + c.gap);
    EXPECT_EQ(Requests() - before, c.requests);
  }
  EXPECT_EQ(view_.Requests().back(), kRequest);
}

TEST_F(CommonSceneTest, ResumeRequestsAtOnceAndPostponesTheHourlyRequest) {
  scene_->OnStart();
  CullAt(scene_.Get(), 10000);
  ASSERT_EQ(Requests(), 1u);

  // Values other than 1 and 2 request nothing.
  for (int32_t value : {0, 3, 4}) SetActivity(value);
  EXPECT_EQ(Requests(), 1u);

  // Active again after ten minutes: at once, with the wall clock's seconds.
  wall_seconds_ = 10600;
  SetActivity(maco::kAppActivityActiveAgain);
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(scene_->GetLastBatchVersionRequest(), 10600);
  EXPECT_EQ(view_.Requests().back(), kRequest);

  // The next hourly request counts from the resume.
  CullAt(scene_.Get(), 10000 + 3600);
  EXPECT_EQ(Requests(), 2u);
  CullAt(scene_.Get(), 10600 + 3600);
  EXPECT_EQ(Requests(), 3u);

  // First activity in the process requests too; after OnShut nothing does.
  SetActivity(maco::kAppActivityFirstActive);
  EXPECT_EQ(Requests(), 4u);
  scene_->OnShut();
  SetActivity(maco::kAppActivityActiveAgain);
  EXPECT_EQ(Requests(), 4u);
}

TEST_F(CommonSceneTest, ForcedBatchUpdateRequestsAtOnce) {
  CullAt(scene_.Get(), 20000);
  wall_seconds_ = 20010;
  scene_->UpdateState(maco::kSceneOpForceUpdateBatch, nullptr);
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(scene_->GetLastBatchVersionRequest(), 20010);
  // The hour counts from the forced request.
  CullAt(scene_.Get(), 20010 + 3599);
  EXPECT_EQ(Requests(), 2u);
  CullAt(scene_.Get(), 20010 + 3600);
  EXPECT_EQ(Requests(), 3u);
}

TEST_F(CommonSceneTest, WithoutDataServiceTheTimeIsStillNoted) {
  maco::SetLoadServices(&view_.framework, nullptr);
  CullAt(scene_.Get(), 5000);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(scene_->GetLastBatchVersionRequest(), 5000);
}

TEST_F(CommonSceneTest, InitializeOnceWithItsOwnSwitches) {
  vitrel::SceneSwitches* switches = scene_->GetSwitches();
  ASSERT_NE(switches, nullptr);
  EXPECT_TRUE(switches->IsShown());
  EXPECT_TRUE(switches->IsLayoutOn());
  EXPECT_TRUE(switches->IsUpdateOn());
  EXPECT_EQ(switches->GetCount(), 1);
  EXPECT_TRUE(scene_->IsInitialized());

  vitrel::Framework other;
  EXPECT_TRUE(scene_->Initialize(&other));
  EXPECT_EQ(scene_->GetFramework(), &view_.framework);
  EXPECT_EQ(scene_->GetSwitches(), switches);
}

TEST_F(CommonSceneTest, SceneOperations) {
  SmartPtr<maco::ScreenSource> source = MakeSmart<maco::ScreenSource>();
  scene_->SetSource(source.Get());
  source->GetKeyList()->assign({1, 2, 3});

  // Op 1 sets the show switch; the same value again leaves it.
  uint8_t hide = 0;
  scene_->UpdateState(maco::kSceneOpShowState, &hide);
  EXPECT_FALSE(scene_->GetSwitches()->IsShown());
  scene_->UpdateState(maco::kSceneOpShowState, &hide);
  EXPECT_FALSE(scene_->GetSwitches()->IsShown());
  uint8_t show = 1;
  scene_->UpdateState(maco::kSceneOpShowState, &show);
  EXPECT_TRUE(scene_->GetSwitches()->IsShown());

  // Other codes change nothing and request nothing.
  for (int32_t op : {0, 2, 9, 12, 14, 16, 53, 55}) scene_->UpdateState(op, &hide);
  EXPECT_TRUE(scene_->GetSwitches()->IsShown());
  EXPECT_EQ(source->GetKeyList()->size(), 3u);
  EXPECT_EQ(Requests(), 0u);

  // Style change: the zoom colours are refreshed (without a style provider
  // they stay as they are).
  scene_->UpdateState(maco::kSceneOpStyleChanged, nullptr);

  for (int32_t op : {maco::kSceneOpResetVisibleGrid, maco::kSceneOpResetAll}) {
    source->GetKeyList()->assign({4, 5});
    scene_->UpdateState(op, nullptr);
    EXPECT_TRUE(source->GetKeyList()->empty()) << op;
  }
}

TEST_F(CommonSceneTest, MaskInfoIsTheMaskLayersRecord) {
  EXPECT_EQ(CommonScene::GetMaskInfo(scene_.Get()), nullptr);
  EXPECT_EQ(CommonScene::GetMaskInfo(nullptr), nullptr);
  SmartPtr<maco::MaskLayer> mask = MakeSmart<maco::MaskLayer>(&view_.framework);
  mask->SetId(maco::kMaskLayerId);
  scene_->AddLayer(mask.Get());
  maco::MaskInfo* info = CommonScene::GetMaskInfo(scene_.Get());
  ASSERT_EQ(info, mask->GetMaskInfo());
  info->show = 1;
  EXPECT_EQ(mask->GetMaskInfo()->show, 1);
}

}  // namespace
