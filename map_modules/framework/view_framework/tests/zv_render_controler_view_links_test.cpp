// The render and state machine controllers of a per-view framework over
// its own render framework with the built-in map configuration: the fade
// transition in the render framework's registry, the globe switch on the
// 2D layout nodes, scene enables and the mask reaching the common scene.
#include <gtest/gtest.h>

#include <memory>

#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/zv_fade_transition_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_render_controler.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout_node.h"
#include "render/framework/layout_pass.h"
#include "render/framework/scene.h"
#include "render/framework/scene_manager.h"

namespace {

class ViewControlerLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_ = std::make_unique<vitrel::Framework>();
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 33;
    framework_ = std::make_unique<CZvOrvoFramework>(start, "", render_.get(), nullptr);
  }
  void TearDown() override {
    if (started_) {
      framework_->Shut();
      framework_->Destroy();
    }
    framework_.reset();
    render_.reset();
  }
  void Start() {
    framework_->Create();
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    started_ = true;
  }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }

  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  bool started_ = false;
};

TEST_F(ViewControlerLinksTest, TheFadeIsTheRenderFrameworksRegistryObject) {
  vitrel::SmartPtr<vitrel::RegistryObject> object =
      render_->GetObjectRegistry()->Find(FadeTransitionControler::kFadeTransitionId);
  auto* fade = dynamic_cast<FadeTransitionControler*>(object.Get());
  ASSERT_NE(nullptr, fade);
  EXPECT_EQ(fade, framework_->GetControlerRegistry()->FindAs<FadeTransitionControler>(kControlerFadeTransition));
  // Advanced by the registry's frame update only while bool 42 is set.
  fade->StartFadeOut(0);
  render_->GetObjectRegistry()->UpdateAll(0);
  EXPECT_FALSE(fade->IsIdle());
  states()->SetBool(vitrel::kBoolStateAdvanceFadeTransition, true);
  render_->GetObjectRegistry()->UpdateAll(0);
  EXPECT_TRUE(fade->IsIdle());
  EXPECT_FLOAT_EQ(0.0f, fade->GetProgress());
}

TEST_F(ViewControlerLinksTest, ControllersReachTheLayoutNodesAndScenes) {
  Start();
  veld::CStateMachineController* controller = framework_->GetStateMachineController();
  ASSERT_NE(nullptr, controller);
  ASSERT_TRUE(controller->RegisterObservers());
  vitrel::LayoutTree* tree = render_->GetLayoutTree();
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    ASSERT_TRUE(tree->FindNode(id)) << id;
  }
  states()->SetBool(vitrel::kBoolStateGlobe, true);
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    EXPECT_FALSE(tree->FindNode(id)->GetDispatch()) << id;
  }
  states()->SetBool(vitrel::kBoolStateGlobe, false);
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    EXPECT_TRUE(tree->FindNode(id)->GetDispatch()) << id;
  }

  // The common scene follows bool 99, and its mask layer the mask.
  CZvRenderControler* render = framework_->GetRenderControler();
  vitrel::SmartPtr<vitrel::Scene> common = render_->GetSceneManager()->FindScene(kRenderSceneCommon);
  ASSERT_TRUE(common);
  ASSERT_NE(nullptr, common->GetSwitches());
  for (bool on : {false, true}) {
    states()->SetBool(maco::kBoolStateShowCommon, on);
    render->UpdateSceneState();
    EXPECT_EQ(on, common->GetSwitches()->IsShown()) << on;
  }
  maco::MaskInfo* mask = maco::CommonScene::GetMaskInfo(dynamic_cast<maco::CommonScene*>(common.Get()));
  if (mask != nullptr) {
    render->SetShowMask(true);
    EXPECT_EQ(1, mask->show);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    render->SetMaskColor(colour);
    EXPECT_FLOAT_EQ(0.5f, mask->rgba[1]);
  }
}

// The layer switches are the user's: a view whose map core has not made its
// scenes yet has drawn nothing, so it is not complete (a missing tile group
// is not ready), however few of its layer states are on.
TEST_F(ViewControlerLinksTest, AViewWithoutItsScenesIsNotComplete) {
  framework_->Create();
  started_ = true;
  CZvRenderControler* render = framework_->GetRenderControler();
  ASSERT_NE(nullptr, render);
  ASSERT_FALSE(render_->GetSceneManager()->FindScene(kRenderSceneStandard));
  EXPECT_FALSE(render->CheckRenderAllComplete());
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateStartFinished));
}

}  // namespace
