/*
 * Checks the storage manager in three settings: bare, where module directories are set by hand;
 * built over a scratch root with an environment and a container factory, in the RootedStorageTest
 * fixture; and made by the storage module from an application context. Files, streams and roll
 * sets are handed out as raw pointers, so the tests give them back through the matching release
 * call before the manager goes. File requests that should succeed use module 7, whose directory is
 * render in the rooted tests.
 */
#include "storage/storage_manager.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "app/service_ids.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/storage_module.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/manual_task_target.h"

namespace {

// A null container whose type the test picks, so that several can be told apart.
class TypedContainer : public orvo_app::NullCacheContainer {
 public:
  explicit TypedContainer(int32_t type) : NullCacheContainer(type) {}
};

TEST(StorageManagerTest, CacheFilesLieInTheModuleDirectoryAndNeverClimbOut) {
  orvo_app::StorageManager storage;
  orvo_app::PathParam request;
  request.module = 7;
  EXPECT_EQ(storage.createCacheFile(request), nullptr);  // no directory yet

  storage.setModuleDirectory(7, "/data/cache/7");
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  } cases[] = {
      {"", "/data/cache/7"},          {"sub/file", "/data/cache/7/sub/file"},
      {"a..b", "/data/cache/7/a..b"}, {"..", nullptr},
      {"a/../../b", nullptr},         {"/etc", nullptr},
  };
  // An empty path gives the directory itself. Dots inside a name are allowed, as in a..b, while
  // paths that climb out and absolute ones give null, and then there is nothing to release.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    request.path = c.path;
    orvo_app::IFile* file = storage.createCacheFile(request);
    if (c.expected == nullptr) {
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getAbsPath(), c.expected);
    storage.releaseFile(file);
  }
  storage.releaseFile(nullptr);

  // Setting an empty directory withdraws it: even the empty path, good before, now gives null.
  storage.setModuleDirectory(7, "");
  request.path.clear();
  EXPECT_EQ(storage.createCacheFile(request), nullptr);
}

TEST(StorageManagerTest, ContainersAreRegisteredOnceUntilRemoved) {
  orvo_app::StorageManager storage;
  TypedContainer render(0);
  TypedContainer files(1);
  // The second registration of the same pointer and the null one change nothing, so two containers
  // remain, in the order they first came.
  storage.registerCacheContainer(&render);
  storage.registerCacheContainer(&render);
  storage.registerCacheContainer(nullptr);
  storage.registerCacheContainer(&files);
  ASSERT_EQ(storage.containers().size(), 2u);
  EXPECT_EQ(storage.containers()[0], &render);

  EXPECT_TRUE(storage.unregisterCacheContainer(&render));
  EXPECT_FALSE(storage.unregisterCacheContainer(&render));
  ASSERT_EQ(storage.containers().size(), 1u);
  EXPECT_EQ(storage.containers()[0], &files);
}

// A storage manager over a scratch root with the containers made by a
// factory as the layer above makes them.
class RootedStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    // Must be set before the manager is built, since the environment is handed to its constructor.
    environment_.storageExecutor = &executor_;
    storage_.reset(new orvo_app::StorageManager(dir_.path(), dir_.path(), environment_,
                                                [](const std::string&, orvo_app::ITaskTarget*) {
                                                  std::vector<std::unique_ptr<orvo_app::ICacheContainer>> made;
                                                  for (int32_t type : {2, 4, 3})
                                                    made.emplace_back(new orvo_app::NullCacheContainer(type));
                                                  return made;
                                                }));
    ASSERT_EQ(mkdir((dir_.path() + "/render").c_str(), 0755), 0);  // module 7's directory
  }
  // The log lines that the tests search for repeat these values: biz 9, and external 0 because
  // that flag is left at its default.
  orvo_app::PathParam request(int32_t module, const char* path) {
    orvo_app::PathParam param;
    param.module = module;
    param.biz = 9;
    param.path = path;
    return param;
  }

  qtk_test::TempDir dir_;
  qtk_test::HostLogCapture log_;
  orvo_app::ManualTaskTarget executor_;
  orvo_app::StorageEnvironment environment_;
  // Declared last so that it is destroyed first: the executor whose address it was given and the
  // scratch directory outlive it.
  std::unique_ptr<orvo_app::StorageManager> storage_;
};

