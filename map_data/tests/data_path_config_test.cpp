/*
 * Checks how DataPathConfig turns configured text into directory paths and how those paths drive
 * store file names and the check for oversized files. The first tests work on strings alone: paths
 * are normalized, resolved against a root and read back from tagged text. The later ones share a
 * fixture with a temporary directory, because they read configuration files, forward store roots
 * to a DataURFileNameHelper or delete real files. The last test also crosses threads: the check
 * reports through captured locals, which are read after waitForFileCheck.
 */
#include "map_data/data_path_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "map_data/data_dir.h"
#include "map_data/data_file_check.h"
#include "map_data/data_ur_file_name_helper.h"
#include "map_data/render_storage_config.h"
#include "qtk/file.h"

namespace veld {
namespace {

TEST(DataPathConfigTest, ResolvesRelativePathsAsDocumented) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  };
  // Both arguments pass through normalizeDataPath first, so backslashes and a missing final slash
  // make no difference. "./" appends to the root, while "../" first drops the root's last part:
  // "/sdcard/app/root/" with "../log/" loses "root/" and gives "/sdcard/app/log/".
  const Case cases[] = {
      {"/sdcard/app/root", "./data/", "/sdcard/app/root/data/"},
      {"/sdcard/app/root", "./res", "/sdcard/app/root/res/"},
      {"/sdcard/app/root", "../log/", "/sdcard/app/log/"},
      {"/sdcard/app/root/", "../log", "/sdcard/app/log/"},
      {"\\sdcard\\app\\root", ".\\diff\\", "/sdcard/app/root/diff/"},
      {"/sdcard/app/root", "/abs/dir", "/abs/dir/"},
      {"/sdcard/app/root", ".hidden/x", ".hidden/x/"},  // "." without "./": as it is
      {"/r", "./d/", "/r/d/"},
      {"", "./d/", ""},  // no root: never the current directory
      {"", "../d/", ""},
      {"", "/abs/", "/abs/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " + " + c.path);
    EXPECT_EQ(c.expected, resolveDataPath(normalizeDataPath(c.root), normalizeDataPath(c.path)));
  }
  // Normalizing cuts 600 characters to 511, and the cut result lacks the final slash that the
  // shorter paths get.
  EXPECT_EQ(std::string(511, 'a'), resolveDataPath("", normalizeDataPath(std::string(600, 'a'))));
  EXPECT_EQ("", normalizeDataPath(""));
}

TEST(DataPathConfigTest, ConfigurationTextAndKeys) {
  DataPathConfig cfg;
  int prepared = 0;
  cfg.setOnPrepared([&prepared] { ++prepared; });
  // The tags are found below enclosing elements, blanks and tabs around a value are dropped, and
  // "../logs/" against "/r/" leaves the root and gives "/logs/".
  EXPECT_TRUE(cfg.setConfigData("/r", "<cfg><dirs><data>  ./d/\t</data><log>../logs/</log></dirs></cfg>"));
  EXPECT_EQ(1, prepared);
  EXPECT_EQ("/r/", cfg.getRootPath());
  EXPECT_EQ("/r/d/", cfg.getDataPath());
  EXPECT_EQ("/logs/", cfg.getLogPath());
  EXPECT_EQ("", cfg.getResPath());
  // The same tags also work without enclosing elements, and a value of blanks reads back as empty,
  // like a missing one.
  EXPECT_TRUE(cfg.setConfigData("/r", "<data>./d/</data><res>./res/</res><maps>/m</maps><empty> </empty>"));
  EXPECT_EQ("/r/res/", cfg.getResPath());
  EXPECT_EQ("/m/", cfg.getPath("maps"));  // any key, found on demand
  EXPECT_EQ("", cfg.getPath("empty"));
  EXPECT_EQ("", cfg.getPath(nullptr));
  // Without a data path the configuration fails and keeps nothing.
  EXPECT_FALSE(cfg.setConfigData("/r", "<res>./res/</res>"));
  EXPECT_FALSE(cfg.setConfigData("/r", nullptr));
  EXPECT_EQ("", cfg.getResPath());
  // One call for each of the two accepted texts; the refused ones do not reach the callback.
  EXPECT_EQ(1 + 1, prepared);
}

class DataPathFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/data_path_config_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root_ = pattern;
  }
  void TearDown() override { qtk::RemoveDirectory(root_.c_str(), true); }
  // A failed ASSERT returns from this helper alone, not from the test that called it.
  void write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs(text.c_str(), f);
    fclose(f);
  }
  std::string root_;
};

