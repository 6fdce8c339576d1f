#include "map_data/paths/data_file_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_data/engine/data_dir.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"

namespace veld {
namespace {

void sparseFile(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, size));
  close(fd);
}

void smallFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fputs("x", f);
  fclose(f);
}

// The online store file of data type 1 is deleted when it is larger than
// 600 MiB (sparse files), with its companions and after its handles were
// closed; one of exactly 600 MiB stays.
TEST(DataFileCheckTest, DeletesALargeTypeOneFileAndItsCompanions) {
  qtk_test::TempDir root("data_file_check");
  data_engine::RenderStorageConfigManager config;
  DataURFileNameHelper names(config, false);
  names.setOnlineRoot((root / "online").c_str());
  const std::string dir = root / "online/dl_sql_sdmap_v1";
  ASSERT_TRUE(fsdata::path_createDir(dir));
  const std::string store = dir + "/b_v6.kpz";
  sparseFile(store, static_cast<off_t>(kLargeDataMaxBytes));
  smallFile(dir + "/b_v6.kpz-journal");
  smallFile(dir + "/other.kpz");
  std::vector<std::string> closed;
  auto closer = [&closed](const std::string& p) {
    closed.push_back(p);
    return true;
  };

  EXPECT_FALSE(checkAndRemoveLargeData(names, kLargeDataCheckType, kLargeDataMaxBytes, closer));
  EXPECT_TRUE(qtk::PathExists(store.c_str()));
  EXPECT_TRUE(closed.empty());

  sparseFile(store, static_cast<off_t>(kLargeDataMaxBytes) + 1);
  EXPECT_TRUE(checkAndRemoveLargeData(names, kLargeDataCheckType, kLargeDataMaxBytes, closer));
  EXPECT_FALSE(qtk::PathExists(store.c_str()));
  EXPECT_FALSE(qtk::PathExists((dir + "/b_v6.kpz-journal").c_str()));
  EXPECT_TRUE(qtk::PathExists((dir + "/other.kpz").c_str()));
  EXPECT_EQ((std::vector<std::string>{store}), closed);
  // Beyond 4 GiB the size is not cut to 32 bits.
  sparseFile(store, (static_cast<off_t>(1) << 32) + 10);
  EXPECT_TRUE(removeLargeFile(store, kLargeDataMaxBytes, nullptr));
  EXPECT_FALSE(qtk::PathExists(store.c_str()));
  // Neither a missing file nor a directory is deleted.
  EXPECT_FALSE(removeLargeFile(store, 0, nullptr));
  EXPECT_FALSE(removeLargeFile(dir, 0, nullptr));
  EXPECT_TRUE(qtk::IsDirectory(dir.c_str()));
}

// Only the store's own companions (SQLite's journal, write-ahead log and
// shared-memory files, named after the whole file name) go with it; files
// that merely share its stem stay, and a name without a dot loses its
// journal as well.
TEST(DataFileCheckTest, DeletesTheStoresCompanionsAndNothingElse) {
  struct Case {
    const char* store;
    std::vector<const char*> companions;
    std::vector<const char*> unrelated;
  } cases[] = {
      {"gb_v6.db",
       {"gb_v6.db-journal", "gb_v6.db-wal", "gb_v6.db-shm"},
       {"gb_v6.bak", "gb_v6.db.old", "gb_v6.", "gb_v6.db2", "gb_v6.kpz-journal", "a.gb_v6.db"}},
      {"store", {"store-journal", "store-wal", "store-shm"}, {"store.bak", "stores", "store2-journal"}},
      {"v1.2.kpz", {"v1.2.kpz-journal"}, {"v1.2.other", "v1.3.kpz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    qtk_test::TempDir root("data_file_check_companions");
    const std::string dir = root.path();
    const std::string store = dir + "/" + c.store;
    sparseFile(store, 100);
    for (const char* name : c.companions) smallFile(dir + "/" + name);
    for (const char* name : c.unrelated) smallFile(dir + "/" + name);
    ASSERT_TRUE(removeLargeFile(store, 10, nullptr));
    EXPECT_FALSE(qtk::PathExists(store.c_str()));
    for (const char* name : c.companions) EXPECT_FALSE(qtk::PathExists((dir + "/" + name).c_str())) << name;
    for (const char* name : c.unrelated) EXPECT_TRUE(qtk::PathExists((dir + "/" + name).c_str())) << name;
  }
}

// The files sharing a store's stem: every entry of its directory whose name
// starts with the name up to its last '.', the store itself included; none
// for a name without '.' or a directory that cannot be read.
TEST(DataFileCheckTest, FilesSharingStemListTheStoreAndItsCompanions) {
  qtk_test::TempDir root("files_sharing_stem");
  for (const char* name : {"t.kpz", "t.kpz-journal", "t.kpz.old", "tx.kpz", "other.kpz", "plain"}) {
    ASSERT_NO_FATAL_FAILURE(smallFile(root / name));
  }
  std::vector<std::string> found = filesSharingStem(root / "t.kpz");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{root / "t.kpz", root / "t.kpz-journal", root / "t.kpz.old"}));
  // The stem ends at the last '.': "t.kpz." leaves out "t.kpz-journal".
  EXPECT_EQ(filesSharingStem(root / "t.kpz.old"), std::vector<std::string>{root / "t.kpz.old"});
  EXPECT_TRUE(filesSharingStem(root / "plain").empty());
  EXPECT_TRUE(filesSharingStem(root / "missing/t.kpz").empty());
}

}  // namespace
}  // namespace veld