TEST_F(RootedStorageTest, ContainersAreRegisteredInTheManagersOrder) {
  std::vector<int32_t> types;
  for (orvo_app::ICacheContainer* c : storage_->containerManager()->containers())
    types.push_back(c->getContainerType());
  // The factory made 2, 4 and 3; the 1 in second place does not come from it but from the manager.
  EXPECT_EQ(types, (std::vector<int32_t>{2, 1, 4, 3}));
  EXPECT_TRUE(storage_->containers().empty());  // no module registered one
  TypedContainer render(0);
  storage_->registerCacheContainer(&render);
  EXPECT_EQ(storage_->containerManager()->containers().back(), &render);
  EXPECT_EQ(render.getManagedCacheItems().size(), 2u);  // the built-in render rows
  // Placeholder containers of the layer above do not offer databases.
  EXPECT_EQ(storage_->getDatabase(request(7, "a.db")), nullptr);
  // render is a local that dies before the fixture's manager, so it must be taken out here or the
  // manager would keep a dangling pointer.
  EXPECT_TRUE(storage_->unregisterCacheContainer(&render));
}

TEST_F(RootedStorageTest, TmpStreamLeavesNoNameOnDisk) {
  int error = -5;
  orvo_app::IStream* stream = storage_->createTmpStream(request(7, "scratch.tmp"), "w+", &error);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(error, 0);
  const std::string path = dir_.path() + "/render/scratch.tmp";
  EXPECT_EQ(stream->path(), path);
  // The name is already gone while the stream is open; on POSIX the data lives until the last
  // handle is closed.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // The stream still works: write, rewind, read back.
  ASSERT_GE(fputs("kept", stream->handle()), 0);
  rewind(stream->handle());
  char text[8] = {};
  ASSERT_NE(fgets(text, sizeof(text), stream->handle()), nullptr);
  EXPECT_STREQ(text, "kept");

  // A second stream on the same path is a new, empty file.
  orvo_app::IStream* second = storage_->createTmpStream(request(7, "scratch.tmp"), "w+", &error);
  ASSERT_NE(second, nullptr);
  // EOF at once shows that it shares nothing with the first stream, which still holds its text.
  EXPECT_EQ(fgetc(second->handle()), EOF);
  storage_->releaseStream(second);
  storage_->releaseStream(stream);
  storage_->releaseStream(nullptr);

  // A failing open reports errno and gives none.
  EXPECT_EQ(storage_->createTmpStream(request(7, "missing/dir.tmp"), "w+", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST_F(RootedStorageTest, TokenWithoutRootGivesNoneAfterLogging) {
  // Module 2 has no directory, so createTmpStream gives up before it opens anything and must leave
  // this value alone, unlike an open that fails, which stores errno.
  int error = 1234;
  const orvo_app::PathParam param = request(2, "x");
  EXPECT_EQ(storage_->createPersistFile(param), nullptr);
  EXPECT_EQ(storage_->createCacheFile(param), nullptr);
  EXPECT_EQ(storage_->createRollFiles(param, orvo_app::IRollFiles::Rule()), nullptr);
  EXPECT_EQ(storage_->createTmpStream(param, "w", &error), nullptr);
  EXPECT_EQ(error, 1234);
  EXPECT_TRUE(log_.has("Create file: module 2, biz 9, path x, external 0 "));
  EXPECT_TRUE(log_.has("Create cache file: module 2, biz 9, path x, external 0 "));
  EXPECT_TRUE(log_.has("Create roll file: module 2, biz 9, path x, external 0 "));
  EXPECT_TRUE(log_.has("Create tmp: module 2, biz 9, path x, external 0 "));
  EXPECT_TRUE(log_.has("getModuleRoot error, token:2"));
  EXPECT_EQ(storage_->getModuleRoot(2), "");
}

TEST_F(RootedStorageTest, FilesAndStreamsOfAModule) {
  orvo_app::IFile* file = storage_->createPersistFile(request(7, "data.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getAbsPath(), dir_.path() + "/render/data.bin");
  EXPECT_EQ(file->traceInfo().module, 7);
  EXPECT_EQ(file->traceInfo().biz, 9);
  EXPECT_EQ(storage_->createPersistFile(request(7, "../escape")), nullptr);

  int error = 77;
  EXPECT_EQ(storage_->createFileStream(nullptr, "r", &error), nullptr);
  EXPECT_EQ(error, 77);  // untouched for no file
  // Opening for reading does not create the file, so it fails with ENOENT; the same file opened
  // with w succeeds and exists afterwards.
  EXPECT_EQ(storage_->createFileStream(file, "r", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  orvo_app::IStream* stream = storage_->createFileStream(file, "w", &error);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(stream->traceInfo().module, 7);
  EXPECT_TRUE(log_.has("Create stream " + dir_.path() + "/render/data.bin, module w"));
  // The stream and the file object are released separately; the file object still gives its path
  // after the stream is gone.
  storage_->releaseStream(stream);
  EXPECT_EQ(access(file->getAbsPath().c_str(), F_OK), 0);
  storage_->releaseFile(file);

  orvo_app::IFile* cached = storage_->createCacheFile(request(7, "tiles"));
  ASSERT_NE(cached, nullptr);
  // The rooted manager puts cache files in the module's plain directory, render, not in the
  // cache/render that getCacheModuleRoot gives.
  EXPECT_EQ(cached->getAbsPath(), dir_.path() + "/render/tiles");
  storage_->releaseFile(cached);
  orvo_app::IRollFiles::Rule rule;
  rule.prefix = "trace";
  orvo_app::IRollFiles* roll = storage_->createRollFiles(request(7, "logs"), rule);
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->append("line", nullptr), orvo_app::kRollOk);
  storage_->releaseRollFiles(roll);  // closes the file: it is listed by the next set
  roll = storage_->createRollFiles(request(7, "logs"), rule);
  orvo_app::FilesVar logs;
  roll->list(logs);
  ASSERT_EQ(logs.size(), 1u);
  // rfind with position 0 is a prefix test; the rest of the name is left open.
  EXPECT_EQ(logs[0]->getAbsPath().rfind(dir_.path() + "/render/logs/trace_", 0), 0u) << logs[0]->getAbsPath();
  // list hands out files too, and each must be released.
  for (orvo_app::IFile* file : logs) storage_->releaseFile(file);
  storage_->releaseRollFiles(roll);
}

TEST_F(RootedStorageTest, PathSizeAndDirectories) {
  ASSERT_TRUE(qtk_test::WriteFile(dir_.path() + "/render/f", "abc"));
  orvo_app::BizFileInfo info;
  // The path counts from the storage root and so names the module's directory itself. The size is
  // checked to be above zero, not to equal the 3 bytes written.
  EXPECT_TRUE(storage_->getPathSize(request(7, "render/f"), &info));
  EXPECT_EQ(info.path, "render/f");
  EXPECT_GT(info.size, 0u);

  EXPECT_EQ(storage_->getCacheModuleRoot(7), dir_.path() + "/cache/render");
  struct stat status;
  // Asking for the cache root must also have made the directory.
  EXPECT_EQ(stat((dir_.path() + "/cache/render").c_str(), &status), 0);
  EXPECT_EQ(storage_->getModuleRoot(7), dir_.path() + "/render");
  EXPECT_EQ(storage_->getDatabasesDir(), dir_.path() + "/databases");
  EXPECT_EQ(storage_->reservedText(), "");
  EXPECT_FALSE(storage_->reservedQuery());
}

TEST(StorageManagerTest, WithoutEnvironmentNothingButThePathsAndRegistrations) {
  orvo_app::StorageManager storage;
  orvo_app::PathParam param;
  param.module = 7;
  param.path = "p";
  param.external = true;
  orvo_app::BizFileInfo info;
  // Preset so that an unchanged 5 shows the size is left alone when there is no core, while path
  // and external are still filled in from the request.
  info.size = 5;
  EXPECT_TRUE(storage.getPathSize(param, &info));
  EXPECT_EQ(info.path, "p");
  EXPECT_TRUE(info.external);
  EXPECT_EQ(info.size, 5u);  // no core
  EXPECT_EQ(storage.getDatabase(param), nullptr);
  EXPECT_EQ(storage.createFolderCacheItem(param), nullptr);
  EXPECT_EQ(storage.getTestDir(), "");
  EXPECT_EQ(storage.core(), nullptr);
}

TEST(StorageModuleTest, MakesOneStorageManagerOverTheContextRoot) {
  qtk_test::TempDir dir;
  orvo_app::AppContext context;
  // The root goes in with a trailing slash; the factory below must get it without one, and the log
  // directory must not double it.
  context.setRootPath((dir.path() + "/").c_str());
  orvo_app::StorageModule module(context);
  EXPECT_EQ(module.directory(), dir.path() + "/log/");
  int made = 0;
  module.setContainerFactory([&made](const std::string& root, orvo_app::ITaskTarget*) {
    ++made;
    EXPECT_NE(root.back(), '/');
    return std::vector<std::unique_ptr<orvo_app::ICacheContainer>>();
  });
  orvo_app::StorageManager* storage = module.storageManager();
  ASSERT_NE(storage, nullptr);
  // The manager is made on the first call and kept, so the factory runs once although the manager
  // is asked for twice.
  EXPECT_EQ(module.storageManager(), storage);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(storage->getModuleRoot(7), dir.path() + "/render");
  orvo_app::IFile* file = storage->createPersistFile([] {
    orvo_app::PathParam p;
    p.module = 7;
    p.path = "f";
    return p;
  }());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getAbsPath(), dir.path() + "/render/f");
  storage->releaseFile(file);
}

// Through the context: the storage manager for the storage service id and
// the open storage for the module's own id once the module started, null
// before and after stop and for every other id.
TEST(StorageModuleTest, TheContextReachesItsServicesWhileStarted) {
  qtk_test::TempDir dir;
  orvo_app::AppContext context;
  context.setRootPath((dir.path() + "/").c_str());
  orvo_app::StorageModule module(context);
  module.setContainerFactory([](const std::string&, orvo_app::ITaskTarget*) {
    return std::vector<std::unique_ptr<orvo_app::ICacheContainer>>();
  });
  context.registerModule(orvo_app::AppContext::kModuleStorage, &module);
  context.initStorageModule();
  // Initialising is not enough: the services appear with the start.
  EXPECT_EQ(nullptr, context.getService(orvo_app::kServiceStorage));
  context.startStorageModule();
  EXPECT_EQ(static_cast<void*>(module.storageManager()), context.getService(orvo_app::kServiceStorage));
  EXPECT_EQ(static_cast<void*>(&OpenStorage::instance()), context.getService(orvo_app::AppContext::kModuleStorage));
  for (int32_t other : {orvo_app::kServiceStream, orvo_app::kServiceMap, -1, 99}) {
    EXPECT_EQ(nullptr, context.getService(other)) << other;
  }
  module.stop();
  EXPECT_EQ(nullptr, context.getService(orvo_app::kServiceStorage));
  EXPECT_EQ(nullptr, context.getService(orvo_app::AppContext::kModuleStorage));
  // The context outlives the module, which is declared after it, so the pointer is cleared before
  // the module is destroyed.
  context.registerModule(orvo_app::AppContext::kModuleStorage, nullptr);
}

}  // namespace
