// The host's answer to a bundle request, decoded on the pool, and the path
// themes that serve plain files or the engine's resource proxy.
#include "style/cloud/cloud_res_msg_task.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_path_theme.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/tests/cloud_test_support.h"
#include "style/cloud/tests/cloud_theme_test_support.h"

namespace style_cloud {
namespace {

// An answer with status 1 is an array whose first element describes the downloaded package.
constexpr const char* kMsgTaskDownloaded =
    "[{\"name\":\"orvo_main\",\"version\":\"20240102\",\"path\":\"/data/p.zip\",\"size\":1234}]";

// Status 1 selects the array form, while 0 and 2 select an object with a numeric code. A text in
// the wrong form is refused even if it is valid JSON, and numbers are not taken from strings or
// strings from numbers.
TEST(CloudResMsgParseTest, MessagesAreReadStrictlyInTheFormTheStatusSelects) {
  struct Case {
    int32_t status;
    const char* text;
    bool ok;
  } cases[] = {
      {1, kMsgTaskDownloaded, true},
      {1, "[{\"name\":\"a\",\"version\":\"1\",\"path\":\"/p\"}]", true},  // size is optional
      {1, "[7]", false},                                                  // first element not an object
      {1, "[]", false},
      {1, "{\"name\":\"a\",\"version\":\"1\",\"path\":\"/p\"}", false},          // not an array
      {1, "[{\"name\":\"a\",\"version\":\"1\"}]", false},                        // no path
      {1, "[{\"name\":\"a\",\"version\":\"../../x\",\"path\":\"/p\"}]", false},  // version names a store
      {1, "[{\"name\":\"a\",\"version\":\"1\",\"path\":\"/p\",\"size\":1e12}]", false},
      {1, "[{\"name\":\"a\",\"version\":7,\"path\":\"/p\"}]", false},
      {0, "{\"code\":101,\"codeMsg\":\"refused\",\"bundle\":\"orvo_main\"}", true},
      {2, "{\"code\":3}", true},
      {0, "{\"code\":\"101\"}", false},
      {0, "[{\"code\":101}]", false},
      {0, "not json", false},
  };
  for (const Case& c : cases) {
    // A new message for each case, so fields read from one text cannot carry over to the next.
    MapCloudResMessage message;
    EXPECT_EQ(CZvCloudResMsgProcessTask::parseMessage(c.text, c.status, message), c.ok) << c.text;
  }
  MapCloudResMessage downloaded;
  ASSERT_TRUE(CZvCloudResMsgProcessTask::parseMessage(kMsgTaskDownloaded, 1, downloaded));
  EXPECT_EQ(downloaded.bundleName, "orvo_main");
  EXPECT_EQ(downloaded.version, "20240102");
  EXPECT_EQ(downloaded.path, "/data/p.zip");
  EXPECT_EQ(downloaded.size, 1234);
  // The download form has no code, and it stays 0, which processBundleDLState takes as the sign of
  // success.
  EXPECT_EQ(downloaded.code, 0);
  MapCloudResMessage refused;
  ASSERT_TRUE(
      CZvCloudResMsgProcessTask::parseMessage("{\"code\":101,\"codeMsg\":\"no\",\"bundle\":\"b\"}", 0, refused));
  EXPECT_EQ(refused.code, 101);
  EXPECT_EQ(refused.codeMsg, "no");
  // Both forms fill the same field: the download from "name", the refusal from "bundle".
  EXPECT_EQ(refused.bundleName, "b");
}

// Links a theme with one bundle to a request tracker and a fake view, whose receiver and sink
// record what the task passes on. A test can thus see both outcomes: a message for the operator or
// a report to the host.
class CloudResMsgTaskTest : public ::testing::Test {
 protected:
  // The tracker keeps the address of links_, and links_ uses the loader of env_, so the members
  // must stay declared in this order.
  CloudResMsgTaskTest() : links_(nullptr, env_.loader()), tracker_(&links_) {
    MapBundleConfigTable table;
    // The key 1 is the resource type under which bundle() looks the bundle up.
    table[1] = {1, 0, "main_bundle_", "orvo_main", 255, 1, 0};
    theme_ = std::make_unique<CZvCloudResTheme>("f_standard", &tracker_, env_.rootDir(), table);
    view_.receiver = &receiver_;
    view_.sink = &sink_;
  }

