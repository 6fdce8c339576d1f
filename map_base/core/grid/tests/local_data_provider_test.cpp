/*
 * Checks how the local data providers queue load tasks, query the data services and turn the
 * returned blobs into grid records. The loader tests give Load() to a proxy that only holds tasks,
 * so the provider's state can be read while a task lives and after its last reference goes. The
 * listener and render tests script the services' answers, run the query to its end and compare
 * both the query sent out and the records that came back by index. The remaining tests call the
 * record builders, the text key hash and the single-load hooks directly.
 */
#include "map_base/core/grid/local_data_provider.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_base/core/grid/tests/local_provider_test_support.h"
#include "map_base/core/util/hash_std_string.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

using localtest::GridSet;
using localtest::Links;
using localtest::ScriptedMapData;
using localtest::ScriptedSDData;
using localtest::ServiceMapLink;
using localtest::TestView;
using vitrel::SmartPtr;

constexpr int32_t kType = maco::kMapDataStandard;
constexpr int32_t kLevel = 12;

// Does nothing when run, because the loader tests care only about who holds the task and when it
// ends, not about any data it would read.
class NoopLoadTask : public maco::TileLoadTaskBase {
 public:
  NoopLoadTask() : maco::TileLoadTaskBase(nullptr, kType) {}
  void Run() override {}
};

// Keeps every task it takes until the test lets them go.
class HoldingProxy : public zrc::AsyncTaskProxy {
 public:
  HoldingProxy() : zrc::AsyncTaskProxy(nullptr) {}
  bool AddTask(zrc::Task* task) override {
    // Holding the task here keeps it alive, and with it the provider's busy state, until the test
    // erases the entry.
    held.emplace_back(task);
    // Accepts whatever reaches it. The refusal test instead calls Shut() and expects held to stay
    // empty, which means a refused request must be stopped before this method.
    return true;
  }
  std::vector<SmartPtr<zrc::Task>> held;
};

// ---------------------------------------------------------------------------
// The loader's provider: load tasks of the resources' source.

class LocalDataProviderLoadTest : public ::testing::Test {
 protected:
  // Runs once per test through gtest and again by hand for each case of one test, so it first
  // drops what an earlier run left. parameter_ was given the raw pointer of requests_, so it is
  // cleared before requests_ is released. factoryTypes_ is not cleared and keeps growing over
  // repeated calls.
  void SetUp() override {
    parameter_.SetRequests(nullptr);
    requests_ = nullptr;
    made_.clear();
    grids_.reset();
    source_ = vitrel::MakeSmart<gridtest::TestSource>(nullptr, nullptr, kType);
    // Stands in for the source's way of making load tasks. The reference kept in made_ lets a test
    // look at the task, and Detach() hands the other one to the caller. A task therefore ends only
    // after both made_ and the proxy's held list have let it go.
    source_->SetTaskFactory([this](vitrel::Framework*, uint32_t type) -> zrc::AsyncTask* {
      factoryTypes_.push_back(type);
      SmartPtr<maco::TileLoadTaskBase> task = vitrel::MakeSmart<NoopLoadTask>();
      made_.push_back(task);
      return task.Detach();
    });
    grids_ = std::make_unique<GridSet>(source_.Get(), kLevel);
    // Built without a framework, so the provider has no proxy table to look in and needs the proxy
    // set by hand below.
    provider_ = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, nullptr);
    proxy_ = vitrel::MakeSmart<HoldingProxy>();
    vitrel::AsyncState::Start(proxy_.Get());
    provider_->SetTaskProxy(proxy_.Get());
    requests_ = vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
    for (int i = 0; i < 3; ++i) {
      CZvCommonGridResource* resource = grids_->Add(i, 5);
      // Loads start from resources that are already queued. A failed load has to move them out of
      // this state, while an accepted one leaves them in it.
      resource->SetState(vitrel::kTileQueuedLocal);
      requests_->Append(resource);
    }
    parameter_.SetRequests(requests_.Get());
  }

  // Compares the state of the whole grid set, so a load that resets only some of its resources
  // fails here.
  void ExpectStates(int32_t state) {
    for (const auto& resource : grids_->Resources()) EXPECT_EQ(state, resource->GetState());
  }

  SmartPtr<gridtest::TestSource> source_;
  std::unique_ptr<GridSet> grids_;
  SmartPtr<maco::LocalDataProvider> provider_;
  SmartPtr<HoldingProxy> proxy_;
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> requests_;
  // Types the source's factory was asked for, in call order; empty means that Load() gave up
  // before asking for a task.
  std::vector<uint32_t> factoryTypes_;
  // The test's own references to the tasks. They must be cleared before a test can expect a task
  // to have ended.
  std::vector<SmartPtr<maco::TileLoadTaskBase>> made_;
  vitrel::LoadParameter parameter_;
};

// Covers a null parameter, a parameter without a request list and an empty list. Each must be
// turned down before the factory is asked and must leave the provider idle.
TEST_F(LocalDataProviderLoadTest, NothingToLoadAnswersFalse) {
  vitrel::LoadParameter empty;
  EXPECT_FALSE(provider_->Load(nullptr));
  EXPECT_FALSE(provider_->Load(&empty));
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> none =
      vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
  empty.SetRequests(none.Get());
  EXPECT_FALSE(provider_->Load(&empty));
  EXPECT_TRUE(factoryTypes_.empty());
  EXPECT_EQ(maco::kProviderIdle, provider_->GetState());
}

