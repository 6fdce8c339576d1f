// Resource requests from many threads: engines come and go while requests
// are dispatched, ids stay unique, and a listener removed during a call
// lives until the call returns.
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/resource_request.h"
#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"

namespace {

// Fails the test when it is called after its destruction began.
class ResReqMtListener : public orvo_app::IResourceRequestListener {
 public:
  explicit ResReqMtListener(std::atomic<int>* calls) : calls_(calls) {}
  ~ResReqMtListener() override { alive_.store(false); }
  void requireMapResource(const orvo_app::MapResourceRequestRecord&, const orvo_app::ResourceCallbackPeer&) override {
    EXPECT_TRUE(alive_.load());
    calls_->fetch_add(1);
    std::this_thread::yield();
    EXPECT_TRUE(alive_.load());
  }

 private:
  std::atomic<bool> alive_{true};
  std::atomic<int>* calls_;
};

TEST(ResourceRequestMtTest, EnginesComeAndGoWhileRequestsAreDispatched) {
  orvo_app::ResourceRequestHandler handler;
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  int engines[4];

  std::vector<std::thread> registrars;
  for (int r = 0; r < 2; ++r) {
    registrars.emplace_back([&, r] {
      for (int i = 0; i < 400; ++i) {
        const void* engine = &engines[(r * 2 + i) % 4];
        if (i % 2 == 0) {
          handler.registerListener(engine, std::make_shared<ResReqMtListener>(&calls), true);
        } else {
          handler.registerListener(engine, nullptr, true);
        }
      }
    });
  }

  std::mutex idsMutex;
  std::set<int32_t> ids;
  std::atomic<int> dispatched{0};
  std::vector<std::thread> requesters;
  for (int t = 0; t < 3; ++t) {
    requesters.emplace_back([&] {
      orvo_app::ResourceRequest request;
      request.uri = "https://host/tile.png";
      request.resourceType = 1;
      std::vector<int32_t> mine;
      while (!stop.load()) {
        const int32_t id = handler.requestAsync(request);
        if (id < 0) continue;
        mine.push_back(id);
        dispatched.fetch_add(1);
      }
      std::lock_guard<std::mutex> lock(idsMutex);
      for (int32_t id : mine) EXPECT_TRUE(ids.insert(id).second) << "id " << id << " handed out twice";
    });
  }
  for (auto& t : registrars) t.join();
  // Leave one engine so the requesters surely dispatch some.
  handler.registerListener(&engines[0], std::make_shared<ResReqMtListener>(&calls), true);
  engine_test::WaitUntil([&] { return dispatched.load() >= 50; });
  stop.store(true);
  for (auto& t : requesters) t.join();

  EXPECT_EQ(static_cast<int>(ids.size()), dispatched.load());
  EXPECT_EQ(calls.load(), dispatched.load());
  // Ids are consecutive across threads.
  EXPECT_EQ(*ids.rbegin() - *ids.begin() + 1, static_cast<int32_t>(ids.size()));
}

}  // namespace