  // An open request of the main bundle that wants its outcome reported.
  std::shared_ptr<CloudResRequestRecord> openRequest(int32_t id, uint32_t mode) {
    auto record = std::make_shared<CloudResRequestRecord>();
    record->themeId = "f_standard";
    record->resType = 1;
    record->requestId = static_cast<uint32_t>(id);
    record->reqMode = mode;
    record->notifyAsync = 1;
    record->secondText = "extra";
    // Counts how often the request is completed, so that a test can tell one completion from none
    // or from two.
    record->completionHook = [this] { ++completions_; };
    tracker_.AddRecord(record);
    return record;
  }

  // Runs the task on the calling thread, so its effects can be checked as soon as this returns.
  void run(const std::string& text, int32_t id, int32_t mode, int32_t status, uint32_t type = 1) {
    vitrel::SmartPtr<CZvCloudResMsgProcessTask> task =
        vitrel::MakeSmart<CZvCloudResMsgProcessTask>(&view_, theme_.get(), text, id, mode, status, type);
    task->Run();
  }

  // The pointer is used unchecked because the constructor put type 1 into the table.
  CZvCloudResBundle& bundle() { return *theme_->findBundle(1); }

  cloud_test::CloudStoreEnv env_;
  cloud_test::CloudLinks links_;
  CloudResRequestTracker tracker_;
  std::unique_ptr<CZvCloudResTheme> theme_;
  cloud_test::RecordingReceiver receiver_;
  cloud_test::RecordingStatusSink sink_;
  cloud_test::FakeCloudView view_;
  int completions_ = 0;
};

// Only code 0 together with status 1 lets the package be unpacked. Code 101 counts as a refusal
// when the request had mode 0, but as a failed download with mode 11.
TEST_F(CloudResMsgTaskTest, DownloadStateFollowsCodeStatusAndRequestMode) {
  struct Case {
    int32_t code;
    int32_t status;
    int32_t mode;
    MapCloudResBundleDLState state;
    bool unpack;
  } cases[] = {
      {0, 1, 0, kBundleDLStateReceived, true},        {0, 2, 0, kBundleDLStateDownloadFailed, false},
      {101, 1, 0, kBundleDLStateRefused, false},      {101, 0, 11, kBundleDLStateDownloadFailed, false},
      {7, 1, 0, kBundleDLStateDownloadFailed, false},
  };
  for (const Case& c : cases) {
    // The text is a mere filler, since the message goes straight to processBundleDLState and
    // nothing is parsed.
    CZvCloudResMsgProcessTask task(&view_, theme_.get(), "{}", 1, c.mode, c.status, 1);
    // Set again for each case, so the state found afterwards was set by this call.
    bundle().setDlState(kBundleDLStateRequested);
    MapCloudResMessage message;
    message.code = c.code;
    EXPECT_EQ(task.processBundleDLState(message), c.unpack) << c.code << " " << c.status << " " << c.mode;
    EXPECT_EQ(bundle().dlState(), c.state) << c.code << " " << c.status << " " << c.mode;
  }
  // No bundle of the type: nothing changes.
  CZvCloudResMsgProcessTask other(&view_, theme_.get(), "{}", 1, 0, 1, 9);
  // The task above has type 9, which the table does not contain, so this state must survive the
  // call.
  bundle().setDlState(kBundleDLStateRequested);
  EXPECT_FALSE(other.processBundleDLState(MapCloudResMessage()));
  EXPECT_EQ(bundle().dlState(), kBundleDLStateRequested);
}

TEST_F(CloudResMsgTaskTest, UsableDownloadGoesToTheOperatorWithItsRequestId) {
  openRequest(17, 11);
  run(kMsgTaskDownloaded, 17, 11, kCloudResMsgStatusDownloaded);
  ASSERT_EQ(receiver_.messages.size(), 1u);
  // The JSON text contains no request id; the task adds its own, so that the operator's later
  // report can find the request.
  EXPECT_EQ(receiver_.messages[0].requestId, 17u);
  EXPECT_EQ(receiver_.messages[0].version, "20240102");
  EXPECT_EQ(receiver_.messages[0].path, "/data/p.zip");
  EXPECT_EQ(bundle().dlState(), kBundleDLStateReceived);
  // The operator reports later: the request stays open.
  EXPECT_TRUE(sink_.reports.empty());
  // Closing the record here would leave the operator's result without a request to answer.
  EXPECT_NE(tracker_.FindRecord(17), nullptr);
}

// Whatever goes wrong, the host gets one report, the completion hook runs once and the record is
// gone, so no request is left waiting.
TEST_F(CloudResMsgTaskTest, EveryFailureIsReportedToTheHostAndClosesTheRequest) {
  struct Case {
    const char* text;
    int32_t mode;
    int32_t status;
    bool withOperator;
    MapCloudResBundleDLState state;
  } cases[] = {
      // A refusal of a request made without a mode.
      {"{\"code\":101,\"codeMsg\":\"refused\",\"bundle\":\"orvo_main\"}", 0, 0, true, kBundleDLStateRefused},
      {"{\"code\":5,\"codeMsg\":\"lost\",\"bundle\":\"orvo_main\"}", 11, 0, true, kBundleDLStateDownloadFailed},
      {"[{\"name\":\"orvo_main\"}]", 11, 1, true, kBundleDLStateRequested},  // parse error
      {kMsgTaskDownloaded, 11, 1, false, kBundleDLStateRequested},           // no operator attached
      {"", 11, 1, true, kBundleDLStateRequested},
  };
  int32_t id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new id for each case keeps the tracker from finding the record of an earlier one.
    ++id;
    sink_.reports.clear();
    completions_ = 0;
    // Without a receiver even a good download counts as failed, and the bundle stays at Requested
    // because nobody took the package.
    view_.receiver = c.withOperator ? &receiver_ : nullptr;
    bundle().setDlState(kBundleDLStateRequested);
    openRequest(id, static_cast<uint32_t>(c.mode));
    run(c.text, id, c.mode, c.status);
    // A text that cannot be parsed also leaves the state alone; only a message that was understood
    // moves it.
    EXPECT_EQ(bundle().dlState(), c.state);
    ASSERT_EQ(sink_.reports.size(), 1u);
    EXPECT_EQ(sink_.reports[0].first, view_.id);
    EXPECT_EQ(sink_.reports[0].second.themeId, "f_standard");
    EXPECT_EQ(sink_.reports[0].second.requestId, id);
    EXPECT_EQ(sink_.reports[0].second.status, kThemeResUpdateFailed);
    EXPECT_EQ(sink_.reports[0].second.secondText, "extra");
    EXPECT_EQ(completions_, 1);
    EXPECT_EQ(tracker_.FindRecord(id), nullptr);
  }
  // Checked over all cases together: no failure reached the operator, even where one was attached.
  EXPECT_TRUE(receiver_.messages.empty());
  // Without a view nobody can be told; the request stays until it expires.
  openRequest(50, 0);
  vitrel::SmartPtr<CZvCloudResMsgProcessTask> orphan =
      vitrel::MakeSmart<CZvCloudResMsgProcessTask>(nullptr, theme_.get(), kMsgTaskDownloaded, 50, 0, 1, 1);
  orphan->Run();
  // The download itself was good, so the absent view alone keeps the task from acting on it.
  EXPECT_NE(tracker_.FindRecord(50), nullptr);
}

// ---------------------------------------------------------------------------
// Path themes

class CloudPathThemeTest : public ::testing::Test {
 protected:
  // mkdir makes one level only, so a parent has to be made before its child.
  std::string makeDir(const std::string& name) {
    const std::string path = dir_.path() + "/" + name;
    mkdir(path.c_str(), 0755);
    return path;
  }
  void writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this function only, which is why the helper must return void.
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  std::string load(CZvPathResTheme& theme, const std::string& key, uint64_t* version,
                   const RequiceResProxyFunc* request = nullptr) {
    uint8_t* bytes = nullptr;
    // Starts at 99, a value no test expects, so a version of 0 must have been set by the theme.
    uint64_t v = 99;
    bool readBackup = true;
    const int32_t size =
        theme.loadCloudResource(reinterpret_cast<const int8_t*>(key.c_str()), 1, &bytes, v, readBackup, "", request);
    // A size of zero or less means that nothing was loaded, and the bytes are not looked at.
    std::string out = size > 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)) : "<none>";
    if (size > 0) {
      // Reads one byte beyond the size, so each source has to allocate that byte too; the proxy
      // below takes 5 for its 4.
      EXPECT_EQ(bytes[size], 0);  // NUL behind the bytes
    }
    // The caller owns the buffer. It is still null when nothing was loaded, and free accepts that.
    free(bytes);
    if (version != nullptr) *version = v;
    return out;
  }
  bool check(CZvPathResTheme& theme, const std::string& key, const RequiceResProxyFunc* request = nullptr) {
    return theme.checkCloudResource(reinterpret_cast<const int8_t*>(key.c_str()), 1, request);
  }

  qtk_test::TempDir dir_;
};

