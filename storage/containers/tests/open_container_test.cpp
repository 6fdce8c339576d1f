#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/containers/file_container.h"
#include "storage/containers/module_groups.h"
#include "storage/containers/sqlite_source.h"
#include "storage/containers/storage_containers.h"
#include "storage/storage_manager.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/manual_task_target.h"

namespace {

using orvo_app::FileNode;

// Walks the path one segment at a time, reusing nodes that exist and making the missing ones, so
// paths with a common start share its nodes. Only the last node gets the size; the ones on the way
// keep theirs. The tree owns the new nodes and the returned pointer is borrowed. An empty path
// returns the parent itself, with its size overwritten.
FileNode* add(FileNode* parent, const std::string& path, uint64_t size) {
  FileNode* node = parent;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    FileNode* next = orvo_app::findFileNode(node, name);
    if (next == nullptr) {
      auto child = std::make_unique<FileNode>();
      child->name = name;
      // Set on the last segment too, so a leaf such as poi.db is a directory node in these trees.
      child->isDir = 1;
      next = node->addChild(std::move(child));
    }
    node = next;
    // Steps over the slash. After the last segment end equals path.size(), so start becomes one
    // more than that and the loop ends.
    start = end + 1;
  }
  node->size = size;
  return node;
}

TEST(StorageContainersTest, EveryContainerAnswersEachPassOnce) {
  FileNode root;
  add(&root, "files/cache/offlinemap_lite_v3", 300);
  add(&root, "databases/poi.db", 20);
  std::vector<std::unique_ptr<orvo_app::ICacheContainer>> made = orvo_app::makeStorageContainers("/r", nullptr);
  ASSERT_EQ(made.size(), 3u);
  // The order is checked as well as the types, and made[1], type 4, is the container that is cast
  // to the custom interface further down.
  EXPECT_EQ(made[0]->getContainerType(), 2);
  EXPECT_EQ(made[1]->getContainerType(), 4);
  EXPECT_EQ(made[2]->getContainerType(), 3);
  // FileContainer is not among the three made above, so it is added by hand to go through the same
  // contract.
  made.emplace_back(new orvo_app::FileContainer());
  for (const std::unique_ptr<orvo_app::ICacheContainer>& container : made) {
    SCOPED_TRACE(container->getContainerType());
    orvo_app::DriveContainerContract(container.get(), &root, nullptr);
    // The second round has no tree at all, so a container must still keep the contract with
    // nothing to walk.
    orvo_app::DriveContainerContract(container.get(), nullptr, nullptr);
  }
  auto* custom = dynamic_cast<orvo_app::ICustomCacheContainer*>(made[1].get());
  ASSERT_NE(custom, nullptr);
  // The custom container hands out a raw pointer and takes it back through releaseFolderCacheItem;
  // the test does not delete it.
  orvo_app::FolderCacheItem* folder = custom->createFolderCacheItem(7, false, "/r/files/x");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->getPath(), "/r/files/x");
  custom->releaseFolderCacheItem(folder);
}

// Stands in for the data module's render container.
class RenderStandIn : public orvo_app::MeasuringContainer<orvo_app::ICacheContainer> {
 public:
  // The type is all that this class supplies; everything else is inherited from
  // MeasuringContainer.
  RenderStandIn() : MeasuringContainer(orvo_app::kContainerRender) {}
};

TEST(StorageContainersTest, AManagerOfFiveContainersCleansInOrderWithOneSum) {
  qtk_test::TempDir dir;
  orvo_app::ManualTaskTarget executor;
  orvo_app::StorageEnvironment environment;
  environment.storageExecutor = &executor;
  orvo_app::StorageManager storage(dir.path(), dir.path(), environment, orvo_app::makeStorageContainers);
  RenderStandIn render;
  storage.registerCacheContainer(&render);
  std::vector<int32_t> types;
  for (orvo_app::ICacheContainer* c : storage.containerManager()->containers()) types.push_back(c->getContainerType());
  // makeStorageContainers gives 2, 4, 3 and that relative order is kept; the two other containers,
  // 1 and 0, land in second and last place.
  EXPECT_EQ(types, (std::vector<int32_t>{2, 1, 4, 3, 0}));

  // Built-in rows: both render rows, the offline map's custom row, the two
  // database rows, one other parts' row; the internal tree has them all.
  auto root = std::make_unique<FileNode>();
  add(root.get(), "files/render", 1);
  add(root.get(), "files/cache/offlinemap_lite_v3", 20);
  add(root.get(), "databases/poi.db", 300);
  // The database container counts the databases it opens: the file exists.
  orvo_app::db_container::NdsSqliteSource(1, dir.path() + "/databases/poi.db", "poi").executeSql("VACUUM");
  add(root.get(), "files/render_v14", 4000);
  auto external = std::make_unique<FileNode>();
  // The same path as in the first tree, but under the other root: both have to be counted.
  add(external.get(), "files/render", 50000);
  orvo_app::AnswerCounter outer(3, 2);
  storage.containerManager()->clean(3, 2, root.get(), external.get(), &outer);
  executor.runAll();
  // Five containers take part, yet the caller hears a single answer that carries the sum.
  EXPECT_EQ(outer.answers(), 1);
  // Each entry fills its own decimal place: 1 + 20 + 300 + 4000 + 50000 = 54321. The place that is
  // off points to the row that was missed or counted twice.
  EXPECT_EQ(outer.resident(), 54321);
  // render is declared after storage and is therefore destroyed first, so the manager must let go
  // of the pointer before the test ends.
  storage.unregisterCacheContainer(&render);
}

