#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/thread_service.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/third_party_container.h"
#include "storage/slice_tasks.h"
#include "storage/tests/container_contract_driver.h"

namespace filtered_folder_mt_test {

orvo_app::CacheItem folderItem(const char* path, bool cleanable) {
  orvo_app::CacheItem c;
  c.path = path;
  c.flags = cleanable ? orvo_app::kCacheItemCleanable : 0;
  c.strategy.flags = orvo_app::kStrategyLimit;
  c.strategy.maxSize = 0;
  c.strategy.maxCount = c.strategy.expiredTime = -1;
  c.strategy.minSize = c.strategy.minCount = c.strategy.recentTime = -1;
  return c;
}

TEST(ThirdPartyContainerMtTest, TheDriverSeesEveryPassAnsweredOnceFromTheStorageThread) {
  qtk_test::TempDir dir("filtered-mt");
  ASSERT_FALSE(dir.path().empty());
  for (const char* folder : {"/mod", "/plain"}) mkdir((dir.path() + folder).c_str(), 0755);
  for (const char* file : {"/mod/a", "/mod/b", "/plain/c"}) std::ofstream(dir.path() + file) << "data";
  orvo_app::FileTreeScanner scanner(dir.path());
  while (!scanner.done()) scanner.step();
  std::unique_ptr<orvo_app::FileNode> root = scanner.takeRoot();

  orvo_app::MessageThread storage("filtered_mt", 0, nullptr);
  orvo_app::SliceTaskRunner runner;
  runner.init(&storage);
  orvo_app::DeleteTaskQueue queue{runner};
  {
    orvo_app::ThirdPartyContainer container(dir.path(), "", &storage, queue,
                                            orvo_app::CustomCleanStrategy([] { return int64_t{1} << 50; }));
    container.setCacheItemInfo({folderItem("mod", true), folderItem("plain", false), folderItem("gone", true)});
    for (int round = 0; round < 3; ++round) orvo_app::DriveContainerContract(&container, root.get(), nullptr);
    storage.stop(false);
    storage.join();
  }
}

}  // namespace filtered_folder_mt_test
