// The render controller as the indoor scenes' building collision service
// (what they register reaches the building scene's collision filter) and
// as the sender of their per-frame scene-state operations.
#include <gtest/gtest.h>

#include <vector>

#include "map_base/buildings/building_interface.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/indoor/indoor_collision_service.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene.h"
#include "render/framework/scenes/scene_manager.h"

namespace {

using vitrel::SmartPtr;

// Registrations and the lookup in Registered must use the same tile key, since the filter keeps
// its building ids per tile. With another key Registered would answer false for everything.
constexpr uint64_t kRenderCtlTile = 0x1234;

class RenderControlerCollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
    ASSERT_TRUE(scene_->Initialize(&framework_));
    // The table is linked to the parameters while still empty. A test decides by calling
    // RegisterBuildingHost when the controller can find the building scene, if at all.
    table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    core_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    core_->GetPointLights().SetComponentTable(1, table_.Get());
    ASSERT_TRUE(maco::SetCullServices(&framework_, core_.Get()));
  }
  // The cull services are withdrawn first, so the framework no longer refers to the parameters
  // when the table is dropped and Uninit runs.
  void TearDown() override {
    maco::SetCullServices(&framework_, nullptr);
    table_ = nullptr;
    framework_.Uninit();
  }
  // The building plugin's component host, as the map core start registers
  // it.
  void RegisterBuildingHost() {
    // CreateComponent writes the id under which the host must be added, so the table entry uses
    // that id and not a fixed one. The scene is attached before the host enters the table, so
    // whoever finds the host there also finds its scene.
    int32_t id = 0;
    SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("x", &id));
    ASSERT_NE(host, nullptr);
    host->AttachScene(scene_.Get());
    ASSERT_TRUE(table_->Add(id, host.Get()));
  }
  // False has several causes: no building scene, no collision filter, no entry for the tile, or an
  // id without the indoor mask. A check for false therefore means most after the same id was seen
  // as true.
  bool Registered(uint64_t id) {
    auto* building = dynamic_cast<maco::BuildingScene*>(scene_.Get());
    if (building == nullptr || building->GetCollisionFilter() == nullptr) return false;
    auto entry = building->GetCollisionFilter()->GetTileBuildingIds(kRenderCtlTile);
    return entry.has_value() && entry->HasMask(id, static_cast<int32_t>(maco::kIndoorCollisionMask));
  }

  // Declared first and so destroyed last. The plugin, the scene and the parameters below were all
  // given its address.
  vitrel::Framework framework_;
  SmartPtr<maco::BuildingPlugin> plugin_;
  SmartPtr<maco::MapCoreScene> scene_;
  SmartPtr<vitrel::ComponentTable> table_;
  SmartPtr<CoreUserParameter> core_;
};

TEST_F(RenderControlerCollisionTest, RegistrationsReachTheBuildingFilterUnderTheIndoorMask) {
  RegisterBuildingHost();
  CZvRenderControler controler;
  controler.SetFramework(&framework_);
  // Calls go through the service interface, as an indoor scene would make them, while
  // HasBuildingCollision is asked of the controller itself.
  maco::IndoorCollisionService* service = &controler;
  // Prepare finds the building scene through the host in the component table. It has to run before
  // an addition, or the ids have nowhere to go.
  service->Prepare();
  ASSERT_TRUE(controler.HasBuildingCollision());
  service->AddBuildingIdList(kRenderCtlTile, {11, 12}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);
  EXPECT_TRUE(Registered(11));
  EXPECT_TRUE(Registered(12));
  // Removal works per id, not per tile: 11 goes, and 12 stays registered under the same tile and
  // mask.
  service->RemoveBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);
  EXPECT_FALSE(Registered(11));
  EXPECT_TRUE(Registered(12));
}

TEST_F(RenderControlerCollisionTest, WithoutABuildingSceneOrFrameworkNothingIsRegistered) {
  // This controller never gets a framework, so both Prepare and the addition have to return
  // without touching one.
  CZvRenderControler detached;
  detached.Prepare();
  EXPECT_FALSE(detached.HasBuildingCollision());
  detached.AddBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);

  CZvRenderControler controler;
  controler.SetFramework(&framework_);
  controler.Prepare();
  EXPECT_FALSE(controler.HasBuildingCollision()) << "no building plugin host in the table yet";
  // With no building scene found the addition is dropped, not queued. The last check relies on it:
  // 11 is still absent once the host is there.
  controler.AddBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);

  // The host arrives later: the next pass finds it.
  RegisterBuildingHost();
  controler.Prepare();
  EXPECT_TRUE(controler.HasBuildingCollision());
  EXPECT_FALSE(Registered(11)) << "the earlier addition had nowhere to go";
}

