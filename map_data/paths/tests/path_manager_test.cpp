#include "map_data/paths/path_manager.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/tests/path_manager_test_support.h"
#include "map_data/provider/render_storage_config.h"
#include "qtk/tests/temp_dir.h"

namespace veld {
namespace {

using path_test::CountingProvider;

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), f));
  fclose(f);
}

TEST(PathManagerTest, ResolvesRelativePathsAsDocumented) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/sdcard/app/root", "./data/", "/sdcard/app/root/data/"},
      {"/sdcard/app/root", "./res", "/sdcard/app/root/res/"},
      {"/sdcard/app/root", "../log/", "/sdcard/app/log/"},
      {"/sdcard/app/root/", "../log", "/sdcard/app/log/"},
      {"\\sdcard\\app\\root", ".\\diff\\", "/sdcard/app/root/diff/"},
      {"/sdcard/app/root", "/abs/dir", "/abs/dir/"},
      {"/sdcard/app/root", ".hidden/x", ".hidden/x/"},  // "." without "./": as it is
      {"/r", "./d/", "/r/d/"},
      {"/", "../d", "/d/"},
      {"", "./d/", ""},  // no root: never the current directory
      {"", "../d/", ""},
      {"top", "../d/", ""},  // a relative root without a parent
      {"", "/abs/", "/abs/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " + " + c.path);
    EXPECT_EQ(c.expected, resolveDataPath(normalizeDataPath(c.root), normalizeDataPath(c.path)));
  }
  EXPECT_EQ(std::string(511, 'a'), resolveDataPath("", normalizeDataPath(std::string(600, 'a'))));
  EXPECT_EQ("", normalizeDataPath(""));
}

TEST(PathManagerTest, ConfigurationTextAndKeys) {
  CountingProvider provider(DATA_SOURCE_SD);
  PathManagerImp paths(&provider);
  EXPECT_TRUE(paths.setConfigData("/r", "<cfg><dirs><data>  ./d/\t</data><log>../logs/</log></dirs></cfg>"));
  EXPECT_EQ(1, provider.refreshes);
  EXPECT_EQ("/r/", paths.getRootPath());
  EXPECT_EQ("/r/d/", paths.getDataPath());
  EXPECT_EQ("/logs/", paths.getLogPath());
  EXPECT_EQ("", paths.getResPath());
  EXPECT_TRUE(paths.setConfigData("/r", "<data>./d/</data><res>./res/</res><maps>/m</maps><empty> </empty>"));
  EXPECT_EQ("/r/res/", paths.getResPath());
  EXPECT_EQ("", paths.getLogPath());        // the earlier configuration is gone
  EXPECT_EQ("/m/", paths.getPath("maps"));  // any key, found on demand
  EXPECT_EQ("", paths.getPath("empty"));
  EXPECT_EQ("", paths.getPath(nullptr));
  EXPECT_EQ("", paths.getPath(""));
  EXPECT_EQ(2, provider.refreshes);
  // Without a data path the configuration fails and keeps nothing, not even
  // the keys it found.
  EXPECT_FALSE(paths.setConfigData("/r", "<res>./res/</res><maps>/m</maps>"));
  EXPECT_EQ("", paths.getResPath());
  EXPECT_EQ("", paths.getPath("maps"));
  EXPECT_FALSE(paths.setConfigData("/r", nullptr));
  EXPECT_FALSE(paths.setConfigData("", "<data>./d/</data>"));  // "./" without a root
  EXPECT_EQ(2, provider.refreshes);
}

TEST(PathManagerTest, PreparingThePathsRecordsLaunchMilestones) {
  path_test::RecordingLaunchRecorder recorder;
  CountingProvider provider(DATA_SOURCE_SD);
  PathManagerImp paths(&provider);
  EXPECT_FALSE(paths.setConfigData("/r", "<res>./res/</res>"));
  EXPECT_TRUE(recorder.lines().empty());
  EXPECT_TRUE(paths.setConfigData("/r", "<data>./d/</data>"));
  EXPECT_EQ((std::vector<std::string>{"3,1,D_data_PathManagerImp_prepareDataPath_start,orvo_launch_map,0",
                                      "3,1,D_data_PathManagerImp_prepareDataPath_end,orvo_launch_map,0"}),
            recorder.lines());
}

