// The lane tile tasks with an injected clock, a provider of fixed records,
// a recording task proxy and a source whose parser succeeds or fails.
#include "map_lane/render/grid/lane_tile_tasks.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/view_services.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/data/tests/lane_blob_answers.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_service_adapter.h"
#include "qtk/grid_key.h"
#include "qtk/host_hooks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/framework/tasks/framework_task.h"

namespace lane {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// SetUp registers this id with LaneAttachedScenes, so tasks made with it find their scene
// attached. The ids 4242 and 999 in the case tables are not registered, which is what makes those
// tasks give up.
constexpr uint32_t kOwner = 7301;

// Succeeds (a non-null result) unless told to fail.
class TaskParser : public vitrel::Parser {
 public:
  // The outcome is fixed when the parser is made, so changing the source's flag later affects only
  // parsers created after that.
  explicit TaskParser(bool succeed) : succeed_(succeed) {}
  void* DoParse(vitrel::ParserParameter* param) override { return succeed_ ? param->resource : nullptr; }

 private:
  bool succeed_;
};

// Its two flags choose how an expansion ends: without a parser, with a parser whose parse fails,
// or with one that succeeds. A test must set them before the expand task runs, because they are
// read when the parser is created.
class TaskSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
  SmartPtr<vitrel::Parser> CreateParser(uint32_t dataType) override {
    // Counted before the check below, so the counter holds the requests for a parser, including
    // those answered with none.
    ++parsers;
    if (!hasParser) return nullptr;
    (void)dataType;
    return MakeSmart<TaskParser>(succeed);
  }
  bool hasParser = true;
  bool succeed = true;
  int parsers = 0;
};

// The records the provider answers, by key; counts its calls.
class TaskProvider : public CZvLaneRenderLocalDataProvider {
 public:
  explicit TaskProvider(vitrel::Framework* framework) : CZvLaneRenderLocalDataProvider(12, framework) {}
  // A key without a record is left out of the answer instead of getting a null entry, and the call
  // still succeeds. The load task therefore has to tell a missing record from an empty one by
  // itself.
  bool loadTileData(const std::set<int64_t>& keys, Records* out, bool) override {
    ++calls;
    // Only the last call's keys are kept, while the call counter adds up until a test resets it.
    asked = keys;
    for (int64_t key : keys) {
      auto found = records.find(key);
      if (found != records.end()) (*out)[key] = found->second;
    }
    return true;
  }
  Records records;
  std::set<int64_t> asked;
  int calls = 0;
};

// Accepts each task without running it, which lets a test look at the state between load and
// expansion. The smart pointers keep the queued tasks alive; a test then either runs one by hand
// or drops it to see what an unrun task does with its tile.
class RecordingProxy : public vitrel::Task {
 public:
  bool AddTask(zrc::Task* task) override {
    tasks.emplace_back(task);
    return true;
  }
  std::vector<SmartPtr<zrc::Task>> tasks;
};

// Stands in for the component that asks the view for frames. Only the reasons are noted, in call
// order, so comparing the whole vector checks the number of requests as well as their reason.
class TaskRenderRequests : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  void RequireRender(int32_t reason) override { reasons.push_back(reason); }
  void RequireFrameRate(int32_t, int32_t) override {}
  bool Query(int32_t) override { return false; }
  std::vector<int32_t> reasons;
};

// Collects the log lines so that tests can tell which way a task gave up, since several causes
// leave the resource in the same state.
class TaskLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut to fit the buffer and still ends in a null.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    lines.push_back(line);
  }
  // Looks for a part of a line, so the tests need not spell out the prefix or the other values of
  // a message.
  bool has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// Fixture for one framework, one source and one provider, with the owner attached. It installs no
