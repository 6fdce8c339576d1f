// Debug and QA settings: only the main process reads them, the "qaSetting"
// record and its typed reads, the debug cloud configuration and upload
// copies, per-name limits, rewriting the file, and the trace file.
#include "telemetry/rlq_qa_settings.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "platform/log.h"
#include "telemetry/rlq_build_settings.h"
#include "telemetry/rlq_util.h"

namespace {

std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  while (d) {
    const struct dirent* e = readdir(d.get());
    if (e == nullptr) break;
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class QASettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orvo_app::testing::MakeScratchDir("rlq_qa_test");
    ASSERT_FALSE(dir_.empty());
    settings_ = std::make_unique<rlq::QASettings>();
    settings_->setMainProcessNames(program_invocation_name, "");
  }
  void TearDown() override {
    settings_.reset();
    ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(dir_));
  }
  void WriteConfig(const std::string& text) { std::ofstream(dir_ + "/debug_setting.cfg") << text; }
  std::unique_ptr<rlq::QASettings> Load(const std::string& text) {
    WriteConfig(text);
    auto settings = std::make_unique<rlq::QASettings>();
    settings->setMainProcessNames(program_invocation_name, "");
    settings->loadConfig(dir_, "1.1.1.1");
    return settings;
  }

  std::string dir_;
  std::unique_ptr<rlq::QASettings> settings_;
};

TEST_F(QASettingsTest, AnotherProcessReadsAndCreatesNothing) {
  WriteConfig(R"({"qaSetting":{"network":3,"isWriteDownUploadInfo":true,"cloudConfig":"{}"},"x":1})");
  rlq::QASettings settings;
  settings.setMainProcessNames("com.example.other", "com.example.other.lite");
  std::string applied;
  settings.attachCore([&](const std::string& json) { applied = json; });
  settings.loadConfig(dir_, "1.1.1.1");
  settings.loadDebugGroupSetting();
  rlq::QASettingRecord record;
  EXPECT_FALSE(settings.getQASetting(&record));
  EXPECT_EQ(settings.getQANetwork(), rlq::kQANetworkNone);
  EXPECT_EQ(settings.getDebugConfig("x"), "");
  EXPECT_FALSE(settings.uploadCopiesOn());
  EXPECT_EQ(applied, "");
  settings.recordConfigInfo("tag", "%s", "line");
  settings.writeUploadCopy("1", "/f", "content");
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"debug_setting.cfg"}));
  EXPECT_EQ(settings.qaDir(), "");
}

TEST_F(QASettingsTest, TheQASettingRecord) {
  const struct {
    const char* qa;
    uint8_t network;
    bool closeEgg;
    int32_t count, size;
  } kTable[] = {
      {R"({"network":7})", 2, false, 0, 0},
      {R"({"network":"3"})", 0, false, 0, 0},
      {R"({"network":1,"shouldCloseEggLog":true})", 1, true, 0, 0},
      {R"({"network":3,"shouldCloseEggLog":"true"})", 3, false, 0, 0},
      {R"({"maxFileCount":4,"maxFileSize":512})", 0, false, 4, 512},
      {R"({"maxFileCount":-4,"maxFileSize":"512"})", 0, false, 0, 0},
  };
  for (const auto& row : kTable) {
    platform::LogCapture log;
    auto settings = Load(std::string(R"({"qaSetting":)") + row.qa + "}");
    rlq::QASettingRecord record;
    ASSERT_TRUE(settings->getQASetting(&record)) << row.qa;
    EXPECT_EQ(settings->getQANetwork(), row.network) << row.qa;
    EXPECT_EQ(settings->shouldCloseEggLog(), row.closeEgg) << row.qa;
    EXPECT_EQ(record.maxFileCount, row.count) << row.qa;
    EXPECT_EQ(record.maxFileSize, row.size) << row.qa;
    if (row.network == 2) {
      EXPECT_TRUE(log.Contains("rlq-inner", "QA_SETTING set network:7"));
    }
  }
  auto half = Load(R"({"qaSetting":{"maxFileCount":0,"maxFileSize":512}})");
  int64_t size = -1, count = -1;
  EXPECT_FALSE(half->getMaxFileSizeAndCount(&size, &count));
  auto both = Load(R"({"qaSetting":{"maxFileCount":3,"maxFileSize":512}})");
  ASSERT_TRUE(both->getMaxFileSizeAndCount(&size, &count));
  EXPECT_EQ(size, 512);
  EXPECT_EQ(count, 3);
  auto none = Load(R"({"other":1})");
  EXPECT_FALSE(none->getQASetting(nullptr));
  EXPECT_FALSE(none->getMaxFileSizeAndCount(&size, &count));
}

