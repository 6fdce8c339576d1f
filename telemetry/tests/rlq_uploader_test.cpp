// The log uploader on the test's thread (it plays the worker): the form and
// request it sends, what each answer does to the file, the queue rules, the
// mobile budget, bodies of whole lines, and the endpoints.
#include "telemetry/rlq_uploader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_record_obfuscation.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_util.h"
#include "telemetry/tests/rlq_test_support.h"

namespace {

using namespace rlq_test;  // NOLINT

constexpr int64_t kNowUs = 1798800000LL * 1000000;
constexpr char kLogHost[] = "http://log.test";
constexpr char kDataHost[] = "https://data.test";
constexpr char kTestDataHost[] = "http://testdata.test";

std::string FormField(const std::string& form, const std::string& name) {
  const std::string key = name + "=";
  size_t at = form.find(key);
  while (at != std::string::npos && at != 0 && form[at - 1] != '&') at = form.find(key, at + 1);
  if (at == std::string::npos) return "<missing>";
  const size_t end = form.find('&', at);
  return UrlDecode(form.substr(at + key.size(), end - at - key.size()));
}

std::string Obfuscated(const std::string& text) {
  std::string line;
  EXPECT_TRUE(rlq::obfuscateRecord(text, &line));
  return line;
}

class RlqUploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rlq::resetServicesForTest();
    rlq::setService(&network_);
    rlq::setUploadHosts({kLogHost, kDataHost, kTestDataHost});
    files_ = std::make_unique<rlq::RecordFileManager>(10, 1 << 20, "p", dir_.path(), rlq::kRecordDirectoryBudget,
                                                      [] { return 20270101120000ull; });
    uploader_ = std::make_unique<rlq::LogUploader>([] { return kNowUs; });
    uploader_->init(nullptr, files_.get(), dir_.path(), false);
  }
  void TearDown() override {
    uploader_.reset();
    files_.reset();
    rlq::resetServicesForTest();
    rlq::setUploadHosts({});
  }
  // Writes the texts as record lines of `name` and returns its file paths.
  std::vector<std::string> Write(const std::string& name, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) files_->write(name, Obfuscated(t));
    std::list<rlq::RollFileInfo> listed;
    files_->fetch(name, &listed, 0, 0, 0, false);
    std::vector<std::string> paths;
    for (const auto& f : listed) paths.push_back(f.path);
    return paths;
  }
  void Answer(int status, const std::string& body) {
    const std::vector<rlq_test::SentRequest> sent = network_.sent();
    ASSERT_FALSE(sent.empty());
    uploader_->finishOnWorker(sent.back().id, status, body, 0, true);
  }

  ScratchDir dir_;
  FakeNetworkService network_;
  std::unique_ptr<rlq::RecordFileManager> files_;
  std::unique_ptr<rlq::LogUploader> uploader_;
};

TEST_F(RlqUploaderTest, TheFormAndTheRequestGoThroughTheNetworkService) {
  const std::vector<std::string> paths = Write("i", {"[t][i][grp] one & two", "line two"});
  ASSERT_EQ(1u, paths.size());
  uploader_->upload(paths, "i", false, false);
  ASSERT_EQ(1u, network_.sentCount());
  const rlq_test::SentRequest sent = network_.sent()[0];
  EXPECT_EQ(std::string(kLogHost) + rlq::kLogUploadPath, sent.params.url);
  EXPECT_EQ(orvo_app::INetworkService::kMethodPost, sent.params.method);
  EXPECT_EQ("application/x-www-form-urlencoded", sent.params.headers.at("Content-Type"));
  EXPECT_EQ(1, sent.params.noCompress);
  EXPECT_EQ(0, sent.params.bodyFromParams);
  EXPECT_EQ((std::list<std::string>{"channel", "diu", "div", "_ozkmd5"}), sent.params.signParams);
  EXPECT_EQ(rlq::kSendCallerTag, sent.callerTag);
  EXPECT_EQ(0u, sent.body.find("mode=rlq&content="));
  EXPECT_EQ("[t][i][grp] one & two\nline two", FormField(sent.body, "content"));
  EXPECT_EQ(std::to_string(kNowUs / 1000), FormField(sent.body, "uploadTime"));
  EXPECT_EQ("1", FormField(sent.body, "env"));          // none set
  EXPECT_EQ("0", FormField(sent.body, "environment"));  // Wi-Fi
  EXPECT_EQ("i", FormField(sent.body, "group"));
  EXPECT_EQ("log", FormField(sent.body, "autodiv"));
  EXPECT_EQ('&', sent.body.back());
}

