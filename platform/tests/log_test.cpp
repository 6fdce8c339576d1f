#include "platform/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(LogTest, EachPriorityWritesItsLetterTagAndMessage) {
  struct Case {
    int prio;
    const char* line;
  };
  const Case cases[] = {
      {platform::kLogVerbose, "V/mapcore: n=1 s=abc\n"},
      {platform::kLogDebug, "D/mapcore: n=1 s=abc\n"},
      {platform::kLogInfo, "I/mapcore: n=1 s=abc\n"},
      {platform::kLogWarn, "W/mapcore: n=1 s=abc\n"},
      {platform::kLogError, "E/mapcore: n=1 s=abc\n"},
      {platform::kLogFatal, "F/mapcore: n=1 s=abc\n"},
      {42, "?/mapcore: n=1 s=abc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prio);
    platform::LogCapture capture;
    CaptureStderr();
    int written = platform::LogPrint(c.prio, platform::kMapcoreLogTag, "n=%d s=%s", 1, "abc");
    EXPECT_EQ(GetCapturedStderr(), c.line);
    EXPECT_EQ(written, 9);
    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prio, c.prio);
    EXPECT_EQ(entries[0].tag, "mapcore");
    EXPECT_EQ(entries[0].message, "n=1 s=abc");
  }
}

TEST(LogTest, OddInputsAreHandled) {
  platform::LogCapture capture;
  CaptureStderr();
  EXPECT_EQ(platform::LogPrint(platform::kLogInfo, "t", nullptr), -EINVAL);
  EXPECT_EQ(platform::LogPrint(platform::kLogInfo, nullptr, "no tag"), 6);
  EXPECT_EQ(platform::LogPrint(platform::kLogWarn, "t", "ends in newline\n"), 16);
  EXPECT_EQ(platform::LogPrint(platform::kLogError, "t", "%s", ""), 0);
  EXPECT_EQ(GetCapturedStderr(), "I/: no tag\nW/t: ends in newline\nE/t: \n");
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].tag, "");
  EXPECT_EQ(entries[1].message, "ends in newline\n");
  EXPECT_EQ(entries[2].message, "");
}

TEST(LogTest, LongMessagesAreCutToTheLimit) {
  std::string big(3 * platform::kLogMaxMessage, 'x');
  big += "END";
  platform::LogCapture capture;
  CaptureStderr();
  int written = platform::LogPrint(platform::kLogInfo, "big", "%s", big.c_str());
  std::string line = GetCapturedStderr();
  EXPECT_EQ(written, platform::kLogMaxMessage);
  EXPECT_EQ(line, "I/big: " + std::string(platform::kLogMaxMessage, 'x') + "\n");
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message.size(), static_cast<size_t>(platform::kLogMaxMessage));
}

class CountingSink : public platform::LogSink {
 public:
  void OnLog(int, const char*, const char*) override { ++calls; }
  int calls = 0;
};

TEST(LogTest, SinksAreReplacedRemovedAndRestored) {
  CaptureStderr();
  CountingSink counting;
  EXPECT_EQ(platform::SetLogSink(&counting), nullptr);
  platform::LogPrint(platform::kLogInfo, "t", "one");
  {
    platform::LogCapture inner;  // replaces the counting sink while it lives
    platform::LogPrint(platform::kLogInfo, "t", "two");
    EXPECT_TRUE(inner.Contains("t", "two"));
    EXPECT_FALSE(inner.Contains("t", "one"));
    EXPECT_FALSE(inner.Contains("other", "two"));
  }
  platform::LogPrint(platform::kLogInfo, "t", "three");
  EXPECT_EQ(counting.calls, 2);
  EXPECT_EQ(platform::SetLogSink(nullptr), &counting);
  platform::LogPrint(platform::kLogInfo, "t", "four");
  EXPECT_EQ(counting.calls, 2);
  GetCapturedStderr();
}

// A sink that logs, or tries to change the sink, from inside OnLog.
class ReentrantSink : public platform::LogSink {
 public:
  void OnLog(int, const char*, const char* message) override {
    ++calls;
    platform::LogPrint(platform::kLogWarn, "inner", "seen %s", message);
    replaced = platform::SetLogSink(nullptr);
  }
  int calls = 0;
  platform::LogSink* replaced = this;
};

TEST(LogTest, ReentrantSinkNeitherDeadlocksNorRecurses) {
  ReentrantSink sink;
  platform::SetLogSink(&sink);
  CaptureStderr();
  platform::LogPrint(platform::kLogInfo, "outer", "hello");
  std::string err = GetCapturedStderr();
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.replaced, nullptr);
  EXPECT_NE(err.find("I/outer: hello\n"), std::string::npos);
  EXPECT_NE(err.find("W/inner: seen hello\n"), std::string::npos);
  // The refused SetLogSink left the sink installed.
  EXPECT_EQ(platform::SetLogSink(nullptr), &sink);
}

}  // namespace