// task proxy; a test that needs the expand tasks calls InstallProxy itself, and the lack of one is
// a case of its own.
class LaneTileTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    source_ = MakeSmart<TaskSource>();
    provider_ = MakeSmart<TaskProvider>(&framework_);
    LaneAttachedScenes::add(kOwner);
    // Kept before the fixture's own hooks go in, so that TearDown can put back whatever was
    // installed, null included.
    previousHooks_ = qtk::HostHooks::Installed();
    hooks_.SetLogger(&logger_);
    qtk::HostHooks::Install(&hooks_);
  }
  void TearDown() override {
    // The hooks and the logger are members of the fixture and end with it, so the earlier hooks
    // have to return while both still exist.
    qtk::HostHooks::Install(previousHooks_);
    LaneAttachedScenes::remove(kOwner);
    // Runs for every test of the fixture, including those that registered no proxy or render
    // request component, and comes before the framework is stopped.
    framework_.GetTaskProxyTable()->Remove(0);
    vitrel::ServiceTable(&framework_).Remove(maco::kRenderRequestComponentKey);
    framework_.Stop();
    framework_.Uninit();
  }
  // A full-mode lane grid of column `x` whose resource waits for data.
  SmartPtr<CZvLaneRenderGrid> MakeGrid(int32_t x) {
    auto grid = MakeSmart<CZvLaneRenderGrid>(source_.Get(), kLaneRenderModeFull);
    // The column is the only part of the key that differs, so grids made with different columns
    // have different records in the provider, and two grids made with the same column share one.
    grid->SetGuid(qtk::MakeGridKeyEx(16, x, 300, kLaneDataTypeMain, 0));
    grid->Touch();
    // The fixture keeps each grid as well, so a test may drop the returned pointer and still use
    // the raw resource pointer. A test that wants a grid to go away has to clear this list too.
    grids_.push_back(grid);
    return grid;
  }
  CZvCommonGridResource* ResourceOf(const SmartPtr<CZvLaneRenderGrid>& grid) { return grid->GetCurrentResource(); }
  // A size of 0 gives a record that exists but holds no bytes, the case that ends in the no-file
  // state. The byte value is mere filler, as TaskParser does not look at the data.
  SmartPtr<CZvCommonGridData> Record(int32_t size) {
    auto record = MakeSmart<CZvCommonGridData>(static_cast<int32_t>(kLaneDataTypeMain));
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x5A);
    if (size > 0) record->SetData(bytes.data(), size);
    return record;
  }
  SmartPtr<CZvLoadLaneRenderTileTask> MakeLoadTask(uint32_t owner = kOwner) {
    // The clock reads the member at each call instead of copying it, so moving now_ after the task
    // is made ages the task.
    auto task = MakeSmart<CZvLoadLaneRenderTileTask>(&framework_, static_cast<int32_t>(kLaneDataTypeMain), owner,
                                                     [this] { return now_; });
    task->SetDataProvider(provider_.Get());
    return task;
  }
  RecordingProxy* InstallProxy() {
    auto proxy = MakeSmart<RecordingProxy>();
    EXPECT_TRUE(framework_.GetTaskProxyTable()->registerProxy(0, proxy.Get()));
    // The local smart pointer ends here, so the returned pointer is good only while the task proxy
    // table holds the proxy, that is until Remove(0).
    return proxy.Get();
  }

  // Declared first and so destroyed last: members end in reverse order, and the provider was given
  // this framework's address.
  vitrel::Framework framework_;
  SmartPtr<TaskSource> source_;
  SmartPtr<TaskProvider> provider_;
  std::vector<SmartPtr<CZvLaneRenderGrid>> grids_;
  // The starting value does not matter, since the tests only look at the time that passes from it.
  int64_t now_ = 50000;
  TaskLogger logger_;
  qtk::HostHooks hooks_;
  qtk::HostHooks* previousHooks_ = nullptr;
};

