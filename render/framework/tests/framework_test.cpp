/*
 * Takes a framework through Init, Start, Stop and Uninit and checks at each state what its calls
 * do. Within a frame, UpdateLogic updates the registered objects, CommitFrame reclaims queued
 * ones, and DrawFrame runs the render phases and passes on the remaining time. Small recording
 * classes count the calls they get, and reference counts show which registry, slot or list still
 * holds an object. The later tests use the delayed-release cache and the reclaim list on their
 * own, then the list as part of a framework.
 */
#include "render/framework/framework.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/framework_services.h"
#include "render/framework/lut_cache.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// Records every frame-phase notification in order.
struct PhaseRecorder {
  std::vector<std::string>* log;
  std::string name;
  // The listener argument arrives untyped; it is kept to prove that it is the framework that ran
  // the phase.
  Framework* seen = nullptr;
  void OnPhase(void* framework) {
    seen = static_cast<Framework*>(framework);
    log->push_back(name);
  }
};

// Stands in a registry and remembers how often it was updated and with which argument.
class CountingObject : public RegistryObject {
 public:
  void Update(int32_t budget_ms) override {
    ++updates;
    last_budget = budget_ms;
  }
  int updates = 0;
  int32_t last_budget = 0;
};

// The lifecycle counterpart: it also counts stops, so a test can tell a single stop from a
// repeated or absent one.
class CountingLifecycle : public LifecycleObject {
 public:
  bool OnStop() override {
    ++stops;
    return true;
  }
  void Update(int32_t argument) override {
    ++updates;
    last_argument = argument;
  }
  int stops = 0;
  int updates = 0;
  int32_t last_argument = 0;
};

TEST(FrameworkTest, LifeCycleStates) {
  Framework fw;
  EXPECT_EQ(fw.GetLifeState(), kFrameworkConstructed);
  EXPECT_NE(fw.GetStateMachine(), nullptr);
  EXPECT_NE(fw.GetDelayedReleaseCache(), nullptr);
  EXPECT_EQ(fw.GetRenderView(), nullptr);

  ASSERT_TRUE(fw.Init());
  // Both pointers are kept to show below that a second Init leaves the existing objects in place.
  RenderView* view = fw.GetRenderView();
  ResourceQueue* queue = fw.GetResourceQueue();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(queue, nullptr);
  EXPECT_NE(fw.GetSceneManager(), nullptr);
  EXPECT_NE(fw.GetLayoutTree(), nullptr);
  EXPECT_NE(fw.GetLutCache(), nullptr);
  ASSERT_NE(fw.GetUserSlots(), nullptr);
  for (int i = 0; i < kFrameworkUserSlots; ++i) EXPECT_EQ(fw.GetUserSlots()[i], nullptr);
  // Init again in state 1: true, nothing made anew.
  EXPECT_TRUE(fw.Init());
  EXPECT_EQ(fw.GetRenderView(), view);
  EXPECT_EQ(fw.GetResourceQueue(), queue);

  fw.Start();
  EXPECT_EQ(fw.GetLifeState(), kFrameworkRunning);
  EXPECT_FALSE(fw.Init());  // running
  fw.Uninit();              // only in state 1: ignored
  EXPECT_EQ(fw.GetLifeState(), kFrameworkRunning);
  fw.Stop();
  EXPECT_EQ(fw.GetLifeState(), kFrameworkInitialised);
  fw.Uninit();
  EXPECT_EQ(fw.GetLifeState(), kFrameworkConstructed);
  EXPECT_EQ(fw.GetRenderView(), nullptr);
  EXPECT_EQ(fw.GetUserSlots(), nullptr);
  // A torn-down framework can be initialised again.
  EXPECT_TRUE(fw.Init());
}

