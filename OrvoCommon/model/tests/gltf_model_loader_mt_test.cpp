// The load worker against the GL thread: queued loaders load one at a time
// in the order they came, on one worker, and loaders destroyed or gone
// before their turn are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/model/gltf_model_loader.h"

namespace gltf_model_loader_mt_test {

// What the loads of a test did, and a gate the first one waits at.
struct Journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  bool gateOpen = true;
};

class RecordingLoader : public GLTFModelLoader {
 public:
  RecordingLoader(int id, Journal* journal) : GLTFModelLoader("model", {}), id_(id), journal_(journal) {}
  void LoadOnWorker() override {
    {
      std::unique_lock<std::mutex> hold(journal_->lock);
      journal_->order.push_back(id_);
      journal_->threads.push_back(std::this_thread::get_id());
      journal_->changed.notify_all();
      journal_->changed.wait(hold, [this] { return journal_->gateOpen; });
    }
    // Last: the test may end (and the journal go) once it sees this.
    scene().SetState(kGltfSceneLoaded);
  }

 private:
  int id_;
  Journal* journal_;
};

void WaitForState(GLTFModelLoader& loader, int32_t state) {
  while (loader.scene().GetState() != state) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(GltfLoadQueueMtTest, QueuedLoadersLoadInOrderOnOneWorkerAndDestroyedOnesAreSkipped) {
  Journal journal;
  journal.gateOpen = false;
  auto first = std::make_shared<RecordingLoader>(1, &journal);
  first->Enqueue();
  {
    // The first load runs (and waits at the gate) before the others come.
    std::unique_lock<std::mutex> hold(journal.lock);
    journal.changed.wait(hold, [&] { return !journal.order.empty(); });
  }
  auto second = std::make_shared<RecordingLoader>(2, &journal);
  auto destroyed = std::make_shared<RecordingLoader>(3, &journal);
  auto gone = std::make_shared<RecordingLoader>(4, &journal);
  auto last = std::make_shared<RecordingLoader>(5, &journal);
  for (auto* loader : {second.get(), destroyed.get(), gone.get(), last.get()}) {
    loader->Enqueue();
    EXPECT_EQ(loader->scene().GetState(), kGltfSceneQueued);
  }
  destroyed->MarkDestroyed();
  gone.reset();
  {
    std::lock_guard<std::mutex> hold(journal.lock);
    journal.gateOpen = true;
    journal.changed.notify_all();
  }
  WaitForState(*last, kGltfSceneLoaded);
  EXPECT_EQ(first->scene().GetState(), kGltfSceneLoaded);
  EXPECT_EQ(second->scene().GetState(), kGltfSceneLoaded);
  EXPECT_EQ(destroyed->scene().GetState(), kGltfSceneQueued);
  std::lock_guard<std::mutex> hold(journal.lock);
  EXPECT_EQ(journal.order, (std::vector<int>{1, 2, 5}));
  ASSERT_EQ(journal.threads.size(), 3u);
  EXPECT_EQ(journal.threads[0], journal.threads[1]);
  EXPECT_EQ(journal.threads[1], journal.threads[2]);
  EXPECT_NE(journal.threads[0], std::this_thread::get_id());
}

TEST(GltfLoadQueueMtTest, EmptyModelBytesLeaveTheSceneQueuedAndTheWorkerGoesOn) {
  Journal journal;
  auto empty = std::make_shared<GLTFModelLoader>("", std::map<std::string, std::string>{});
  auto after = std::make_shared<RecordingLoader>(1, &journal);
  empty->Enqueue();
  after->Enqueue();
  WaitForState(*after, kGltfSceneLoaded);
  EXPECT_EQ(empty->scene().GetState(), kGltfSceneQueued);
}

}  // namespace gltf_model_loader_mt_test
