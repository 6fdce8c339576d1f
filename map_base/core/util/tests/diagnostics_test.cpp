/*
 * Checks the exact text logged for slow scopes and behaviour messages, and the formatting of
 * metric codes and values. The fixture installs a logger that keeps its lines and a clock that
 * moves only when a test advances it, so durations are exact. Logger, clock, registry and frame
 * source are set process-wide, which is why TearDown resets them after each fixture test.
 */
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "map_base/core/util/behavior_log.h"
#include "map_base/core/util/duration_monitor.h"
#include "render/base/engine_types.h"

namespace {

// Not reset between tests: only the difference between a scope's start and end counts.
std::atomic<int64_t> g_now{1000000};
int64_t TestClock() { return g_now.load(); }
int64_t TestFrame() { return 4242; }

struct Line {
  uint32_t level;
  std::string module;
  std::string tag;
  std::string text;
};

class CaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    // Large enough for the longest behaviour text logged here, 8191 characters, plus its prefix
    // and suffix.
    std::string text(16384, '\0');
    const int n = vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    // Cuts the padding down to the length vsnprintf reports; a formatting error, reported as a
    // negative number, becomes an empty text.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    lines.push_back({level, module, tag, text});
  }
  std::vector<Line> lines;
};

class Registry : public DurationMonitorRegistry {
 public:
  // Keeps the text and not the pointer, since the monitor is a local that is gone by the time the
  // events are compared.
  void Register(DurationMonitor* monitor) override { events.push_back("+" + monitor->GetMess()); }
  void Unregister(DurationMonitor* monitor) override { events.push_back("-" + monitor->GetMess()); }
  std::vector<std::string> events;
};

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vitrel::SetLogger(&logger_);
    DurationMonitor::SetClock(&TestClock);
  }
  void TearDown() override {
    DurationMonitor::SetClock(nullptr);
    DurationMonitor::SetRegistry(nullptr);
    SetBehaviorFrameSource(nullptr);
    // logger_ dies with the fixture, so the process-wide pointer to it must not stay behind.
    vitrel::SetLogger(nullptr);
  }

  // A scope named `name` at `file`:`line` that takes `ms`.
  void Scope(const char* file, int32_t line, const char* name, int64_t ms) {
    // Logs from its destructor, so the clock has to move while it is still alive, before the
    // closing brace.
    DurationMonitor monitor(file, line, name);
    g_now += ms;
  }

  CaptureLogger logger_;
};

TEST_F(DiagnosticsTest, OnlyScopesOfMoreThanOneHundredMillisecondsAreLogged) {
  // The limit is strict: exactly 100 ms stays silent, 101 ms is logged.
  Scope("src/map/a.cpp", 10, "fast", 100);
  EXPECT_TRUE(logger_.lines.empty());
  Scope("src/map/a.cpp", 12, "slow", 101);
  ASSERT_EQ(logger_.lines.size(), 1u);
  EXPECT_EQ(logger_.lines[0].module, "mapcore");
  EXPECT_EQ(logger_.lines[0].tag, "duration");
  EXPECT_EQ(logger_.lines[0].level, 8u);
  EXPECT_EQ(logger_.lines[0].text, "{\"code\":\"a.cpp:12\", \"cost\":\"101\", \"mess\":\"slow\"}");
}

// The code is the file name after its last slash, plus the line. A slash at the very start is not
// cut, so "/top.cpp" stays whole; a null file reads as an empty one and a null name as "none".
TEST_F(DiagnosticsTest, CodePointsAndNames) {
  const struct {
    const char* file;
    const char* name;
    const char* text;
  } cases[] = {
      {"/abs/dir/b.cpp", nullptr, "{\"code\":\"b.cpp:7\", \"cost\":\"250\", \"mess\":\"none\"}"},
      {"plain.cpp", "x", "{\"code\":\"plain.cpp:7\", \"cost\":\"250\", \"mess\":\"x\"}"},
      {"/top.cpp", "x", "{\"code\":\"/top.cpp:7\", \"cost\":\"250\", \"mess\":\"x\"}"},
      {"", "x", "{\"code\":\":7\", \"cost\":\"250\", \"mess\":\"x\"}"},
      {nullptr, "x", "{\"code\":\":7\", \"cost\":\"250\", \"mess\":\"x\"}"},
  };
  for (const auto& c : cases) {
    logger_.lines.clear();
    Scope(c.file, 7, c.name, 250);
    ASSERT_EQ(logger_.lines.size(), 1u);
    EXPECT_EQ(logger_.lines[0].text, c.text);
  }
}

TEST_F(DiagnosticsTest, TheWatchdogHoldsAMonitorWhileItsScopeRuns) {
  vitrel::SmartPtr<Registry> registry = vitrel::SmartPtr<Registry>::Adopt(new Registry());
  DurationMonitor::SetRegistry(registry.Get());
  {
    DurationMonitor outer("f.cpp", 1, "outer");
    DurationMonitor inner("f.cpp", 2, "inner");
    EXPECT_EQ(registry->events, (std::vector<std::string>{"+outer", "+inner"}));
    EXPECT_STREQ(inner.GetFileName(), "f.cpp");
  }
  // Locals are destroyed in reverse order, so the inner monitor leaves first.
  EXPECT_EQ(registry->events, (std::vector<std::string>{"+outer", "+inner", "-inner", "-outer"}));
}