TEST_F(LaneTileTasksTest, IdentityOfTheLoadTask) {
  SmartPtr<CZvLoadLaneRenderTileTask> task = MakeLoadTask();
  EXPECT_EQ(task->GetCategory(), kLaneLoadTaskCategory);
  EXPECT_EQ(task->GetKind(), kLaneLoadTaskKind);
  EXPECT_EQ(task->GetDataLevel(), 16);
  EXPECT_EQ(task->GetName(), "lrhd_Load:12-64-16");
  // A null resource is ignored, so it does not count as an item.
  task->AddItem(nullptr);
  EXPECT_EQ(task->ItemCount(), 0u);
}

// The road of one tile: request, loaded, expanding, expanded, then a frame
// is requested.
TEST_F(LaneTileTasksTest, ATileRunsFromRequestToExpandedAndAsksForAFrame) {
  RecordingProxy* proxy = InstallProxy();
  auto requests = MakeSmart<TaskRenderRequests>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kRenderRequestComponentKey, requests.Get()));
  // A value set beforehand makes a write by the worker visible: the check after the expansion
  // expects the same 9.
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateFramesSinceChange, 9);

  SmartPtr<CZvLaneRenderGrid> grid = MakeGrid(10);
  CZvCommonGridResource* resource = ResourceOf(grid);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetState(), kLaneResourceRequest);
  // The provider's records are keyed by the signed form of the full key, hence the cast here and
  // wherever a record is placed.
  provider_->records[static_cast<int64_t>(resource->GetFullKey())] = Record(4);

  SmartPtr<CZvLoadLaneRenderTileTask> load = MakeLoadTask();
  load->AddItem(resource);
  load->Run();
  EXPECT_EQ(provider_->calls, 1);
  ASSERT_EQ(proxy->tasks.size(), 1u);
  EXPECT_EQ(resource->GetState(), kLaneResourceExpanding) << "queued for expansion: 5, then 6 when attached";
  auto* expand = dynamic_cast<CZvExpandLRTileTask*>(proxy->tasks[0].Get());
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->GetKind(), kLaneExpandTaskKind);
  EXPECT_EQ(expand->GetCategory(), kLaneExpandTaskCategory);

  expand->Run();
  EXPECT_EQ(resource->GetState(), kLaneResourceExpanded);
  EXPECT_EQ(source_->parsers, 1);
  EXPECT_EQ(framework_.GetStateMachine()->GetInt(vitrel::kIntStateFramesSinceChange), 9)
      << "the worker leaves the logic thread's state tables alone";
  // Comparing with a vector of one element also proves that one expanded tile asks for exactly one
  // frame.
  EXPECT_EQ(requests->reasons, std::vector<int32_t>{kLaneExpandRenderReason});
  // This drops the proxy's reference to the task, so the raw expand pointer must not be used after
  // it.
  proxy->tasks.clear();
  EXPECT_EQ(resource->GetState(), kLaneResourceExpanded) << "a task that ran keeps the result";
}

