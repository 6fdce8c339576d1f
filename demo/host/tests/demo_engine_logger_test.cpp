// The demo host's engine logger: engine lines reach the system log stand-in
// (stderr) at the priority of their level, from the level the demo was
// given up; lower ones are dropped.
#include <gtest/gtest.h>

#include <string>

#include "demo/host/demo_host.h"
#include "platform/log.h"
#include "render/base/engine_types.h"

namespace {

// Engine log levels: information, warning, error.
constexpr uint32_t kEngineInfo = 8;
constexpr uint32_t kEngineWarn = 32;
constexpr uint32_t kEngineError = 64;

TEST(DemoEngineLoggerTest, EngineLinesReachTheSystemLogFromTheGivenLevelUp) {
  const int previous = platform::GetLogMinPriority();
  vitrel::EngineLogger* const before = vitrel::GetLogger();
  struct Case {
    int minPriority;
    bool infoShown;
    bool warnShown;
  } cases[] = {
      {platform::kLogWarn, false, true},
      {platform::kLogInfo, true, true},
      {platform::kLogError, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minPriority);
    demo_host::DemoInstallEngineLogger(c.minPriority);
    vitrel::EngineLogger* logger = vitrel::GetLogger();
    ASSERT_NE(logger, nullptr);
    platform::LogCapture capture;
    logger->Log(kEngineInfo, 0, 2, "map", "RouteLine", "Parse", 1, "info line %d", 1);
    logger->Log(kEngineWarn, 0, 2, "map", "RouteLine", "Parse", 2, "warn line %d", 2);
    logger->Log(kEngineError, 0, 2, "map", "RouteLine", "Parse", 3, "route refused: %s", "status -1");
    EXPECT_EQ(capture.Contains("RouteLine", "info line 1"), c.infoShown);
    EXPECT_EQ(capture.Contains("RouteLine", "warn line 2"), c.warnShown);
    EXPECT_TRUE(capture.Contains("RouteLine", "route refused: status -1"));
    // Each at the system log priority of its engine level.
    for (const platform::LogEntry& entry : capture.Entries()) {
      if (entry.message.find("route refused") != std::string::npos) {
        EXPECT_EQ(entry.prio, platform::kLogError);
      }
      if (entry.message.find("warn line") != std::string::npos) {
        EXPECT_EQ(entry.prio, platform::kLogWarn);
      }
    }
  }
  platform::SetLogMinPriority(previous);
  vitrel::SetLogger(before);
}

}  // namespace