// Writes its events, and its destruction, to a log that outlives it.
class LoggingRegistry : public DurationMonitorRegistry {
 public:
  explicit LoggingRegistry(std::vector<std::string>* log) : log_(log) {}
  ~LoggingRegistry() override { log_->push_back("destroyed"); }
  void Register(DurationMonitor* monitor) override { log_->push_back("+" + monitor->GetMess()); }
  void Unregister(DurationMonitor* monitor) override { log_->push_back("-" + monitor->GetMess()); }

 private:
  // Not owned. It has to outlive the registry, whose destructor still writes to it.
  std::vector<std::string>* log_;
};

TEST_F(DiagnosticsTest, ARunningMonitorKeepsItsRegistryAfterTheRegistryIsReplaced) {
  std::vector<std::string> firstLog;
  std::vector<std::string> secondLog;
  // The temporary pointer lets go at the end of this statement, leaving the registry to be kept
  // alive by whoever else holds it.
  DurationMonitor::SetRegistry(vitrel::SmartPtr<LoggingRegistry>::Adopt(new LoggingRegistry(&firstLog)).Get());
  {
    DurationMonitor scope("f.cpp", 1, "scope");
    // The installed registry is the only other holder of the first one.
    DurationMonitor::SetRegistry(vitrel::SmartPtr<LoggingRegistry>::Adopt(new LoggingRegistry(&secondLog)).Get());
    // No "destroyed" yet: the running monitor still holds the first registry.
    EXPECT_EQ(firstLog, (std::vector<std::string>{"+scope"}));
  }
  // Unregistered from the registry it registered with, which went after it.
  EXPECT_EQ(firstLog, (std::vector<std::string>{"+scope", "-scope", "destroyed"}));
  EXPECT_TRUE(secondLog.empty());
  // Must happen while secondLog exists. Left to TearDown, the registry's destructor would write to
  // a vector already gone.
  DurationMonitor::SetRegistry(nullptr);
  EXPECT_EQ(secondLog, (std::vector<std::string>{"destroyed"}));
}

TEST_F(DiagnosticsTest, BehaviourLinesCarryFunctionLineAndFrame) {
  SetBehaviorFrameSource(&TestFrame);
  Orvo_Behavior_Log("void Map::Compare()", 77, "zoom %d -> %d", 3, 4);
  ASSERT_EQ(logger_.lines.size(), 1u);
  EXPECT_EQ(logger_.lines[0].tag, "maps");
  EXPECT_EQ(logger_.lines[0].module, "mapcore");
  EXPECT_EQ(logger_.lines[0].text, "MAP BEHAVIOR: zoom 3 -> 4 [fun: void Map::Compare()] [line: 77] [frame: 4242]");
}

TEST_F(DiagnosticsTest, BehaviourTextsUpTo8191CharactersAreLoggedLongerOnesDropped) {
  // The limit covers the caller's formatted text alone; prefix and suffix come on top of it.
  const std::string fits(8191, 'a');
  Orvo_Behavior_Log("f", 1, "%s", fits.c_str());
  ASSERT_EQ(logger_.lines.size(), 1u);
  EXPECT_NE(logger_.lines[0].text.find(fits + " [fun: f]"), std::string::npos);
  const std::string tooLong(8192, 'a');
  Orvo_Behavior_Log("f", 1, "%s", tooLong.c_str());
  // Still the one earlier line: the longer text is dropped whole, not shortened.
  EXPECT_EQ(logger_.lines.size(), 1u);
}

TEST_F(DiagnosticsTest, ALongFormatIsCutWithoutLeavingHalfAConversion) {
  // 1022 characters and a conversion whose letter lies beyond the cut.
  const std::string format = std::string(1022, 'b') + "%d";
  // The percent sign is character 1023 and its letter 1024. A cut between them would leave a lone
  // percent sign, so that goes too and the 5 is never printed. With no frame source set, the frame
  // reads 0.
  Orvo_Behavior_Log("f", 1, format.c_str(), 5);
  ASSERT_EQ(logger_.lines.size(), 1u);
  EXPECT_EQ(logger_.lines[0].text, "MAP BEHAVIOR: " + std::string(1022, 'b') + " [fun: f] [line: 1] [frame: 0]");
}

TEST(MetricFormattingTest, DefaultCodeAndOneDecimal) {
  std::string empty;
  DefaultMetricCode(empty);
  EXPECT_EQ(empty, "QXT100000");
  std::string code = "ABC1";
  DefaultMetricCode(code);
  EXPECT_EQ(code, "ABC1");

  // The result is held to six characters, so 10000.0 loses its decimal but keeps the point, and
  // 123456.0 loses both.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0.0"},       {1.25f, "1.2"},       {-3.5f, "-3.5"},      {999.94f, "999.9"},
               {1234.5f, "1234.5"}, {10000.0f, "10000."}, {123456.0f, "123456"}};
  for (const auto& c : cases) EXPECT_EQ(FormatOneDecimal(c.value), c.text) << c.value;
}

}  // namespace