TEST(FrameworkTest, DefaultFrameRecord) {
  Framework fw;
  FrameRecord& r = fw.GetFrameRecord();
  EXPECT_EQ(r.settings[0], 4);
  EXPECT_EQ(r.settings[1], 1048576);
  EXPECT_EQ(r.settings[7], 100);
  EXPECT_EQ(r.cpu_memory.limit, 838860800);
  EXPECT_FLOAT_EQ(r.cpu_memory.ratio, 0.6f);
  EXPECT_EQ(r.gpu_memory.limit, 838860800);
  EXPECT_FLOAT_EQ(r.gpu_memory.pressure_threshold, 0.6f);
  // This is 2^32 - 1, too large for a signed 32-bit integer, hence the 64-bit literal.
  EXPECT_EQ(r.limits[0], 4294967295LL);
  EXPECT_EQ(r.logic_status.load(), kFrameStatusIdle);
  EXPECT_EQ(r.render_status.load(), kFrameStatusIdle);
  EXPECT_EQ(r.threading_mode, kThreadingOneThread);
}

TEST(FrameworkTest, FramePhasesRunInOrderOnlyWhileRunning) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  std::vector<std::string> log;
  // The position in the array is the phase number the recorder is bound to, so rec[1] listens to
  // the commit.
  PhaseRecorder rec[4] = {{&log, "pre"}, {&log, "commit"}, {&log, "begin"}, {&log, "end"}};
  for (int phase = 0; phase < 4; ++phase) {
    EXPECT_TRUE(fw.AddFrameListener(phase, StateObserver::Bind(&rec[phase], &PhaseRecorder::OnPhase)));
  }
  // The same entry twice is kept once.
  EXPECT_FALSE(fw.AddFrameListener(1, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));
  // Phases run from 0 to 3; the numbers just outside on either side are refused.
  EXPECT_FALSE(fw.AddFrameListener(4, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));
  EXPECT_FALSE(fw.AddFrameListener(-1, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));

  // Initialised, not started: only the commit runs (flush and publish).
  fw.PreLogic();
  fw.UpdateLogic(16);
  fw.CommitFrame(16);
  fw.BeginRender(16);
  fw.Render();
  fw.EndRender(16);
  EXPECT_EQ(log, std::vector<std::string>{"commit"});

  log.clear();
  fw.Start();
  fw.PreLogic();
  fw.UpdateLogic(16);
  fw.CommitFrame(16);
  // One DrawFrame covers the begin and end phases that were called separately above.
  fw.DrawFrame(16);
  EXPECT_EQ(log, (std::vector<std::string>{"pre", "commit", "begin", "end"}));
  EXPECT_EQ(rec[2].seen, &fw);

  EXPECT_TRUE(fw.RemoveFrameListener(1, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));
  EXPECT_FALSE(fw.RemoveFrameListener(1, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));
  EXPECT_FALSE(fw.RemoveFrameListener(9, StateObserver::Bind(&rec[1], &PhaseRecorder::OnPhase)));
  log.clear();
  fw.CommitFrame(16);
  // The framework still runs, but the commit phase has lost its one listener.
  EXPECT_TRUE(log.empty());
  fw.Stop();
}

TEST(FrameworkTest, UpdateLogicUpdatesRegistryObjectsAndStartedServices) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<CountingObject> object = MakeSmart<CountingObject>();
  ASSERT_TRUE(ServiceTable(&fw).Add(ServiceKey<CountingObject>(ServiceSlot::kShockWave), object.Get()));
  SmartPtr<CountingLifecycle> stopped = MakeSmart<CountingLifecycle>();
  SmartPtr<CountingLifecycle> started = MakeSmart<CountingLifecycle>();
  ASSERT_TRUE(fw.GetServiceRegistry()->Add(1, stopped.Get()));
  ASSERT_TRUE(fw.GetServiceRegistry()->Add(2, started.Get()));
  // Id 2 is taken, so the second object is refused and the first stays registered.
  EXPECT_FALSE(fw.GetServiceRegistry()->Add(2, stopped.Get()));
  // Services are started one by one; starting the framework does not do it for them, as the zero
  // updates of the other service show below.
  EXPECT_TRUE(started->Start());
  EXPECT_FALSE(started->Start());  // only from state 1

  fw.Start();
  fw.UpdateLogic(25);
  EXPECT_EQ(object->updates, 1);
  EXPECT_EQ(object->last_budget, 25);
  EXPECT_EQ(stopped->updates, 0);
  EXPECT_EQ(started->updates, 1);
  // The frame time of 25 reaches the registry object, while the lifecycle service is handed 33.
  EXPECT_EQ(started->last_argument, 33);

  fw.Stop();
  EXPECT_EQ(started->stops, 1);
  EXPECT_EQ(started->GetState(), LifecycleObject::kStopped);
}

