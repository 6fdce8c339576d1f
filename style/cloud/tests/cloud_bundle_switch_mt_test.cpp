// A bundle switched on the logic thread while style-load threads read its
// resources and its on-demand list, and download answers arrive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_data/online_data/online_data_constants.h"
#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "qtk/tests/temp_dir.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/tests/cloud_test_support.h"
#include "style/cloud/tests/cloud_theme_test_support.h"

namespace style_cloud {
namespace {

constexpr const char* kSwitchTheme = "theme_mt";
// The count has to stay even: round r switches to versions[(r + 1) % 2], so round 0 goes to
// "20240103" and round 59 to "20240102", the store whose name the last check expects.
constexpr int kSwitchRounds = 60;
constexpr int64_t kSwitchWaitMs = 120000;

TEST(CloudBundleSwitchMtTest, LoadsSeeOneWholeVersionWhileSwitchesReplaceStoreAndOnDemandList) {
  cloud_test::CloudStoreEnv env;
  cloud_test::RecordingDownloads downloads;
  cloud_test::CloudLinks links(&downloads, env.loader());
  CloudResRequestTracker tracker(&links);

  // The stores of two versions, each with its own on-demand list.
  const char* versions[] = {"20240102", "20240103"};
  // The digits at the end of the icons name are the version that a load reports: i = 0 gives
  // 1234567890 and i = 1 gives 1234567891. The body carries the date as well, so a reader can tell
  // which store each half of its answer came from.
  for (int i = 0; i < 2; ++i) {
    const std::string list =
        cloud_test::EncodeOnDemandList(versions[i], {{"texture_25", "7", "http://127.0.0.1:1/tex"}});
    const std::string zip = env.zipBytes(cloud_test::WithMd5List(
        {{"assets_info_1234567890.data", cloud_test::AssetsInfoOf(1, versions[i])},
         {"res_ondemand_25_1234567890.data", cloud_test::ZlibOf(list)},
         {"icons_123456789" + std::to_string(i) + ".data", std::string("ICONS") + versions[i]}}));
    CloudBundleSettings writer;
    writer.engineVer = kCloudEngineVersion;
    writer.rootDir = env.rootDir();
    writer.bundleName = "main";
    writer.dbPrefix = "main_bundle_";
    writer.themeID = kSwitchTheme;
    writer.resType = 1;
    std::vector<std::string> changed;
    // A temporary bundle without a tracker is enough to write a store. Its root directory, prefix,
    // theme and type must equal those of the bundle opened below, or that one would look
    // elsewhere.
    ASSERT_TRUE(CZvCloudResBundle(nullptr, 1, writer, 0, 0)
                    .writeBundleDB(reinterpret_cast<const int8_t*>(zip.data()), static_cast<int32_t>(zip.size()),
                                   versions[i], kBundleListStoreName, changed));
  }

  CloudBundleSettings config;
  config.engineVer = kCloudEngineVersion;
  config.rootDir = env.rootDir();
  config.bundleName = "main";
  config.dbPrefix = "main_bundle_";
  config.themeID = kSwitchTheme;
  config.resType = 1;
  CZvCloudResBundle bundle(&tracker, 1, config, 0, 0);
  ASSERT_TRUE(bundle.checkStatus());
  // The switches below must not delete the stores they alternate between:
  // the bundle lists an empty directory.
  qtk_test::TempDir listed;
  CloudBundleSettings switching = bundle.config();
  switching.rootDir = listed.path() + "/";
  bundle.setConfig(switching);

  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::atomic<int> loaded{0};
  auto reader = [&] {
    while (!done.load()) {
      uint8_t* bytes = nullptr;
      uint64_t version = 0;
      bool readBackup = true;
      const int32_t size =
          bundle.loadCloudResource(reinterpret_cast<const int8_t*>("icons"), 1, &bytes, version, readBackup, "");
      // A load that yields nothing counts neither as loaded nor as a mismatch, so the test judges
      // just the answers that carry data.
      if (size > 0) {
        const std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
        // A record is read whole from one store: its bytes and version agree.
        const bool agree =
            (text == "ICONS20240102" && version == 1234567890u) || (text == "ICONS20240103" && version == 1234567891u);
        if (!agree) mismatches.fetch_add(1);
        loaded.fetch_add(1);
      }
      free(bytes);
      // Cleared so that the second free cannot release the first buffer again should the next load
      // leave the pointer alone; free does nothing on null.
      bytes = nullptr;
      // Neither store has a record named "texture_25", only an entry in its on-demand list, so
      // this load exercises the list that a switch replaces.
      bundle.loadCloudResource(reinterpret_cast<const int8_t*>("texture_25"), 1, &bytes, version, readBackup, "");
      free(bytes);
      bundle.checkCloudResource(reinterpret_cast<const int8_t*>("texture"));
      std::string current;
      bundle.getLoadedVersion(current);
      bundle.resetOnDemandFailTime();
    }
  };
  // Download answers (failures) for every request the readers caused.
  auto responder = [&] {
    // Kept outside the polling loop because each poll copies the whole list of downloads again.
    // After 3 answers the next poll resumes at index 3, so no download is answered twice.
    size_t answered = 0;
    engine_test::Backoff backoff;
    while (!done.load()) {
      const auto sent = downloads.downloads();
      for (; answered < sent.size(); ++answered) {
        veld::mapdata::MapDataRequestBuffer failure;
        failure.networkStatus = veld::mapdata::kNetworkStatusNetworkFailure;
        sent[answered].listener->OnResponse(sent[answered].id, failure);
      }
      backoff.Pause();
    }
  };
  std::thread readers[] = {std::thread(reader), std::thread(reader)};
  std::thread answers(responder);
  for (int round = 0; round < kSwitchRounds; ++round) {
    const std::string next = versions[(round + 1) % 2];
    EXPECT_TRUE(bundle.switchResPath("main", next, 1));
    std::string current;
    EXPECT_TRUE(bundle.getLoadedVersion(current));
    EXPECT_EQ(current, next);
    EXPECT_NE(bundle.findOnDemandInfo("texture_25"), nullptr);
  }
  // Let the readers load at least once (bounded for a loaded machine).
  const int64_t deadline = qtk::MonotonicMillis() + kSwitchWaitMs;
  engine_test::Backoff backoff;
  while (loaded.load() == 0 && qtk::MonotonicMillis() < deadline) backoff.Pause();
  // This must come after the last switch and before the joins: the reader and responder loops run
  // until they see the flag, so joining first would hang.
  done.store(true);
  for (std::thread& t : readers) t.join();
  answers.join();
  // Without this check, zero mismatches could simply mean that no load ever returned data.
  EXPECT_GT(loaded.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(bundle.dbName(), "main_bundle_20240102.kpz");
}

}  // namespace
}  // namespace style_cloud
