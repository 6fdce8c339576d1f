// The log service's helpers under concurrent callers: trace lines of many
// threads stay whole and numbered once each; record lines restore on every
// thread with per-thread buffers; record times use per-thread buffers.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/app_scratch_dir.h"
#include "telemetry/rlq_qa_settings.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_util.h"

namespace {

constexpr int kThreads = 4;
constexpr int kLinesPerThread = 200;

TEST(RlqSettingsMtTest, TraceLinesOfManyThreadsStayWhole) {
  const std::string dir = orvo_app::testing::MakeScratchDir("rlq_settings_mt");
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream(dir + "/debug_setting.cfg") << R"({"qaSetting":{"network":3}})";
    rlq::QASettings settings;
    settings.setMainProcessNames(program_invocation_name, "");
    settings.loadConfig(dir, "1.1.1.1");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&settings, t] {
        for (int i = 0; i < kLinesPerThread; ++i) {
          settings.recordConfigInfo("mt", "thread %d line %d", t, i);
          EXPECT_EQ(settings.getQANetwork(), rlq::kQANetworkMobile);
        }
      });
    }
    for (std::thread& th : threads) th.join();
  }
  const std::string traceDir = dir + "/debugCfg";
  std::string name;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> ls(popen(("ls " + traceDir).c_str(), "r"), pclose);
    char buffer[256];
    ASSERT_TRUE(ls && fgets(buffer, sizeof(buffer), ls.get()) != nullptr);
    name = buffer;
    name.pop_back();
  }
  std::ifstream in(traceDir + "/" + name);
  std::string line;
  std::set<std::string> sequences;
  std::set<std::string> texts;
  while (std::getline(in, line)) {
    const size_t close = line.find(']');
    ASSERT_NE(close, std::string::npos) << line;
    sequences.insert(line.substr(1, close - 1));
    const size_t tag = line.find("[mt]");
    if (tag != std::string::npos) texts.insert(line.substr(tag + 4));
  }
  EXPECT_EQ(texts.size(), static_cast<size_t>(kThreads * kLinesPerThread)) << "every line whole";
  EXPECT_EQ(sequences.size(), static_cast<size_t>(kThreads * kLinesPerThread + 1)) << "numbered once each";
  EXPECT_TRUE(orvo_app::testing::RemoveScratchDir(dir));
}

TEST(RlqSettingsMtTest, RecordLinesAndTimesOnManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        const std::string text = "thread " + std::to_string(t) + " record " + std::string(i % 97, 'x');
        std::string line, back;
        ASSERT_TRUE(rlq::obfuscateRecord(text, &line));
        ASSERT_TRUE(rlq::deobfuscateRecord(line, &back));
        ASSERT_EQ(back, text);
        const std::string time = rlq::formatRecordTime(static_cast<int64_t>(t) * 1000000 + i);
        ASSERT_EQ(time.size(), 26u);
        char micros[8];
        snprintf(micros, sizeof(micros), "%06d", i);
        ASSERT_EQ(time.substr(20), micros) << "each thread sees its own buffer";
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

}  // namespace
