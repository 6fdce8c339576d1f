#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "engine/orvo_app_service_object.h"
#include "map_data/engine/data_module.h"
#include "platform/tests/wait_until.h"

namespace {

// What goes wrong when six threads make the first use of the process-wide
// object at once, each on a line of its own on stderr; 0 when nothing.
int FirstUseProblems() {
  constexpr int kThreads = 6;
  std::vector<OrvoAppServiceObject*> seen(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      engine_test::WaitUntil([&] { return go.load(); });
      seen[i] = OrvoAppServiceObject::instance();
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  int problems = 0;
  if (seen[0] == nullptr) {
    fprintf(stderr, "no object\n");
    return 1;
  }
  for (OrvoAppServiceObject* object : seen) {
    if (object != seen[0]) {
      fprintf(stderr, "two objects: %p and %p\n", static_cast<void*>(seen[0]), static_cast<void*>(object));
      ++problems;
    }
  }
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(orvo_app::AppContext::get().getService(orvo_app::kServiceDataModule));
  if (module == nullptr) {
    fprintf(stderr, "the process context has no data module\n");
    return problems + 1;
  }
  if (seen[0]->getDataProvider() != module->getDataProvider()) {
    fprintf(stderr, "the object fronts another data provider than the context's\n");
    ++problems;
  }
  return problems;
}

// The process-wide object is made once, whichever threads ask first, and
// fronts the data module the process context answers for kServiceDataModule.
// The first use must be the process's: the check runs in a fresh copy of
// this program (a repeat, a shuffle or another test of the program would
// have made the object, or torn down the context, before).
TEST(AppServiceObjectMtTest, InstanceIsMadeOnceAcrossThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(FirstUseProblems() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