TEST_F(LaneTileTasksTest, RecordsDecideEachResourcesState) {
  RecordingProxy* proxy = InstallProxy();
  SmartPtr<CZvLaneRenderGrid> withData = MakeGrid(1);
  SmartPtr<CZvLaneRenderGrid> shared = MakeGrid(2);
  SmartPtr<CZvLaneRenderGrid> empty = MakeGrid(3);
  SmartPtr<CZvLaneRenderGrid> missing = MakeGrid(4);
  // Two keys of one lane tile share one record.
  SmartPtr<CZvCommonGridData> record = Record(4);
  provider_->records[static_cast<int64_t>(ResourceOf(withData)->GetFullKey())] = record;
  provider_->records[static_cast<int64_t>(ResourceOf(shared)->GetFullKey())] = record;
  provider_->records[static_cast<int64_t>(ResourceOf(empty)->GetFullKey())] = Record(0);

  SmartPtr<CZvLoadLaneRenderTileTask> load = MakeLoadTask();
  for (auto* grid : {&withData, &shared, &empty, &missing}) {
    // Takes each resource off the request state first. Otherwise the check that the missing one is
    // back in it would hold even if the task had done nothing.
    ResourceOf(*grid)->SetState(1);
    load->AddItem(ResourceOf(*grid));
  }
  load->Run();
  EXPECT_EQ(provider_->asked.size(), 4u);
  // Four keys are asked and two are answered with the same filled record, so tasks follow the
  // resources and not the distinct records: one shared record still gives two tasks.
  EXPECT_EQ(proxy->tasks.size(), 2u) << "one expand task per resource with data";
  EXPECT_EQ(ResourceOf(withData)->GetState(), kLaneResourceExpanding);
  EXPECT_EQ(ResourceOf(shared)->GetState(), kLaneResourceExpanding);
  EXPECT_EQ(ResourceOf(empty)->GetState(), kLaneResourceNoFile);
  EXPECT_EQ(ResourceOf(missing)->GetState(), kLaneResourceRequest);
  EXPECT_EQ(load->ItemCount(), 0u);

  // An expand task dropped without running gives its tile back.
  proxy->tasks.pop_back();
  // The proxy held the queued task, so removing it from the list ended the task before it ran. It
  // was the second of the two, the one for the second column; the first is still queued.
  EXPECT_EQ(ResourceOf(shared)->GetState(), kLaneResourceRequest);
}

// Every way a load task gives up sends its resources back to the request
// path, so that their grids ask again.
TEST_F(LaneTileTasksTest, AnAbortedLoadGivesItsResourcesBack) {
  struct Case {
    const char* name;
    int64_t age;
    uint32_t owner;
    bool proxy;
    const char* line;
  };
  // Each case breaks one condition and keeps the others good. The first ages the task by exactly
  // the lifetime, so an age equal to the limit already counts as too old.
  const Case cases[] = {
      {"1000 ms old", kLaneLoadTaskLifetimeMs, kOwner, true, "error IsValid():0"},
      {"owner not attached", 0, 4242, true, "detached 4242"},
      {"no task proxy", 0, kOwner, false, "proxy_ptr.get():(nil)"},
  };
  for (const Case& c : cases) {
    // Lines of the case before would otherwise satisfy the search below.
    logger_.lines.clear();
    if (c.proxy) InstallProxy();
    SmartPtr<CZvLaneRenderGrid> grid = MakeGrid(20);
    CZvCommonGridResource* resource = ResourceOf(grid);
    resource->SetState(1);
    // The record holds data, so in the case without a proxy the load succeeds and the tile is
    // given back only because nothing can take its expand task.
    provider_->records[static_cast<int64_t>(resource->GetFullKey())] = Record(4);
    provider_->calls = 0;
    SmartPtr<CZvLoadLaneRenderTileTask> load = MakeLoadTask(c.owner);
    load->AddItem(resource);
    // Has to follow the making of the task: with a lifetime of 1000 the first case moves the clock
    // from 50000 to 51000 while the task keeps its earlier start time.
    now_ += c.age;
    load->Run();
    EXPECT_EQ(resource->GetState(), kLaneResourceRequest) << c.name;
    // An old task or one with a detached owner gives up before it reaches the provider. The proxy
    // is missed only after the load, so that case shows one call.
    EXPECT_EQ(provider_->calls, c.proxy ? 0 : 1) << c.name << ": loads only when it may";
    EXPECT_TRUE(logger_.has(c.line)) << c.name;
    // Leaves key 0 free for the next case, and makes the last one start without a proxy.
    framework_.GetTaskProxyTable()->Remove(0);
  }
}

