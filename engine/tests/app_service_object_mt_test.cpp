#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "engine/orvo_app_service_object.h"
#include "map_data/engine/data_module.h"

namespace {

// The process-wide object is made once, whichever threads ask first, and
// fronts the data module the process context answers for kServiceDataModule.
TEST(AppServiceObjectMtTest, InstanceIsMadeOnceAcrossThreads) {
  constexpr int kThreads = 6;
  std::vector<OrvoAppServiceObject*> seen(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = OrvoAppServiceObject::instance();
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  ASSERT_NE(seen[0], nullptr);
  for (OrvoAppServiceObject* object : seen) EXPECT_EQ(object, seen[0]);
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(orvo_app::AppContext::get().getService(orvo_app::kServiceDataModule));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(seen[0]->getDataProvider(), module->getDataProvider());
}

}  // namespace