// The map module as the group sees it, recording what it was given.
class RecordingMapModule : public orvo_app::IMapGroupModule {
 public:
  // Kept as a pair so that the test can also check the order: service value 0 first, value 1
  // second.
  void setModule7Services(void* a, void* b) override { seven = {a, b}; }
  void setModule12Service(void* s) override { twelve = s; }
  // This one flows the other way: the map offers the address and module 19 is expected to receive
  // it.
  void* module19Value() override { return &nineteenValue; }
  void setSwitch(void* v) override {
    switchValue = v;
    ++switches;
  }
  void setConfiguration(void* v) override { configuration = v; }
  void handThrough(void* a) override { application = a; }
  void attach(void* v) override { attached = v; }

  std::pair<void*, void*> seven{nullptr, nullptr};
  void* twelve = nullptr;
  int nineteenValue = 19;
  void* switchValue = nullptr;
  int switches = 0;
  void* configuration = nullptr;
  void* application = nullptr;
  void* attached = nullptr;
};

// Another module of the service object.
class ValueModule : public orvo_app::IGroupModule {
 public:
  explicit ValueModule(int base) : base_(base) {}
  // Values are recognised by address, not by content, so a mix-up between two modules shows even
  // if their numbers were equal. The index is used as it comes and has to be 0 or 1.
  void* serviceValue(int32_t index) override { return &values_[index]; }
  void receiveValue(void* v) override { received = v; }
  void* received = nullptr;

 private:
  // Has to stay ahead of values_: members are initialised in the order they are declared, and
  // values_ reads base_. ValueModule(7) holds 7 and 8.
  int base_;
  int values_[2] = {base_, base_ + 1};
};

TEST(ModuleGroupsTest, MapGroupWiresTheServicesOfOtherModules) {
  ValueModule seven(7), twelve(12), nineteen(19), record(1);
  int environmentValue = 0, configValue = 0, app = 0;
  orvo_app::GroupEnvironment environment;
  environment.environmentValue = &environmentValue;
  environment.configValue = &configValue;
  // Captures by reference, so the modules are declared before the group and outlive it. A number
  // without a module gives null.
  environment.findModule = [&](int32_t type) -> orvo_app::IGroupModule* {
    switch (type) {
      case 7:
        return &seven;
      case 12:
        return &twelve;
      case 19:
        return &nineteen;
      case 1:
        return &record;
      default:
        return nullptr;
    }
  };
  auto owned = std::make_unique<RecordingMapModule>();
  // Fetched before the move, because the group owns the module afterwards. It stays usable as
  // nothing below destroys module 5.
  RecordingMapModule* map = owned.get();
  orvo_app::MapModuleGroup group(environment, std::move(owned));
  EXPECT_FALSE(group.createModule(4));
  // Creating the module does all the wiring: the expectations that follow hold without any further
  // call.
  ASSERT_TRUE(group.createModule(5));
  EXPECT_EQ(group.module(5), map);
  EXPECT_EQ(map->attached, &environmentValue);
  EXPECT_EQ(map->seven.first, seven.serviceValue(0));
  EXPECT_EQ(map->seven.second, seven.serviceValue(1));
  EXPECT_EQ(map->twelve, twelve.serviceValue(0));
  EXPECT_EQ(nineteen.received, &map->nineteenValue);
  EXPECT_EQ(map->configuration, &configValue);

  // Starts as true, so a query that left the variable untouched could not pass for a disabled
  // module.
  bool enabled = true;
  ASSERT_TRUE(group.queryModule(5, &enabled));
  EXPECT_FALSE(enabled);
  // Switching on hands the map the first service value of module 1; switching off hands it null.
  EXPECT_TRUE(group.enableModule(5, true));
  EXPECT_EQ(map->switchValue, record.serviceValue(0));
  EXPECT_TRUE(group.queryModule(5, &enabled));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(group.enableModule(5, false));
  EXPECT_EQ(map->switchValue, nullptr);
  EXPECT_FALSE(group.enableModule(6, true));
  EXPECT_FALSE(group.queryModule(6, &enabled));
  EXPECT_EQ(group.startModuleByType(5, 0), 1);
  group.handThrough(&app);
  EXPECT_EQ(map->application, &app);
}