// A scene that keeps the operations it is sent, with their flags.
class RenderCtlIndoorScene : public vitrel::Scene {
 public:
  // The scene type becomes the scene id. It is the only thing that sets the parking and the indoor
  // scene of this fixture apart.
  explicit RenderCtlIndoorScene(int32_t type) { SetId(type); }
  // The bool behind the argument is read during the call, so the sender may pass a local. A null
  // argument is recorded as false and looks the same as a pointer to false.
  void UpdateState(int32_t op, void* argument) override {
    ops.push_back(op);
    flags.push_back(argument != nullptr && *static_cast<bool*>(argument));
  }
  std::vector<int32_t> ops;
  std::vector<bool> flags;
};

class RenderControlerIndoorStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    controler_.SetFramework(&framework_);
  }
  void TearDown() override {
    // The scenes come out while the scene manager is still initialised; after Uninit it would be
    // too late.
    for (auto* scene : {parking_.Get(), indoor_.Get()}) framework_.GetSceneManager()->RemoveScene(scene);
    framework_.Uninit();
  }
  void AddScene(RenderCtlIndoorScene* scene) {
    // A fatal assertion in a helper leaves only the helper. The test goes on and then fails at its
    // own comparison of operations.
    ASSERT_NE(vitrel::kInvalidIndex, framework_.GetSceneManager()->AddScene(scene, nullptr));
  }

  vitrel::Framework framework_;
  CZvRenderControler controler_;
  SmartPtr<RenderCtlIndoorScene> parking_ = vitrel::MakeSmart<RenderCtlIndoorScene>(maco::kIndoorParkingSceneType);
  SmartPtr<RenderCtlIndoorScene> indoor_ = vitrel::MakeSmart<RenderCtlIndoorScene>(maco::kIndoorDetailSceneType);
};

TEST_F(RenderControlerIndoorStepsTest, EachFrameBeforeCullingTheScenesGetTheirShowStates) {
  AddScene(parking_.Get());
  AddScene(indoor_.Get());
  vitrel::StateMachine* states = framework_.GetStateMachine();
  // The two states are given opposite values and then swapped, so a controller that sent the wrong
  // state to a scene would produce the reversed flags and fail.
  states->SetBool(vitrel::kBoolStateIndoorParkingMapMode, true);
  states->SetBool(vitrel::kBoolStateIndoor, false);
  controler_.PreCulling();
  states->SetBool(vitrel::kBoolStateIndoorParkingMapMode, false);
  states->SetBool(vitrel::kBoolStateIndoor, true);
  controler_.PreCulling();
  const std::vector<int32_t> shows = {maco::kIndoorOpShowState, maco::kIndoorOpShowState};
  EXPECT_EQ(shows, parking_->ops);
  EXPECT_EQ((std::vector<bool>{true, false}), parking_->flags) << "the car park open state (183)";
  EXPECT_EQ(shows, indoor_->ops);
  EXPECT_EQ((std::vector<bool>{false, true}), indoor_->flags) << "the indoor switch (17)";
}

TEST_F(RenderControlerIndoorStepsTest, RenderedFramesClearEachScenesChangeFlagOnceItExists) {
  // A call that finds no scene must not use up the one message. The controller keeps this per
  // scene: the indoor scene gets its message at the second call and the parking scene at the
  // fourth, and the third and fifth send nothing.
  controler_.PostRenderMap();  // no indoor scene yet
  AddScene(indoor_.Get());
  controler_.PostRenderMap();
  controler_.PostRenderMap();
  AddScene(parking_.Get());
  controler_.PostRenderMap();
  controler_.PostRenderMap();
  const std::vector<int32_t> once = {maco::kIndoorOpChangeFlag};
  EXPECT_EQ(once, indoor_->ops);
  EXPECT_EQ(once, parking_->ops);
  // The single operation carries false, the value that clears the change flag in the scene.
  EXPECT_EQ(std::vector<bool>{false}, indoor_->flags);
  EXPECT_EQ(std::vector<bool>{false}, parking_->flags);

  // Without a framework the steps send nothing.
  CZvRenderControler bare;
  bare.PreCulling();
  bare.PostRenderMap();
  EXPECT_EQ(1u, indoor_->ops.size());
}

}  // namespace
