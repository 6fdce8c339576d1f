/*
 * Checks, on the test's own thread, how tasks are handed to a proxy, how the loader runner steps
 * its registered loaders, and how the table holds, steps and shuts down proxies. The last test
 * joins these parts: the framework's logic step reaches a loader through the table and the runner.
 * Fakes count the calls they get. References are compared with kRefCountBias, the count of an
 * object held only by its own SmartPtr, so each further holder adds one.
 */
#include "render/framework/async_task_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/framework/framework.h"
#include "render/framework/loader.h"

namespace {

using vitrel::SmartPtr;

class NamedTask : public zrc::AsyncTask {
 public:
  NamedTask(int32_t a, int32_t b) : zrc::AsyncTask(nullptr, a, b, 0) { SetKind(3); }
  void Run() override {}
};

// Records its load steps and its release.
class CountingLoader : public vitrel::Loader {
 public:
  bool LoadRequests(vitrel::LoadParameter* param) override {
    ++steps;
    // Latches: one call with a null parameter, or with one that already carries requests or a
    // source, leaves it false for good.
    fresh = fresh && param != nullptr && param->GetRequests() == nullptr && param->GetSource() == nullptr;
    return true;
  }
  void ReleaseProviders() override { ++releases; }
  int steps = 0;
  int releases = 0;
  bool fresh = true;
};

// A proxy that takes every task while running.
class AcceptingProxy : public zrc::AsyncTaskProxy {
 public:
  AcceptingProxy() : zrc::AsyncTaskProxy(nullptr) {}
  bool AddTask(zrc::AsyncTask* task) override {
    // The SmartPtr made here takes a reference, which the tests see as kRefCountBias + 1.
    taken.emplace_back(task);
    return true;
  }
  void FrameStep() override { ++steps; }
  void Shutdown() override {
    ++shutdowns;
    // The base call is still needed for the proxy to go through its own shutdown.
    zrc::AsyncTaskProxy::Shutdown();
  }
  std::vector<SmartPtr<zrc::AsyncTask>> taken;
  int steps = 0;
  int shutdowns = 0;
};

TEST(AsyncTaskTest, NameOwnerGuidThreadIndexAndKind) {
  NamedTask task(7, -2);
  // The two arguments are joined by a dash, so -2 gives a double dash.
  EXPECT_EQ("default-7--2", task.GetName());
  // A null name leaves the present one in place.
  task.SetName(nullptr);
  EXPECT_EQ("default-7--2", task.GetName());
  task.SetName("tile-load");
  EXPECT_EQ("tile-load", task.GetName());
  EXPECT_EQ(zrc::kTaskNoThread, task.GetThreadIndex());
  EXPECT_EQ(0u, task.GetOwnerGuid());
  // Wider than 32 bits, so a truncated id would show.
  task.SetOwnerGuid(0x123456789ABCull);
  EXPECT_EQ(0x123456789ABCull, task.GetOwnerGuid());
  EXPECT_EQ(3, task.GetKind());
  EXPECT_EQ(7, task.GetArgA());
  EXPECT_EQ(-2, task.GetArgB());
}

TEST(AsyncTaskProxyTest, TasksAreHandedOverOnlyWhileTheProxyRuns) {
  SmartPtr<AcceptingProxy> proxy = vitrel::MakeSmart<AcceptingProxy>();
  SmartPtr<NamedTask> task = vitrel::MakeSmart<NamedTask>(1, 2);
  EXPECT_EQ(zrc::kTaskProxyCreated, proxy->GetState());
  // Refused because the proxy was created but not started.
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get()));
  proxy->Start();
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(nullptr, task.Get()));
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), nullptr));
  EXPECT_TRUE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get()));
  EXPECT_EQ(vitrel::kRefCountBias + 1, task->GetRefCount());
  proxy->RequestStop();
  EXPECT_EQ(zrc::kTaskProxyStopped, proxy->GetState());
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), task.Get()));
  // The refused offers never reached AddTask, so only the one accepted task is in the list.
  EXPECT_EQ(1u, proxy->taken.size());

  // The base proxy refuses even while running, and keeps no reference.
  SmartPtr<zrc::AsyncTaskProxy> base = vitrel::MakeSmart<zrc::AsyncTaskProxy>(nullptr);
  base->Start();
  EXPECT_FALSE(zrc::AsyncTaskProxy::addTaskIfRunning(base.Get(), task.Get()));
  // The extra reference is still the one held by the first proxy's `taken`.
  EXPECT_EQ(vitrel::kRefCountBias + 1, task->GetRefCount());
}

