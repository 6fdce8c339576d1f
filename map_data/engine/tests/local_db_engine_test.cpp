/*
 * Checks how the local database engine turns an area code and a file kind into a path, and how it
 * treats its configuration. An engine comes from the factory with a root directory; paths are then
 * built below that root. The refusal cases go through both setConfig and the factory, with a
 * recording logger installed only for the latter.
 */
#include "map_data/engine/local_db_engine.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "qtk/host_hooks.h"

namespace data_engine {
namespace {

// Keeps each line as module/tag: text, so a test can compare the whole log. There is no lock, so
// it suits logging from the test's own thread.
class RecordingLogger : public qtk::IHostLogger {
 public:
  void Log(uint32_t /*level*/, int /*reserved*/, uint32_t /*group*/, const char* module, const char* tag,
           const char* /*function*/, int /*line*/, const char* format, ...) override {
    // vsnprintf cuts longer messages to 255 characters and the closing zero.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lines.push_back(std::string(module) + "/" + tag + ": " + text);
  }
  std::vector<std::string> lines;
};

TEST(LocalDbEngineTest, NamesEachKindOfAnArea) {
  LocalDbConfig config;
  config.rootDir = "/data/r";
  std::unique_ptr<IFsDataLocalDbEngine> engine = fsdata_createLocalDbEngine(config);
  ASSERT_NE(nullptr, engine);
  const struct {
    uint32_t kind;
    const char* path;
  } cases[] = {
      {0, ""},
      {1, "/data/r/a110000/m1.kpz"},
      {2, "/data/r/a110000/m3.kpz"},
      {3, "/data/r/a110000/m2.kpz"},
      {4, "/data/r/a110000/m4_pro.kpz"},
      {5, "/data/r/a110000/m5a.kpz"},
      {6, "/data/r/a110000/m5b.kpz"},
      {7, "/data/r/a110000"},
      {8, "/data/r/a110000/m2_lane.kpz"},
      {9, "/data/r/a110000/m2_adas.kpz"},
      {10, ""},
      {0xFFFFFFFFu, ""},
  };
  // Kinds 2 and 3 name m3 and m2, crosswise. Kind 0 and kinds above 9 give an empty path, and kind
  // 7 gives the area's directory itself.
  for (const auto& c : cases) EXPECT_EQ(c.path, engine->getDbFilePath(110000, c.kind)) << c.kind;
  // Area codes are written as signed numbers.
  EXPECT_EQ("/data/r/a-1/m1.kpz", engine->getDbFilePath(0xFFFFFFFFu, 1));
  // 0x80000000 is the lowest 32-bit signed value, hence the minus sign in the directory name.
  EXPECT_EQ("/data/r/a-2147483648/m1.kpz", engine->getDbFilePath(0x80000000u, 1));
}

TEST(LocalDbEngineTest, ConfigIsKeptWholeAndAnEmptyRootIsRefused) {
  LocalDbConfig config;
  config.rootDir = "root/";
  config.text1 = "one";
  config.text2 = "two";
  config.number1 = 1;
  config.number2 = -2;
  // Needs more than 32 bits, so a narrowed copy would show up as 0.
  config.number3 = int64_t{1} << 40;
  config.flags = 7;
  std::unique_ptr<IFsDataLocalDbEngine> engine = fsdata_createLocalDbEngine(config);
  ASSERT_NE(nullptr, engine);
  // The root already ends in a slash, and no second one is added.
  EXPECT_EQ("root/a5/m1.kpz", engine->getDbFilePath(5, 1));
  const LocalDbConfig& held = engine->getConfig();
  EXPECT_EQ("one", held.text1);
  EXPECT_EQ("two", held.text2);
  EXPECT_EQ(-2, held.number2);
  EXPECT_EQ(int64_t{1} << 40, held.number3);
  EXPECT_EQ(7, held.flags);

  // Only text1 is set; the missing rootDir is what gets this refused.
  LocalDbConfig empty;
  empty.text1 = "other";
  EXPECT_FALSE(engine->setConfig(empty));
  // A refused configuration leaves the earlier one in place.
  EXPECT_EQ("one", engine->getConfig().text1);

  RecordingLogger logger;
  qtk::HostHooks hooks;
  hooks.SetLogger(&logger);
  qtk::HostHooks::Install(&hooks);
  EXPECT_EQ(nullptr, fsdata_createLocalDbEngine(empty));
  // Uninstalled before hooks and logger leave the scope, since the installed table is reached
  // through a pointer.
  qtk::HostHooks::Install(nullptr);
  EXPECT_EQ(std::vector<std::string>({"dbl/localdb: set config error"}), logger.lines);
}

}  // namespace
}  // namespace data_engine