TEST_F(CloudPathThemeTest, ByPathTheFirstMatchingFileIsReadWithTheVersionOfItsName) {
  const std::string versioned = makeDir("versioned");
  makeDir("versioned/styles");
  // The 12 in the name becomes the version, while road.dat has no number and gives 0.
  writeFile(versioned + "/styles/road_12.dat", "ROAD12");
  const std::string plain = makeDir("plain");
  writeFile(plain + "/road.dat", "ROAD");

  CZvPathResTheme first("1234", 2, versioned);
  uint64_t version = 0;
  EXPECT_EQ(load(first, "road", &version), "ROAD12");  // found below the path
  EXPECT_EQ(version, 12u);
  EXPECT_TRUE(check(first, "road"));
  EXPECT_FALSE(check(first, "rail"));
  EXPECT_EQ(load(first, "rail", nullptr), "<none>");
  EXPECT_EQ(first.getBundleStatus(1), kBundleStatusReady);
  EXPECT_EQ(first.isPathTheme(), 1);

  CZvPathResTheme second("5678", 0, plain);
  EXPECT_EQ(load(second, "road", &version), "ROAD");
  EXPECT_EQ(version, 0u);

  // A path theme selected again takes the new path.
  second.setPathAndKind(versioned, 2);
  // The old directory held a file for the same key, so ROAD12 shows that the earlier path is no
  // longer used.
  EXPECT_EQ(load(second, "road", nullptr), "ROAD12");
  // With an empty path the theme never becomes ready and finds nothing.
  CZvPathResTheme empty("9", 2, "");
  EXPECT_EQ(empty.getBundleStatus(1), kBundleStatusNotReady);
  EXPECT_FALSE(check(empty, "road"));
  EXPECT_EQ(load(empty, "road", nullptr), "<none>");
}

