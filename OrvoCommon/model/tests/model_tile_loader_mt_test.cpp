// The 3D model tile loader's worker against the threads that post to it and
// destroy it: tasks run in posting order, one at a time, on the worker;
// posting does not wait for a running task; destruction lets the running
// task finish and drops the queued ones.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/model/model_tile_loader.h"
#include "OrvoCommon/model/tests/model_mt_test_support.h"
#include "platform/tests/wait_until.h"

namespace model_tile_loader_mt_test {

using model_mt_test::Gate;

TEST(ModelTileLoaderMtTest, TasksRunInOrderOnTheWorkerAndPostingDoesNotWait) {
  std::mutex lock;
  std::condition_variable done;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  Gate gate;
  {
    GL3DModelTileLoader loader(kModelTileLoaderName);
    loader.Post([&] { gate.Enter(); });
    gate.WaitEntered();
    // The first task is running and holds its gate: these posts return.
    for (int i = 1; i <= 3; ++i) {
      loader.Post([&, i] {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        done.notify_all();
      });
    }
    EXPECT_EQ(loader.Pending(), 3u);
    gate.Open();
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [&] { return order.size() == 3; });
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(threads[0], threads[2]);
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(ModelTileLoaderMtTest, DestructionLetsTheRunningTaskFinishAndDropsTheQueued) {
  Gate gate;
  std::atomic<bool> finished{false};
  std::atomic<int> queuedRan{0};
  auto loader = std::make_unique<GL3DModelTileLoader>(kModelTileLoaderName);
  loader->Post([&] {
    gate.Enter();
    finished.store(true);
  });
  gate.WaitEntered();
  loader->Post([&] { queuedRan.fetch_add(1); });
  loader->Post([&] { queuedRan.fetch_add(1); });
  // The loader stays alive until its destructor has waited for the running
  // task, which waits for the gate this thread opens once the destructor
  // has dropped the queue.
  GL3DModelTileLoader* raw = loader.get();
  std::thread opener([&gate, raw] {
    engine_test::WaitUntil([&] { return raw->Pending() == 0; });
    gate.Open();
  });
  std::thread destroyer([&] { loader.reset(); });
  destroyer.join();
  opener.join();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(queuedRan.load(), 0);
}

}  // namespace model_tile_loader_mt_test