TEST_F(LaneTileTasksTest, ExpandFailuresGiveTheTileBack) {
  struct Case {
    const char* name;
    bool hasParser;
    bool succeed;
    uint32_t owner;
    int32_t state;
  };
  // The first three cases break one thing each, the parse, the parser or the owner. The last
  // breaks nothing and shows that the same steps do reach the expanded state.
  const Case cases[] = {
      {"parse fails", true, false, kOwner, kLaneResourceRequest},
      {"no parser", false, true, kOwner, kLaneResourceRequest},
      {"owner not attached", true, true, 999, kLaneResourceRequest},
      {"parses", true, true, kOwner, kLaneResourceExpanded},
  };
  for (const Case& c : cases) {
    source_->hasParser = c.hasParser;
    source_->succeed = c.succeed;
    SmartPtr<CZvLaneRenderGrid> grid = MakeGrid(30);
    CZvCommonGridResource* resource = ResourceOf(grid);
    auto expand = MakeSmart<CZvExpandLRTileTask>(&framework_, static_cast<int32_t>(kLaneDataTypeMain), c.owner);
    // The new grid's resource is still in the request state here, so the refusal comes from the
    // state alone; the same call succeeds once the state is set to loaded.
    EXPECT_FALSE(expand->AttachResource(resource)) << "only a loaded resource is taken";
    resource->SetState(kLaneResourceLoaded);
    ASSERT_TRUE(expand->AttachResource(resource));
    EXPECT_EQ(resource->GetState(), kLaneResourceExpanding);
    expand->AttachGridData(Record(4).Get());
    expand->Run();
    // The task is ended before the state is read, because a task can give its tile back as late as
    // its destruction. For the last case this also shows that the destruction leaves an expanded
    // tile alone.
    expand = nullptr;
    EXPECT_EQ(resource->GetState(), c.state) << c.name;
  }
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

// Answers each id with the status of its table (0 when not listed) and a
// blob of empty sections, unless the id is silent.
class ProviderDbManager : public veld::lnds::ILndsDBManager {
 public:
  bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds,
                           std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    // One entry per call with the ids as they were passed, so a test can count both the calls and
    // how often a tile is asked for.
    requests.push_back(tileIds);
    for (uint32_t id : tileIds) {
      // A silent id gets no blob at all while the call still succeeds, unlike an absent tile,
      // which is answered with a status.
      if (silent.count(id) != 0) continue;
      // The count is checked first so that looking up an unlisted id does not add it to the table.
      datas.push_back(lane_test::EmptySectionsBlob(id, statuses.count(id) != 0 ? statuses[id] : 0));
    }
    return true;
  }
  // Blobs handed out above come back here to be freed, so the helper that releases them has to
  // match the one that made them.
  void releaseLndsTileBlobDatas(std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    lane_test::ReleaseBlobs(datas);
  }
  std::map<uint32_t, int32_t> statuses;
  std::set<uint32_t> silent;
  std::vector<std::vector<uint32_t>> requests;
};

class ProviderService : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return &manager; }
  ProviderDbManager manager;
};

// Fixture for the real local data provider, with the database behind it replaced. No service is
// set at the start; a test gives one to the framework when it needs it.
class LaneProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LaneTileDataCache::createInstance();
    framework_.Init();
    provider_ = MakeSmart<CZvLaneRenderLocalDataProvider>(12, &framework_);
  }
  void TearDown() override {
    // The steps of SetUp undone in reverse: the provider goes while its framework and the tile
    // data cache are still there.
    provider_ = nullptr;
    framework_.Uninit();
    LaneTileDataCache::releaseInstance();
  }
  // The view's lane service hands `service` (null: none) to the framework
  // the provider loads for.
  void GiveLaneData(ILaneDataService* service) { ASSERT_TRUE(SetFrameworkLaneService(&framework_, service)); }
  // A lane key: level 15 with a style level, as the lane source culls it.
  static int64_t Key(int32_t x, int32_t y, int32_t styleLevel) {
    return static_cast<int64_t>(qtk::MakeGridKeyEx(15, x, y, kLaneDataTypeMain, styleLevel));
  }
  vitrel::Framework framework_;
  SmartPtr<CZvLaneRenderLocalDataProvider> provider_;
  ProviderService service_;
};

