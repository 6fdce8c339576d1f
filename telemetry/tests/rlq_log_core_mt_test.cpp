// The log core on its worker thread: function names, record lines and their
// targets, the record filter with custom groups, hooks, developer files,
// realtime spacing and the directory budget. The tests wait for the worker
// by running a step on it and waiting for that step's end.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "telemetry/rlq_build_settings.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_uploader.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using namespace rlq_test;  // NOLINT

// 2027-01-01 is far from any day boundary in every time zone's afternoon.
constexpr char kCoreRecords[] =
    "{\"records\":{"
    "\"grp\":{\"size\":100000,\"timing\":1,\"network\":31,\"level\":\"w,e\"},"
    "\"quiet\":{\"size\":100000,\"timing\":2,\"network\":31,\"level\":\"e\"},"
    "\"e\":{\"size\":100000,\"timing\":2,\"network\":31,\"groups\":\"all\"},"
    "\"i\":{\"size\":100000,\"timing\":2,\"network\":31,\"groups\":\"map|other\"}},"
    "\"storge\":{"
    "\"e\":{\"groups\":\"all\",\"filter-groups\":\"hidden\"},"
    "\"w\":{\"groups\":\"all\",\"filter-groups\":\"\"},"
    "\"i\":{\"groups\":\"map|grp|nav\",\"filter-groups\":\"\"},"
    "\"filter-subtags\":{\"grp\":\"noisy|chatty\"}}}";

// A line that cannot be read back is reported but still adds an entry, so the number of results
// equals the number of lines in the file.
std::vector<std::string> ReadPlainLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::string text;
    EXPECT_TRUE(rlq::deobfuscateRecord(line, &text)) << line;
    out.push_back(text);
  }
  return out;
}

// Every plain line of every file of a record name, oldest first.
std::vector<std::string> NameLines(rlq::LogCore* core, const std::string& name) {
  // The tests call this inside an OnWorker step, since the record files are written on the worker
  // and a call from the test thread could meet a write in progress.
  std::list<rlq::RollFileInfo> files;
  core->recordFiles()->fetch(name, &files, 0, 0, 0, false);
  std::vector<std::string> out;
  for (const rlq::RollFileInfo& f : files) {
    for (std::string& l : ReadPlainLines(f.path)) out.push_back(std::move(l));
  }
  return out;
}

// The vectors have no lock. Tests look at them only after OnWorker or CoreDrain has returned, when
// the entries logged before it have been handled.
class CoreHook : public rlq::ILogHook {
 public:
  int getType() override { return 5; }
  void onLog(const char* line, int level, uint64_t groupId) override {
    lines.push_back(line);
    levels.push_back(level);
    groups.push_back(groupId);
  }
  std::vector<std::string> lines;
  std::vector<int> levels;
  std::vector<uint64_t> groups;
};

// The empty step is queued behind everything posted so far, so its end means that earlier entries
// have been processed. It does not wait for work posted afterwards.
void CoreDrain(rlq::LogCore* core) {
  OnWorker(core, [] {});
}

class RlqLogCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlq::resetServicesForTest();
    rlq::setThreadFactory(&threads_);
    // The core reads its time through this lambda, so a test moves the clock by changing now_.
    // That member is atomic because the worker may read it meanwhile, and it is declared before
    // core_ so that it outlives the core.
    core_ = std::make_unique<rlq::LogCore>([this] { return now_.load(); });
    rlq::LogCore::Config config = rlq_test::StandardCoreConfig(dir_.path());
    config.qaDirectory = dir_.path() + "/rlq";
    // The first mask switches group bits 0 and 31 on and leaves the rest off; the second lets
    // every level through. The group mask test depends on exactly these two bits.
    core_->start(config, 0x80000001ull, 0xffffffffull);
    core_->applyRecordsConfig(kCoreRecords);
    // The drain makes sure the record rules are in force before a test logs its first entry.
    CoreDrain(core_.get());
  }
  void TearDown() override {
    // The core is destroyed while its thread factory is still registered; the reset then leaves
    // nothing for the next test.
    core_.reset();
    rlq::resetServicesForTest();
  }
  rlq::LogEntry Entry(int level, const char* group, const char* subtag, const char* message, uint64_t groupId = 1) {
    rlq::LogEntry e;
    e.level = level;
    e.line = 42;
    e.threadId = 7;
    e.time = now_.load();
    e.groupId = groupId;
    e.groupName = group;
    e.subtag = subtag;
    e.function = "a::B::f";
    e.message = message;
    return e;
  }

  orvo_app::ThreadService threads_{nullptr};
  ScratchDir dir_;
  std::atomic<int64_t> now_{kStartUs};
  std::unique_ptr<rlq::LogCore> core_;
};