TEST_F(CloudPathThemeTest, ByProxyOnlyACallableFunctionFindsOrLoads) {
  CZvPathResTheme theme("42", kThemeStorageByProxy, "");
  // Ready in spite of the empty path, because the proxy and not a directory supplies the
  // resources.
  EXPECT_EQ(theme.getBundleStatus(1), kBundleStatusReady);
  EXPECT_FALSE(check(theme, "road"));
  EXPECT_EQ(load(theme, "road", nullptr), "<none>");
  // An empty function object behind a valid pointer is a case apart from the null pointer above;
  // calling it would throw if it were not tested first.
  const RequiceResProxyFunc none;
  EXPECT_FALSE(check(theme, "road", &none));
  EXPECT_EQ(load(theme, "road", nullptr, &none), "<none>");

  std::vector<std::string> asked;
  const RequiceResProxyFunc proxy = [&asked](const std::string& themeId, const std::string& name, uint8_t** out,
                                             uint64_t& version) -> int32_t {
    asked.push_back(themeId + ":" + name);
    // Returning 0 with the output left alone is how the proxy says that it has no such resource.
    if (name != "road") return 0;
    *out = static_cast<uint8_t*>(malloc(5));
    // Copies five bytes with the NUL but reports four, as the size does not count the terminator.
    memcpy(*out, "PROX", 5);
    version = 3;
    return 4;
  };
  EXPECT_TRUE(check(theme, "road", &proxy));  // the buffer is freed at once
  EXPECT_FALSE(check(theme, "rail", &proxy));
  uint64_t version = 0;
  EXPECT_EQ(load(theme, "road", &version, &proxy), "PROX");
  EXPECT_EQ(version, 3u);
  // Each check asks the proxy just as a load does, and the load asks again for "road", so no
  // result is kept between calls.
  EXPECT_EQ(asked, (std::vector<std::string>{"42:road", "42:rail", "42:road"}));
}

}  // namespace
}  // namespace style_cloud
