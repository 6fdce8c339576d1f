/*
 * A reader thread looks up one platform item and one camera level while the main thread empties
 * and refills the same manager fifty times. The reader loops until the done flag is raised, and
 * its pass counter tells the main thread that reading has really happened.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/zv_config_manager.h"
#include "platform/tests/wait_until.h"

namespace {

const char kCfgMtProfile[] = R"({
  "CONFIG_TYPE_STATE_LANDSCAPE": [
    {"SenceLandscape": 1, "SenceLevel": 12, "MaxPitchAngle": 60, "FovAngle": 45, "HorizonFar": 30}],
  "CONFIG_TYPE_PLATFORM": [{"order": 7, "value": 9, "name": "p"}]})";

// Reads on another thread while the set is emptied and reloaded see either
// nothing or the whole document, never a torn table.
TEST(ZvConfigManagerMtTest, ReadsDuringReloadsSeeEmptyOrWholeSets) {
  veld::maptest::MapLogCapture log;
  CZvConfigManager manager;
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread reader([&]() {
    while (!done.load()) {
      const int32_t v = manager.GetItemInt(kConfigPlatform, 7);
      EXPECT_TRUE(v == 0 || v == 9) << v;
      CfgCameraParam camera;
      if (manager.GetStateCameraParam(true, false, 12, &camera)) {
        EXPECT_FLOAT_EQ(60.0f, camera.maxPitchAngle);
      }
      seen.fetch_add(1);
    }
  });
  const std::string text = kCfgMtProfile;
  for (int i = 0; i < 50; ++i) {
    manager.ResetCurrentSet();
    manager.SetDataWithBuffer(text.data(), static_cast<int32_t>(text.size()));
  }
  // Fifty reloads can finish before the reader has run once, so the flag is held back until it has
  // completed a pass.
  engine_test::WaitUntil([&] { return seen.load() != 0; });
  done = true;
  reader.join();
  // The last step of the loop is a load, so the set must end up filled.
  EXPECT_EQ(9, manager.GetItemInt(kConfigPlatform, 7));
}

}  // namespace
