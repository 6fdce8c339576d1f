// The content network requester across threads: responses arrive on data
// service threads while the logic thread is still sending, and while the
// provider shuts down.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/cdn_requester.h"
#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/pending_request_table.h"
#include "map_base/core/grid/tests/cdn_test_support.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/keys/grid_key.h"
#include "platform/tests/wait_until.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"

namespace {

using cdntest::CdnResource;
using cdntest::CdnSource;
using vitrel::SmartPtr;

// With an id step of 1, the shutdown test addresses request i as kFirstId + i, that is 5000 to
// 5199.
constexpr int kKeys = 200;
constexpr uint64_t kFirstId = 5000;

// Prepares one waiting resource per key and puts them all in a single load parameter, so that one
// Load call sends the whole batch.
class CDNRequesterMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    access_ = vitrel::MakeSmart<DataAccessMgr>(&links_);
    services_.dataAccess = access_.Get();
    ASSERT_TRUE(maco::SetLoadServices(&fw_, &services_));
    source_ = vitrel::MakeSmart<CdnSource>(&fw_);
    provider_ = vitrel::MakeSmart<maco::OnlineDataProvider>(&fw_, nullptr, cdntest::kType);
    links_.map.requestId = kFirstId;
    links_.map.requestIdStep = 1;
    requests_ = vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
    for (int i = 0; i < kKeys; ++i) {
      // The varying 1000 + i gives every resource a key of its own, so no two share a pending
      // entry.
      SmartPtr<commongridtest::FakeGrid> grid =
          vitrel::MakeSmart<commongridtest::FakeGrid>(source_.Get(), maco::MakeGridKey(15, 1000 + i, 2000));
      grid->SetDataType(cdntest::kType);
      SmartPtr<CdnResource> resource = vitrel::MakeSmart<CdnResource>();
      resource->BindGrid(grid.Get());
      provider_->WaitForData(resource.Get());
      requests_->Append(resource.Get());
      grids_.push_back(grid);
      resources_.push_back(resource);
    }
    parameter_.SetRequests(requests_.Get());
  }
  void TearDown() override {
    // Delivery threads hold a plain reference to the response listener, so they must end before
    // the provider is shut down and released.
    JoinDeliverers();
    provider_->Shutdown();
    provider_ = nullptr;
    parameter_.SetRequests(nullptr);
    requests_ = nullptr;
    resources_.clear();
    grids_.clear();
    source_ = nullptr;
    // fw_ is declared first and therefore destroyed last; clearing the pointer keeps it from
    // referring to services_ after that member is gone.
    maco::SetLoadServices(&fw_, nullptr);
    fw_.Uninit();
  }

  // Each download is answered at once from a thread of its own.
  void AnswerFromThreads() {
    // The thread starts inside the download callback, so its response can arrive before the
    // sending code has got the request id back.
    links_.map.onDownload = [this](uint64_t id, veld::mapdata::MapDataRequestListener& listener) {
      std::lock_guard<std::mutex> lock(threadsMutex_);
      deliverers_.emplace_back([id, &listener] {
        static const char kBody[] = "body";
        veld::mapdata::MapDataRequestBuffer buffer;
        buffer.data = reinterpret_cast<const uint8_t*>(kBody);
        // Leaves out the terminating zero: 5 - 1 = 4 bytes.
        buffer.length = sizeof kBody - 1;
        listener.OnResponse(id, buffer);
      });
    };
  }
  void JoinDeliverers() {
    std::vector<std::thread> threads;
    {
      // Swapping under the lock and joining outside it lets a running download callback still take
      // the mutex. It also empties deliverers_, so the second call from TearDown does not join a
      // thread twice.
      std::lock_guard<std::mutex> lock(threadsMutex_);
      threads.swap(deliverers_);
    }
    for (std::thread& thread : threads) thread.join();
  }

  vitrel::Framework fw_;
  datafake::FakeLinks links_;
  datafake::FakeLoadServices services_;
  SmartPtr<DataAccessMgr> access_;
  SmartPtr<CdnSource> source_;
  SmartPtr<maco::OnlineDataProvider> provider_;
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> requests_;
  vitrel::LoadParameter parameter_;
  std::vector<SmartPtr<commongridtest::FakeGrid>> grids_;
  std::vector<SmartPtr<CdnResource>> resources_;
  std::mutex threadsMutex_;
  std::vector<std::thread> deliverers_;
};

// Were a response dropped for coming before its send was recorded, the parsed count would fall
// short of 200 or a request would be left over.
TEST_F(CDNRequesterMtTest, AResponseThatOvertakesItsSendIsStillMatched) {
  AnswerFromThreads();
  ASSERT_TRUE(provider_->Load(&parameter_));
  JoinDeliverers();
  EXPECT_EQ(source_->ParsedCount(), static_cast<size_t>(kKeys));
  EXPECT_EQ(provider_->GetCdnRequester()->GetRequestCount(), 0u);
  for (const SmartPtr<CdnResource>& resource : resources_) {
    EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
    // The tile state alone is not proof, as Expire sets the same one; the answered entry shows
    // that the response was handled.
    EXPECT_EQ(provider_->GetPendingRequests()->GetEntryState(resource->GetGuid()), maco::kPendingAnswered);
  }
}

TEST_F(CDNRequesterMtTest, NoResponseIsHandledOnceShutdownReturned) {
  // No download callback is installed here, so the requests stay open until the threads below
  // answer them.
  ASSERT_TRUE(provider_->Load(&parameter_));
  // Responses of every request race the shutdown.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([this, t, &go] {
      engine_test::WaitUntil([&] { return go.load(); });
      veld::mapdata::MapDataRequestBuffer buffer;
      // Thread 0 takes the even offsets and thread 1 the odd ones, so each request is answered
      // once.
      for (int i = t; i < kKeys; i += 2) links_.map.lastListener->OnResponse(kFirstId + i, buffer);
    });
  }
  go.store(true);
  provider_->Shutdown();
  // How many responses win the race varies from run to run, so the count is compared with itself
  // after the join, not with a fixed number.
  const size_t handled = source_->ParsedCount();
  // The threads may still be calling the listener after Shutdown has returned, so provider_ is
  // kept until they are joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(source_->ParsedCount(), handled);
  EXPECT_EQ(provider_->GetCdnRequester()->GetRequestCount(), 0u);
}

}  // namespace