TEST_F(QASettingsTest, DebugCloudConfigAndUploadCopies) {
  auto settings = Load(R"({"qaSetting":{"cloudConfig":"{\"records\":{}}","isWriteDownUploadInfo":true}})");
  std::vector<std::string> applied;
  settings->attachCore([&](const std::string& json) { applied.push_back(json); });
  settings->loadDebugGroupSetting();
  EXPECT_EQ(applied, (std::vector<std::string>{"{\"records\":{}}"}));
  EXPECT_TRUE(settings->isDebugCloudConfigApplied());
  EXPECT_TRUE(settings->uploadCopiesOn());
  EXPECT_FALSE(settings->hasDebugGroupSetting());
  settings->writeUploadCopy("17", "/rlq/map/1.1.1.1_20260305070809_0", "mode=rlq&content=x");
  settings->writeUploadCopy("../escape", "/f", "c");
  const std::string copies = dir_ + "/debugUpload";
  if (rlq::kDeveloperFilesEnabled) {
    const std::vector<std::string> names = List(copies);
    ASSERT_EQ(names.size(), 1u) << "an id that is no plain name writes nothing";
    EXPECT_EQ(names[0].substr(names[0].find('_')), "_17.txt");
    EXPECT_EQ(Read(copies + "/" + names[0]),
              "file path:\n/rlq/map/1.1.1.1_20260305070809_0\nupload content:\nmode=rlq&content=x\n");
    for (int i = 0; i < 70; ++i) settings->writeUploadCopy("id" + std::to_string(i), "/f", "c");
    EXPECT_EQ(List(copies).size(), rlq::kMaxUploadCopies) << "the copies stay bounded";
  } else {
    EXPECT_FALSE(rlq::fileExists(copies)) << "no upload copies in release builds";
  }

  auto off = Load(R"({"qaSetting":{"network":2}})");
  off->loadDebugGroupSetting();
  EXPECT_FALSE(off->uploadCopiesOn());
  EXPECT_FALSE(off->isDebugCloudConfigApplied()) << "no cloud configuration, and no core attached";
}

TEST_F(QASettingsTest, DebugGroupLimits) {
  auto settings = Load(
      R"({"debugGroupSetting":[{"groupName":"map","maxFileSize":4096,"maxFileCount":"7"},
          {"groupName":"map","maxFileSize":1,"maxFileCount":1},{"maxFileSize":1},
          {"groupName":"neg","maxFileSize":-1,"maxFileCount":2},{"groupName":"zero"}]})");
  settings->loadDebugGroupSetting();
  EXPECT_TRUE(settings->hasDebugGroupSetting());
  uint64_t size = 0, count = 0;
  ASSERT_TRUE(settings->getDebugGroupLimits("map", &size, &count));
  EXPECT_EQ(size, 4096ull << 20) << "MiB in 64 bits";
  EXPECT_EQ(count, 7u);
  EXPECT_FALSE(settings->getDebugGroupLimits("neg", &size, &count)) << "negative sizes are refused";
  ASSERT_TRUE(settings->getDebugGroupLimits("zero", &size, &count));
  EXPECT_EQ(size, 0u);
  auto object = Load(R"({"debugGroupSetting":{"groupName":"map"}})");
  object->loadDebugGroupSetting();
  EXPECT_TRUE(object->hasDebugGroupSetting());
  EXPECT_FALSE(object->getDebugGroupLimits("map", &size, &count));
}

TEST_F(QASettingsTest, RewritingTheFileTakesEffectInTheNextProcess) {
  auto settings = Load(R"({"b":{"x":1},"a":[1,2],"bad":1})");
  EXPECT_EQ(settings->getDebugConfig("b"), R"({"x":1})");
  EXPECT_EQ(settings->getDebugConfig(""), "");
  EXPECT_EQ(settings->updateDebugConfig("", "1"), "key is empty");
  EXPECT_EQ(settings->updateDebugConfig("k", ""), "json is empty");
  EXPECT_EQ(settings->updateDebugConfig("b", R"({"x":2})"), "");
  EXPECT_EQ(settings->updateDebugConfig("c", "not json"), "") << "a later update keeps the earlier one";
  EXPECT_EQ(settings->getDebugConfig("b"), R"({"x":1})") << "until the next process";
  EXPECT_EQ(Read(dir_ + "/debug_setting.cfg"), "{\"a\":[1,2],\"b\":{\"x\":2},\"bad\":1}\n")
      << "in name order, unparsable members left out";
  settings_->loadConfig(dir_, "1.1.1.1");
  EXPECT_EQ(settings_->getDebugConfig("b"), R"({"x":2})");

  rlq::QASettings elsewhere;
  elsewhere.setMainProcessNames("com.example.other", "");
  elsewhere.loadConfig(dir_, "v");
  EXPECT_EQ(elsewhere.updateDebugConfig("k", "1"), "please make sure you have correct permission to write");
}

TEST_F(QASettingsTest, TraceLinesAreNumbered) {
  auto settings = Load(R"({"a":1})");
  settings->recordConfigInfo("init config", "saveDir:%s, count:%d", "/rlq", 10);
  settings->recordConfigInfo("second", "%s", "%n%s%d");
  const std::vector<std::string> names = List(dir_ + "/debugCfg");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(0, 2 + std::to_string(getpid()).size()), "p" + std::to_string(getpid()) + "_");
  const std::string text = Read(dir_ + "/debugCfg/" + names[0]);
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << text;
  EXPECT_EQ(got[0].substr(0, 4), "[1][") << "the file content loaded first";
  EXPECT_NE(got[0].find("[loadDebugConfigFromFile]{\"a\":1}"), std::string::npos);
  EXPECT_EQ(got[1].substr(0, 4), "[2][");
  EXPECT_NE(got[1].find("[init config]saveDir:/rlq, count:10"), std::string::npos);
  EXPECT_NE(got[2].find("[second]%n%s%d"), std::string::npos) << "file contents are never a format";
}

}  // namespace