TEST_F(DataPathFilesTest, ConfigurationFile) {
  DataPathConfig cfg;
  const std::string file = root_ + "/paths.xml";
  write(file, "<root><dirs><data>./data/</data><diff>./diff/</diff></dirs></root>");
  ASSERT_TRUE(cfg.setConfigFile(root_.c_str(), file.c_str()));
  EXPECT_EQ(root_ + "/data/", cfg.getDataPath());
  EXPECT_EQ(root_ + "/diff/", cfg.getDiffPath());
  // An empty file path fails before anything is cleared.
  EXPECT_FALSE(cfg.setConfigFile(root_.c_str(), ""));
  EXPECT_EQ(root_ + "/data/", cfg.getDataPath());
  // A directory fails after clearing.
  EXPECT_FALSE(cfg.setConfigFile(root_.c_str(), root_.c_str()));
  EXPECT_EQ("", cfg.getDataPath());
  EXPECT_FALSE(cfg.setConfigFile(root_.c_str(), (root_ + "/missing.xml").c_str()));
}

TEST_F(DataPathFilesTest, StoreRootsAreForwardedToTheFileNames) {
  data_engine::RenderStorageConfigManager config;
  DataURFileNameHelper names(config, false);
  DataPathConfig cfg;
  EXPECT_FALSE(cfg.setSourceOnlinePath((root_ + "/src").c_str()));  // no helper yet
  cfg.setFileNameHelper(&names);
  cfg.setOnlinePath((root_ + "/online").c_str());
  cfg.setOnlinePath(nullptr);  // the stored path again: unchanged
  EXPECT_EQ(root_ + "/online", names.onlineRoot());
  EXPECT_EQ(root_ + "/online", cfg.getOnlinePath());
  cfg.setOfflinePath((root_ + "/offline").c_str());
  EXPECT_EQ(root_ + "/offline", names.offlineRoot());
  EXPECT_TRUE(cfg.setSourceOnlinePath((root_ + "/src").c_str()));
  EXPECT_EQ(root_ + "/src", names.sourceOnlineRoot());
  cfg.setDebugPath(std::string(600, 'd').c_str());
  EXPECT_EQ(511u, cfg.getDebugPath().size());
}

// The check thread deletes the online store file of data type 1 when it is
// larger than 600 MiB (a sparse file), with its companions; one of exactly
// 600 MiB stays.
TEST_F(DataPathFilesTest, DataFileCheckDeletesALargeTypeOneFile) {
  data_engine::RenderStorageConfigManager config;
  DataURFileNameHelper names(config, false);
  const std::string dir = root_ + "/online/dl_sql_sdmap_v1";
  ASSERT_TRUE(fsdata::path_createDir(dir));
  const std::string store = dir + "/b_v6.kpz";
  // ftruncate sets the length without writing data, so a file beyond 600 MiB takes next to no disk
  // space. The lambda returns void because the ASSERT macros need that.
  auto sparse = [](const std::string& path, off_t size) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
  };
  sparse(store, static_cast<off_t>(kLargeDataMaxBytes));
  write(dir + "/b_v6.kpz-journal", "j");
  write(dir + "/other.kpz", "o");

  std::vector<std::string> closed;
  std::string threadName;
  DataPathConfig cfg;
  cfg.setFileNameHelper(&names);
  // The lambda captures locals by reference; they are declared before cfg and so still exist while
  // cfg is destroyed.
  cfg.setFileCheck([&] {
    char name[32] = {0};
    // Linux limits a thread name to 15 characters plus the terminator, which "data_file_check"
    // fills exactly.
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    checkAndRemoveLargeData(names, kLargeDataCheckType, kLargeDataMaxBytes, [&closed](const std::string& p) {
      closed.push_back(p);
      return true;
    });
  });
  cfg.setOnlinePath((root_ + "/online").c_str());
  cfg.waitForFileCheck();
  EXPECT_EQ("data_file_check", threadName);
  EXPECT_TRUE(qtk::PathExists(store.c_str()));  // exactly 600 MiB: kept
  EXPECT_TRUE(closed.empty());

  sparse(store, static_cast<off_t>(kLargeDataMaxBytes) + 1);
  EXPECT_TRUE(checkAndRemoveLargeData(names, kLargeDataCheckType, kLargeDataMaxBytes,
                                      [&closed](const std::string& p) {
                                        closed.push_back(p);
                                        return true;
                                      }));
  EXPECT_FALSE(qtk::PathExists(store.c_str()));
  EXPECT_FALSE(qtk::PathExists((dir + "/b_v6.kpz-journal").c_str()));
  EXPECT_TRUE(qtk::PathExists((dir + "/other.kpz").c_str()));
  // A single entry shows that the callback got the store file but not its journal.
  EXPECT_EQ((std::vector<std::string>{store}), closed);
  // Beyond 4 GiB the size is not cut to 32 bits.
  sparse(store, (static_cast<off_t>(1) << 32) + 10);
  // Cut to 32 bits the size would read as 10 bytes, below the limit, and the file would stay. A
  // null close callback is accepted.
  EXPECT_TRUE(removeLargeFile(store, kLargeDataMaxBytes, nullptr));
  EXPECT_FALSE(qtk::PathExists(store.c_str()));
}

}  // namespace
}  // namespace veld