// Two kinds of service, and keys of a single slot and of a family.
struct FirstService : RegistryObject {};
// A separate type with the same base, so that a mismatch between key and object can be tested.
struct SecondService : RegistryObject {};
constexpr ServiceKey<FirstService> kFirstServiceKey{ServiceSlot::kShockWave};
constexpr ServiceFamily<SecondService> kSecondServices{ServiceSlot::kCardCallbacksFirst, kCardCallbackFamilySize};

TEST(FrameworkTest, ServiceTableFindsAndAddsOnlyTheKeysType) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  ServiceTable services(&fw);
  SmartPtr<FirstService> first = MakeSmart<FirstService>();
  SmartPtr<SecondService> second = MakeSmart<SecondService>();
  // An object of another type is refused under a key.
  EXPECT_FALSE(services.Add(kFirstServiceKey, second.Get()));
  EXPECT_FALSE(services.Add(kFirstServiceKey, nullptr));
  ASSERT_TRUE(services.Add(kFirstServiceKey, first.Get()));
  // Even the very object already stored is refused; a slot has to be emptied with Remove before it
  // takes another Add.
  EXPECT_FALSE(services.Add(kFirstServiceKey, first.Get()));
  EXPECT_EQ(services.Find(kFirstServiceKey).Get(), first.Get());
  // The same slot read as another type finds nothing.
  EXPECT_EQ(services.Find(ServiceKey<SecondService>(ServiceSlot::kShockWave)), nullptr);
  // Family members are distinct slots; indexes outside the family are none.
  struct Case {
    int32_t index;
    bool valid;
  };
  // The cases sit on both edges of the family: the first and last index are valid, the ones before
  // and after are not.
  const Case cases[] = {{-1, false}, {0, true}, {kCardCallbackFamilySize - 1, true}, {kCardCallbackFamilySize, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const ServiceKey<SecondService> key = kSecondServices.At(c.index);
    EXPECT_EQ(key.valid(), c.valid);
    EXPECT_NE(key.slot(), kFirstServiceKey.slot());
    // Each round removes what it added, so the next index starts with nothing left over. For an
    // invalid key, Add, Find and Remove all fail without touching a slot.
    EXPECT_EQ(services.Add(key, second.Get()), c.valid);
    EXPECT_EQ(services.Find(key).Get(), c.valid ? second.Get() : nullptr);
    EXPECT_EQ(services.Remove(key), c.valid);
  }
  EXPECT_NE(kSecondServices.At(0).slot(), kSecondServices.At(1).slot());
  EXPECT_TRUE(services.Remove(kFirstServiceKey));
  EXPECT_EQ(services.Find(kFirstServiceKey), nullptr);
  // Without a framework every call fails.
  ServiceTable none(static_cast<Framework*>(nullptr));
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(none.Add(kFirstServiceKey, first.Get()));
  EXPECT_EQ(none.Find(kFirstServiceKey), nullptr);
  // A factory does not help here: with no framework to store the new object in, the answer is
  // null.
  EXPECT_EQ(none.FindOrAdd(kFirstServiceKey, [] { return MakeSmart<FirstService>(); }), nullptr);
  fw.Uninit();
}

