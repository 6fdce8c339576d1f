#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/tests/wait_until.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int kLogMtThreads = 8;
constexpr int kLogMtLines = 300;

std::string LogMtMessage(int thread, int line) {
  char head[32];
  snprintf(head, sizeof(head), "%d-%d ", thread, line);
  // Long enough that a line split over several writes would show.
  return head + std::string(200, static_cast<char>('a' + thread));
}

TEST(LogMtTest, LinesFromManyThreadsStayWholeAndInOrder) {
  platform::LogCapture capture;
  CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kLogMtThreads; ++t) {
    threads.emplace_back([t] {
      char tag[16];
      snprintf(tag, sizeof(tag), "t%d", t);
      for (int i = 0; i < kLogMtLines; ++i) {
        platform::LogPrint(platform::kLogInfo, tag, "%s", LogMtMessage(t, i).c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string err = GetCapturedStderr();

  std::vector<int> next(kLogMtThreads, 0);
  std::istringstream lines(err);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    int t = -1;
    ASSERT_EQ(sscanf(line.c_str(), "I/t%d: ", &t), 1) << line;
    ASSERT_TRUE(t >= 0 && t < kLogMtThreads) << line;
    char tag_part[16];
    snprintf(tag_part, sizeof(tag_part), "I/t%d: ", t);
    ASSERT_EQ(line, tag_part + LogMtMessage(t, next[t]));
    ++next[t];
    ++count;
  }
  EXPECT_EQ(count, kLogMtThreads * kLogMtLines);

  // The sink saw the same entries, each thread's in its order.
  std::vector<int> seen(kLogMtThreads, 0);
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), static_cast<size_t>(kLogMtThreads * kLogMtLines));
  for (const auto& entry : entries) {
    int t = entry.tag[1] - '0';
    ASSERT_EQ(entry.message, LogMtMessage(t, seen[t]));
    ++seen[t];
  }
}

class LogMtCountingSink : public platform::LogSink {
 public:
  void OnLog(int, const char*, const char*) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

// A removed sink is destroyed right after SetLogSink returns, while other
// threads keep logging: a call reaching it afterwards is a use after free.
// The loggers log until every round is done (each round waits for a call
// of its sink, however slow the machine).
TEST(LogMtTest, RemovedSinkIsNeverCalledAgain) {
  platform::LogMinPriorityScope scope(platform::kLogVerbose);
  CaptureStderr();
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 4; ++t) {
    loggers.emplace_back([&] {
      running.fetch_add(1);
      while (!stop.load()) platform::LogPrint(platform::kLogDebug, "race", "x");
    });
  }
  engine_test::WaitUntil([&] { return running.load() >= 4; });
  int rounds_with_calls = 0;
  for (int round = 0; round < 100; ++round) {
    auto* sink = new LogMtCountingSink;
    platform::SetLogSink(sink);
    // Remove the sink while it is being called.
    engine_test::WaitUntil([&] { return sink->calls.load() != 0; });
    EXPECT_EQ(platform::SetLogSink(nullptr), sink);
    if (sink->calls.load() > 0) ++rounds_with_calls;
    delete sink;
  }
  stop.store(true);
  for (auto& th : loggers) th.join();
  GetCapturedStderr();
  EXPECT_GT(rounds_with_calls, 50);
}

// The minimum priority changes while threads log: every line above both
// minimums comes out whole and in order, a line below one of them comes out
// whole or not at all, and stderr and the sink see the same lines.
TEST(LogMtTest, MinimumPriorityChangesWhileThreadsLog) {
  constexpr int kThreads = 4;
  constexpr int kLines = 2000;
  platform::LogMinPriorityScope scope(platform::kLogVerbose);
  platform::LogCapture capture;
  CaptureStderr();
  std::atomic<int> done{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([t, &done] {
      char tag[16];
      snprintf(tag, sizeof(tag), "t%d", t);
      for (int i = 0; i < kLines; ++i) {
        platform::LogPrint(platform::kLogError, tag, "kept %d", i);
        platform::LogPrint(platform::kLogDebug, tag, "maybe %d", i);
      }
      done.fetch_add(1);
    });
  }
  int flips = 0;
  while (done.load() < kThreads) {
    platform::SetLogMinPriority(flips % 2 == 0 ? platform::kLogWarn : platform::kLogVerbose);
    ++flips;
    std::this_thread::yield();
  }
  for (auto& th : loggers) th.join();
  const std::string err = GetCapturedStderr();

  std::vector<int> next_kept(kThreads, 0);
  std::vector<int> last_maybe(kThreads, -1);
  std::istringstream lines(err);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    int t = -1;
    int i = -1;
    char word[8] = {};
    ++count;
    if (sscanf(line.c_str(), "E/t%d: kept %d", &t, &i) == 2) {
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_EQ(i, next_kept[t]) << line;
      ++next_kept[t];
    } else if (sscanf(line.c_str(), "D/t%d: %7s %d", &t, word, &i) == 3 && strcmp(word, "maybe") == 0) {
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_GT(i, last_maybe[t]) << line;
      last_maybe[t] = i;
    } else {
      FAIL() << "not a whole line: " << line;
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next_kept[t], kLines) << t;
  EXPECT_EQ(capture.Entries().size(), count);
}

}  // namespace