TEST_F(LocalDataProviderLoadTest, AnAcceptedTaskOfTheSourceCarriesEveryResourceAndKeepsTheProviderBusyUntilItEnds) {
  ASSERT_TRUE(provider_->Load(&parameter_));
  ASSERT_EQ(1u, proxy_->held.size());
  EXPECT_EQ((std::vector<uint32_t>{static_cast<uint32_t>(kType)}), factoryTypes_);
  maco::TileLoadTaskBase* task = made_[0].Get();
  // The proxy receives the very task the source made, not a wrapper or a second one.
  EXPECT_EQ(proxy_->held[0].Get(), task);
  EXPECT_EQ(provider_.Get(), task->GetProvider());
  ASSERT_EQ(3u, task->GetResources().size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(grids_->Resources()[i].Get(), task->GetResources()[i].Get());
  ExpectStates(vitrel::kTileQueuedLocal);
  EXPECT_EQ(maco::kProviderBusy, provider_->GetState());

  // A second task in flight: the provider stays busy until both ended.
  ASSERT_TRUE(provider_->Load(&parameter_));
  EXPECT_EQ(2, provider_->GetTasksInFlight());
  // Dropping these references first leaves held as the one place that keeps the two tasks alive.
  // Erasing its first entry then ends one task, and clear() ends the other.
  made_.clear();
  proxy_->held.erase(proxy_->held.begin());
  EXPECT_EQ(maco::kProviderBusy, provider_->GetState());
  proxy_->held.clear();
  EXPECT_EQ(maco::kProviderEnded, provider_->GetState());
  EXPECT_EQ(0, provider_->GetTasksInFlight());
}

// A refused request answers false and sends its resources back to 0 so that
// their grids request them again; nothing stays queued in state 1.
TEST_F(LocalDataProviderLoadTest, ARefusedRequestAnswersFalseAndSendsItsResourcesBackToZero) {
  struct Case {
    const char* name;
    int32_t before;
  };
  // The order counts, since both passes share one provider and Shutdown() is not undone: the idle
  // case has to come before the ended one.
  for (const Case& c : {Case{"idle", maco::kProviderIdle}, Case{"ended", maco::kProviderEnded}}) {
    SCOPED_TRACE(c.name);
    if (c.before == maco::kProviderEnded) provider_->Shutdown();
    proxy_->Shut();
    // The first pass left the resources in kTileNeedsData, so they are queued again to let the
    // second pass show a change.
    for (const auto& resource : grids_->Resources()) resource->SetState(vitrel::kTileQueuedLocal);
    EXPECT_FALSE(provider_->Load(&parameter_));
    ExpectStates(vitrel::kTileNeedsData);
    // A refusal must not disturb the state, neither making an idle provider busy or ended nor
    // reviving an ended one.
    EXPECT_EQ(c.before, provider_->GetState());
    EXPECT_EQ(0, provider_->GetTasksInFlight());
    EXPECT_TRUE(proxy_->held.empty());
    // The refused task forgot its provider; its end changes nothing.
    ASSERT_FALSE(made_.empty());
    EXPECT_EQ(made_.back()->GetProvider(), nullptr);
    made_.clear();
    EXPECT_EQ(c.before, provider_->GetState());
  }
}

// Three ways for Load() to end up without a usable task. In each the resources must be released
// for a new request, and the provider must stay idle because nothing is in flight.
TEST_F(LocalDataProviderLoadTest, WithoutALoadTaskTheResourcesGoBackToZero) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"source makes no task", [this] { source_->SetTaskFactory(nullptr); }},
      {"task of another kind",
       [this] {
         source_->SetTaskFactory([](vitrel::Framework*, uint32_t) -> zrc::AsyncTask* {
           // An AsyncTask that is no TileLoadTaskBase, so it has no place for a provider or
           // resources and Load() cannot use it.
           struct Other : zrc::AsyncTask {
             Other() : zrc::AsyncTask(nullptr, 0, 0, 0) {}
             void Run() override {}
           };
           return vitrel::MakeSmart<Other>().Detach();
         });
       }},
      {"first resource without grid", [this] { grids_->Resources()[0]->BindGrid(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each arrangement spoils the source or a resource, so every case starts from a fresh fixture.
    // It has to run before arrange(), whose lambdas reach source_ and grids_ through this and must
    // change the new objects.
    SetUp();
    c.arrange();
    EXPECT_FALSE(provider_->Load(&parameter_));
    ExpectStates(vitrel::kTileNeedsData);
    EXPECT_TRUE(proxy_->held.empty());
    EXPECT_EQ(maco::kProviderIdle, provider_->GetState());
  }
}

// No SetTaskProxy() call here: the provider has to find its proxy in the framework's table under
// kTaskProxyPool.
TEST_F(LocalDataProviderLoadTest, TasksGoToProxyZeroOfTheFramework) {
  // Declared before the pool and the provider, so it is destroyed after them.
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  SmartPtr<HoldingProxy> pool = vitrel::MakeSmart<HoldingProxy>();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));
  SmartPtr<maco::LocalDataProvider> provider = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, &framework);
  ASSERT_TRUE(provider->Load(&parameter_));
  EXPECT_EQ(1u, pool->held.size());
  EXPECT_EQ(maco::kProviderBusy, provider->GetState());
  made_.clear();
  pool->held.clear();
  EXPECT_EQ(maco::kProviderEnded, provider->GetState());
}

// ---------------------------------------------------------------------------
// Local loads by listener.

struct Received {
  // Position of the key in the request, which is how an answer is matched to its key.
  int32_t index;
  // Null when the key has nothing usable, which differs from a record that says there is no data.
  SmartPtr<CZvCommonGridData> record;
};

// Builds a listener that appends to the given vector. Only the pointer is captured, so the vector
// has to live as long as the listener may be called.
maco::OnDataListener Collect(std::vector<Received>* into) {
  return [into](int32_t index, CZvCommonGridData* record) {
    // The SmartPtr keeps the record for checks made after the load has returned.
    into->push_back({index, SmartPtr<CZvCommonGridData>(record)});
  };
}

// Scripts a blob with just the fields that decide its fate. The payload is borrowed, so the string
// must outlive the blob; without one, data and size keep their defaults.
veld::mapdata::MapDataBlob BlobWith(int32_t status, uint8_t status6Flag, const std::string* payload = nullptr) {
  veld::mapdata::MapDataBlob blob;
  blob.status = status;
  blob.status6Flag = status6Flag;
  if (payload != nullptr) {
    blob.data = reinterpret_cast<const uint8_t*>(payload->data());
    blob.size = static_cast<uint32_t>(payload->size());
  }
  return blob;
}

class LocalLoadTest : public ::testing::Test {
 protected:
  LocalLoadTest() : links_(&map_, &sd_), view_(&links_) {}

  SmartPtr<maco::LocalDataProvider> Provider(int32_t type = kType) {
    return vitrel::MakeSmart<maco::LocalDataProvider>(type, nullptr, &view_.framework);
  }