TEST(FrameworkTest, ObjectRegistryClosesForGoodAtStop) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  ObjectRegistry* registry = fw.GetObjectRegistry();
  SmartPtr<CountingObject> object = MakeSmart<CountingObject>();
  EXPECT_FALSE(registry->Add(1, nullptr));
  EXPECT_TRUE(registry->Add(1, object.Get()));
  EXPECT_FALSE(registry->Add(1, object.Get()));
  EXPECT_EQ(object->GetRefCount(), kRefCountBias + 1);
  {
    // Find hands out a counted pointer, so the object has three holders inside this scope: the
    // test, the registry and the found pointer.
    SmartPtr<RegistryObject> found = registry->Find(1);
    EXPECT_EQ(found.Get(), object.Get());
    EXPECT_EQ(object->GetRefCount(), kRefCountBias + 2);
  }
  EXPECT_EQ(registry->Find(2), nullptr);

  fw.Start();
  fw.Stop();
  // The second Start makes the framework run again but does not reopen the registry.
  fw.Start();
  EXPECT_EQ(registry->GetState(), ObjectRegistry::kStateClosed);
  EXPECT_EQ(registry->Find(1), nullptr);
  fw.UpdateLogic(16);
  EXPECT_EQ(object->updates, 0);
  // Closing hides the objects from Find and from updates but does not release them. Remove still
  // works on a closed registry and gives up its reference.
  EXPECT_TRUE(registry->Remove(1));
  EXPECT_FALSE(registry->Remove(1));
  EXPECT_EQ(object->GetRefCount(), kRefCountBias);
  fw.Stop();
}

// The change count moves with every change of what Find answers and with
// nothing else.
TEST(FrameworkTest, ObjectRegistryCountsTheChangesOfWhatFindAnswers) {
  ObjectRegistry registry(true);
  SmartPtr<CountingObject> object = MakeSmart<CountingObject>();
  struct Step {
    const char* what;
    std::function<void()> apply;
    bool changes;
  };
  // The steps share one registry and depend on their order: the id is taken only because the step
  // before added it. Closing counts as a change even though the registry is already empty by then.
  const Step steps[] = {
      {"a null object refused", [&] { registry.Add(1, nullptr); }, false},
      {"an object added", [&] { registry.Add(1, object.Get()); }, true},
      {"the id taken already", [&] { registry.Add(1, object.Get()); }, false},
      {"a find", [&] { registry.Find(1); }, false},
      {"an update", [&] { registry.UpdateAll(16); }, false},
      {"an unknown id removed", [&] { registry.Remove(2); }, false},
      {"the object removed", [&] { registry.Remove(1); }, true},
      {"the registry closed", [&] { registry.Close(); }, true},
  };
  for (const Step& step : steps) {
    // Only a difference is checked, so a change may move the count by any amount.
    const uint64_t before = registry.Changes();
    step.apply();
    EXPECT_EQ(step.changes, registry.Changes() != before) << step.what;
  }
}

TEST(FrameworkTest, StopStopsLifecycleObjectsAndReleasesTheLifecycleRegistry) {
  Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<CountingLifecycle> a = MakeSmart<CountingLifecycle>();
  SmartPtr<CountingLifecycle> b = MakeSmart<CountingLifecycle>();
  EXPECT_TRUE(fw.GetLifecycleRegistry()->Add(1, a.Get()));
  EXPECT_FALSE(fw.GetLifecycleRegistry()->Add(1, b.Get()));
  // Register answers the index it gave the object, 0 for the first one, and the object keeps that
  // index itself.
  EXPECT_EQ(fw.GetLifecycleTable()->Register(7, b.Get()), 0);
  EXPECT_EQ(b->GetRegistryIndex(), 0);
  EXPECT_EQ(fw.GetLifecycleTable()->Register(7, a.Get()), kInvalidIndex);  // live id
  fw.Start();
  fw.Stop();
  // The test never starts either object, yet Stop calls OnStop once on each, through the registry
  // for one and the table for the other.
  EXPECT_EQ(a->stops, 1);
  EXPECT_EQ(b->stops, 1);
  EXPECT_EQ(fw.GetLifecycleRegistry()->Count(), 0u);
  EXPECT_EQ(fw.GetLifecycleTable()->Count(), 0u);
  // Back to the test's own pointer: both containers dropped their references when they were
  // emptied.
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
}

