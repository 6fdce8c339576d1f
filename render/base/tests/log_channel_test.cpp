#include <gtest/gtest.h>
#include <stdarg.h>

#include <string>

#include "qtk/tests/host_log_capture.h"
#include "render/base/log.h"

namespace vitrel {
namespace {

// Installs the capture as the engine logger too (the sink it already is),
// and takes it out again.
class EngineLogCapture : public qtk_test::HostLogCapture {
 public:
  EngineLogCapture() { SetLogger(this); }
  ~EngineLogCapture() override { SetLogger(nullptr); }
};

void Print(const LogChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(const LogChannel& channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogChannelVPrint(channel, kLogLevelInfo, "tag", "function", 7, format, args);
  va_end(args);
}

void Report(const LogChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(const LogChannel& channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogChannelVReport(channel, "tag", "function", 7, format, args);
  va_end(args);
}

TEST(LogChannelTest, LinesCarryTheChannelAndAreCutAtItsLineBytes) {
  EngineLogCapture capture;
  const std::string long_text(5000, 'x');
  struct Case {
    size_t line_bytes;
    size_t kept;  // characters of the formatted line that reach the logger
  };
  // A channel asking for more than the writer's own buffer is cut at it.
  const Case cases[] = {{8, 7}, {1024, 1024 - 1}, {100000, 4096 - 1}};
  for (const Case& c : cases) {
    capture.clear();
    const LogChannel channel = {5, "module-a", c.line_bytes};
    Print(channel, "%s", long_text.c_str());
    const std::vector<qtk_test::LogLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << c.line_bytes;
    EXPECT_EQ(lines[0].text, long_text.substr(0, c.kept)) << c.line_bytes;
    EXPECT_EQ(lines[0].level, kLogLevelInfo);
    EXPECT_EQ(lines[0].group, 5u);
    EXPECT_EQ(lines[0].module, "module-a");
    EXPECT_EQ(lines[0].tag, "tag");
  }
}

TEST(LogChannelTest, ReportsReachTheLoggerAtErrorLevelAndTheSink) {
  const LogChannel channel = {3, "module-b", 64};
  {
    EngineLogCapture capture;
    Report(channel, "failed %d", 42);
    const std::vector<qtk_test::LogLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "failed 42");
    EXPECT_EQ(lines[0].level, kLogLevelError);
    EXPECT_EQ(lines[0].group, 3u);
    EXPECT_EQ(lines[0].module, "module-b");
    EXPECT_TRUE(capture.sinkHas("failed 42"));
  }
  // Without an engine logger the sink still takes the report; a plain line
  // goes nowhere.
  qtk_test::HostLogCapture sink_only;
  Report(channel, "lost %s", "file");
  Print(channel, "plain");
  EXPECT_TRUE(sink_only.sinkHas("lost file"));
  EXPECT_TRUE(sink_only.lines().empty());
}

TEST(LogChannelTest, NullFormatWritesNothing) {
  EngineLogCapture capture;
  const LogChannel channel = {1, "module-c", 32};
  va_list none{};
  LogChannelVPrint(channel, kLogLevelInfo, "tag", "function", 1, nullptr, none);
  LogChannelVReport(channel, "tag", "function", 1, nullptr, none);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_FALSE(capture.sinkHas(""));
}

}  // namespace
}  // namespace vitrel