  // Declaration order is construction order: links_ takes the addresses of map_ and sd_, and view_
  // takes that of links_, so these four must not be rearranged.
  ScriptedMapData map_;
  ScriptedSDData sd_;
  Links links_;
  TestView view_;
};

// Stored blobs of status 0 and 1 are usable, status 6 only with its flag (as
// a stand-in whose data must still come online); status 3 (the server has
// no tile) is a record without data, so that its grid shows nothing and
// waits for nothing; the rest reach the listener as null, each with its
// index.
TEST_F(LocalLoadTest, BlobStatusesBecomeTheRightRecords) {
  const std::string payload = "tile bytes";
  struct Case {
    int32_t status;
    uint8_t flag;
    bool record;
    uint16_t code;
    bool needsOnline;
    bool noData;
  };
  // Each row gives blob status and flag, then what is expected. Status 0 becomes record status 4,
  // 1 becomes 6, and 6 with its flag becomes 5 and still needs online data. Status 6 without the
  // flag gives null. The status 3 row has its flag set as well, and still yields a record without
  // data.
  const Case cases[] = {
      {0, 0, true, 4, false, false},  {1, 0, true, 6, false, false},  {6, 1, true, 5, true, false},
      {6, 0, false, 0, false, false}, {2, 0, false, 0, false, false}, {3, 1, true, 0, false, true},
      {7, 0, false, 0, false, false},
  };
  std::vector<uint64_t> keys;
  for (const Case& c : cases) {
    // Every blob gets the payload, even those of status 2, 3 and 7, so a null or empty result can
    // come only from the status and not from missing bytes.
    map_.answers.push_back(BlobWith(c.status, c.flag, &payload));
    // keys.size() is read before the push, so the seven keys are built from 0 to 6 and differ from
    // each other.
    keys.push_back(maco::MakeGridKey(kLevel, static_cast<int32_t>(keys.size()), 7));
  }
  // The call empties keys, so a copy is needed for comparing the records' keys afterwards.
  const std::vector<uint64_t> asked = keys;
  // force and versions both stay empty for seven keys: the call has to work without an entry per
  // key.
  std::vector<bool> force;
  std::vector<uint32_t> versions;
  maco::LocalDataParameter parameter;
  parameter.dataType = kType;
  std::vector<Received> got;
  EXPECT_TRUE(Provider()->LoadDataByListener(parameter, keys, force, versions, Collect(&got)));

  ASSERT_EQ(std::size(cases), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "status " << c.status << " flag " << int(c.flag));
    EXPECT_EQ(static_cast<int32_t>(i), got[i].index);
    ASSERT_EQ(c.record, got[i].record != nullptr);
    if (!c.record) continue;
    EXPECT_EQ(asked[i], got[i].record->GetGuid());
    EXPECT_EQ(c.noData, got[i].record->HasNoData());
    // A record without data is checked for its emptiness alone; the 0 in the code column of that
    // row is a filler and is not compared with GetStatus().
    if (c.noData) {
      EXPECT_FALSE(got[i].record->NeedsOnlineData());
      EXPECT_EQ(0, got[i].record->GetDataSize());
      continue;
    }
    EXPECT_EQ(c.code, got[i].record->GetStatus());
    EXPECT_EQ(c.needsOnline, got[i].record->NeedsOnlineData());
    EXPECT_EQ(asked[i], got[i].record->GetGuid());
    EXPECT_EQ(kType, got[i].record->GetDataType());
    ASSERT_EQ(static_cast<int32_t>(payload.size()), got[i].record->GetDataSize());
    EXPECT_EQ(0, memcmp(payload.data(), got[i].record->GetData(), payload.size()));
  }
}

// The query carries the parameter; the caller's three vectors are moved into
// it, and the listener is gone once the call returned: a blob reported
// later reaches nobody.
TEST_F(LocalLoadTest, TheQueryTakesTheCallersVectorsAndTheListenerEndsWithTheCall) {
  // The provider's read mode decides the request kind; mode 0 leaves it to
  // the parameter's kind flag.
  struct Case {
    bool kindFlag;
    bool force;
    int32_t kind;
    int32_t flags;
    int32_t mode;
  };
  // The first two rows leave the choice to kindFlag: true gives kind 1 and false gives kind 4. The
  // last two set the flag against the mode, and the mode wins: local-and-online gives 1 despite
  // false, local-only gives 4 despite true.
  for (const Case& c :
       {Case{true, true, 1, veld::mapdata::kDataQueryForceRead, maco::kLocalReadAsParameter},
        Case{false, false, 4, 0, maco::kLocalReadAsParameter}, Case{false, false, 1, 0, maco::kLocalReadLocalAndOnline},
        Case{true, false, 4, 0, maco::kLocalReadLocalOnly}}) {
    SCOPED_TRACE(c.kind + 10 * c.mode);
    map_.reads.clear();
    // One answer for two keys, so the second key goes unreported and must still reach the
    // listener, as null.
    map_.answers = {BlobWith(0, 0)};
    std::vector<uint64_t> keys = {maco::MakeGridKey(kLevel, 1, 2), maco::MakeGridKey(kLevel, 3, 4)};
    std::vector<bool> force = {true, false};
    std::vector<uint32_t> versions = {7, 9};
    maco::LocalDataParameter parameter;
    // Differs from kType, the provider's own type, so the check on read.dataType shows that a
    // listener load asks for the parameter's type.
    parameter.dataType = maco::kMapDataRoad;
    parameter.zoom = 0x10F;  // only the low byte goes out
    parameter.value1 = 11;
    parameter.value2 = 22;
    parameter.kindFlag = c.kindFlag;
    parameter.forceRequest = c.force;
    parameter.secondText = "theme-a";
    parameter.language = "en";
    std::vector<Received> got;
    SmartPtr<maco::LocalDataProvider> provider = Provider();
    provider->SetReadMode(c.mode);
    EXPECT_TRUE(provider->LoadDataByListener(parameter, keys, force, versions, Collect(&got)));

    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(force.empty());
    EXPECT_TRUE(versions.empty());
    ASSERT_EQ(1u, map_.reads.size());
    const veld::mapdata::MapDataReadParam& read = map_.reads[0];
    EXPECT_EQ(DataAccessMgr::ToSDDataType(maco::kMapDataRoad), read.dataType);
    EXPECT_EQ(c.kind, read.requestKind);
    // 0x10F is 271; its low byte 0x0F is 15, which goes out as a float.
    EXPECT_FLOAT_EQ(15.0f, read.extra.zoom);
    // The two values go to different places: value2 (22) becomes the priority and value1 (11) the
    // level hint.
    EXPECT_EQ(22, read.priority);
    EXPECT_EQ(11, read.extra.levelHint);
    EXPECT_EQ(c.flags, read.extra.forceBits);
    EXPECT_EQ("theme-a", read.extra.theme);
    EXPECT_EQ("en", read.extI18n);
    EXPECT_EQ((std::vector<uint64_t>{maco::MakeGridKey(kLevel, 1, 2), maco::MakeGridKey(kLevel, 3, 4)}), read.datakeys);
    // The per-key force vector {true, false} turns into one flag word per key, apart from
    // forceBits, which comes from forceRequest.
    EXPECT_EQ((std::vector<int32_t>{veld::mapdata::kDataQueryKeyNotLocal, 0}), read.keyFlags);
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), read.keyVersions);
    ASSERT_EQ(2u, got.size());
    EXPECT_NE(got[0].record, nullptr);
    EXPECT_EQ(got[1].record, nullptr);  // missing

    ASSERT_TRUE(read.blobCallback);
    // The scripted service kept a copy of the callback. Calling it after the load must not touch
    // the listener, which writes to a vector of the caller; the count stays at 2.
    read.blobCallback(BlobWith(0, 0));
    EXPECT_EQ(2u, got.size());
  }
}