TEST(RlqLogCoreNamesTest, FunctionNamesComeFromTheSignature) {
  // The name is what stands between the parenthesis and the last space before it, so "void f()"
  // gives "f", and spaces among the parameters do not matter. Without a parenthesis the whole text
  // is returned.
  const struct {
    const char* signature;
    const char* name;
  } kTable[] = {
      {"virtual bool opt::OptRecordManagerImpl::startNewFile(uint8_t, uint8_t)",
       "opt::OptRecordManagerImpl::startNewFile"},
      {"void f()", "f"},
      {"g(int)", "g"},
      {"no parenthesis at all", "no parenthesis at all"},
      {"", ""},
  };
  for (const auto& row : kTable) EXPECT_EQ(row.name, rlq::functionNameOf(row.signature)) << row.signature;
  EXPECT_EQ("", rlq::functionNameOf(nullptr));
  // The 300 characters are meant to exceed the bound, so the result must be cut to exactly
  // kFunctionNameChars. Lowering this length below the bound would break the comparison.
  const std::string longName(300, 'x');
  EXPECT_EQ(rlq::kFunctionNameChars, rlq::functionNameOf(("void " + longName + "()").c_str()).size());
}

TEST_F(RlqLogCoreTest, ALogCallBecomesOneEncipheredLineOfItsGroup) {
  core_->log(rlq::kLevelError, 1, "grp", "tag", 42, "int a::B::f(int)", "a [word]\nnext");
  std::vector<std::string> lines;
  OnWorker(core_.get(), [&] { lines = NameLines(core_.get(), "grp"); });
  ASSERT_EQ(1u, lines.size());
  // The expected start ends at the bracket before the thread id, because log() uses the id of the
  // calling thread, which differs from run to run.
  const std::string expected = std::string("[") + rlq::formatRecordTime(kStartUs) + "][e][grp][tag][";
  EXPECT_EQ(0u, lines[0].find(expected)) << lines[0];
  // Square brackets delimit the fields and a newline ends a record, so both are replaced in the
  // message: "a [word]\nnext" is stored as "a (word);next".
  EXPECT_NE(std::string::npos, lines[0].find("][a::B::f@42]a (word);next")) << lines[0];
  // On disk the line is not readable as it is.
  std::list<rlq::RollFileInfo> files;
  OnWorker(core_.get(), [&] { core_->recordFiles()->fetch("grp", &files, 0, 0, 0, false); });
  ASSERT_EQ(1u, files.size());
  std::ifstream in(files.front().path);
  std::stringstream raw;
  raw << in.rdbuf();
  EXPECT_EQ(std::string::npos, raw.str().find("word"));
}

