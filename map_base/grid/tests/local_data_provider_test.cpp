/*
 * Checks how a local data provider turns a load request into one task and how its state follows
 * that task. The fixture gives the provider a factory that notes its arguments and a proxy that
 * only stores tasks, so no task runs and one ends just when its last reference goes. An accepted
 * task is owned both by made_ and by the proxy's held list, so a test must let go of both before
 * it can expect the provider to end. The last test builds its own provider to see where tasks go
 * when no proxy was set.
 */
#include "map_base/grid/local_data_provider.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/grid/resource_state.h"
#include "map_base/grid/tests/grid_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/loader.h"

namespace {

using gridtest::TestResource;
using vitrel::SmartPtr;

constexpr int32_t kType = 2;

class NoopLoadTask : public maco::TileLoadTaskBase {
 public:
  // Starts without a provider, so a provider found on the task later was put there by Load.
  NoopLoadTask() : maco::TileLoadTaskBase(nullptr, kType) {}
  void Run() override {}
};

// Keeps every task it takes until the test lets them go.
class HoldingProxy : public zrc::AsyncTaskProxy {
 public:
  HoldingProxy() : zrc::AsyncTaskProxy(nullptr) {}
  bool AddTask(zrc::AsyncTask* task) override {
    // Takes a reference, so the task outlives the AddTask call and cannot end before this entry is
    // removed.
    held.emplace_back(task);
    return true;
  }
  std::vector<SmartPtr<zrc::AsyncTask>> held;
};

class LocalDataProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_ = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, nullptr);
    proxy_ = vitrel::MakeSmart<HoldingProxy>();
    proxy_->Start();
    provider_->SetTaskProxy(proxy_.Get());
    provider_->SetTaskFactory([this](int32_t type, vitrel::GraphicsResource* first) {
      factoryTypes_.push_back(type);
      firsts_.push_back(first);
      SmartPtr<maco::TileLoadTaskBase> task = vitrel::MakeSmart<NoopLoadTask>();
      // The second reference lets a test inspect a task even after the proxy refused it, but it
      // also keeps the task alive until made_ is cleared.
      made_.push_back(task);
      return task;
    });
    requests_ = vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
    for (int i = 0; i < 3; ++i) {
      resources_.push_back(vitrel::MakeSmart<TestResource>());
      // A known starting state, so that a refused load can be shown to leave it alone.
      resources_.back()->SetState(vitrel::kTileQueuedLocal);
      requests_->Append(resources_.back().Get());
    }
    parameter_.SetRequests(requests_.Get());
  }

  SmartPtr<maco::LocalDataProvider> provider_;
  SmartPtr<HoldingProxy> proxy_;
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> requests_;
  std::vector<SmartPtr<TestResource>> resources_;
  std::vector<int32_t> factoryTypes_;
  std::vector<vitrel::GraphicsResource*> firsts_;
  std::vector<SmartPtr<maco::TileLoadTaskBase>> made_;
  vitrel::LoadParameter parameter_;
};

TEST_F(LocalDataProviderTest, NothingToLoadOrNoTaskAnswersFalse) {
  vitrel::LoadParameter empty;
  EXPECT_FALSE(provider_->Load(nullptr));
  EXPECT_FALSE(provider_->Load(&empty));
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> none =
      vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
  empty.SetRequests(none.Get());
  EXPECT_FALSE(provider_->Load(&empty));
  EXPECT_TRUE(factoryTypes_.empty());

  // With three requests but no factory there is no task to hand over, and the provider must stay
  // idle.
  provider_->SetTaskFactory(nullptr);
  EXPECT_FALSE(provider_->Load(&parameter_));
  EXPECT_EQ(maco::kProviderIdle, provider_->GetState());
}

TEST_F(LocalDataProviderTest, AnAcceptedTaskCarriesEveryResourceAndKeepsTheProviderBusyUntilItEnds) {
  ASSERT_TRUE(provider_->Load(&parameter_));
  ASSERT_EQ(1u, proxy_->held.size());
  EXPECT_EQ((std::vector<int32_t>{kType}), factoryTypes_);
  EXPECT_EQ(resources_[0].Get(), firsts_[0]);
  maco::TileLoadTaskBase* task = made_[0].Get();
  EXPECT_EQ(provider_.Get(), task->GetProvider());
  ASSERT_EQ(3u, task->GetResources().size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(resources_[i].Get(), task->GetResources()[i].Get());
  EXPECT_EQ(maco::kProviderBusy, provider_->GetState());

  // A second task in flight: the provider stays busy until both ended.
  ASSERT_TRUE(provider_->Load(&parameter_));
  EXPECT_EQ(2, provider_->GetTasksInFlight());
  // The fixture's references go first, otherwise erasing from held would end nothing. Then one of
  // the two tasks ends, one is left in flight, and the provider is still busy.
  made_.clear();
  proxy_->held.erase(proxy_->held.begin());
  EXPECT_EQ(maco::kProviderBusy, provider_->GetState());
  proxy_->held.clear();
  EXPECT_EQ(maco::kProviderEnded, provider_->GetState());
  EXPECT_EQ(0, provider_->GetTasksInFlight());
}

TEST_F(LocalDataProviderTest, ARefusedTaskLeavesTheProviderStateAndTheResourcesAsTheyWere) {
  struct Case {
    int32_t before;
  };
  for (const Case c : {Case{maco::kProviderIdle}, Case{maco::kProviderEnded}}) {
    SCOPED_TRACE(c.before);
    // Shutdown brings the provider to the ended state, so the second round shows that a refusal
    // does not turn it back to idle or busy.
    if (c.before == maco::kProviderEnded) provider_->Shutdown();
    proxy_->RequestStop();
    EXPECT_TRUE(provider_->Load(&parameter_));  // the answer does not tell a refusal
    EXPECT_EQ(c.before, provider_->GetState());
    EXPECT_EQ(0, provider_->GetTasksInFlight());
    EXPECT_TRUE(proxy_->held.empty());
    for (const auto& resource : resources_) EXPECT_EQ(vitrel::kTileQueuedLocal, resource->GetState());
    // The refused task forgot its provider; its end changes nothing.
    EXPECT_EQ(nullptr, made_.back()->GetProvider());
    made_.clear();
    EXPECT_EQ(c.before, provider_->GetState());
  }
}

TEST_F(LocalDataProviderTest, TasksGoToProxyZeroOfTheFramework) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  SmartPtr<HoldingProxy> pool = vitrel::MakeSmart<HoldingProxy>();
  pool->Start();
  ASSERT_TRUE(framework.GetTaskProxyTable()->Add(zrc::kTaskProxyPool, pool.Get()));
  SmartPtr<maco::LocalDataProvider> provider = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, &framework);
  // Unlike the fixture's factory this one keeps no reference, so clearing the pool's list is
  // enough to end the task.
  provider->SetTaskFactory([](int32_t, vitrel::GraphicsResource*) {
    return SmartPtr<maco::TileLoadTaskBase>(vitrel::MakeSmart<NoopLoadTask>());
  });
  ASSERT_TRUE(provider->Load(&parameter_));
  EXPECT_EQ(1u, pool->held.size());
  EXPECT_EQ(maco::kProviderBusy, provider->GetState());
  pool->held.clear();
  EXPECT_EQ(maco::kProviderEnded, provider->GetState());
}

}  // namespace