// Callers must not expect their vectors back after a failure: they are emptied even when there is
// no access manager to ask or the read itself fails.
TEST_F(LocalLoadTest, WithoutDataServiceNothingIsReadButTheVectorsAreStillTaken) {
  struct Case {
    const char* name;
    bool withAccess;
    bool readResult;
  };
  for (const Case& c : {Case{"no access manager", false, true}, Case{"read fails", true, false}}) {
    SCOPED_TRACE(c.name);
    map_.readResult = c.readResult;
    vitrel::Framework bare;
    ASSERT_TRUE(bare.Init());
    SmartPtr<maco::LocalDataProvider> provider =
        c.withAccess ? Provider() : vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, &bare);
    std::vector<uint64_t> keys = {1, 2};
    // One force flag and one version for two keys; vectors shorter than keys are accepted.
    std::vector<bool> force = {true};
    std::vector<uint32_t> versions = {3};
    maco::LocalDataParameter parameter;
    std::vector<Received> got;
    EXPECT_FALSE(provider->LoadDataByListener(parameter, keys, force, versions, Collect(&got)));
    // A failed load does not call the listener at all, not even with null. This is unlike a key
    // left unreported by a read that succeeded.
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(force.empty());
    EXPECT_TRUE(versions.empty());
  }
}

// The real data service: stored tiles come back current (4) or, when a
// fresh copy is forced, refreshing (6); a key the device lacks is null.
// Each record holds its own bytes: they outlive the store's copy and the
// blobs the service handed out (the sanitizer sees any double free or read
// after free).
TEST(LocalLoadServiceTest, StoredTilesOfTheRealServiceBecomeRecordsThatOwnTheirBytes) {
  ServiceMapLink map;
  ASSERT_TRUE(map.started);
  Links links(&map, nullptr);
  TestView view(&links);
  const int32_t sdType = DataAccessMgr::ToSDDataType(kType);
  const uint64_t stored = maco::MakeGridKey(kLevel, 100, 200);
  const uint64_t missing = maco::MakeGridKey(kLevel, 101, 200);
  const std::string main(4096, 'm');
  const std::string names = "multi-language names";
  ASSERT_TRUE(map.Put(sdType, stored, main, names, 31, 1700000000u));

  SmartPtr<maco::LocalDataProvider> provider =
      vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, &view.framework);
  // The stored key is asked for twice, plain and forced, so one query shows both outcomes: status
  // 4 at index 0 and status 6 at index 2, with the missing key as null between them.
  std::vector<uint64_t> keys = {stored, missing, stored};
  std::vector<bool> force = {false, false, true};
  std::vector<uint32_t> versions;
  maco::LocalDataParameter parameter;
  parameter.dataType = kType;
  parameter.language = "de";
  std::vector<Received> got;
  ASSERT_TRUE(provider->LoadDataByListener(parameter, keys, force, versions, Collect(&got)));
  ASSERT_EQ(3u, got.size());
  ASSERT_NE(got[0].record, nullptr);
  EXPECT_EQ(got[1].record, nullptr);
  ASSERT_NE(got[2].record, nullptr);
  EXPECT_EQ(4, got[0].record->GetStatus());
  EXPECT_EQ(6, got[2].record->GetStatus());
  EXPECT_EQ(31, got[0].record->GetVersion());
  EXPECT_EQ(1700000000, got[0].record->GetDataTime());
  EXPECT_EQ("de", got[0].record->GetLanguage());
  EXPECT_EQ(view.access.Get(), got[0].record->GetDataAccessMgr());

  // The store lets its tile go; the records keep what they read.
  map.Store().clear();
  // Index 1 is the missing key and has no record to read.
  for (size_t i : {size_t{0}, size_t{2}}) {
    const CZvCommonGridData* record = got[i].record.Get();
    ASSERT_EQ(static_cast<int32_t>(main.size()), record->GetDataSize());
    EXPECT_EQ(0, memcmp(main.data(), record->GetData(), main.size()));
    ASSERT_EQ(static_cast<int32_t>(names.size()), record->GetExtraDataSize());
    EXPECT_EQ(0, memcmp(names.data(), record->GetExtraData(), names.size()));
  }
  // Two records of the same key do not share a buffer, so releasing one cannot take the bytes from
  // the other.
  EXPECT_NE(got[0].record->GetData(), got[2].record->GetData());
}