TEST_F(LaneProviderTest, WithoutAServiceNothingIsBuilt) {
  CZvLaneRenderLocalDataProvider::Records records;
  // False means that there was nobody to ask. An empty key set with a service present gives true
  // instead, and neither touches the database.
  EXPECT_FALSE(provider_->loadTileData({Key(1, 2, 16)}, &records, false));
  EXPECT_TRUE(records.empty());
  GiveLaneData(&service_);
  EXPECT_TRUE(provider_->loadTileData({}, &records, false)) << "no keys: nothing to build";
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(service_.manager.requests.empty());
  // The framework's lane service taken away: the provider has none again,
  // and another framework's service is not this provider's.
  GiveLaneData(nullptr);
  vitrel::Framework other;
  other.Init();
  ASSERT_TRUE(SetFrameworkLaneService(&other, &service_));
  // The service hangs on the other framework only, so the provider, which was made for framework_,
  // still fails.
  EXPECT_FALSE(provider_->loadTileData({Key(1, 2, 16)}, &records, false));
  EXPECT_TRUE(service_.manager.requests.empty());
  other.Uninit();
}

// Two keys of one lane tile (style levels 16 and 17) share one record; a
// tile the database does not answer gets none.
TEST_F(LaneProviderTest, OneRecordPerLaneTileUnderEveryKey) {
  GiveLaneData(&service_);
  const int64_t a = Key(27291, 6144, 16);
  const int64_t b = Key(27291, 6144, 17);
  const int64_t silent = Key(27292, 6144, 16);
  // The style level is not part of the lane tile id: the keys for levels 16 and 17 both give the
  // id of column 27291, row 6144 at level 15.
  const uint32_t tileId = LaneTileIdOfKey(static_cast<uint64_t>(a));
  EXPECT_EQ(tileId, mortonTileId(27291, 6144, 15));
  EXPECT_EQ(LaneTileIdOfKey(static_cast<uint64_t>(b)), tileId);
  service_.manager.silent.insert(LaneTileIdOfKey(static_cast<uint64_t>(silent)));

  CZvLaneRenderLocalDataProvider::Records records;
  ASSERT_TRUE(provider_->loadTileData({a, b, silent}, &records, false));
  // The silent tile has no entry, not even an empty record, so its resource can be asked for
  // again.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[a].Get(), records[b].Get());
  auto* record = dynamic_cast<CZvLaneRenderGridData*>(records[a].Get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetTileId(), tileId);
  EXPECT_FALSE(record->HasNoData());
  EXPECT_FALSE(record->GetTile().empty());
  ASSERT_EQ(record->GetDataSize(), 4);
  const uint8_t* bytes = static_cast<const uint8_t*>(record->GetData());
  // The record's raw data is just the tile id, lowest byte first: an id of 0x01020304 would be
  // stored as 4, 3, 2, 1. The tile's content is reached through GetTile.
  EXPECT_EQ(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24,
            tileId);
}

// A tile the server lacks (status 4 or 6) gets an empty record, which
// ends its resource in state 10 instead of being asked for forever.
TEST_F(LaneProviderTest, TilesTheServerLacksGetEmptyRecords) {
  GiveLaneData(&service_);
  for (int32_t status : {veld::lnds::kLndsStatusAbsent4, veld::lnds::kLndsStatusNoData}) {
    // Adding the status to the column gives each round a tile of its own, 504 and 506, so the
    // second answer cannot come from what the first one left in the cache.
    const int64_t key = Key(500 + status, 900, 16);
    const uint32_t tileId = LaneTileIdOfKey(static_cast<uint64_t>(key));
    service_.manager.statuses[tileId] = status;
    CZvLaneRenderLocalDataProvider::Records records;
    ASSERT_TRUE(provider_->loadTileData({key}, &records, false));
    ASSERT_EQ(records.size(), 1u) << status;
    EXPECT_TRUE(records[key]->HasNoData()) << status;
  }
}