TEST(ModuleGroupsTest, LogGroupOpensConfiguresAndTearsDownItsModules) {
  qtk_test::TempDir dir;
  orvo_app::ThreadService threads(nullptr);
  int hostService = 0;
  orvo_app::GroupEnvironment environment;
  environment.storageRoot = dir.path() + "/";
  environment.logServiceObject = &hostService;
  environment.uploadSwitch = true;
  environment.threads = &threads;
  rlq::RLQManager& service = rlq::RLQManager::instance();
  {
    // The block ends this group before the second one is made, since both work on the same service
    // object.
    orvo_app::LogModuleGroup group(environment);
    EXPECT_EQ(group.logDirectory(), dir.path() + "/log/");

    EXPECT_TRUE(group.createModule(0));
    // Started with its worker thread from the environment's thread service:
    // the record directory below the log directory, the file prefix, and
    // the default level mask 192 kept shifted by three.
    EXPECT_EQ(service.getSaveDir(), dir.path() + "/log/rlq");
    EXPECT_EQ(service.getFilePrefix(), "1.1.1.1");
    // 192 is 11000000 in binary; moved right by three it is 11000, which is 24.
    EXPECT_EQ(service.getRecordLogLevelMask(), 24u);
    ASSERT_NE(service.core(), nullptr);
    EXPECT_TRUE(service.core()->hasThread());
    EXPECT_TRUE(group.createModule(0));  // once: not started again
    group.destroyModule(0);
    EXPECT_EQ(service.getSaveDir(), "");  // stopped with the module
    EXPECT_EQ(service.core(), nullptr);

    // The answer is false although the stream manager exists afterwards, so for module 24 the
    // result does not mean that nothing was made.
    EXPECT_FALSE(group.createModule(24));
    ASSERT_NE(group.streamManager(), nullptr);
    EXPECT_EQ(group.streamManager()->recordDirectory(), dir.path() + "/log/rlq/record");
    // The recorder records once its module started, not before.
    char byte = 'b';
    EXPECT_FALSE(group.streamManager()->streamInterface()->record(3, 7, &byte, 1));
    EXPECT_TRUE(group.createModule(1));
    opt::OptRecordManagerImpl* record = group.optRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->orvoStream(), group.streamManager()->streamInterface());
    EXPECT_TRUE(group.optRecordModule()->active());
    // The group offers the record interface as the module's service value.
    EXPECT_EQ(group.findModule(1)->serviceValue(0), static_cast<void*>(record->recordManager()));
    const opt::OptRecordConfig& config = record->configInterface()->config();
    EXPECT_EQ(config.first, -1);
    // 10080 = 7 * 24 * 60, a week in minutes. The sizes below are 200 * 1024 and 50 * 1024 * 1024.
    EXPECT_EQ(config.minutes, 10080);
    EXPECT_EQ(config.blockSize, 204800u);
    EXPECT_EQ(config.maxSize, 52428800u);
    EXPECT_EQ(config.switchValue, 1);
    EXPECT_EQ(config.recordDirectory, dir.path() + "/log/rlq/record");
    // Compared as text, so the order of the entries and the quotes around the numbers count too.
    EXPECT_EQ(config.uploadPolicy,
              "{\"upload\":[{\"key\":\"cloudModuleName\",\"value\":\"opt_record\"},{\"key\":\"maxBlobSize\","
              "\"value\":\"200000\"},{\"key\":\"flowLimitedPerMonth\",\"value\":\"524288000\"},{\"key\":"
              "\"flowLimitedPerDay\",\"value\":\"31457280\"}]}");
    EXPECT_TRUE(record->configInterface()->enabled());
    EXPECT_FALSE(group.createModule(3));

    EXPECT_EQ(group.startModuleByType(1, 0), 0);
    ASSERT_NE(group.moduleThread(1), nullptr);
    EXPECT_EQ(group.moduleThread(1)->name(), "OPT_THREAD");
    EXPECT_EQ(group.startModuleByType(24, 0), 0);
    EXPECT_EQ(group.moduleThread(24)->name(), "ORVOSTREAM");
    // The same call that was refused above, now accepted after the modules were created and
    // started.
    EXPECT_TRUE(group.streamManager()->streamInterface()->record(3, 7, &byte, 1));
    EXPECT_TRUE(group.findAndNotify(1));
    EXPECT_FALSE(group.findAndNotify(3));

    // Deleting the stream module leaves the operation record no dangling
    // stream interface.
    EXPECT_TRUE(group.destroyModule(24));
    EXPECT_EQ(record->orvoStream(), nullptr);
    EXPECT_EQ(group.findModule(24), nullptr);
    // The record pointer belongs to this module, so it is not used from here on.
    EXPECT_TRUE(group.destroyModule(1));
    EXPECT_FALSE(group.optConfigured());
    EXPECT_FALSE(group.destroyModule(1));
    EXPECT_TRUE(group.createModule(1));  // configured again after a destroy
  }
  // Without the host's object nothing is opened, but only once.
  environment.logServiceObject = nullptr;
  // Creating module 0 still answers true and marks the log as opened, while the service stays
  // without a core.
  orvo_app::LogModuleGroup quiet(environment);
  EXPECT_TRUE(quiet.createModule(0));
  EXPECT_TRUE(quiet.logOpened());
  EXPECT_EQ(service.core(), nullptr);
}

}  // namespace