// The configuration document file: the result and the keys each document
// leaves. Every case starts from a configuration text holding other keys,
// which a file configuration always replaces.
TEST(PathManagerTest, ConfigurationDocuments) {
  qtk_test::TempDir dir("path_manager");
  const std::string root = dir / "app/root";
  const std::string parent = dir / "app";
  const std::string longValue = "/" + std::string(509, 'a');  // 510 characters: kept
  const std::string tooLong = "/" + std::string(510, 'b');    // 511 characters: skipped
  const std::string padding(static_cast<size_t>(kMaxConfigFileBytes), ' ');
  struct Case {
    const char* name;
    std::string document;
    bool ok;
    std::vector<std::pair<std::string, std::string>> keys;  // key -> expected path ("" = absent)
  };
  const Case cases[] = {
      {"good document",
       "<?xml version=\"1.0\"?><root><dirs><data>./data/</data><res>./res/</res><log>../log/</log>"
       "<diff>./diff/</diff></dirs></root>",
       true,
       {{"data", root + "/data/"}, {"res", root + "/res/"}, {"log", parent + "/log/"}, {"diff", root + "/diff/"}}},
      {"any root name, other keys, comments, empty elements, repeated keys",
       "<cfg><!-- c --><dirs><!-- note --><empty></empty><blank> </blank><maps>/m</maps>"
       "<data>./a/</data><data>./b/</data>text</dirs></cfg>",
       true,
       {{"data", root + "/b/"}, {"maps", "/m/"}, {"empty", ""}, {"blank", ""}, {"res", ""}}},
      {"only the first dirs element",
       "<root><dirs><data>./one/</data></dirs><dirs><res>./two/</res></dirs></root>",
       true,
       {{"data", root + "/one/"}, {"res", ""}}},
      {"oversize value",
       "<root><dirs><data>" + tooLong + "</data><res>" + longValue + "</res></dirs></root>",
       true,
       {{"data", ""}, {"res", longValue + "/"}}},
      {"missing dirs element", "<root><paths><data>./d/</data></paths></root>", false, {{"data", ""}}},
      {"dirs below the root's children", "<root><x><dirs><data>./d/</data></dirs></x></root>", false, {{"data", ""}}},
      {"bad XML", "<root><dirs><data>./d/</data></dirs>", false, {{"data", ""}}},
      {"bad XML: mismatched tags", "<root><dirs><data>./d/</res></dirs></root>", false, {{"data", ""}}},
      {"empty document", "", false, {{"data", ""}}},
      {"document over 1 MiB",
       "<root><dirs><data>./d/</data></dirs></root><!--" + padding + "-->",
       false,
       {{"data", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingProvider provider(DATA_SOURCE_SD);
    PathManagerImp paths(&provider);
    ASSERT_TRUE(paths.setConfigData("/old", "<data>./old/</data><extra>/e</extra>"));
    const std::string file = dir / "paths.xml";
    writeFile(file, c.document);
    EXPECT_EQ(c.ok, paths.setConfigFile(root.c_str(), file.c_str()));
    EXPECT_EQ(c.ok ? 2 : 1, provider.refreshes);
    for (const auto& key : c.keys) EXPECT_EQ(key.second, paths.getPath(key.first.c_str())) << key.first;
    EXPECT_EQ("", paths.getPath("extra"));
  }
}

TEST(PathManagerTest, ConfigurationFileFailures) {
  qtk_test::TempDir dir("path_manager");
  const std::string file = dir / "paths.xml";
  writeFile(file, "<root><dirs><data>./data/</data></dirs></root>");
  PathManagerImp paths;
  ASSERT_TRUE(paths.setConfigFile(dir.path().c_str(), file.c_str()));
  EXPECT_EQ(dir.path() + "/", paths.getRootPath());
  // A null root or an empty file path fails before anything is cleared.
  EXPECT_FALSE(paths.setConfigFile(dir.path().c_str(), ""));
  EXPECT_FALSE(paths.setConfigFile(dir.path().c_str(), nullptr));
  EXPECT_FALSE(paths.setConfigFile(nullptr, file.c_str()));
  EXPECT_EQ(dir.path() + "/data/", paths.getDataPath());
  // A directory fails after clearing.
  EXPECT_FALSE(paths.setConfigFile(dir.path().c_str(), dir.path().c_str()));
  EXPECT_EQ("", paths.getDataPath());
  ASSERT_TRUE(paths.setConfigFile(dir.path().c_str(), file.c_str()));
  EXPECT_FALSE(paths.setConfigFile(dir.path().c_str(), (dir / "missing.xml").c_str()));
  EXPECT_EQ("", paths.getDataPath());
  // An empty root leaves "./" paths unresolved.
  EXPECT_TRUE(paths.setConfigFile("", file.c_str()));
  EXPECT_EQ("", paths.getDataPath());
}

TEST(PathManagerTest, StoreRootsAreForwardedToTheFileNames) {
  qtk_test::TempDir dir("path_manager");
  data_engine::RenderStorageConfigManager config;
  DataURFileNameHelper names(config, false);
  PathManagerImp paths;
  EXPECT_FALSE(paths.setSourceOnlinePath((dir / "src").c_str()));  // no helper yet
  paths.setFileNameHelper(&names);
  EXPECT_FALSE(paths.onlinePathSet());
  paths.setOnlinePath((dir / "online").c_str());
  paths.setOnlinePath(nullptr);  // the stored path again: unchanged
  EXPECT_TRUE(paths.onlinePathSet());
  EXPECT_EQ(dir / "online", names.onlineRoot());
  EXPECT_EQ(dir / "online", paths.getOnlinePath());
  paths.setOfflinePath((dir / "offline").c_str());
  paths.setOfflinePath(nullptr);
  EXPECT_EQ(dir / "offline", names.offlineRoot());
  EXPECT_EQ(dir / "offline", paths.getOfflinePath());
  EXPECT_EQ(dir / "offline", paths.getOfflineDataPath());
  paths.setSecondOfflinePath((dir / "offline2").c_str());
  paths.setSecondOfflinePath(nullptr);
  EXPECT_EQ(dir / "offline2", paths.getSecondOfflinePath());
  EXPECT_FALSE(paths.setSourceOnlinePath(""));
  EXPECT_FALSE(paths.setSourceOnlinePath(nullptr));
  EXPECT_TRUE(paths.setSourceOnlinePath((dir / "src").c_str()));
  EXPECT_EQ(dir / "src", names.sourceOnlineRoot());
  // Paths are cut at 511 characters.
  paths.setDebugPath(std::string(600, 'd').c_str());
  paths.setDebugPath(nullptr);
  EXPECT_EQ(std::string(511, 'd'), paths.getDebugPath());
  paths.setFileNameHelper(nullptr);
  paths.setOfflinePath(("/" + std::string(600, 'o')).c_str());
  EXPECT_EQ(511u, paths.getOfflinePath().size());
}

}  // namespace
}  // namespace veld