// A load task reads its resources' keys and hands every resource over once:
// with its record, or null when the key has nothing usable or the data
// service reported nothing for it.
class ReadingTask : public maco::TileLoadTaskBase {
 public:
  explicit ReadingTask(vitrel::Framework* framework) : maco::TileLoadTaskBase(framework, kType) {}
  void Run() override {
    maco::LocalDataParameter parameter;
    parameter.dataType = maco::kMapDataRoad;  // the task's own type is used
    // The callback writes into this task's own members, so it relies on LoadLocalTiles() finishing
    // its calls while the task is alive.
    result = LoadLocalTiles(parameter, [this](vitrel::GraphicsResource* resource, CZvCommonGridData* data) {
      handed.push_back({resource, SmartPtr<CZvCommonGridData>(data)});
    });
  }
  struct Handed {
    // Not owned; it is used only for comparison, and the test's GridSet keeps the resources.
    vitrel::GraphicsResource* resource;
    SmartPtr<CZvCommonGridData> record;
  };
  std::vector<Handed> handed;
  // Outcome of LoadLocalTiles(), which reports whether the read worked, not whether tiles were
  // found.
  bool result = false;
};

TEST_F(LocalLoadTest, ALoadTaskHandsEveryResourceOverOnce) {
  SmartPtr<gridtest::TestSource> source = vitrel::MakeSmart<gridtest::TestSource>(nullptr, nullptr, kType, false);
  GridSet grids(source.Get(), kLevel);
  for (int i = 0; i < 3; ++i) grids.Add(i, 1);
  struct Case {
    const char* name;
    bool readResult;
    std::vector<veld::mapdata::MapDataBlob> answers;
    std::vector<bool> records;
  };
  // The blobs below point into this string, so it is declared before them and stays alive through
  // both runs.
  const std::string payload = "bytes";
  // In the first row the status 2 blob in the middle gives null between two records. In the second
  // the read fails, yet all three resources must still be handed over, each with null, so that
  // none is left waiting.
  const Case cases[] = {
      {"read", true, {BlobWith(0, 0, &payload), BlobWith(2, 0), BlobWith(1, 0, &payload)}, {true, false, true}},
      {"read fails", false, {}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map_.reads.clear();
    map_.readResult = c.readResult;
    map_.answers = c.answers;
    SmartPtr<ReadingTask> task = vitrel::MakeSmart<ReadingTask>(&view_.framework);
    for (const auto& resource : grids.Resources()) task->AddResource(resource.Get());
    task->Run();
    EXPECT_EQ(c.readResult, task->result);
    ASSERT_EQ(1u, map_.reads.size());
    // Run() filled in kMapDataRoad, but the query goes out with the type the task was built with.
    EXPECT_EQ(DataAccessMgr::ToSDDataType(kType), map_.reads[0].dataType);
    ASSERT_EQ(3u, map_.reads[0].datakeys.size());
    ASSERT_EQ(3u, task->handed.size());
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(grids.Resources()[i].Get(), task->handed[i].resource);
      // Keys are sent in the order the resources were added, which lets an answer's index lead
      // back to its resource.
      EXPECT_EQ(grids.Resources()[i]->GetKey(), map_.reads[0].datakeys[i]);
      EXPECT_EQ(c.records[i], task->handed[i].record != nullptr) << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Record builders.

TEST(MakeGridDataFromBlobTest, FillsEveryFieldFromTheBlob) {
  const std::string payload = "payload";
  const std::string extra = "extra";
  struct Case {
    const char* name;
    int32_t type;
    uint8_t online;
    uint8_t second;
    const char* etag;
    bool dataSource;
    bool terrain;
  };
  // dataSource is expected only in the first row, where both online and second are 0. The third
  // row is not online either, but its second flag is set and it expects false.
  const Case cases[] = {
      {"stored, no flags", kType, 0, 0, "", true, false},
      {"online with etag", kType, 1, 0, "W/\"v7\"", false, false},
      {"second flag", maco::kMapDataRoadTerrain, 0, 1, "", false, true},
      {"standard terrain", maco::kMapDataStandardTerrain, 1, 1, "x", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::mapdata::MapDataBlob blob;
    blob.online = c.online;
    blob.secondFlag = c.second;
    blob.key = maco::MakeGridKey(kLevel, 9, 8);
    blob.status = 1;
    blob.firstVersion = 12;
    blob.secondVersion = 34;
    blob.time = 56;
    blob.data = reinterpret_cast<const uint8_t*>(payload.data());
    blob.size = static_cast<uint32_t>(payload.size());
    blob.extraData = reinterpret_cast<const uint8_t*>(extra.data());
    blob.extraSize = static_cast<uint32_t>(extra.size());
    blob.blobWord = 0x1122334455667788ull;
    blob.etag = c.etag;
    blob.language = "fr";
    // Both values of copy must give the same record, with bytes of its own in either case.
    for (bool copy : {false, true}) {
      SmartPtr<CZvCommonGridData> record = maco::MakeGridDataFromBlob(c.type, nullptr, blob, copy);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(blob.key, record->GetGuid());
      EXPECT_EQ(c.type, record->GetDataType());
      EXPECT_EQ(6, record->GetStatus());
      EXPECT_EQ(c.dataSource, record->GetDataSourceFlag());
      EXPECT_EQ(c.second != 0, record->IsVersionExempt());
      EXPECT_EQ(12, record->GetVersion());
      // A blob without an etag passes on its second version, 34, as content hash; with an etag,
      // the hash of that text takes its place.
      EXPECT_EQ(std::string(c.etag).empty() ? 34u : veld::HashStdString(c.etag), record->GetContentHash());
      EXPECT_EQ(56, record->GetDataTime());
      EXPECT_EQ(c.terrain, record->IsTerrainVariant());
      EXPECT_EQ(blob.blobWord, record->GetBlobWord());
      EXPECT_EQ("fr", record->GetLanguage());
      EXPECT_FALSE(record->HasNoData());
      // Copies, never the blob's own buffers.
      ASSERT_EQ(static_cast<int32_t>(payload.size()), record->GetDataSize());
      EXPECT_NE(blob.data, record->GetData());
      EXPECT_EQ(0, memcmp(payload.data(), record->GetData(), payload.size()));
      ASSERT_EQ(static_cast<int32_t>(extra.size()), record->GetExtraDataSize());
      EXPECT_NE(blob.extraData, record->GetExtraData());
      EXPECT_EQ(0, memcmp(extra.data(), record->GetExtraData(), extra.size()));
    }
  }
}

// A payload that cannot be taken over does not make the builder fail. It still returns a record,
// marked as having no data, so callers need no extra null check for this case.
TEST(MakeGridDataFromBlobTest, PayloadsThatCannotBeReadGiveARecordWithoutData) {
  const std::string payload = "abc";
  struct Case {
    const char* name;
    const uint8_t* data;
    uint32_t size;
  };
  // 0x80000000 is 2147483648, one more than a signed 32-bit size can hold. Only three bytes lie
  // behind that pointer, so the size has to be rejected before anything is copied.
  const Case cases[] = {
      {"null bytes with a size", nullptr, 5},
      {"size beyond a record", reinterpret_cast<const uint8_t*>(payload.data()), 0x80000000u},
      {"empty", reinterpret_cast<const uint8_t*>(payload.data()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    veld::mapdata::MapDataBlob blob;
    // Status 0 is normally usable, so the missing data can be blamed only on the payload.
    blob.status = 0;
    blob.data = c.data;
    blob.size = c.size;
    // The extra data gets the same bad pair, because it needs the same checks as the main bytes.
    blob.extraData = c.data;
    blob.extraSize = c.size;
    SmartPtr<CZvCommonGridData> record = maco::MakeGridDataFromBlob(kType, nullptr, blob, false);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->HasNoData());
    EXPECT_EQ(0, record->GetDataSize());
    EXPECT_EQ(0, record->GetExtraDataSize());
  }
}

TEST(MakeGridDataFromBlobTest, TheRecordOfTheTypeChecksItsBytes) {
  // Raster records strip the stored 4-byte prefix when the data is set.
  std::string stored = "PFX!";
  // The eight bytes of the PNG signature. They begin after the prefix, so the image can be
  // recognised only once the prefix is gone.
  stored.append("\x89PNG\r\n\x1A\n", 8);
  stored.append("image-bytes");
  veld::mapdata::MapDataBlob blob;
  blob.status = 0;
  blob.data = reinterpret_cast<const uint8_t*>(stored.data());
  blob.size = static_cast<uint32_t>(stored.size());
  SmartPtr<CZvCommonGridData> record = maco::MakeGridDataFromBlob(maco::kMapDataSatellite, nullptr, blob, false);
  ASSERT_NE(record, nullptr);
  // 4 prefix, 8 signature and 11 image bytes make 23 stored, of which 19 remain.
  EXPECT_EQ(static_cast<int32_t>(stored.size()) - 4, record->GetDataSize());
  EXPECT_TRUE(record->IsEncodedImage());
}

TEST(MakeGridDataFromRenderBlobTest, NumericAndTextKeyedRecords) {
  const std::string payload = "render";
  struct Case {
    int32_t status;
    uint8_t flag;
    uint8_t online;
    bool record;
    uint16_t code;
    bool needsOnline;
  };
  // Record statuses follow the same mapping as for map blobs: 0 to 4, 1 to 6, and 6 with its flag
  // to 5. Status 6 without the flag and status 2 give no record from either builder.
  const Case cases[] = {
      {0, 0, 1, true, 4, false},  {1, 0, 0, true, 6, false},  {6, 1, 1, true, 5, true},
      {6, 0, 1, false, 0, false}, {2, 0, 0, false, 0, false},
  };
  SmartPtr<maco::LocalRenderDataProvider> provider =
      vitrel::MakeSmart<maco::LocalRenderDataProvider>(maco::kMapDataSmartMapRender, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " flag " << int(c.flag));
    veld::sd::RenderDataBlob blob;
    blob.status = c.status;
    blob.status6Flag = c.flag;
    blob.online = c.online;
    // Both kinds of key are set on one blob, so each builder has to pick its own: the number as it
    // stands, or the hash of the text.
    blob.key = 987654321;
    blob.textKey = "poi-17";
    blob.firstVersion = 5;
    blob.secondVersion = 6;
    blob.time = 7;
    blob.data = reinterpret_cast<const uint8_t*>(payload.data());
    blob.size = static_cast<uint32_t>(payload.size());
    SmartPtr<CZvCommonGridData> byKey = maco::MakeGridDataFromRenderBlob(provider.Get(), blob);
    // Works without a provider, since the data type is passed in; the other builder takes it from
    // its provider.
    SmartPtr<CZvCommonGridData> byText = maco::MakeGridDataFromRenderBlobEx(nullptr, blob, 11, true);
    ASSERT_EQ(c.record, byKey != nullptr);
    ASSERT_EQ(c.record, byText != nullptr);
    if (!c.record) continue;
    EXPECT_EQ(blob.key, byKey->GetGuid());
    EXPECT_EQ(maco::kMapDataSmartMapRender, byKey->GetDataType());
    EXPECT_EQ(veld::StringToHashKey("poi-17"), byText->GetGuid());
    EXPECT_EQ(11, byText->GetDataType());
    for (CZvCommonGridData* record : {byKey.Get(), byText.Get()}) {
      EXPECT_EQ(c.code, record->GetStatus());
      EXPECT_EQ(c.needsOnline, record->NeedsOnlineData());
      EXPECT_EQ(c.online == 0, record->GetDataSourceFlag());
      EXPECT_FALSE(record->IsVersionExempt());
      EXPECT_EQ(5, record->GetVersion());
      EXPECT_EQ(6u, record->GetContentHash());
      EXPECT_EQ(7, record->GetDataTime());
      ASSERT_EQ(static_cast<int32_t>(payload.size()), record->GetDataSize());
      EXPECT_NE(blob.data, record->GetData());
      EXPECT_EQ(0, memcmp(payload.data(), record->GetData(), payload.size()));
    }
  }
}

TEST(StringToHashKeyTest, KeysKeepTheirLayoutAndTellTextsApart) {
  // Includes the empty text and two texts with the same characters in another order, which a hash
  // that merely sums characters could not tell apart.
  const char* texts[] = {"", "a", "b", "poi-17", "poi-71", "a much longer text key of a render data set"};
  std::vector<uint64_t> seen;
  for (const char* text : texts) {
    const uint64_t key = veld::StringToHashKey(text);
    EXPECT_EQ(key, veld::StringToHashKey(text));
    // The top bit stays clear and the low 32 bits stay below kStringKeyLowModulus; both are part
    // of the key layout.
    EXPECT_EQ(0u, key >> 63) << text;
    EXPECT_LT(key & 0xFFFFFFFFu, veld::kStringKeyLowModulus) << text;
    for (uint64_t other : seen) EXPECT_NE(other, key) << text;
    seen.push_back(key);
  }
}

// ---------------------------------------------------------------------------
// Single loads.

class HookedProvider : public maco::LocalDataProvider {
 public:
  HookedProvider() : maco::LocalDataProvider(kType, nullptr, nullptr) {}
  SmartPtr<CZvCommonGridData> LoadSingleByKey(uint64_t key, maco::LocalDataParameter&) override {
    calls.push_back("key");
    keys.push_back(key);
    // The record is created without the key, so a key found on it later must have been set by
    // LoadSingle().
    return byKey ? CZvCommonGridData::Create(kType) : nullptr;
  }
  SmartPtr<CZvCommonGridData> LoadSingleByKeyAndLevel(uint64_t key, int32_t level, maco::LocalDataParameter&) override {
    calls.push_back("level");
    keys.push_back(key);
    levels.push_back(level);
    return byLevel ? CZvCommonGridData::Create(kType) : nullptr;
  }
  std::vector<std::string> calls;
  std::vector<uint64_t> keys;
  std::vector<int32_t> levels;
  bool byKey = false;
  bool byLevel = false;
};

// The hooks of a plain provider find nothing, so LoadSingle() gives null in all four flag
// combinations, even with a valid key.
TEST(LocalLoadSingleTest, PlainProvidersHaveNothingWhateverTheFlags) {
  SmartPtr<maco::LocalDataProvider> provider = vitrel::MakeSmart<maco::LocalDataProvider>(kType, nullptr, nullptr);
  for (bool prefer : {false, true}) {
    for (bool kind : {false, true}) {
      maco::LocalDataParameter parameter;
      parameter.key = maco::MakeGridKey(kLevel, 1, 1);
      parameter.preferKeyHook = prefer;
      parameter.kindFlag = kind;
      EXPECT_EQ(provider->LoadSingle(parameter), nullptr);
    }
  }
}

TEST(LocalLoadSingleTest, TheFlagsChooseTheHooksAndTheirOrder) {
  struct Case {
    bool prefer;
    bool kind;
    bool byKey;
    bool byLevel;
    std::vector<std::string> calls;
    bool found;
  };
  // Without kind only the key hook is asked, so a record the level hook could give is not found.
  // With kind both may be asked, level first, or key first when prefer is set, and the search
  // stops at the first hit. The fifth row misses by key and then finds by level.
  const Case cases[] = {
      {false, false, false, true, {"key"}, false},       {false, true, false, false, {"level", "key"}, false},
      {false, true, false, true, {"level"}, true},       {true, false, false, true, {"key"}, false},
      {true, true, false, true, {"key", "level"}, true}, {true, true, true, true, {"key"}, true},
  };
  // A level other than kLevel, so the 14 seen by the level hook must have been read out of the
  // key.
  const uint64_t key = maco::MakeGridKey(14, 300, 400);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prefer " << c.prefer << " kind " << c.kind);
    SmartPtr<HookedProvider> provider = vitrel::MakeSmart<HookedProvider>();
    provider->byKey = c.byKey;
    provider->byLevel = c.byLevel;
    maco::LocalDataParameter parameter;
    parameter.key = key;
    parameter.preferKeyHook = c.prefer;
    parameter.kindFlag = c.kind;
    SmartPtr<CZvCommonGridData> record = provider->LoadSingle(parameter);
    EXPECT_EQ(c.calls, provider->calls);
    for (uint64_t asked : provider->keys) EXPECT_EQ(key, asked);
    for (int32_t level : provider->levels) EXPECT_EQ(14, level);
    ASSERT_EQ(c.found, record != nullptr);
    if (record) {
      EXPECT_EQ(key, record->GetGuid());
    }
  }
}

// ---------------------------------------------------------------------------
// Render data.

veld::sd::RenderDataBlob RenderBlob(int32_t status, uint64_t key, const char* textKey) {
  veld::sd::RenderDataBlob blob;
  blob.status = status;
  blob.key = key;
  blob.textKey = textKey;
  return blob;
}

class LocalRenderDataTest : public LocalLoadTest {
 protected:
  SmartPtr<maco::LocalRenderDataProvider> RenderProvider() {
    return vitrel::MakeSmart<maco::LocalRenderDataProvider>(maco::kMapDataSmartMapRender, nullptr, &view_.framework);
  }
};

TEST_F(LocalRenderDataTest, NumericKeysFillTheOutputOnlyWithoutAListener) {
  struct Case {
    const char* name;
    std::vector<veld::sd::RenderDataBlob> answers;
    bool listener;
    bool result;
    std::vector<bool> outRecords;  // per entry of `out`: a record or null
    size_t heard;
  };
  // The size of out follows the blobs, not the keys: two blobs for three keys give two entries.
  // Only an answer without blobs falls back to one null per key, here three. With a listener, or
  // after a failed query, out stays empty, although it is passed in each time.
  const Case cases[] = {
      {"results, no listener", {RenderBlob(0, 5, ""), RenderBlob(2, 6, "")}, false, true, {true, false}, 0},
      {"no results, no listener", {}, false, true, {false, false, false}, 0},
      {"listener", {RenderBlob(0, 5, ""), RenderBlob(1, 6, "")}, true, true, {}, 2},
      {"query fails", {RenderBlob(0, 5, "")}, false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sd_.answers = c.answers;
    sd_.result = c.result;
    sd_.queries.clear();
    std::vector<uint64_t> keys = {maco::MakeGridKey(kLevel, 1, 2), maco::MakeGridKey(kLevel, 3, 4), 77};
    std::vector<bool> force = {false, true, false};
    std::vector<uint32_t> ids = {8, 9, 10};
    maco::LocalDataParameter parameter;
    parameter.dataType = maco::kMapDataSmartMapRender;
    parameter.groupId = 41;
    parameter.businessId = 42;
    parameter.forceRequest = true;
    parameter.theme = "night";
    std::vector<Received> heard;
    std::vector<SmartPtr<CZvCommonGridData>> out;
    SmartPtr<maco::LocalRenderDataProvider> provider = RenderProvider();
    EXPECT_EQ(c.result, provider->LoadMultiRenderData(parameter, keys, force, ids,
                                                      c.listener ? Collect(&heard) : maco::OnDataListener(), &out));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(force.empty());
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(c.outRecords.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(c.outRecords[i], out[i] != nullptr) << i;
    EXPECT_EQ(c.heard, heard.size());

    ASSERT_EQ(1u, sd_.queries.size());
    const maco::RenderDataQuery& query = sd_.queries[0];
    EXPECT_EQ(maco::kRenderDataRequestByKeys, query.requestCode);
    EXPECT_EQ(DataAccessMgr::ToSDDataType(maco::kMapDataSmartMapRender), query.dataType);
    // kindFlag was left at its default here; the text key test sets it and expects
    // kReadKindLocalAndOnline instead.
    EXPECT_EQ(veld::mapdata::kReadKindProvider, query.requestKind);
    EXPECT_EQ(veld::mapdata::kReadFlagForceRequest, query.flags);
    EXPECT_EQ(41u, query.groupId);
    EXPECT_EQ(42u, query.businessId);
    EXPECT_EQ("night", query.theme);
    // The parameter names no language, so this is the default that goes out.
    EXPECT_EQ("zh-Hans", query.language);
    EXPECT_EQ(3u, query.keys.size());
    EXPECT_EQ((std::vector<bool>{false, true, false}), query.forceFlags);
    EXPECT_EQ((std::vector<uint32_t>{8, 9, 10}), query.forceIds);
    // The listener ended with the call.
    ASSERT_TRUE(query.blobCallback);
    // As with map data, the callback kept by the service must reach nobody once the load has
    // returned.
    query.blobCallback(RenderBlob(0, 5, ""));
    EXPECT_EQ(c.heard, heard.size());
  }
}

// A listener alone is not enough for text keys: unless listenForTextKeys is set, the query goes
// out without a callback and the listener hears nothing, though the call still succeeds.
TEST_F(LocalRenderDataTest, TextKeysInstallTheCallbackOnlyWhenAskedTo) {
  for (bool listen : {true, false}) {
    SCOPED_TRACE(listen);
    sd_.queries.clear();
    sd_.answers = {RenderBlob(0, 0, "a"), RenderBlob(6, 0, "b")};
    std::vector<std::string> dataKeys = {"a", "b"};
    std::vector<std::string> tileIds = {"1-2-3", "4-5-6"};
    maco::LocalDataParameter parameter;
    parameter.dataType = maco::kMapDataSmartMapRender;
    parameter.kindFlag = true;
    parameter.listenForTextKeys = listen;
    std::vector<Received> heard;
    SmartPtr<maco::LocalRenderDataProvider> provider = RenderProvider();
    EXPECT_TRUE(provider->LoadMultiRenderDataEx(parameter, dataKeys, tileIds, Collect(&heard), nullptr));
    EXPECT_TRUE(dataKeys.empty());
    EXPECT_TRUE(tileIds.empty());
    ASSERT_EQ(1u, sd_.queries.size());
    const maco::RenderDataQuery& query = sd_.queries[0];
    EXPECT_EQ(maco::kRenderDataRequestByText, query.requestCode);
    EXPECT_EQ(listen ? 1 : 0, query.withCallback);
    EXPECT_EQ(listen, static_cast<bool>(query.blobCallback));
    EXPECT_EQ(veld::mapdata::kReadKindLocalAndOnline, query.requestKind);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), query.dataKeys);
    EXPECT_EQ((std::vector<std::string>{"1-2-3", "4-5-6"}), query.tileIds);
    ASSERT_EQ(listen ? 2u : 0u, heard.size());
    if (listen) {
      ASSERT_NE(heard[0].record, nullptr);
      EXPECT_EQ(veld::StringToHashKey("a"), heard[0].record->GetGuid());
      EXPECT_EQ(heard[1].record, nullptr);  // status 6 without its flag
    }
  }

  // Synchronous output; an empty answer gives one null per data key.
  for (size_t answers : {size_t{2}, size_t{0}}) {
    sd_.answers.resize(answers);
    std::vector<std::string> dataKeys = {"a", "b", "c"};
    // Left empty while there are three data keys; tile ids are not required.
    std::vector<std::string> tileIds;
    maco::LocalDataParameter parameter;
    std::vector<SmartPtr<CZvCommonGridData>> out;
    EXPECT_TRUE(RenderProvider()->LoadMultiRenderDataEx(parameter, dataKeys, tileIds, maco::OnDataListener(), &out));
    // Two blobs give two entries although three keys were asked, and no blobs give three nulls, as
    // for numeric keys.
    ASSERT_EQ(answers == 0 ? 3u : 2u, out.size());
    EXPECT_EQ(answers != 0, out[0] != nullptr);
  }
}

TEST_F(LocalRenderDataTest, WithoutTheSDDataManagerTheQueryFailsAndLeavesTheOutputAlone) {
  // Map data is still linked; only the SD side is absent, so the failure can come from nowhere
  // else.
  Links noSD(&map_, nullptr);
  TestView view(&noSD);
  SmartPtr<maco::LocalRenderDataProvider> provider =
      vitrel::MakeSmart<maco::LocalRenderDataProvider>(maco::kMapDataSmartMapRender, nullptr, &view.framework);
  std::vector<uint64_t> keys = {1};
  std::vector<bool> force;
  std::vector<uint32_t> ids;
  maco::LocalDataParameter parameter;
  // Holds a record beforehand, to show that a failed query neither clears nor resizes the caller's
  // output.
  std::vector<SmartPtr<CZvCommonGridData>> out(1, CZvCommonGridData::Create(kType));
  EXPECT_FALSE(provider->LoadMultiRenderData(parameter, keys, force, ids, maco::OnDataListener(), &out));
  ASSERT_EQ(1u, out.size());
  EXPECT_NE(out[0], nullptr);
  EXPECT_TRUE(sd_.queries.empty());
}

}  // namespace