TEST(AsyncTaskProxyTest, RegisterOwnerKeepsTheFirstOwnerOfAnId) {
  SmartPtr<zrc::LoaderTaskProxy> proxy = vitrel::MakeSmart<zrc::LoaderTaskProxy>(nullptr);
  SmartPtr<CountingLoader> first = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> second = vitrel::MakeSmart<CountingLoader>();
  EXPECT_FALSE(proxy->RegisterOwner(4, nullptr));
  EXPECT_TRUE(proxy->RegisterOwner(4, first.Get()));
  // Registering the same loader again under its id succeeds but takes no second reference, as the
  // count below shows.
  EXPECT_TRUE(proxy->RegisterOwner(4, first.Get()));
  // Another loader cannot replace the one that holds the id.
  EXPECT_FALSE(proxy->RegisterOwner(4, second.Get()));
  EXPECT_EQ(vitrel::kRefCountBias + 1, first->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
  // The loader refused for id 4 is free to take another id.
  EXPECT_TRUE(proxy->RegisterOwner(5, second.Get()));
  EXPECT_EQ(2u, proxy->GetOwnerCount());
  EXPECT_TRUE(proxy->UnregisterOwner(5));
  EXPECT_FALSE(proxy->UnregisterOwner(5));
  EXPECT_EQ(vitrel::kRefCountBias, second->GetRefCount());
}

TEST(AsyncTaskProxyTest, LoaderRunnerStepsEveryLoaderWithAFreshParameterAndReleasesThemAtShutdown) {
  SmartPtr<zrc::LoaderTaskProxy> proxy = vitrel::MakeSmart<zrc::LoaderTaskProxy>(nullptr);
  SmartPtr<CountingLoader> a = vitrel::MakeSmart<CountingLoader>();
  SmartPtr<CountingLoader> b = vitrel::MakeSmart<CountingLoader>();
  ASSERT_TRUE(proxy->RegisterOwner(1, a.Get()));
  ASSERT_TRUE(proxy->RegisterOwner(2, b.Get()));

  proxy->FrameStep();  // not started: nothing
  EXPECT_EQ(0, a->steps);
  proxy->Start();
  proxy->FrameStep();
  proxy->FrameStep();
  // Two steps, not three: the call before Start did nothing.
  EXPECT_EQ(2, a->steps);
  EXPECT_EQ(2, b->steps);
  EXPECT_TRUE(a->fresh);
  EXPECT_TRUE(b->fresh);

  proxy->Shutdown();
  // Shutdown releases each loader's providers once and drops the runner's reference to it.
  EXPECT_EQ(1, a->releases);
  EXPECT_EQ(1, b->releases);
  EXPECT_EQ(0u, proxy->GetOwnerCount());
  EXPECT_EQ(vitrel::kRefCountBias, a->GetRefCount());
  EXPECT_EQ(zrc::kTaskProxyStopped, proxy->GetState());
  // A stopped runner steps nothing, and its owner list is empty too, so the count stays at 2.
  proxy->FrameStep();
  EXPECT_EQ(2, a->steps);
}

TEST(AsyncTaskProxyTableTest, KeysReferencesStepsAndShutdown) {
  zrc::AsyncTaskProxyTable table;
  SmartPtr<AcceptingProxy> zero = vitrel::MakeSmart<AcceptingProxy>();
  SmartPtr<AcceptingProxy> one = vitrel::MakeSmart<AcceptingProxy>();
  EXPECT_FALSE(table.Add(0, nullptr));
  EXPECT_TRUE(table.Add(zrc::kTaskProxyPool, zero.Get()));
  // A taken key keeps its first proxy; `one` goes in under another key below.
  EXPECT_FALSE(table.Add(zrc::kTaskProxyPool, one.Get()));
  EXPECT_TRUE(table.Add(zrc::kTaskProxyLoaders, one.Get()));
  EXPECT_EQ(vitrel::kRefCountBias + 1, zero->GetRefCount());

  {
    // getProxy hands out a reference of its own: the test's, the table's and this one make
    // kRefCountBias + 2. The block ends it before the counts after ShutdownAll are checked.
    SmartPtr<zrc::AsyncTaskProxy> got = table.getProxy(zrc::kTaskProxyLoaders);
    EXPECT_EQ(one.Get(), got.Get());
    EXPECT_EQ(vitrel::kRefCountBias + 2, one->GetRefCount());
  }
  EXPECT_EQ(nullptr, table.getProxy(7).Get());

  table.FrameStepAll();
  EXPECT_EQ(1, zero->steps);
  EXPECT_EQ(1, one->steps);

  // Shuts down each proxy once and empties the table, so the Remove below finds nothing.
  table.ShutdownAll();
  EXPECT_EQ(0u, table.Count());
  EXPECT_EQ(1, zero->shutdowns);
  EXPECT_EQ(1, one->shutdowns);
  EXPECT_EQ(vitrel::kRefCountBias, zero->GetRefCount());
  EXPECT_FALSE(table.Remove(zrc::kTaskProxyPool));
}

TEST(AsyncTaskProxyTableTest, TheFrameworksLogicStepDrivesTheLoaderRunnerAndUninitReleasesTheLoaders) {
  vitrel::Framework framework;
  // The table exists only once Init has run.
  EXPECT_EQ(nullptr, framework.GetTaskProxyTable());
  ASSERT_TRUE(framework.Init());
  zrc::AsyncTaskProxyTable* table = framework.GetTaskProxyTable();
  ASSERT_NE(nullptr, table);
  // The framework is declared first and so outlives the runner that was given its address.
  SmartPtr<zrc::LoaderTaskProxy> runner = vitrel::MakeSmart<zrc::LoaderTaskProxy>(&framework);
  runner->Start();
  ASSERT_TRUE(table->Add(zrc::kTaskProxyLoaders, runner.Get()));
  SmartPtr<CountingLoader> loader = vitrel::MakeSmart<CountingLoader>();
  ASSERT_TRUE(runner->RegisterOwner(9, loader.Get()));

  framework.UpdateLogic(16);  // initialised, not running: no logic step
  EXPECT_EQ(0, loader->steps);
  framework.Start();
  framework.UpdateLogic(16);
  framework.UpdateLogic(16);
  // One step for each logic update made while the framework was running.
  EXPECT_EQ(2, loader->steps);
  EXPECT_TRUE(loader->fresh);

  framework.Stop();
  framework.Uninit();
  // Nobody called Shutdown on the runner here: taking the framework down did, and it also dropped
  // the table's reference to the runner.
  EXPECT_EQ(1, loader->releases);
  EXPECT_EQ(vitrel::kRefCountBias, loader->GetRefCount());
  EXPECT_EQ(vitrel::kRefCountBias, runner->GetRefCount());
}

}  // namespace
