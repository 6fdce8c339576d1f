// A show option with buildings purges the building tasks waiting in the
// view's task proxy 0 (categories 1, 2 and 4 of the type union 101) and
// serves those categories again; other categories and types stay queued
// and run. The data-load count sees the waiting tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_view_links.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/task.h"

namespace {

// A task that records that it ran.
class LinksMtTask : public zrc::AsyncTask {
 public:
  LinksMtTask(uint32_t category, uint32_t type) : zrc::AsyncTask(nullptr, category, zrc::kTaskPriorityNormal, type) {}
  void Run() override { ran.store(true); }
  std::atomic<bool> ran{false};
};

// Waits with a generous bound (a loaded machine).
bool LinksMtWaitRan(const LinksMtTask& task) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!task.ran.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ViewControlerLinksMtTest, AShowOptionWithBuildingsPurgesTheWaitingBuildingTasks) {
  auto render = std::make_unique<vitrel::Framework>();
  render->GetStateMachine()->SetupEntries();
  CZvFrameworkStartParam start;
  start.engineId = 41;
  auto framework = std::make_unique<CZvOrvoFramework>(start, "", render.get(), nullptr);
  framework->Create();
  framework->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  ASSERT_TRUE(framework->GetViewControlers()->GetStateMachineController()->RegisterObservers());
  zrc::AsyncTaskProxy* proxy = framework->GetTaskThreads()->GetTaskProxy();
  ASSERT_NE(nullptr, proxy);

  // Nothing is handed out while the tasks are queued.
  proxy->SetReceiveTask(zrc::kTaskUnionAll, false);
  constexpr uint32_t kBuildingType = 0x20;  // a type of the union 101
  constexpr uint32_t kOtherType = 0x2;      // not of the union
  vitrel::SmartPtr<LinksMtTask> building = vitrel::MakeSmart<LinksMtTask>(4u, kBuildingType);
  vitrel::SmartPtr<LinksMtTask> otherType = vitrel::MakeSmart<LinksMtTask>(1u, kOtherType);
  vitrel::SmartPtr<LinksMtTask> otherCategory = vitrel::MakeSmart<LinksMtTask>(8u, kBuildingType);
  for (LinksMtTask* task : {building.Get(), otherType.Get(), otherCategory.Get()}) {
    ASSERT_TRUE(proxy->AddTask(task));
  }

  CZvViewControlerLinks* links = framework->GetViewControlers()->GetControlerLinks();
  ASSERT_NE(nullptr, links);
  EXPECT_EQ(1, links->QueuedDataLoadTasks());

  // Bit 1 of the show option: buildings.
  render->GetStateMachine()->SetInt(vitrel::kIntStateContentMask, 0x2);
  EXPECT_FALSE(proxy->IsTaskExist(4u, kBuildingType, zrc::kTaskStatusWaiting | zrc::kTaskStatusRunning, 0));
  // Category 8 stays suspended, its task queued.
  EXPECT_TRUE(proxy->IsTaskExist(8u, kBuildingType, zrc::kTaskStatusWaiting, 0));
  // Category 1 is served again: its other task runs.
  EXPECT_TRUE(LinksMtWaitRan(*otherType));
  EXPECT_FALSE(building->ran.load());

  proxy->SetReceiveTask(zrc::kTaskUnionAll, true);
  EXPECT_TRUE(LinksMtWaitRan(*otherCategory));
  EXPECT_FALSE(building->ran.load());
  EXPECT_EQ(0, links->QueuedDataLoadTasks());
  framework->Shut();
  framework->Destroy();
}

}  // namespace
