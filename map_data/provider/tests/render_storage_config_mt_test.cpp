/*
 * Checks that removeTempFolders() renames a temporary directory on the calling thread and leaves
 * the slow deletion to the registered cache thread. A blocking task occupies that thread first, so
 * the renamed copy can be seen before it is deleted.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/file.h"

namespace {

// The live directory is moved aside at once; its deletion waits for the
// cache thread.
TEST(RenderStorageConfigMtTest, TheMovedDirectoryIsDeletedOnTheCacheThread) {
  data_engine_test::ScratchDir dir;
  ASSERT_TRUE(data_engine_test::MakeDir(dir.sub("cache_sql_lnds_v1")));
  ASSERT_TRUE(data_engine_test::WriteFile(dir.sub("cache_sql_lnds_v1/a.kpz"), "a"));

  orvo_app::MessageThread thread("data_map_cache", 0, nullptr);
  data_engine::setDataCacheThread(&thread);

  // Hold the thread until the directory has been moved.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  bool blocked = false;
  ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([&]() {
    std::unique_lock<std::mutex> lock(mutex);
    blocked = true;
    released.notify_all();
    // One condition variable serves both directions: the task reports that it is blocked, then
    // waits for its release.
    released.wait(lock, [&]() { return release; });
  })));
  {
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&]() { return blocked; });
  }

  data_engine::RenderStorageConfigManager manager;
  manager.removeTempFolders(dir.path());
  EXPECT_FALSE(data_engine_test::IsDirectory(dir.sub("cache_sql_lnds_v1")));
  // The file is still there under the new name, so the deletion did not run inside the call.
  EXPECT_TRUE(qtk::File(dir.sub("cache_sql_lnds_v1_temp/a.kpz")).Exists());

  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  EXPECT_TRUE(
      data_engine_test::WaitFor([&]() { return !data_engine_test::IsDirectory(dir.sub("cache_sql_lnds_v1_temp")); }));

  // The registration is withdrawn before the local thread ends, so later code cannot find a
  // dangling pointer.
  data_engine::setDataCacheThread(nullptr);
  thread.stop(false);
  thread.join();
}

}  // namespace