TEST_F(RlqLogCoreTest, RecordLinesKeepTheirLayoutAtTheEdges) {
  // Each field is read up to its first NUL; the whole line is cut to one
  // character less than its bound; no time gives empty brackets.
  const std::string longMessage(rlq::kRecordLineBytes + 100, 'm');
  // The strings with a NUL inside are built with an explicit length; from a plain literal they
  // would end at the NUL before reaching the code under test. The thread id is printed unsigned,
  // up to 20 digits, while the line number keeps its sign.
  const struct {
    int64_t time;
    uint64_t threadId;
    int line;
    std::string subtag;
    std::string message;
    std::string tail;  // what follows the time
  } kTable[] = {
      {kStartUs, 7, 42, "tag", "plain", "][e][grp][tag][7][a::B::f@42]plain"},
      {0, 7, 42, "tag", "no time", "][e][grp][tag][7][a::B::f@42]no time"},
      {kStartUs, UINT64_MAX, -3, "tag", "x", "][e][grp][tag][18446744073709551615][a::B::f@-3]x"},
      {kStartUs, 7, 42, std::string("ta\0g", 4), std::string("ab\0[cd]", 7), "][e][grp][ta][7][a::B::f@42]ab"},
      {kStartUs, 7, 42, "tag", "[x]\n[y]", "][e][grp][tag][7][a::B::f@42](x);(y)"},
  };
  for (const auto& row : kTable) {
    rlq::LogEntry entry = Entry(rlq::kLevelError, "grp", "", "");
    entry.time = row.time;
    entry.threadId = row.threadId;
    entry.line = row.line;
    entry.subtag = row.subtag;
    entry.message = row.message;
    // Calling doRecord directly allows time, thread and line to be chosen, which log() would not
    // permit. Each step ends before the next begins, so the lines in the file keep the order of
    // the table.
    OnWorker(core_.get(), [&] { core_->doRecord(entry); });
  }
  rlq::LogEntry cut = Entry(rlq::kLevelError, "grp", "tag", "");
  cut.message = longMessage;
  OnWorker(core_.get(), [&] { core_->doRecord(cut); });
  std::vector<std::string> lines;
  OnWorker(core_.get(), [&] { lines = NameLines(core_.get(), "grp"); });
  // One line for each row plus the cut one; the message with a newline must not have become two.
  ASSERT_EQ(std::size(kTable) + 1, lines.size());
  const std::string time = rlq::formatRecordTime(kStartUs);
  for (size_t i = 0; i < std::size(kTable); ++i) {
    // A time of 0 leaves the first field empty: "[" joined to the tail gives "[][e][grp]...".
    const std::string head = kTable[i].time != 0 ? "[" + time : "[";
    EXPECT_EQ(head + kTable[i].tail, lines[i]) << i;
  }
  const std::string cutLine = "[" + time + "][e][grp][tag][7][a::B::f@42]" + longMessage;
  // The full line is longer than the bound by the header and 100 characters. The cut counts the
  // header too, so the message alone loses more than 100.
  EXPECT_EQ(cutLine.substr(0, rlq::kRecordLineBytes - 1), lines.back());
}

TEST_F(RlqLogCoreTest, RecordTargetsFollowTheRecordsConfiguration) {
  // An entry first has to pass the storage rule of its level and the subtag blacklist. A matching
  // named group or level rule then gives the plain file name and upload; otherwise the name gets
  // "/storage" and stays local. For example, an info entry of "nav" passes the storage rule for i,
  // but the level rule lists only map and other, so it goes to "i/storage".
  const struct {
    int level;
    const char* group;
    const char* subtag;
    bool valid;
    const char* file;
    bool upload;
    bool realtime;
  } kTable[] = {
      {rlq::kLevelError, "grp", "", true, "grp", true, true},           // named group, level in its mask
      {rlq::kLevelInfo, "grp", "", true, "grp/storage", false, false},  // named group, level not in its mask
      {rlq::kLevelError, "quiet", "", true, "quiet", true, false},      // no realtime bit
      {rlq::kLevelError, "nav", "", true, "e", true, false},            // level rule with "all"
      {rlq::kLevelInfo, "map", "", true, "i", true, false},             // level rule naming the group
      {rlq::kLevelInfo, "nav", "", true, "i/storage", false, false},    // level rule without the group
      {rlq::kLevelInfo, "else", "", false, "", false, false},           // storage rule without the group
      {rlq::kLevelError, "hidden", "", false, "", false, false},        // filtered group
      {rlq::kLevelDebug, "grp", "", false, "", false, false},           // no storage rule for d
      {rlq::kLevelError, "grp", "noisy", false, "", false, false},      // blacklisted subtag
      {rlq::kLevelError, "grp", "calm", true, "grp", true, true},       // other subtag
  };
  for (const auto& row : kTable) {
    rlq::RecordTarget t;
    OnWorker(core_.get(), [&] { t = core_->recordTargetOf(Entry(row.level, row.group, row.subtag, "m")); });
    EXPECT_EQ(row.valid, t.valid) << row.group << " " << row.level;
    // For a refused entry only valid has a meaning; the remaining columns of such rows are
    // fillers.
    if (!row.valid) continue;
    EXPECT_EQ(row.file, t.fileName) << row.group << " " << row.level;
    EXPECT_EQ(row.upload, t.upload) << row.group << " " << row.level;
    EXPECT_EQ(row.realtime, t.realtime) << row.group << " " << row.level;
  }
}

