#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/thread_service.h"
#include "map_data/engine/data_registers.h"
#include "map_data/engine/tests/data_engine_test_support.h"
#include "map_data/paths/path_manager.h"
#include "map_data/paths/tests/path_manager_test_support.h"

namespace veld {
namespace {

using path_test::CountingProvider;
using path_test::Gate;

std::string currentThreadName() {
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// Counts the tasks of a thread that ran, so that a test can wait until the
// thread has passed everything posted before a marker.
class MarkerTask : public orvo_app::IWorkHandler {
 public:
  void run(orvo_app::WorkItem* /*item*/) override { ran = true; }
  std::atomic<bool> ran{false};
};

class PathManagerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { data_engine::setDataThreadFactory(&threads_); }
  void TearDown() override { data_engine::setDataThreadFactory(nullptr); }

  // Waits until the releasing thread has run what was posted to it so far.
  void drainReleaser() {
    MarkerTask marker;
    ASSERT_TRUE(threads_.namedThread(kFileCheckReleaseThread)->post(&marker));
    ASSERT_TRUE(data_engine_test::WaitFor([&marker] { return marker.ran.load(); }));
  }

  orvo_app::ThreadService threads_{nullptr};
};

// The first online path of a standard-data provider starts the check on the
// thread "data_file_check"; its handle is released on the factory's named
// thread. A lane-level provider, a provider-less configuration and a
// missing thread factory start nothing.
TEST_F(PathManagerThreadTest, TheCheckRunsOnItsOwnThreadForTheStandardDataOnly) {
  CountingProvider sd(DATA_SOURCE_SD);
  std::mutex nameLock;
  std::string threadName;
  sd.onCheck = [&] {
    std::lock_guard<std::mutex> guard(nameLock);
    threadName = currentThreadName();
  };
  PathManagerImp paths(&sd);
  paths.setOnlinePath("/tmp/online-a");
  paths.waitForFileCheck();
  EXPECT_EQ(1, sd.checks);
  {
    std::lock_guard<std::mutex> guard(nameLock);
    EXPECT_EQ(kFileCheckThreadName, threadName);
  }
  drainReleaser();

  CountingProvider lanes(DATA_SOURCE_LNDS);
  PathManagerImp lanePaths(&lanes);
  lanePaths.setOnlinePath("/tmp/online-b");
  lanePaths.waitForFileCheck();
  EXPECT_EQ(0, lanes.checks);

  PathManagerImp noProvider;
  noProvider.setOnlinePath("/tmp/online-c");
  noProvider.waitForFileCheck();

  data_engine::setDataThreadFactory(nullptr);
  CountingProvider noFactory(DATA_SOURCE_SD);
  PathManagerImp noFactoryPaths(&noFactory);
  noFactoryPaths.setOnlinePath("/tmp/online-d");
  noFactoryPaths.waitForFileCheck();
  EXPECT_EQ(0, noFactory.checks);
}

// While a check runs, further online paths start no second one; the
// manager's destruction waits for the check's body.
TEST_F(PathManagerThreadTest, DestructionWaitsForARunningCheck) {
  CountingProvider sd(DATA_SOURCE_SD);
  Gate entered;
  Gate release;
  sd.onCheck = [&] {
    entered.open();
    release.wait();
  };
  auto paths = std::make_unique<PathManagerImp>(&sd);
  paths->setOnlinePath("/tmp/online-a");
  entered.wait();
  paths->setOnlinePath("/tmp/online-b");
  paths->setOnlinePath(nullptr);
  Gate destroying;
  std::thread destroyer([&] {
    destroying.open();
    paths.reset();
  });
  destroying.wait();
  // Gives the destroyer time to reach the destructor; the outcome does not
  // depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.open();
  destroyer.join();
  EXPECT_EQ(nullptr, paths);
  EXPECT_EQ(1, sd.checks);
  drainReleaser();
}

// A releasing thread that takes no more tasks leaves the handle with the
// manager, which joins the thread when it goes.
TEST_F(PathManagerThreadTest, TheHandleStaysWhenTheReleasingThreadIsStopped) {
  threads_.namedThread(kFileCheckReleaseThread)->stop(true);
  CountingProvider sd(DATA_SOURCE_SD);
  {
    PathManagerImp paths(&sd);
    paths.setOnlinePath("/tmp/online-a");
    paths.waitForFileCheck();
  }
  EXPECT_EQ(1, sd.checks);
}

// A new check can start once the previous one handed its thread on.
TEST_F(PathManagerThreadTest, ALaterOnlinePathChecksAgain) {
  CountingProvider sd(DATA_SOURCE_SD);
  PathManagerImp paths(&sd);
  paths.setOnlinePath("/tmp/online-a");
  paths.waitForFileCheck();
  drainReleaser();
  paths.setOnlinePath("/tmp/online-b");
  paths.waitForFileCheck();
  EXPECT_EQ(2, sd.checks);
}

}  // namespace
}  // namespace veld