TEST(FrameworkTest, SlotsAreStoredAndClearedAtUninit) {
  SmartPtr<RefCounted> shared = MakeSmart<RefCounted>();
  SmartPtr<RefCounted> further = MakeSmart<RefCounted>();
  {
    Framework fw;
    ASSERT_TRUE(fw.Init());
    // Any address will do, as only the stored pointers are compared. Ints carry no reference
    // count, unlike the two objects set below.
    int map_object = 0;
    int manager = 0;
    fw.SetMapObject(&map_object);
    fw.SetResourceManager(&manager);
    fw.SetSharedObject(shared.Get());
    fw.SetFurtherObject(further.Get());
    EXPECT_EQ(shared->GetRefCount(), kRefCountBias + 1);
    EXPECT_EQ(further->GetRefCount(), kRefCountBias + 1);
    fw.Uninit();
    EXPECT_EQ(fw.GetMapObject(), nullptr);
    EXPECT_EQ(fw.GetResourceManager(), nullptr);
    EXPECT_EQ(further->GetRefCount(), kRefCountBias);
    EXPECT_EQ(fw.GetSharedObject(), shared.Get());  // kept until destruction
  }
  EXPECT_EQ(shared->GetRefCount(), kRefCountBias);
}

// Keeps each budget handed over at the end of a render, in call order.
class ReclaimRecordingSystem : public testing_support::BareRenderSystem {
 public:
  void ReclaimResources(int32_t budget_ms) override { budgets.push_back(budget_ms); }
  std::vector<int32_t> budgets;
};

TEST(FrameworkTest, EndRenderReclaimsWithTheRemainingBudgetAndCopiesUsedBytes) {
  SmartPtr<ReclaimRecordingSystem> rs = MakeSmart<ReclaimRecordingSystem>();
  Framework fw;
  ASSERT_TRUE(fw.Init());
  fw.SetRenderSystem(rs.Get());
  EXPECT_EQ(fw.GetRenderSystem(), rs.Get());
  fw.Start();
  rs->GetParameter().m_usedBytes.store(12345);
  FrameRecord& record = fw.GetFrameRecord();
  record.render_begin_ms = EngineTimeMillis() + 1000;  // far ahead: about 1000 + a left
  fw.DrawFrame(20);
  ASSERT_EQ(rs->budgets.size(), 1u);
  // The remainder is begin + 20 - now. With the begin 1000 ms ahead that is 1020 at most, and the
  // lower bound allows 20 ms for the test itself to run.
  EXPECT_GE(rs->budgets[0], 1000);
  EXPECT_LE(rs->budgets[0], 1020);
  EXPECT_EQ(record.gpu_memory.used.load(), 12345);
  record.render_begin_ms = EngineTimeMillis() - 1000;  // spent: negative remainder
  fw.EndRender(20);
  // With the begin 1000 ms in the past, 20 - 1000 leaves about -980. The negative value is passed
  // on as it is, not raised to zero.
  EXPECT_LT(rs->budgets[1], 0);
  fw.Stop();
}

// Setting the render status to busy by hand plays a render half still under way. EXPECT_DEATH runs
// the block in a child process and matches the message it dies with.
TEST(FrameworkDeathTest, UninitWhileTheRenderHalfRunsStopsTheProcess) {
  EXPECT_DEATH(
      {
        Framework fw;
        fw.Init();
        fw.GetFrameRecord().render_status.store(kFrameStatusBusy);
        fw.Uninit();
      },
      "render half");
}