// A lane store that may appear later: counts the asks for it.
class LateStoreService : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override {
    // Counted whether or not a store is handed out, so the tests see the looks that found nothing.
    ++asks;
    return present ? &manager : nullptr;
  }
  ProviderDbManager manager;
  bool present = false;
  int asks = 0;
};

// The lane provider over a store that is not there yet, driven frame by
// frame as the grids drive it: every resource on the request path goes
// into that frame's load task.
class LaneStoreWaitTest : public LaneTileTasksTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because it starts the framework that the provider and the
    // service are tied to; TearDown goes the opposite way.
    LaneTileTasksTest::SetUp();
    LaneTileDataCache::createInstance();
    lanes_ = MakeSmart<CZvLaneRenderLocalDataProvider>(static_cast<int32_t>(kLaneDataTypeMain), &framework_);
    ASSERT_TRUE(SetFrameworkLaneService(&framework_, &service_));
  }
  void TearDown() override {
    lanes_ = nullptr;
    LaneTileDataCache::releaseInstance();
    LaneTileTasksTest::TearDown();
  }
  // The resources asked for this frame.
  int Frame(const std::vector<CZvCommonGridResource*>& resources) {
    auto task = MakeSmart<CZvLoadLaneRenderTileTask>(&framework_, static_cast<int32_t>(kLaneDataTypeMain), kOwner,
                                                     [this] { return now_; });
    task->SetDataProvider(lanes_.Get());
    int asked = 0;
    for (CZvCommonGridResource* resource : resources) {
      // A resource that waits, expands or is done is passed over. This is how a parked tile costs
      // nothing in later frames.
      if (resource->GetState() != kLaneResourceRequest) continue;
      // Marks the resource as asked for, as long as the task has not settled its state.
      resource->SetState(1);
      task->AddItem(resource);
      ++asked;
    }
    // A frame with nothing to ask runs no task, so it adds no look for the store to the service's
    // count.
    if (asked > 0) task->Run();
    return asked;
  }
  static uint32_t TileOf(CZvCommonGridResource* resource) { return LaneTileIdOfKey(resource->GetFullKey()); }

  LateStoreService service_;
  SmartPtr<CZvLaneRenderLocalDataProvider> lanes_;
};

// Without a store the tiles wait instead of being asked for every frame;
// the store appearing sends them back to the request path with a frame,
// and then each tile is requested once per load.
TEST_F(LaneStoreWaitTest, TilesWaitForTheStoreThenLoadWithOneRequestEach) {
  RecordingProxy* proxy = InstallProxy();
  auto requests = MakeSmart<TaskRenderRequests>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kRenderRequestComponentKey, requests.Get()));
  std::vector<CZvCommonGridResource*> resources;
  for (int32_t x : {40, 41, 42}) resources.push_back(ResourceOf(MakeGrid(x)));
  const uint32_t silentTile = TileOf(resources[2]);
  service_.manager.silent.insert(silentTile);

  std::vector<int> asked;
  // In the first frame all three are asked for, find no store and are parked in the no-file state;
  // the four frames after it find none of them in the request state.
  for (int frame = 0; frame < 5; ++frame) asked.push_back(Frame(resources));
  EXPECT_EQ(asked, (std::vector<int>{3, 0, 0, 0, 0})) << "tiles asked for per frame";
  EXPECT_EQ(service_.asks, 1) << "one look for the store per load that finds none";
  for (CZvCommonGridResource* resource : resources) EXPECT_EQ(resource->GetState(), kLaneResourceNoFile);
  EXPECT_EQ(lanes_->ParkedCount(), 3u);
  EXPECT_TRUE(proxy->tasks.empty());
  EXPECT_TRUE(requests->reasons.empty());

  // The flag alone wakes nothing; the provider learns of the store from the call below. The flag
  // is set first so that the next load finds the store.
  service_.present = true;
  lanes_->LaneStoreAppeared();
  EXPECT_EQ(lanes_->ParkedCount(), 0u);
  EXPECT_EQ(requests->reasons, std::vector<int32_t>{kLaneExpandRenderReason}) << "the grids ask on the next frame";
  for (CZvCommonGridResource* resource : resources) EXPECT_EQ(resource->GetState(), kLaneResourceRequest);

  // The two expand tasks stay in the proxy until the test ends. Dropping them would send their
  // tiles back to the request state and spoil the count of the next frame.
  EXPECT_EQ(Frame(resources), 3);
  EXPECT_EQ(proxy->tasks.size(), 2u) << "the two answered tiles are expanded";
  EXPECT_EQ(resources[0]->GetState(), kLaneResourceExpanding);
  EXPECT_EQ(resources[1]->GetState(), kLaneResourceExpanding);
  EXPECT_EQ(resources[2]->GetState(), kLaneResourceRequest) << "a tile the store does not answer is asked again";
  // Adds up the ids over all calls, so the check holds however the load splits its tiles into
  // requests.
  std::map<uint32_t, int> perTile;
  for (const std::vector<uint32_t>& request : service_.manager.requests) {
    for (uint32_t id : request) ++perTile[id];
  }
  ASSERT_EQ(perTile.size(), 3u);
  for (const auto& [id, count] : perTile) EXPECT_EQ(count, 1) << "tile " << id << " requested once in the load";

  // The next load of the unanswered tile requests it once more, no more.
  service_.manager.requests.clear();
  EXPECT_EQ(Frame(resources), 1);
  EXPECT_EQ(service_.manager.requests, (std::vector<std::vector<uint32_t>>{{silentTile}}));
}