TEST_F(RlqUploaderTest, OnlyANumericCodeOneConfirmsAndDeletesTheFile) {
  const struct {
    int status;
    std::string body;
    bool deleted;
  } kTable[] = {
      {200, "{\"code\":1}", true},
      {200, "{\"code\":\"1\"}", false},
      {200, "{\"code\":0}", false},
      {200, "not json", false},
      {500, "{\"code\":1}", false},
      {200, "{}", false},
      // JSON only to a lenient parser: nothing after the object, no key twice.
      {200, std::string("{\"code\":1}\0{\"code\":0}", 21), false},
      {200, "{\"code\":1} and more", false},
      {200, "{\"code\":0,\"code\":1}", false},
  };
  int n = 0;
  for (const auto& row : kTable) {
    const std::vector<std::string> paths = Write("g" + std::to_string(n++), {"a record line"});
    ASSERT_EQ(1u, paths.size());
    uploader_->upload(paths, "g" + std::to_string(n - 1), false, false);
    Answer(row.status, row.body);
    EXPECT_EQ(!row.deleted, rlq::fileExists(paths[0])) << row.body.c_str() << " " << row.status;
    EXPECT_EQ(-1, uploader_->currentRequestId());
  }
}

TEST_F(RlqUploaderTest, APathQueuedTwiceIsQueuedOnce) {
  const std::vector<std::string> a = Write("a", {"first file"});
  const std::vector<std::string> b = Write("b", {"second file"});
  uploader_->upload(a, "a", false, false);
  EXPECT_EQ(1u, network_.sentCount());
  // In flight: queued, not sent; the in-flight path and a repeat are refused.
  uploader_->upload({b[0], b[0], a[0]}, "b", false, false);
  EXPECT_EQ(1u, network_.sentCount());
  EXPECT_EQ(1u, uploader_->queuedCount());
  EXPECT_EQ(2u, uploader_->knownPathCount());
  Answer(200, "{\"code\":1}");
  ASSERT_EQ(2u, network_.sentCount());
  EXPECT_EQ("second file", FormField(network_.sent()[1].body, "content"));
}

TEST_F(RlqUploaderTest, WithoutAUsableNetworkEverythingStaysQueued) {
  network_.type = 0;
  const std::vector<std::string> a = Write("a", {"kept for later"});
  uploader_->upload(a, "a", false, false);
  EXPECT_EQ(0u, network_.sentCount());
  EXPECT_EQ(1u, uploader_->queuedCount());
  EXPECT_TRUE(rlq::fileExists(a[0]));
}

TEST_F(RlqUploaderTest, OverAMobileNetworkAGroupWithoutBudgetSendsNothing) {
  network_.type = 3;
  const std::vector<std::string> a = Write("a", {"no budget for a"});
  uploader_->upload(a, "a", false, false);
  EXPECT_EQ(0u, network_.sentCount());
  EXPECT_EQ(0u, uploader_->queuedCount());
  EXPECT_EQ(0u, uploader_->knownPathCount());
  EXPECT_TRUE(rlq::fileExists(a[0]));
  EXPECT_EQ("1", std::string("1"));
  // With a budget it goes, and is counted against it.
  uploader_->updateTrafficConfig({{"a", 1000}});
  uploader_->upload(a, "a", false, false);
  ASSERT_EQ(1u, network_.sentCount());
  EXPECT_EQ("1", FormField(network_.sent()[0].body, "environment"));
  EXPECT_EQ(1000u - std::string("no budget for a").size(), uploader_->getRemainSize("a"));
}

TEST_F(RlqUploaderTest, ABodyHoldsWholeLinesAndTheFileGoesOnlyWhenAllWasConfirmed) {
  // Lines of 3000 characters: each needs its 3000 bytes in the form, so one
  // body takes at most 136 of them.
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(std::to_string(1000 + i) + std::string(2996, 'x'));
  const std::vector<std::string> paths = Write("big", texts);
  ASSERT_EQ(1u, paths.size());
  uploader_->upload(paths, "big", false, false);
  ASSERT_EQ(1u, network_.sentCount());
  const std::string first = FormField(network_.sent()[0].body, "content");
  EXPECT_LE(network_.sent()[0].body.size(), rlq::kUploadBodyBytes);
  const size_t firstLines = std::count(first.begin(), first.end(), '\n') + 1;
  EXPECT_LT(firstLines, texts.size());
  EXPECT_EQ(0u, first.find(texts[0]));
  EXPECT_EQ(first.size() - texts[firstLines - 1].size(), first.rfind(texts[firstLines - 1]));  // whole last line
  Answer(200, "{\"code\":1}");
  EXPECT_TRUE(rlq::fileExists(paths[0]));  // the rest is still to go
  ASSERT_EQ(2u, network_.sentCount());
  const std::string second = FormField(network_.sent()[1].body, "content");
  EXPECT_EQ(0u, second.find(texts[firstLines]));
  EXPECT_EQ(texts.size(), firstLines + std::count(second.begin(), second.end(), '\n') + 1);
  Answer(200, "{\"code\":1}");
  EXPECT_FALSE(rlq::fileExists(paths[0]));
}

