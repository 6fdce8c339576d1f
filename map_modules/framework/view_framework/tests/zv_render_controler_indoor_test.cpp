// The render controller as the indoor scenes' building collision service:
// what they register reaches the building scene's collision filter.
#include <gtest/gtest.h>

#include <vector>

#include "map_base/buildings/building_interface.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/indoor/indoor_collision_service.h"
#include "map_modules/framework/view_framework/zv_render_controler.h"
#include "render/base/state_machine.h"
#include "render/framework/component_table.h"
#include "render/framework/framework.h"

namespace {

using vitrel::SmartPtr;

// Additions, removals and the lookup in Registered share this one tile key, so a failed lookup
// never comes from asking about a different tile.
constexpr uint64_t kRenderCtlTile = 0x1234;

// The fixture wires a building scene, a component table and the core user parameter to one
// framework, but leaves the table without the building host. A test calls RegisterBuildingHost at
// the point where the controller should become able to find the scene.
class RenderControlerCollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
    ASSERT_TRUE(scene_->Initialize(&framework_));
    table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    core_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    // This is the same table object that RegisterBuildingHost fills later, so a host added after
    // SetUp can still be found through the core parameter.
    core_->GetPointLights().SetComponentTable(1, table_.Get());
    ASSERT_TRUE(maco::SetCullServices(&framework_, core_.Get()));
  }
  void TearDown() override {
    // The framework is given a null service pointer while core_ is still alive, so it is not left
    // pointing at an object that the fixture is about to release.
    maco::SetCullServices(&framework_, nullptr);
    table_ = nullptr;
    framework_.Uninit();
  }
  // The building plugin's component host, as the map core start registers
  // it.
  void RegisterBuildingHost() {
    int32_t id = 0;
    // CreateComponent writes the id that the table entry is then stored under, so it has to run
    // before Add.
    SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin_->CreateComponent("x", &id));
    ASSERT_NE(host, nullptr);
    host->AttachScene(scene_.Get());
    ASSERT_TRUE(table_->Add(id, host.Get()));
  }
  // False covers several cases: no building scene or filter, no entry for the tile, or an entry
  // without the indoor mask for this id. A true result for another id on the same tile rules out
  // the first ones.
  bool Registered(uint64_t id) {
    auto* building = dynamic_cast<maco::BuildingScene*>(scene_.Get());
    if (building == nullptr || building->GetCollisionFilter() == nullptr) return false;
    auto entry = building->GetCollisionFilter()->GetTileBuildingIds(kRenderCtlTile);
    return entry.has_value() && entry->HasMask(id, static_cast<int32_t>(maco::kIndoorCollisionMask));
  }

  // Declared first and so destroyed last: the smart pointers below let go of their objects while
  // the framework object still exists.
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
  maco::IndoorCollisionService* service = &controler;
  service->Prepare();
  ASSERT_TRUE(controler.HasBuildingCollision());
  service->AddBuildingIdList(kRenderCtlTile, {11, 12}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);
  EXPECT_TRUE(Registered(11));
  EXPECT_TRUE(Registered(12));
  // Only 11 of the pair {11, 12} is removed; 12 must stay, which shows that removal works per id
  // and does not drop the whole tile.
  service->RemoveBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);
  EXPECT_FALSE(Registered(11));
  EXPECT_TRUE(Registered(12));
}

TEST_F(RenderControlerCollisionTest, WithoutABuildingSceneOrFrameworkNothingIsRegistered) {
  // With no SetFramework call, both Prepare and the addition have to return without effect.
  CZvRenderControler detached;
  detached.Prepare();
  EXPECT_FALSE(detached.HasBuildingCollision());
  detached.AddBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);

  CZvRenderControler controler;
  controler.SetFramework(&framework_);
  controler.Prepare();
  EXPECT_FALSE(controler.HasBuildingCollision()) << "no building plugin host in the table yet";
  controler.AddBuildingIdList(kRenderCtlTile, {11}, maco::kIndoorCollisionMask, maco::kIndoorCollisionTag);

  // The host arrives later: the next pass finds it.
  RegisterBuildingHost();
  // The same controller prepares again, so an earlier miss must not be remembered. Id 11 is not
  // replayed; it would have to be added again.
  controler.Prepare();
  EXPECT_TRUE(controler.HasBuildingCollision());
  EXPECT_FALSE(Registered(11)) << "the earlier addition had nowhere to go";
}

}  // namespace