TEST_F(RlqLogCoreTest, ANewConfigurationReplacesTheOldRules) {
  // With the first document, "grp" errors are uploaded; the second names no
  // groups at all, so none of the first document's rules may survive.
  core_->applyRecordsConfig(
      "{\"records\":{\"e\":{\"size\":1,\"timing\":2,\"network\":31,\"groups\":\"nav\"}},"
      "\"storge\":{\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"}}}");
  rlq::RecordTarget t;
  // The new storage rule for e still admits every group, so the entry is valid. The level rule now
  // lists only "nav", so "grp" falls through to "e/storage" where the first document gave "grp".
  OnWorker(core_.get(), [&] { t = core_->recordTargetOf(Entry(rlq::kLevelError, "grp", "", "m")); });
  EXPECT_TRUE(t.valid);
  EXPECT_FALSE(t.namedGroup);
  EXPECT_EQ("e/storage", t.fileName);
}

TEST_F(RlqLogCoreTest, ABlacklistedSubtagIsNotRecordedButReachesTheHooks) {
  CoreHook hook;
  core_->addHook(&hook);
  core_->log(rlq::kLevelError, 1, "grp", "noisy", 9, "void f()", "hidden from records");
  core_->log(rlq::kLevelError, 1, "grp", "calm", 9, "void f()", "kept");
  std::vector<std::string> lines;
  // This step does two jobs: it reads the file on the worker, and its end guarantees that the hook
  // has received both entries.
  OnWorker(core_.get(), [&] { lines = NameLines(core_.get(), "grp"); });
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("kept"));
  ASSERT_EQ(2u, hook.lines.size());
  EXPECT_NE(std::string::npos, hook.lines[0].find("[noisy]"));
  EXPECT_NE(std::string::npos, hook.lines[0].find("hidden from records"));
  // The hook lives on the stack, so it is taken out before the test returns. The entry logged next
  // proves that the removal took effect.
  core_->removeHook(&hook);
  core_->log(rlq::kLevelError, 1, "grp", "calm", 9, "void f()", "after removal");
  CoreDrain(core_.get());
  EXPECT_EQ(2u, hook.lines.size());
}

TEST_F(RlqLogCoreTest, TheGroupMaskAndCustomGroupsDecideTheCopies) {
  CoreHook hook;
  core_->addHook(&hook);
  core_->setLevelMask(rlq::kLevelError | rlq::kLevelWarn);
  // With bit 31 set and further bits below it, the value is taken as the id of a custom group
  // instead of a mask; 0x80000000 alone is still tested as a mask bit.
  const uint64_t custom = 0x80000001ull;
  // The steps build on each other and cannot be reordered. The first "a" entry switches the custom
  // id and that name on. After the id is turned off and "b" back on, "a" passes again by its own
  // switch, while "c" passes once and is off from its second entry.
  const struct {
    const char* what;
    std::function<void()> before;
    int level;
    uint64_t groupId;
    const char* group;
    bool reaches;
  } kSteps[] = {
      {"level outside the mask", [] {}, rlq::kLevelInfo, 1, "g", false},
      {"mask group bit 0", [] {}, rlq::kLevelError, 1, "g", true},
      {"mask group bit 1 (off)", [] {}, rlq::kLevelError, 2, "g", false},
      {"0x80000000 tests bit 31", [] {}, rlq::kLevelError, 0x80000000ull, "g", true},
      {"unknown custom group turns itself on", [] {}, rlq::kLevelError, custom, "a", true},
      {"custom group off", [&] { core_->setCustomGroupSwitch(custom, false); }, rlq::kLevelError, custom, "a", false},
      {"its other names are off too", [] {}, rlq::kLevelError, custom, "b", false},
      {"one name on turns the id on", [&] { core_->switchCustomGroupName(custom, "b", true); }, rlq::kLevelError,
       custom, "b", true},
      {"a name keeps its own switch", [] {}, rlq::kLevelError, custom, "a", true},
      {"a new name takes the default (off)", [] {}, rlq::kLevelError, custom, "c", true},
      {"... from its next entry on", [] {}, rlq::kLevelError, custom, "c", false},
  };
  // The count is cumulative because the hook is never emptied; six of the eleven steps add a line.
  size_t expected = 0;
  for (const auto& step : kSteps) {
    step.before();
    core_->log(step.level, step.groupId, step.group, "", 1, "void f()", step.what);
    // Draining after each step ties a wrong count to the step that caused it, and completes the
    // effects that the next step relies on.
    CoreDrain(core_.get());
    if (step.reaches) ++expected;
    EXPECT_EQ(expected, hook.lines.size()) << step.what;
  }
}