TEST(DelayedReleaseCacheTest, SweepHoldsEntriesTheirTimeAndKeepsSharedOnes) {
  DelayedReleaseCache cache;
  // The arguments are the size in bytes and the holding time in milliseconds: 300 here and 200 for
  // the other entry give the total of 500 below.
  SmartPtr<DelayedReleaseEntry> shared = MakeSmart<DelayedReleaseEntry>(300, 1000);
  DelayedReleaseEntry* lone = new DelayedReleaseEntry(200, 1000);
  EXPECT_FALSE(cache.Add(1, nullptr));
  EXPECT_TRUE(cache.Add(1, lone));
  lone->Release();  // the cache holds the only reference now
  EXPECT_TRUE(cache.Add(2, shared.Get()));
  EXPECT_FALSE(cache.Add(2, shared.Get()));

  // The value exceeds 2^32 = 4294967296, so a time cut to 32 bits anywhere would break the
  // comparisons below.
  const int64_t t0 = 5000000000LL;  // wall-clock sized times
  cache.Sweep(t0);                  // first sight
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.GetTotalBytes(), 500);
  // The holding time counts from the first sweep that sees the entry, not from Add.
  EXPECT_EQ(cache.Find(1)->GetFirstSeen(), t0);
  cache.Sweep(t0 + 1000);  // held exactly its time: stays
  EXPECT_EQ(cache.Count(), 2u);
  cache.Sweep(t0 + 1001);  // past its time and unreferenced: released
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(cache.Find(1), nullptr);
  EXPECT_EQ(cache.GetTotalBytes(), 300);  // the shared entry stays and counts
  EXPECT_EQ(shared->GetRefCount(), kRefCountBias + 1);

  shared = nullptr;  // now only the cache holds it
  // The entry's time had passed long before; the test's own reference was all that kept it in the
  // cache.
  cache.Sweep(t0 + 5000);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.GetTotalBytes(), 0);
  EXPECT_NE(GetEngineRegistry(), nullptr);
  EXPECT_EQ(GetEngineRegistry(), GetEngineRegistry());
}

class ReclaimCounter : public ReclaimObject {
 public:
  // The counter lives outside the object because it is read after the object is gone.
  explicit ReclaimCounter(int* destroyed, bool can = true) : destroyed_(destroyed), can_(can) {}
  ~ReclaimCounter() override { ++*destroyed_; }
  bool CanReclaim(int64_t now_ms, float factor) override {
    // The factor is stored so that a test can see what pressure the list worked out for this call.
    last_factor = factor;
    (void)now_ms;
    return can_;
  }
  float last_factor = 0.0f;

 private:
  int* destroyed_;
  bool can_;
};

TEST(ReclaimListTest, ReleasesOnlyObjectsNobodyElseHolds) {
  int destroyed = 0;
  ReclaimList list(nullptr);
  // An empty list answers false.
  EXPECT_FALSE(list.Reclaim(10));
  SmartPtr<ReclaimCounter> held = MakeSmart<ReclaimCounter>(&destroyed);
  ReclaimCounter* loose = new ReclaimCounter(&destroyed);
  EXPECT_FALSE(list.AddOnce(nullptr));
  EXPECT_TRUE(list.AddOnce(held.Get()));
  EXPECT_FALSE(list.AddOnce(held.Get()));
  EXPECT_TRUE(list.AddOnce(loose));
  // A new object starts with one reference. Giving it back after AddOnce leaves the list as its
  // only holder.
  loose->Release();

  EXPECT_TRUE(list.Reclaim(100));
  EXPECT_EQ(destroyed, 1);  // the loose one
  // True although nothing was destroyed: the answer says that there were objects to look at. The
  // held one stays queued for a later call.
  EXPECT_TRUE(list.Reclaim(100));
  EXPECT_EQ(destroyed, 1);  // still held elsewhere
  held = nullptr;
  EXPECT_TRUE(list.Reclaim(100));
  EXPECT_EQ(destroyed, 2);
  EXPECT_FALSE(list.Reclaim(100));
}

TEST(ReclaimListTest, SpentBudgetStopsAfterTheFirstRelease) {
  int destroyed = 0;
  ReclaimList list(nullptr);
  for (int i = 0; i < 3; ++i) {
    ReclaimCounter* object = new ReclaimCounter(&destroyed);
    list.AddOnce(object);
    object->Release();
  }
  // The budget does not prevent the first release, so even with 0 ms one object goes per call and
  // the list keeps shrinking.
  EXPECT_TRUE(list.Reclaim(0));
  EXPECT_EQ(destroyed, 1);
  // No budget applies here: the two objects left go in one call, 1 + 2 = 3.
  list.ReclaimAll();
  EXPECT_EQ(destroyed, 3);
}

