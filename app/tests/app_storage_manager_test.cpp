/*
 * Checks how the storage manager turns a module number and a relative path into a file, and how it
 * keeps its list of containers. A module needs a directory before files can be created for it, and
 * created files go back through releaseFile. Containers are held as plain pointers in the order of
 * registration, so they must outlive their entry.
 */
#include "app/storage_manager.h"
#include "app/tests/container_contract_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
  // Only ".." as a whole path component is refused, so "a..b" is an ordinary name. An empty path
  // stands for the directory itself.
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  } cases[] = {
      {"", "/data/cache/7"},          {"sub/file", "/data/cache/7/sub/file"},
      {"a..b", "/data/cache/7/a..b"}, {"..", nullptr},
      {"a/../../b", nullptr},         {"/etc", nullptr},
  };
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

  // An empty directory withdraws the module, so even the empty path is refused again.
  storage.setModuleDirectory(7, "");
  request.path.clear();
  EXPECT_EQ(storage.createCacheFile(request), nullptr);
}

TEST(StorageManagerTest, ContainersAreRegisteredOnceUntilRemoved) {
  orvo_app::StorageManager storage;
  TypedContainer render(0);
  TypedContainer files(1);
  storage.registerCacheContainer(&render);
  storage.registerCacheContainer(&render);
  storage.registerCacheContainer(nullptr);
  storage.registerCacheContainer(&files);
  // Four registrations leave two entries: the duplicate and the null are ignored.
  ASSERT_EQ(storage.containers().size(), 2u);
  EXPECT_EQ(storage.containers()[0], &render);

  EXPECT_TRUE(storage.unregisterCacheContainer(&render));
  EXPECT_FALSE(storage.unregisterCacheContainer(&render));
  ASSERT_EQ(storage.containers().size(), 1u);
  EXPECT_EQ(storage.containers()[0], &files);
}

}  // namespace