TEST_F(RlqLogCoreTest, DeveloperFilesHoldTheDisplayLines) {
  if (!rlq::kDeveloperFilesEnabled) GTEST_SKIP() << "developer files are not built in";
  // The test configuration has no storage rule for debug, so no record is made of this entry. What
  // is found below can only come from the developer file, "paas.main/log".
  core_->log(rlq::kLevelDebug, 1, "paas.main", "t", 3, "void f()", "plain [text]");
  std::vector<std::string> raw;
  OnWorker(core_.get(), [&] {
    std::list<rlq::RollFileInfo> files;
    core_->recordFiles()->fetch("paas.main/log", &files, 0, 0, 0, false);
    for (const auto& f : files) {
      std::ifstream in(f.path);
      std::string line;
      while (std::getline(in, line)) raw.push_back(line);
    }
  });
  ASSERT_EQ(1u, raw.size());
  EXPECT_NE(std::string::npos, raw[0].find("[d][paas.main][t]"));
  EXPECT_NE(std::string::npos, raw[0].find("plain [text]"));  // display lines keep the brackets
  core_->setStorageSwitch(false);
  core_->log(rlq::kLevelDebug, 1, "paas.main", "t", 3, "void f()", "not written");
  CoreDrain(core_.get());
  std::list<rlq::RollFileInfo> after;
  OnWorker(core_.get(), [&] { core_->recordFiles()->fetch("paas.main/log", &after, 0, 0, 0, false); });
  EXPECT_EQ(1u, after.size());
}

TEST_F(RlqLogCoreTest, TwoRealtimeEntriesThreeSecondsApartStartOneUpload) {
  FakeNetworkService network;
  rlq::setService(&network);
  // All three places hold the same local address, so the expected URL does not depend on which
  // host the uploader picks. The fake service keeps the requests for inspection.
  rlq::setUploadHosts({"http://127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1"});
  // "grp" has the timing value 1 and e in its level mask, which makes this entry a realtime
  // trigger. A group such as "quiet", with timing 2, would not start an upload here.
  core_->log(rlq::kLevelError, 1, "grp", "", 1, "void f()", "first");
  CoreDrain(core_.get());
  EXPECT_EQ(1u, network.sentCount());
  // The clock counts microseconds, so this moves it forward by three seconds without any waiting.
  now_ += 3000000;
  core_->log(rlq::kLevelError, 1, "grp", "", 1, "void f()", "second");
  CoreDrain(core_.get());
  EXPECT_EQ(1u, network.sentCount());  // spacing: no second trigger
  const std::string body = network.sent()[0].body;
  EXPECT_EQ(0u, body.find("mode=rlq&content="));
  EXPECT_NE(std::string::npos, body.find("&group=grp&autodiv=log&"));
  EXPECT_EQ(std::string("http://127.0.0.1:1") + rlq::kLogUploadPath, network.sent()[0].params.url);
  // The fake network service is local to this test, so the core has to be destroyed here and not
  // in TearDown, when the service would already be gone.
  core_.reset();  // cancels the request in flight
  EXPECT_EQ(std::vector<int>{network.sent()[0].id}, network.cancelled());
}

