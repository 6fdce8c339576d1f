#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/tests/cloud_update_test_support.h"

namespace {

using cloud_update_test::DownloadedMessage;
using cloud_update_test::UpdateStoreFixture;
using cloud_update_test::UpdateTestView;
using cloud_update_test::WriteUpdatePackage;
using style_cloud::CZvCloudResUpdateOperator;
using style_cloud::kCloudDefaultThemeId;

// A downloaded package goes from the logic thread to a pool thread (parse,
// unpack) and back to the logic thread (switch, status), while a style
// service thread keeps loading from the theme.
TEST(CloudResUpdateOperatorMtTest, DownloadedBundleRoundTripsAcrossThreads) {
  UpdateStoreFixture store;
  CZvCloudResUpdateOperator op(&store, nullptr);
  UpdateTestView view(&op, 5, /*threaded=*/true);

  op.triggerCloudResUpdate(kCloudDefaultThemeId, 5, view.engineProxy(), 0, "", false);
  const auto main = view.proxy.lastOf(1);
  ASSERT_NE(0, main.reqId);
  EXPECT_EQ(style_cloud::MapCloudResourceRequestParam::kReqModeExplicit, main.reqMode);
  EXPECT_EQ(1, op.getDefaultBundleStatus(1));

  const std::string zip = store.scratch() + "/main.zip";
  ASSERT_TRUE(WriteUpdatePackage(zip, "20240102", {{"icons_1234567890.data", "ICONS"}}));

  std::atomic<bool> stop{false};
  std::atomic<int32_t> served{0};
  std::thread reader([&] {
    while (!stop.load()) {
      uint8_t* buffer = nullptr;
      uint64_t version = 0;
      bool readBackup = true;
      const int32_t size = op.loadThemeResource(kCloudDefaultThemeId, 1, reinterpret_cast<const int8_t*>("icons"),
                                                &buffer, version, readBackup, 5, "");
      if (size > 0) served.store(size);
      free(buffer);
      op.getBundleStatus(kCloudDefaultThemeId, 1);
      std::this_thread::yield();
    }
  });

  const std::string text = DownloadedMessage(main.bundleName, "20240102", zip);
  view.postToMessageExecutor([&op, &view, text, main] { op.processCloudResMsg(&view, text.c_str(), main.reqId, 1); });
  ASSERT_TRUE(view.waitForAnswers(1));
  // Once the reader has seen the new store the switch is visible to the
  // style service's threads.
  for (int i = 0; i < 60000 && served.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop.store(true);
  reader.join();
  view.drain();

  EXPECT_EQ(std::vector<bool>{true}, view.answers());
  EXPECT_TRUE(view.handledOnLogic());
  EXPECT_EQ(5, served.load());
  EXPECT_EQ(2, op.getDefaultBundleStatus(1));
  std::string version;
  EXPECT_TRUE(op.getBundleVersion(kCloudDefaultThemeId, 1, version));
  EXPECT_EQ("20240102", version);
  EXPECT_EQ(1, view.mainBundleUpdates());
  // The first package of the run asks again at once, in mode 14.
  EXPECT_EQ(style_cloud::MapCloudResourceRequestParam::kReqModeRepeat, view.proxy.lastOf(1).reqMode);
  // The handled request is closed.
  EXPECT_EQ(nullptr, op.getEngineResTable()->FindRecord(main.reqId));
}

}  // namespace