// A line that does not decipher is skipped and counted: the file's good
// lines go in one upload, the confirmed file is removed, and a later upload
// finds nothing to send again. A file of damaged lines alone is removed
// without a request.
TEST_F(RlqUploaderTest, AFileWithADamagedLineIsSentOnceWithoutIt) {
  const std::vector<std::string> paths = Write("broken", {"text one", "text two"});
  ASSERT_EQ(1u, paths.size());
  {
    std::ofstream out(paths[0], std::ios::app);
    // The roll file puts its separator before each line but the first.
    out << "\n%ZZnot-a-record\n" << Obfuscated("text four");
  }
  uploader_->upload(paths, "broken", false, false);
  ASSERT_EQ(1u, network_.sentCount());
  EXPECT_EQ("text one\ntext two\ntext four", FormField(network_.sent()[0].body, "content"));
  Answer(200, "{\"code\":1}");
  EXPECT_FALSE(rlq::fileExists(paths[0]));
  EXPECT_EQ(1u, uploader_->skippedLineCount());
  EXPECT_EQ(0u, uploader_->knownPathCount());
  // The next upload of the name sends nothing again.
  std::list<rlq::RollFileInfo> listed;
  files_->fetch("broken", &listed, 0, 0, 0, false);
  EXPECT_TRUE(listed.empty());
  uploader_->upload(paths, "broken", false, false);
  EXPECT_EQ(1u, network_.sentCount());

  const std::vector<std::string> damaged = Write("damaged", {"gone"});
  ASSERT_EQ(1u, damaged.size());
  {
    std::ofstream out(damaged[0], std::ios::trunc);
    out << "%ZZone\n%ZZtwo\n";
  }
  uploader_->upload(damaged, "damaged", false, false);
  EXPECT_EQ(1u, network_.sentCount());
  EXPECT_FALSE(rlq::fileExists(damaged[0]));
  EXPECT_EQ(3u, uploader_->skippedLineCount());
}

TEST_F(RlqUploaderTest, AMismatchedAnswerFreesTheInFlightPath) {
  const std::vector<std::string> a = Write("a", {"in flight"});
  uploader_->upload(a, "a", false, false);
  ASSERT_EQ(1u, network_.sentCount());
  uploader_->finishOnWorker(network_.sent()[0].id + 100, 200, "{\"code\":1}", 0, true);
  EXPECT_EQ(-1, uploader_->currentRequestId());
  EXPECT_TRUE(rlq::fileExists(a[0]));
  uploader_->upload(a, "a", false, false);  // may go again
  EXPECT_EQ(2u, network_.sentCount());
}

TEST_F(RlqUploaderTest, PnGoesToTheTestHostOnlyInEnvironmentOne) {
  const struct {
    int env;  // 0: never set
    const char* host;
  } kTable[] = {{0, kDataHost}, {7, kDataHost}, {2, kDataHost}, {1, kTestDataHost}, {3, kDataHost}};
  int n = 0;
  for (const auto& row : kTable) {
    if (row.env != 0) rlq::initNetEnv(row.env);
    const std::string name = "P" + std::to_string(1 + n++ % 9);
    const std::vector<std::string> paths = Write(name, {"{\"level\":\"P1\"}" + std::to_string(n)});
    uploader_->upload({paths.back()}, name, false, true);
    ASSERT_EQ(static_cast<size_t>(n), network_.sentCount());
    EXPECT_EQ(std::string(row.host) + rlq::kPnUploadPath, network_.sent().back().params.url) << row.env;
    Answer(200, "{\"code\":1}");
  }
}

TEST_F(RlqUploaderTest, AFailureDropsTheQueuedItemsOfItsKind) {
  const std::vector<std::string> g1 = Write("g1", {"group one"});
  const std::vector<std::string> g2 = Write("g2", {"group two"});
  const std::vector<std::string> s1 = Write("s1", {"[s1] storage"});
  const std::vector<std::string> p1 = Write("P1", {"pn one"});
  uploader_->upload(g1, "g1", false, false);  // in flight
  uploader_->upload(g2, "g2", false, false);
  uploader_->upload(s1, "s1", true, false);
  uploader_->upload(p1, "P1", false, true);
  EXPECT_EQ(3u, uploader_->queuedCount());
  uploader_->finishOnWorker(network_.sent()[0].id, 500, "down", 20, false);
  // g2 dropped, the storage and Pn items stay; with a Pn item left it goes on.
  ASSERT_EQ(2u, network_.sentCount());
  EXPECT_EQ("s1", FormField(network_.sent()[1].body, "group"));
  EXPECT_EQ(1u, uploader_->queuedCount());
  EXPECT_TRUE(rlq::fileExists(g2[0]));
}

TEST(RlqUploaderFormTest, UrlEncoding) {
  EXPECT_EQ("aZ09-_.~", rlq::urlEncode("aZ09-_.~"));
  EXPECT_EQ("a+b%26c%3D%0A%25%C3%A9", rlq::urlEncode("a b&c=\n%\xC3\xA9"));
  EXPECT_EQ(rlq::urlEncode("a b&c=\n%").size(), rlq::urlEncodedLength("a b&c=\n%"));
}

}  // namespace