// No Pn level is dropped: levels 1 to 9 go to their level's file (uploaded
// when a rule names it, else its storage), level 0, which has no name,
// to the record directory's own storage folder, never uploaded.
TEST_F(RlqLogCoreTest, EveryPnLevelIsRecorded) {
  // P1 is the only level from 1 to 9 with an upload rule, which is why level 9 goes to
  // "P9/storage". Q1 parses to level 0 and accepts all events and pages, yet level 0 must still
  // not be uploaded. The storage value "all" admits levels up to 9.
  core_->applyPnConfig(
      "{\"upload\":{\"P1\":{\"size\":100000,\"timing\":4,\"network\":31,\"events\":\"all\",\"pages\":\"all\"},"
      "\"Q1\":{\"size\":100000,\"timing\":4,\"network\":31,\"events\":\"all\",\"pages\":\"all\"}},"
      "\"storge\":\"all\"}");
  const struct {
    int level;
    const char* file;
    bool upload;
  } kTable[] = {{1, "P1", true}, {9, "P9/storage", false}, {0, "storage", false}};
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.level);
    core_->pnRecord(row.level, "grp", nullptr, "belong", "page", "event", "level " + std::to_string(row.level));
    rlq::RecordTarget t;
    std::vector<std::string> lines;
    // The target is worked out from an entry built by hand with the same level, page and event as
    // the recorded one. Reading the row's file in the same step checks that the real record went
    // where the target says.
    OnWorker(core_.get(), [&] {
      rlq::PnEntry entry;
      entry.level = row.level;
      entry.event = "event";
      entry.page = "page";
      t = core_->pnTargetOf(entry);
      lines = NameLines(core_.get(), row.file);
    });
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(row.file, t.fileName);
    EXPECT_EQ(row.upload, t.upload);
    // Each level has its own file, so exactly one line also shows that no other row was written
    // there.
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\"description\":\"level " + std::to_string(row.level) + "\""))
        << lines[0];
  }
}

TEST_F(RlqLogCoreTest, PostingWithoutAWorkerDropsTheEntry) {
  // The fixture's own core has already started its worker; only the core built below is without
  // one.
  rlq::resetServicesForTest();  // no thread factory
  rlq::LogCore bare;
  rlq::LogCore::Config config;
  config.maxFileCount = 2;
  config.singleFileMaxSize = 1024;
  config.filePrefix = "p";
  config.recordDirectory = dir_.path() + "/bare";
  bare.start(config, 0xff, 0xff);
  EXPECT_FALSE(bare.hasThread());
  // The entry has nowhere to go and is dropped without blocking or failing. Only post() tells the
  // caller, by returning false.
  bare.log(rlq::kLevelError, 1, "grp", "", 1, "void f()", "dropped");
  EXPECT_FALSE(bare.post([] {}, 0));
  EXPECT_EQ(nullptr, bare.cleaner());
}

TEST(RlqRecordFilesTest, TheDirectoryStaysWithinItsBudget) {
  ScratchDir dir;
  // Files of 1000 bytes, ten per name, but 5000 bytes for the directory.
  rlq::RecordFileManager files(10, 1000, "p", dir.path(), 5000, [] { return 20270101120000ull; });
  const std::string line(400, 'x');
  // Twenty lines of 400 bytes make 8000 bytes for each name, less than the 10 files of 1000 that a
  // name may hold. Only the directory budget can therefore bring the 16000 bytes down to 5000.
  for (int i = 0; i < 40; ++i) files.write(i % 2 == 0 ? "a" : "b/storage", line);
  uint64_t total = 0;
  for (const auto& entry : files.rollFiles()) {
    for (const auto& f : entry.second->files()) total += f.size;
    // The file being written is not in files(), so it is added separately; the budget covers it as
    // well.
    total += entry.second->current().size;
  }
  EXPECT_LE(total, 5000u);
  // An empty directory would also meet the upper bound, so this rules out a cleanup that deletes
  // everything.
  EXPECT_GT(total, 0u);
}

TEST(RlqRecordFilesTest, NamesOutsideTheDirectoryAreRefusedAndFetchCreatesNothing) {
  ScratchDir dir;
  rlq::RecordFileManager files(10, 1000, "p", dir.path() + "/rlq");
  // One folder below a name is accepted only for known endings such as "/storage" or "/log", so
  // "a/b" is refused, and so is anything deeper. The null result is what keeps a name from leading
  // out of the directory.
  for (const char* bad : {"../x", "/abs", "a/../../b", "a/b", "", ".", "a/storage/x"}) {
    EXPECT_EQ(nullptr, files.rollFileFor(bad)) << bad;
  }
  std::list<rlq::RollFileInfo> out;
  files.fetch("never", &out, 0, 0, 0, false);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(rlq::fileExists(dir.path() + "/rlq/never"));
  // Neither the refused names nor the fetch of an unknown one may leave an entry behind.
  EXPECT_TRUE(files.rollFiles().empty());
}

}  // namespace
