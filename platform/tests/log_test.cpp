/*
 * Drives the logger through LogPrint and checks three things for a line: the return value, the
 * text on stderr and what reached the installed sink. Stderr is taken with gtest's capture, which
 * must be started before the print and read back after it. LogCapture acts as a recording sink for
 * as long as it lives, and the last tests install sinks of their own. The minimum priority and the
 * sink are state shared by the whole process, so a test puts back what it changed, by a scope
 * object or by an explicit SetLogSink(nullptr).
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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
    // A fresh capture for each case, so the entry count below is about this one line.
    platform::LogCapture capture;
    CaptureStderr();
    int written = platform::LogPrint(c.prio, platform::kMapcoreLogTag, "n=%d s=%s", 1, "abc");
    EXPECT_EQ(GetCapturedStderr(), c.line);
    // The result counts the message alone, without the "V/mapcore: " prefix or the newline: "n=1"
    // is 3, the space 1 and "s=abc" 5, which makes 9.
    EXPECT_EQ(written, 9);
    auto entries = capture.Entries();
    // Must be an ASSERT: entries[0] below would read out of range if nothing had been recorded.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prio, c.prio);
    EXPECT_EQ(entries[0].tag, "mapcore");
    EXPECT_EQ(entries[0].message, "n=1 s=abc");
  }
}

TEST(LogTest, OddInputsAreHandled) {
  platform::LogCapture capture;
  CaptureStderr();
  // A null format is refused outright: it adds neither a stderr line nor an entry, which is why
  // three entries, not four, are expected below.
  EXPECT_EQ(platform::LogPrint(platform::kLogInfo, "t", nullptr), -EINVAL);
  EXPECT_EQ(platform::LogPrint(platform::kLogInfo, nullptr, "no tag"), 6);
  // The 16 includes the message's own newline. Stderr still ends in a single newline, because none
  // is added to a message that has one, while the sink receives the message unchanged.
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
  // Three times the limit plus "END", so the lost tail would be recognisable if it turned up in
  // the output.
  std::string big(3 * platform::kLogMaxMessage, 'x');
  big += "END";
  platform::LogCapture capture;
  CaptureStderr();
  int written = platform::LogPrint(platform::kLogInfo, "big", "%s", big.c_str());
  std::string line = GetCapturedStderr();
  // Unlike snprintf, which returns the length the full text would have had, the result is the
  // length after the cut.
  EXPECT_EQ(written, platform::kLogMaxMessage);
  EXPECT_EQ(line, "I/big: " + std::string(platform::kLogMaxMessage, 'x') + "\n");
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message.size(), static_cast<size_t>(platform::kLogMaxMessage));
}

// Which priorities of V, D, I, W, E, F each minimum lets through, as the
// system log does: a line is kept when its priority is at least the minimum;
// silent keeps none. A kept line carries its letter and tag to stderr and
// reaches the sink; a dropped one is not formatted (its %n is not written).
TEST(LogTest, MinimumPriorityDropsLowerLinesBeforeFormatting) {
  struct Case {
    int min;
    const char* kept;  // letters of the kept priorities
  };
  const Case cases[] = {
      {platform::kLogVerbose, "VDIWEF"},
      {platform::kLogDebug, "DIWEF"},
      {platform::kLogInfo, "IWEF"},
      {platform::kLogWarn, "WEF"},
      {platform::kLogError, "EF"},
      {platform::kLogFatal, "F"},
      {platform::kLogSilent, ""},
      // Below verbose is the default (every line); above silent is silent.
      {platform::kLogDefault, "VDIWEF"},
      {platform::kLogUnknown, "VDIWEF"},
      {42, ""},
  };
  const int priorities[] = {platform::kLogVerbose, platform::kLogDebug, platform::kLogInfo,
                            platform::kLogWarn,    platform::kLogError, platform::kLogFatal};
  for (const Case& c : cases) {
    for (int prio : priorities) {
      const char letter = platform::LogPriorityLetter(prio);
      SCOPED_TRACE(std::string("minimum ") + std::to_string(c.min) + ", line " + letter);
      // An empty string in the table has no letter to find, so strchr gives null and the line
      // counts as dropped. For kLogWarn, "WEF" holds 'E' but not 'I'.
      const bool kept = strchr(c.kept, letter) != nullptr;
      // Lives for one combination only; its destructor puts the previous minimum back before the
      // next pair is tried.
      platform::LogMinPriorityScope scope(c.min);
      EXPECT_EQ(platform::IsLogLoggable(prio), kept);
      platform::LogCapture capture;
      CaptureStderr();
      // -1 is a value %n cannot store, so it still being there afterwards proves that the format
      // was not processed. For a kept line %n stores 3, the length of "n=7".
      int formatted = -1;
      const int written = platform::LogPrint(prio, "maptag", "n=%d%n", 7, &formatted);
      const std::string err = GetCapturedStderr();
      if (kept) {
        EXPECT_EQ(written, 3);
        EXPECT_EQ(formatted, 3);
        EXPECT_EQ(err, std::string(1, letter) + "/maptag: n=7\n");
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].tag, "maptag");
      } else {
        EXPECT_EQ(written, -EPERM);
        EXPECT_EQ(formatted, -1) << "a dropped line was formatted";
        EXPECT_EQ(err, "");
        EXPECT_TRUE(capture.Entries().empty());
      }
    }
  }
}

// Scopes nest like a stack: each one restores the minimum it found when it was made.
// SetLogMinPriority returns the value it replaced, which lets the next call show how the previous
// argument was stored.
TEST(LogTest, MinimumPriorityIsReplacedAndRestored) {
  const int before = platform::GetLogMinPriority();
  EXPECT_EQ(before, platform::kLogDefaultMinPriority);
  {
    platform::LogMinPriorityScope warn(platform::kLogWarn);
    EXPECT_EQ(platform::GetLogMinPriority(), platform::kLogWarn);
    {
      platform::LogMinPriorityScope debug(platform::kLogDebug);
      EXPECT_EQ(platform::GetLogMinPriority(), platform::kLogDebug);
    }
    EXPECT_EQ(platform::GetLogMinPriority(), platform::kLogWarn);
    // 100 lies above silent and is stored as silent; the next call shows this by returning
    // kLogSilent instead of 100.
    EXPECT_EQ(platform::SetLogMinPriority(100), platform::kLogWarn);
    EXPECT_EQ(platform::SetLogMinPriority(platform::kLogDefault), platform::kLogSilent);
    EXPECT_EQ(platform::GetLogMinPriority(), platform::kLogDefaultMinPriority);
  }
  EXPECT_EQ(platform::GetLogMinPriority(), before);
}

// A name matches as a whole and regardless of case. Prefixes, longer words, trailing spaces,
// single letters, digits, the empty string and null all give kLogUnknown.
TEST(LogTest, PriorityNamesAreRead) {
  struct Case {
    const char* name;
    int prio;
  };
  const Case cases[] = {
      {"verbose", platform::kLogVerbose}, {"debug", platform::kLogDebug},   {"info", platform::kLogInfo},
      {"warn", platform::kLogWarn},       {"WARN", platform::kLogWarn},     {"Error", platform::kLogError},
      {"fatal", platform::kLogFatal},     {"silent", platform::kLogSilent}, {"", platform::kLogUnknown},
      {"warning", platform::kLogUnknown}, {"war", platform::kLogUnknown},   {"info ", platform::kLogUnknown},
      {"W", platform::kLogUnknown},       {"4", platform::kLogUnknown},     {nullptr, platform::kLogUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    EXPECT_EQ(platform::LogPriorityFromName(c.name), c.prio);
  }
}

// Counts the lines that reach it, to show which sink was installed at each print.
class CountingSink : public platform::LogSink {
 public:
  void OnLog(int, const char*, const char*) override { ++calls; }
  int calls = 0;
};

TEST(LogTest, SinksAreReplacedRemovedAndRestored) {
  CaptureStderr();
  CountingSink counting;
  // A null result means that no sink was installed, so this also relies on earlier tests having
  // removed theirs.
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
  // "one" and "three" were counted; "two" went to the inner capture, whose destructor put this
  // sink back.
  EXPECT_EQ(counting.calls, 2);
  // The sink is a local object, so it has to be uninstalled before the test returns.
  EXPECT_EQ(platform::SetLogSink(nullptr), &counting);
  platform::LogPrint(platform::kLogInfo, "t", "four");
  EXPECT_EQ(counting.calls, 2);
  // The text is not needed, but gtest allows one stderr capture at a time, so this one must be
  // ended for later tests.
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
  // Starts as a non-null value, so that finding null afterwards proves SetLogSink was called
  // inside OnLog and returned null.
  platform::LogSink* replaced = this;
};

TEST(LogTest, ReentrantSinkNeitherDeadlocksNorRecurses) {
  ReentrantSink sink;
  platform::SetLogSink(&sink);
  CaptureStderr();
  platform::LogPrint(platform::kLogInfo, "outer", "hello");
  std::string err = GetCapturedStderr();
  // One call, although two lines were printed: the line logged from inside OnLog goes to stderr
  // but is not handed to the sink again.
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.replaced, nullptr);
  EXPECT_NE(err.find("I/outer: hello\n"), std::string::npos);
  EXPECT_NE(err.find("W/inner: seen hello\n"), std::string::npos);
  // The refused SetLogSink left the sink installed.
  EXPECT_EQ(platform::SetLogSink(nullptr), &sink);
}

}  // namespace