TEST(ReclaimListTest, PressureFactor) {
  const int32_t limit = 838860800;
  EXPECT_FLOAT_EQ(ReclaimList::PressureFactor(0, limit, 0.6f), 1.0f);
  EXPECT_FLOAT_EQ(ReclaimList::PressureFactor(static_cast<int32_t>(limit * 0.5), limit, 0.6f), 1.0f);
  // Use of 0.8 lies 0.2 above the threshold of 0.6, giving 1 + 0.2 = 1.2. At 0.5, below the
  // threshold, the factor stays at 1.
  EXPECT_NEAR(ReclaimList::PressureFactor(static_cast<int32_t>(limit * 0.8), limit, 0.6f), 1.2f, 1e-5f);
  // A limit of zero gives the neutral factor instead of a division by zero.
  EXPECT_FLOAT_EQ(ReclaimList::PressureFactor(100, 0, 0.6f), 1.0f);
}

// The framework's teardown closes its list: every queued object goes at
// once, whether or not it could be reclaimed, and a holder of the list that
// outlives the teardown finds it refusing new objects and without framework.
TEST(ReclaimListTest, UninitClosesTheListForItsOtherHolders) {
  int destroyed = 0;
  Framework fw;
  ASSERT_TRUE(fw.Init());
  // This second reference keeps the list alive past Uninit, so its closed state can be looked at.
  SmartPtr<ReclaimList> list(fw.GetReclaimList());
  SmartPtr<ReclaimCounter> held = MakeSmart<ReclaimCounter>(&destroyed);
  // Created with can set to false: an ordinary reclaim would push it back, but the teardown
  // releases it all the same.
  ReclaimCounter* loose = new ReclaimCounter(&destroyed, false);
  ASSERT_TRUE(list->AddOnce(held.Get()));
  ASSERT_TRUE(list->AddOnce(loose));
  loose->Release();
  EXPECT_EQ(list->GetFramework(), &fw);

  fw.Uninit();
  EXPECT_EQ(fw.GetReclaimList(), nullptr);
  EXPECT_TRUE(list->IsClosed());
  EXPECT_EQ(list->GetFramework(), nullptr);
  // Only the loose object is destroyed. The held one just loses the list's reference and lives on
  // through the test's pointer.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(held->GetRefCount(), kRefCountBias);
  EXPECT_TRUE(list->Empty());

  SmartPtr<ReclaimCounter> late = MakeSmart<ReclaimCounter>(&destroyed);
  EXPECT_FALSE(list->AddOnce(late.Get()));
  // A refused object is left as it was, neither marked as queued nor given a reference.
  EXPECT_FALSE(late->IsQueued());
  EXPECT_EQ(late->GetRefCount(), kRefCountBias);
  EXPECT_FALSE(list->Reclaim(10));
  list->ReclaimAll();
  EXPECT_EQ(destroyed, 1);
}

TEST(ReclaimListTest, CommitReclaimsWithTheFrameworksPressure) {
  int destroyed = 0;
  Framework fw;
  ASSERT_TRUE(fw.Init());
  fw.Start();
  FrameRecord& record = fw.GetFrameRecord();
  // Use is set to 0.8 of the limit; with the default threshold of 0.6 the commit should pass a
  // factor of 1.2.
  record.gpu_memory.used.store(static_cast<int32_t>(record.gpu_memory.limit * 0.8));
  // It refuses to be reclaimed, so it outlives the commit and its last factor can still be read
  // through the raw pointer.
  ReclaimCounter* object = new ReclaimCounter(&destroyed, false);
  fw.GetReclaimList()->AddOnce(object);
  object->Release();  // the list holds the only reference
  record.logic_begin_ms = EngineTimeMillis();
  fw.CommitFrame(16);
  EXPECT_NEAR(object->last_factor, 1.2f, 1e-5f);
  EXPECT_EQ(destroyed, 0);  // it may not go yet: pushed back
  fw.Stop();
  fw.Uninit();
  // The teardown does not ask CanReclaim, so the object that the commit pushed back goes now.
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace vitrel
