/*
 * Checks a shared table of host callbacks and the log reporting that writes to a logger and a
 * sink. The recording classes turn each call they receive into a single string, so a test can
 * compare a whole line, prefix and formatted arguments together. Tests build a table on their own
 * stack, install it by pointer and read it back through static functions. The installed pointer
 * outlasts a test body, so the fixture clears it after each test.
 */
#include "qtk/host_hooks.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "qtk/host_log.h"

namespace {

class RecordingLogger : public qtk::IHostLogger {
 public:
  // Formats the variadic part first, then puts the other arguments in front of it, so a wrong or
  // swapped argument shows up in the compared string. Each call overwrites the previous line.
  void Log(uint32_t level, int reserved, uint32_t group, const char* module, const char* tag, const char* function,
           int line, const char* format, ...) override {
    // Longer messages are cut to 255 characters; vsnprintf still terminates them.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char head[512];
    snprintf(head, sizeof(head), "%u/%d/%#x/%s/%s/%s/%d: ", level, reserved, group, module, tag, function, line);
    last = std::string(head) + text;
  }
  // Stays empty until the first call, which lets a test show that a logger was never reached.
  std::string last;
};

class RecordingSink : public qtk::IHostLogSink {
 public:
  // The function name and the unnamed int are left out of the recorded line, so no test here
  // checks what a sink receives for them.
  void Log(const char* module, const char* tag, const char*, int line, int, int level, const char* format,
           ...) override {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    last = std::string(module) + "/" + tag + "/" + std::to_string(line) + "/" + std::to_string(level) + ": " + text;
  }
  std::string last;
};

class RecordingReporter : public qtk::IHostReporter {
 public:
  void Report(const char* message) override { last = message; }
  std::string last;
};

class HostHooksTest : public ::testing::Test {
 protected:
  // The tables and recorders are locals of the test body and are gone when this runs; clearing the
  // pointer keeps the next test from reading a dead table.
  void TearDown() override { qtk::HostHooks::Install(nullptr); }
};

TEST_F(HostHooksTest, NothingInstalledAnswersNull) {
  qtk::HostHooks::Install(nullptr);
  EXPECT_EQ(qtk::HostHooks::Installed(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetLogger(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetReporter(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetServiceHook(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetFileHook(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetPackReader(), nullptr);
  EXPECT_EQ(qtk::HostHooks::GetLogSink(), nullptr);
}

TEST_F(HostHooksTest, InstalledTableHandsOutItsEntries) {
  RecordingLogger logger;
  RecordingSink sink;
  RecordingReporter reporter;
  int service = 0, storage = 0;
  qtk::HostHooks table;
  table.SetLogger(&logger);
  table.SetReporter(&reporter);
  table.SetServiceHook(&service);
  table.SetFileHook(&storage);
  table.SetLogSink(&sink);
  qtk::HostHooks::Install(&table);

  EXPECT_EQ(qtk::HostHooks::Installed(), &table);
  EXPECT_EQ(qtk::HostHooks::GetServiceHook(), &service);
  EXPECT_EQ(qtk::HostHooks::GetFileHook(), &storage);
  // The numbered entries are checked against the named setters, so moving a hook to another index
  // fails here.
  EXPECT_EQ(table.Entry(16), &storage);
  EXPECT_EQ(table.Entry(13), &service);
  // Entry 33 left empty: no pack reader.
  EXPECT_EQ(qtk::HostHooks::GetPackReader(), nullptr);

  if (qtk::IHostLogger* l = qtk::HostHooks::GetLogger()) {
    l->Log(64, 0, 0x80002711, "paas.main", "store", "bool Store::Open(int)", 42, "open %s failed: %d", "a.db", -3);
  }
  EXPECT_EQ(logger.last, "64/0/0x80002711/paas.main/store/bool Store::Open(int)/42: open a.db failed: -3");
  if (qtk::IHostLogSink* s = qtk::HostHooks::GetLogSink()) {
    s->Log("mapcore", "label", "void F()", 7, 0, 4, "n=%d", 5);
  }
  EXPECT_EQ(sink.last, "mapcore/label/7/4: n=5");
  if (qtk::IHostReporter* r = qtk::HostHooks::GetReporter()) r->Report("boom");
  EXPECT_EQ(reporter.last, "boom");
}

TEST_F(HostHooksTest, InstallingAgainReplacesTheTable) {
  RecordingLogger first_logger, second_logger;
  qtk::HostHooks first, second;
  first.SetLogger(&first_logger);
  second.SetLogger(&second_logger);
  qtk::HostHooks::Install(&first);
  EXPECT_EQ(qtk::HostHooks::GetLogger(), &first_logger);
  // No uninstall is needed in between: the second table simply takes the place of the first.
  qtk::HostHooks::Install(&second);
  EXPECT_EQ(qtk::HostHooks::GetLogger(), &second_logger);
  second.SetEntry(qtk::kHostHookLogger, nullptr);  // entries are read at each call
  EXPECT_EQ(qtk::HostHooks::GetLogger(), nullptr);
  second.SetEntry(qtk::HostHooks::kEntryCount, &first_logger);  // out of range: ignored
  EXPECT_EQ(second.Entry(qtk::HostHooks::kEntryCount), nullptr);
}

// The format is argument 4 and its values start at argument 5, so the compiler checks the callers'
// arguments.
void Report(qtk::IHostLogger* logger, qtk::IHostLogSink* sink, const qtk::HostLogChannel& channel, const char* format,
            ...) __attribute__((format(printf, 4, 5)));
void Report(qtk::IHostLogger* logger, qtk::IHostLogSink* sink, const qtk::HostLogChannel& channel, const char* format,
            ...) {
  va_list args;
  va_start(args, format);
  // 64 is the level the logger gets and 4 the level the sink gets; the expected lines show one
  // each.
  qtk::HostLogVReport(logger, sink, channel, 64, 4, "tag", "fn", 9, format, args);
  va_end(args);
}

[[noreturn]] void Fatal(const qtk::HostLogChannel& channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void Fatal(const qtk::HostLogChannel& channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // No va_end follows because this call must not return, as the noreturn declaration promises.
  qtk::HostLogVFatal(nullptr, nullptr, channel, 64, 4, "tag", "fn", 9, format, args);
}

// The lines go to the logger and sink the caller names, not to the table's.
TEST_F(HostHooksTest, LogReportsGoToTheNamedLoggerAndSink) {
  RecordingLogger table_logger, logger;
  RecordingSink sink;
  qtk::HostHooks hooks;
  hooks.SetLogger(&table_logger);
  qtk::HostHooks::Install(&hooks);
  // The last value bounds the text, terminator included: "lost 12345" has 10 characters, and a
  // size of 6 leaves the 5 of "lost ".
  const qtk::HostLogChannel channel = {0x20, "mod", 6};
  Report(&logger, &sink, channel, "lost %d", 12345);
  EXPECT_EQ(logger.last, "64/0/0x20/mod/tag/fn/9: lost ");
  EXPECT_EQ(sink.last, "mod/tag/9/4: lost ");
  EXPECT_EQ(table_logger.last, "");
  // Either side may be missing; the other still takes the line.
  Report(nullptr, &sink, channel, "b");
  EXPECT_EQ(sink.last, "mod/tag/9/4: b");
  Report(&logger, nullptr, channel, "c");
  EXPECT_EQ(logger.last, "64/0/0x20/mod/tag/fn/9: c");
}

TEST_F(HostHooksTest, FatalLineNamesModuleTagAndPlaceThenStops) {
  const qtk::HostLogChannel channel = {2, "mod", 64};
  // The death test runs the call in a child process and matches its error output, so the line must
  // reach stderr even with logger and sink both null. The brackets are escaped because the pattern
  // is a regular expression.
  EXPECT_DEATH(Fatal(channel, "broken %s", "state"), "mod/tag: fatal: broken state \\(fn:9\\)");
}

}  // namespace
