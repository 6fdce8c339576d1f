#include "storage/space_monitor_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "qtk/tests/temp_dir.h"
#include "storage/containers/cache_container.h"

namespace {

using gc_dir_config::ExcelCol;
using gc_dir_config::SpaceMonitorConfig;

std::string writeConfig(const qtk_test::TempDir& dir, const std::string& bytes) {
  const std::string sab = dir.path() + "/logs/sab";
  mkdir((dir.path() + "/logs").c_str(), 0755);
  mkdir(sab.c_str(), 0755);
  EXPECT_TRUE(qtk_test::WriteFile(sab + "/otecj", bytes));
  return sab;
}

TEST(SpaceMonitorConfigTest, DynamicFileReplacesTheRowsAndDamageFallsBackToTheBuiltInTable) {
  qtk_test::TempDir dir;
  SpaceMonitorConfig config;
  config.setRootPath(dir.path());
  config.load();  // no file
  EXPECT_EQ(config.rows().size(), gc_dir_config::kInCodeRowCount);

  const std::string good = gc_dir_config::encodeDynamicConfig(
      R"([{"path":"files/a","containerType":4,"maxSize":1.5,"reservedDays":1.5,"forceThin":true,"moduleToken":7},)"
      R"({"path":"files/b","isExternal":true,"maxSize":-1}])");
  writeConfig(dir, good);
  config.load();
  std::vector<ExcelCol> rows = config.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].path, "files/a");
  EXPECT_EQ(rows[0].containerType, 4);
  EXPECT_FLOAT_EQ(rows[0].maxSize, 1.5f);
  EXPECT_FLOAT_EQ(rows[0].reservedDays, 1.0f);  // read as an integer
  EXPECT_TRUE(rows[0].forceThin);
  EXPECT_EQ(rows[0].moduleToken, 7);
  EXPECT_EQ(rows[0].maxFileCount, 0);  // missing key: 0, not -1
  EXPECT_TRUE(rows[1].isExternal);
  EXPECT_FLOAT_EQ(rows[1].maxSize, -1.0f);

  struct Case {
    const char* name;
    std::string bytes;
    size_t rows;
  };
  std::string badSum = good;
  badSum[badSum.size() - 2] ^= 1;
  std::string badLength = good;
  badLength[badLength.size() - 1] ^= 1;
  std::string badFrame = good;
  badFrame[0] = 'x';
  badFrame[badFrame.size() - 2] = static_cast<char>(badFrame[badFrame.size() - 2] + ('x' - '<'));
  const Case cases[] = {
      {"bad sum byte", badSum, gc_dir_config::kInCodeRowCount},
      {"bad length byte", badLength, gc_dir_config::kInCodeRowCount},
      {"bad frame", badFrame, gc_dir_config::kInCodeRowCount},
      {"short", "ab", gc_dir_config::kInCodeRowCount},
      {"not json", gc_dir_config::encodeDynamicConfig("[{"), gc_dir_config::kInCodeRowCount},
      {"empty array", gc_dir_config::encodeDynamicConfig("[]"), 0},
      {"climbing paths dropped",
       gc_dir_config::encodeDynamicConfig(R"([{"path":"../x"},{"path":"/etc"},{"path":"a/../../b"},{"path":"a..b"}])"),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeConfig(dir, c.bytes);
    config.setRows({});
    config.load();
    EXPECT_EQ(config.rows().size(), c.rows);
  }
}

TEST(SpaceMonitorConfigTest, TheBodyIsOneJsonValueWhoseFirstOfDuplicateKeysCounts) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
    size_t rows;
    int32_t moduleToken;  // of the first row
  };
  const Case cases[] = {
      {"rows", R"([{"path":"a","moduleToken":3},{"path":"b"}])", true, 2, 3},
      {"blanks around the value", " \n[{\"moduleToken\":4}]\t ", true, 1, 4},
      {"text after the value", R"([{"moduleToken":3}] x)", false, 0, 0},
      {"two values", R"([{"moduleToken":3}][])", false, 0, 0},
      {"the first of duplicate keys", R"([{"moduleToken":5,"moduleToken":6}])", true, 1, 5},
      {"a first duplicate of the wrong type", R"([{"moduleToken":"x","moduleToken":6}])", true, 1, 0},
      {"numbers past the 32-bit range clamp", R"([{"moduleToken":1e300}])", true, 1, 2147483647},
      {"an object at the top", R"({"moduleToken":3})", true, 0, 0},
      {"elements that are no objects", R"([1,"a",null,[{"moduleToken":3}]])", true, 0, 0},
      {"an unclosed nesting", "[[[[[[[[", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = gc_dir_config::encodeDynamicConfig(c.json);
    std::vector<ExcelCol> rows;
    ASSERT_EQ(c.ok,
              gc_dir_config::decodeDynamicConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &rows));
    ASSERT_EQ(c.rows, rows.size());
    if (!rows.empty()) {
      EXPECT_EQ(c.moduleToken, rows[0].moduleToken);
    }
  }
}

TEST(SpaceMonitorConfigTest, BuiltInTableHasTheDocumentedMix) {
  const std::vector<ExcelCol>& rows = gc_dir_config::inCodeRows();
  ASSERT_EQ(rows.size(), 108u);
  int types[6] = {};
  int strategies[8] = {};
  int reservedSet = 0;
  for (const ExcelCol& row : rows) {
    ASSERT_GE(row.containerType, 0);
    ASSERT_LT(row.containerType, 6);
    ++types[row.containerType];
    ++strategies[row.strategy & 7];
    if (row.reservedDays != -1 || row.reservedSize != -1 || row.reservedFileCount != -1) ++reservedSet;
  }
  EXPECT_EQ(types[0], 2);
  EXPECT_EQ(types[1], 2);
  EXPECT_EQ(types[2], 2);
  EXPECT_EQ(types[3], 86);
  EXPECT_EQ(types[4], 15);
  EXPECT_EQ(types[5], 1);
  EXPECT_EQ(strategies[2], 66);
  EXPECT_EQ(strategies[1], 18);
  EXPECT_EQ(strategies[5], 19);
  EXPECT_EQ(strategies[4], 5);
  EXPECT_EQ(reservedSet, 1);
  EXPECT_EQ(rows[0].path, "files/render");
  EXPECT_EQ(rows[0].moduleToken, 7);
}