// A resource whose record was made before the store appeared does not
// wait for an event that already came; waiting resources whose grids are
// gone are forgotten.
TEST_F(LaneStoreWaitTest, WaitingFollowsTheStoreGenerationAndTheGrids) {
  struct Case {
    const char* name;
    bool storeAppearsDuringTheLoad;
    int32_t state;
    size_t parked;
  };
  const Case cases[] = {
      {"no store throughout", false, kLaneResourceNoFile, 1},
      {"store appears during the load", true, kLaneResourceRequest, 0},
  };
  for (const Case& c : cases) {
    SmartPtr<CZvLaneRenderGrid> grid = MakeGrid(50);
    CZvCommonGridResource* resource = ResourceOf(grid);
    resource->SetState(kLaneResourceNoFile);
    // Read before the store may appear, as a load would note it at its start. If the generation
    // has moved on by the time of parking, the event is already past and the resource returns to
    // the request state at once.
    const uint32_t seen = lanes_->GetStoreGeneration();
    if (c.storeAppearsDuringTheLoad) lanes_->LaneStoreAppeared();
    lanes_->ParkUntilStore(resource, seen);
    EXPECT_EQ(resource->GetState(), c.state) << c.name;
    EXPECT_EQ(lanes_->ParkedCount(), c.parked) << c.name;
    // Releases what the first case parked, so that the next case counts from zero.
    lanes_->LaneStoreAppeared();
  }

  SmartPtr<CZvLaneRenderGrid> gone = MakeGrid(51);
  SmartPtr<CZvLaneRenderGrid> kept = MakeGrid(52);
  for (auto* grid : {&gone, &kept}) {
    ResourceOf(*grid)->SetState(kLaneResourceNoFile);
    lanes_->ParkUntilStore(ResourceOf(*grid), lanes_->GetStoreGeneration());
  }
  // The fixture's list and the local pointer both hold the grid, so both have to let go. The other
  // grid survives through its own local pointer.
  grids_.clear();
  gone = nullptr;
  // Two resources were parked and one is left, so parking does not keep a grid alive, and Expire
  // is what sorts out the entries whose grid has gone.
  lanes_->Expire(0);
  EXPECT_EQ(lanes_->ParkedCount(), 1u) << "only the resource of the grid still there waits";
}

}  // namespace
}  // namespace lane