TEST(SpaceMonitorConfigTest, FileBytesMatchTheSeedGenerator) {
  // The bytes scripts/make_fuzz_corpus.py writes for the same rows.
  const std::string expected(
      "\x3c\x6f\x3a\x7d\x7b\x78\x22\x6e\x2e\x68\x22\x60\x70\x6e\x78\x5b\x5d\x5a\x3a\x6f\x2f\x3e\x7b\x16", 24);
  EXPECT_EQ(gc_dir_config::encodeDynamicConfig(R"([{"path":"a"}])"), expected);
  std::vector<ExcelCol> rows;
  ASSERT_TRUE(
      gc_dir_config::decodeDynamicConfig(reinterpret_cast<const uint8_t*>(expected.data()), expected.size(), &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, "a");
}

TEST(SpaceMonitorConfigTest, ScramblePadsByLengthThenShufflesTheStrands) {
  // Remainder 1: pad "#!"; strands "#b", "!c", "ad" -> "b#", "!p", ";>".
  EXPECT_EQ(gc_dir_config::scramble("abcd"), "b!;#p>");
  // Remainder 0: pad "#!@%&"; the short third strand gives a zero byte.
  EXPECT_EQ(gc_dir_config::scramble("abc"), std::string("b!\x1a%&;#p\0", 9));
  // Remainder 2: pad "~".
  EXPECT_EQ(gc_dir_config::scramble("ab"), "~n8");
}

TEST(CacheItemTest, RowsConvertToItems) {
  struct Case {
    const char* name;
    ExcelCol row;
    uint64_t strategy;
    uint64_t flags;
    int64_t maxSize;
    int64_t expired;
    int64_t minSize;
    int64_t recent;
  };
  auto make = [](int32_t strategy, bool thin, bool onekey, float maxSize, float maxDays, float reservedSize,
                 float reservedDays) {
    ExcelCol row;
    row.strategy = strategy;
    row.forceThin = thin;
    row.onekeyClean = onekey;
    row.maxSize = maxSize;
    row.maxDays = maxDays;
    row.reservedSize = reservedSize;
    row.reservedDays = reservedDays;
    return row;
  };
  const Case cases[] = {
      {"strategy 7", make(7, true, true, 0.5f, 1, -1, -1), 50, 6, 524288, 86400000, -1, -1},
      {"strategy 1", make(1, false, false, -1, -1, 0, 0), 16, 0, -1, -1, 0, 0},
      {"strategy 4", make(4, true, false, 530, 0, 2, 1), 2, 2, 530LL * 1048576, 0, 2 * 1048576, 86400000},
      {"near -1", make(2, false, true, -1.0000001f, -0.99999994f, -1, -1), 32, 4, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_app::CacheItem item = orvo_app::cacheItemFromRow(c.row);
    EXPECT_EQ(item.strategy.flags, c.strategy);
    EXPECT_EQ(item.flags, c.flags);
    EXPECT_EQ(item.strategy.maxSize, c.maxSize);
    EXPECT_EQ(item.strategy.expiredTime, c.expired);
    EXPECT_EQ(item.strategy.minSize, c.minSize);
    EXPECT_EQ(item.strategy.recentTime, c.recent);
  }
  ExcelCol row;
  row.path = "files/db";
  row.encryptedRecord = true;
  row.encryptedDb = true;
  row.isClearTopDirOnly = true;
  row.kind = 2;
  row.moduleToken = 35;
  row.maxFileCount = -1;
  orvo_app::CacheItem item = orvo_app::cacheItemFromRow(row);
  EXPECT_EQ(item.module, 35);
  EXPECT_EQ(item.path, "files/db");
  EXPECT_TRUE(item.useNdsBuild);
  EXPECT_TRUE(item.encrypted);
  EXPECT_TRUE(item.strategy.topLevelFolder);
  EXPECT_EQ(item.strategy.topLevelMode, 2);
  EXPECT_EQ(item.strategy.maxCount, -1);
}

TEST(FileNodeTest, LookUpFollowsExactNamesAndIgnoresSeparators) {
  orvo_app::FileNode root;
  auto dir = std::make_unique<orvo_app::FileNode>();
  dir->name = "files";
  dir->isDir = 1;
  orvo_app::FileNode* files = root.addChild(std::move(dir));
  auto leaf = std::make_unique<orvo_app::FileNode>();
  leaf->name = "render";
  orvo_app::FileNode* render = files->addChild(std::move(leaf));
  auto twin = std::make_unique<orvo_app::FileNode>();
  twin->name = "render";  // a second child of the same name is never reached
  files->addChild(std::move(twin));

  struct Case {
    const char* path;
    orvo_app::FileNode* expected;
  } cases[] = {
      {"files/render", render},
      {"/files//render/", render},
      {"files", files},
      {"Files/render", nullptr},
      {"files/missing", nullptr},
      {"//", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(orvo_app::findFileNode(&root, c.path), c.expected);
  }
  EXPECT_EQ(orvo_app::findFileNode(nullptr, "files"), nullptr);
  EXPECT_EQ(render->parent, files);
}

}  // namespace
