/*
 * Exercises the cloud configuration from JSON text to render state, using gtest. A recording
 * service supplies the "engine_render" section and a temporary directory supplies the debug file,
 * so the tests can tell which source was read. Some cases parse text directly, others load through
 * the service or file, and the view cases at the end apply the result and read it back from the
 * state machine. Small guard objects set up the directory and the SDK level and undo them on scope
 * exit.
 */
#include "map_modules/config/map_cloud_config.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/tests/app_host_fakes.h"
#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/map_cloud_config_param.h"
#include "map_modules/config/map_cloud_config_read.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "platform/properties.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace {

using orvo_app::testing::RecordingCloudConfigService;
using veld::MapCloudConfigParam;
using veld::maptest::MapLogCapture;

// The upper-case keys check that lookup ignores case, since another test spells the same section
// "VsyncThread". Values mix numbers, fractions and booleans to reach the conversion rules.
const char kCloudTestDocument[] = R"({
  "carplay_light": 0,
  "screen_shot_upload_status": 0.5,
  "starCnt": 12,
  "MAXRECORDGLERRORCOUNT": 7,
  "VSYNCTHREAD": {"ENABLE": 1},
  "ssao": {"enable_ssao": true},
  "light": {"enable_light": 1},
  "fluencyStatistics": {"enable_navigation": 1, "navi_lose_time": 2.5},
  "is_POI_fly": [{"is_open": 1, "mapmode": 0, "mapstate": 7, "minzoom": 12},
                 {"is_open": 2, "mapmode": 0, "mapstate": 8},
                 {"is_open": true, "mapmode": 1},
                 {"is_open": true, "mapmode": 1, "mapstate": 3}],
  "poi_collide_with_building": {"not": "an array"},
  "anr_monitor": {"enable": 1}
})";

// A map data directory of its own; removed with the debug file.
class CloudConfigDir {
 public:
  // mkdtemp fills in the X characters in place, so the pattern must be a writable array and not a
  // string literal. The trailing slash is needed because file() appends the name directly.
  CloudConfigDir() {
    char pattern[] = "/tmp/cloud_config_testXXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
  }
  // The file must go first, as rmdir refuses a directory that still has entries. Results are
  // ignored because a test may have written no file or removed it already.
  ~CloudConfigDir() {
    unlink(file().c_str());
    rmdir(path_.c_str());
  }
  std::string file() const { return path_ + veld::kCloudConfigDebugFile; }
  // Mode "wb" truncates, so a second write replaces the first text, and an empty string leaves a
  // file of zero length instead of no file. A failed ASSERT here returns from this function but
  // not from the calling test.
  void write(const std::string& text) const {
    FILE* f = fopen(file().c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets the Android SDK level the frame-pacing switch depends on.
class CloudSdkLevel {
 public:
  explicit CloudSdkLevel(const char* level) { platform::SetSystemProperty("ro.build.version.sdk", level); }
  // Clears the property instead of putting back an earlier value, so two guards must not overlap.
  ~CloudSdkLevel() { platform::ClearSystemProperty("ro.build.version.sdk"); }
};

TEST(MapCloudConfigTest, ServiceDocumentSetsItsValuesWithCaseAndTypeRules) {
  MapLogCapture log;
  // The frame-pacing switch stays off unless the level is above 23; 29 lets the document turn it
  // on.
  CloudSdkLevel sdk("29");
  CloudConfigDir dir;
  RecordingCloudConfigService service;
  service.setSection("engine_render", kCloudTestDocument);
  vitrel::SmartPtr<MapCloudConfigParam> config = vitrel::MakeSmart<MapCloudConfigParam>();
  config->setMapDataPath(dir.path());
  ASSERT_TRUE(config->initialize(true, &service));

  EXPECT_TRUE(config->isLoaded());
  EXPECT_EQ(std::vector<std::string>{"engine_render"}, service.gets);
  EXPECT_TRUE(log.Contains(" engine_render JSON = {"));
  EXPECT_FALSE(config->carplayLight);
  // A non-zero test: 0.5 truncates to 0.
  EXPECT_FALSE(config->screenShotUploadStatus);
  EXPECT_EQ(12, config->starCnt);
  EXPECT_EQ(7, config->maxRecordGLErrorCount);
  EXPECT_TRUE(config->vsyncThreadEnable);
  EXPECT_TRUE(config->ssaoEnable);
  EXPECT_TRUE(config->isLightEnabled());
  EXPECT_TRUE(config->anrMonitorEnable);
  EXPECT_TRUE(config->fluencyStatistics.enableNavigation);
  EXPECT_FLOAT_EQ(2.5f, config->fluencyStatistics.naviLoseTime);
  // The document's section leaves this field out, so its default stands beside the two values that
  // were set.
  EXPECT_FLOAT_EQ(1800.0f, config->fluencyStatistics.showMapStatisticeTime);
  // Only open records with mode and state are taken.
  ASSERT_EQ(2u, config->poiFlyList.size());
  EXPECT_EQ(7, config->poiFlyList[0].mapState);
  EXPECT_EQ(12, config->poiFlyList[0].minZoom);
  EXPECT_EQ(3, config->poiFlyList[1].mapState);
  // A present key that is not an array empties its list.
  EXPECT_TRUE(config->poiCollideWithBuildingList.empty());
  EXPECT_EQ(2u, config->poiSpecialList.size());
  // Untouched sections keep their defaults.
  EXPECT_TRUE(config->translateFps);
  EXPECT_FALSE(config->sketchEnable);

  // Slot 0 of the lifecycle trace names the empty POI lists.
  const std::string trace = veld::GetLifecycleTrace(0);
  // The count is read after the load, so it matches the newest entry. Only the tail is compared,
  // which lets the slot hold earlier entries.
  const std::string expected = "Cloud [0,1,1]-" + std::to_string(veld::GetLifecycleTraceCount(0)) + ";";
  // Without this check a shorter trace would make the unsigned subtraction below wrap, and substr
  // would throw.
  ASSERT_GE(trace.size(), expected.size());
  EXPECT_EQ(expected, trace.substr(trace.size() - expected.size()));
}

TEST(MapCloudConfigTest, BooleansFollowTheIntegerRule) {
  MapLogCapture log;
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"true", true},   {"1", true},    {"7", true},      {"0", false},
               {"false", false}, {"0.9", false}, {"\"1\"", false}, {"null", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MapCloudConfigParam config;
    // Starting from the opposite value proves that the parser wrote the field. It also shows that
    // null and a quoted "1" store false instead of leaving the field alone.
    config.anrMonitorEnable = !c.on;
    ASSERT_TRUE(config.parseFromText(std::string("{\"anr_monitor\": {\"enable\": ") + c.value + "}}"));
    EXPECT_EQ(c.on, config.anrMonitorEnable);
  }
}

// Fractions are cut toward zero, so -2.9 gives -2. 3e9 is above 2147483647 and clamps in the
// narrow form but fits the wide one, while 1e30 clamps in both. A plain cast of such a double
// would be undefined behaviour.
TEST(MapCloudConfigTest, IntegersTruncateAndClampToTheirWidth) {
  struct Case {
    const char* value;
    int32_t narrow;
    int64_t wide;
  } cases[] = {
      {"true", 1, 1},
      {"false", 0, 0},
      {"null", 0, 0},
      {"\"5\"", 0, 0},
      {"2.9", 2, 2},
      {"-2.9", -2, -2},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"3e9", INT32_MAX, 3000000000LL},
      {"-3e9", INT32_MIN, -3000000000LL},
      {"1e30", INT32_MAX, INT64_MAX},
      {"-1e30", INT32_MIN, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // cJSON accepts a bare value as a whole document. The returned item belongs to the caller and
    // is deleted at the end of each round.
    cJSON* item = cJSON_Parse(c.value);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(c.narrow, veld::CloudConfigInt(item));
    EXPECT_EQ(c.wide, veld::CloudConfigInt64(item));
    cJSON_Delete(item);
  }
  // cJSON lookups return null for an absent key, so a null item has to read as 0.
  EXPECT_EQ(0, veld::CloudConfigInt(nullptr));
  EXPECT_EQ(0, veld::CloudConfigInt64(nullptr));
}

TEST(MapCloudConfigTest, FramePacingNeedsSdkAbove23) {
  MapLogCapture log;
  // 23 is the highest level that still refuses and 24 the lowest that allows. Text that is not a
  // number, or is empty, refuses as well.
  const char* levels[] = {"23", "abc", "", "24"};
  for (const char* level : levels) {
    SCOPED_TRACE(level);
    CloudSdkLevel sdk(level);
    MapCloudConfigParam config;
    ASSERT_TRUE(config.parseFromText(R"({"VsyncThread": {"enable": 1}})"));
    EXPECT_EQ(std::string(level) == "24", config.vsyncThreadEnable);
  }
  // One line per parse, including the three rounds where the level kept the switch off.
  EXPECT_EQ(4, log.Count("VsyncThread cloud config:[ enable-"));
}

// The blocks share one file and one service, so their order matters: each relies on the file text
// and the recorded gets left by the block before it. The service offers 40, the file 50 and the
// default is 30, so starCnt tells which source was used.
TEST(MapCloudConfigTest, DebugFileWinsOverTheServiceAndBadInputKeepsDefaults) {
  MapLogCapture log;
  CloudConfigDir dir;
  RecordingCloudConfigService service;
  service.setSection("engine_render", R"({"starCnt": 40})");

  // Without the debug switch the file is not read at all.
  dir.write(R"({"starCnt": 50})");
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    EXPECT_TRUE(config.LoadCloudConfigMan(&service));
    EXPECT_EQ(40, config.starCnt);
    EXPECT_EQ(1u, service.gets.size());
    EXPECT_FALSE(log.Contains("orvo debugCloud"));
    // Emptied so that the next blocks can prove that the service was not asked.
    service.gets.clear();
  }
  // With it, a debug file wins; the service is not asked.
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    config.setDebugFileSwitch(true);
    EXPECT_TRUE(config.LoadCloudConfigMan(&service));
    EXPECT_EQ(50, config.starCnt);
    EXPECT_TRUE(service.gets.empty());
    EXPECT_TRUE(log.Contains("orvo debugCloud {\"starCnt\": 50}"));
  }
  // A debug file that is not JSON keeps every default and does not fall
  // back to the service.
  dir.write("starCnt = 50");
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    config.setDebugFileSwitch(true);
    EXPECT_FALSE(config.LoadCloudConfigMan(&service));
    EXPECT_FALSE(config.isLoaded());
    EXPECT_EQ(30, config.starCnt);
    EXPECT_TRUE(config.carplayLight);
    EXPECT_TRUE(service.gets.empty());
  }
  // An empty debug file: the service is asked.
  dir.write("");
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    config.setDebugFileSwitch(true);
    EXPECT_TRUE(config.LoadCloudConfigMan(&service));
    EXPECT_EQ(40, config.starCnt);
    // Exactly one request, because the two blocks before this one made none.
    EXPECT_EQ(1u, service.gets.size());
  }
  // No file: a null service, a refused section or a text that is not JSON
  // load nothing.
  unlink(dir.file().c_str());
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    // The same object goes through three failed loads in a row, and the checks at the end show
    // that none of them left a trace in it.
    EXPECT_FALSE(config.LoadCloudConfigMan(nullptr));
    RecordingCloudConfigService empty;
    EXPECT_FALSE(config.LoadCloudConfigMan(&empty));
    RecordingCloudConfigService broken;
    // Cut off after the colon, so the service does deliver text but parsing fails.
    broken.setSection("engine_render", "{\"starCnt\": ");
    EXPECT_FALSE(config.LoadCloudConfigMan(&broken));
    EXPECT_FALSE(config.isLoaded());
    EXPECT_EQ(30, config.starCnt);
  }
  // With the cloud switch off nothing is read.
  {
    MapCloudConfigParam config;
    config.setMapDataPath(dir.path());
    // A true result here does not mean that a configuration was loaded; isLoaded() tells that.
    EXPECT_TRUE(config.initialize(false, &service));
    EXPECT_FALSE(config.isLoaded());
    EXPECT_EQ(30, config.starCnt);
  }
}

// Light differs from sections that keep their value when absent: the second document does not
// mention it, yet the flag goes from true to false. The log line appears for both documents.
TEST(MapCloudConfigTest, LightIsClearedByADocumentWithoutIt) {
  MapLogCapture log;
  MapCloudConfigParam config;
  ASSERT_TRUE(config.parseFromText(R"({"light": {"enable_light": 1}})"));
  EXPECT_TRUE(config.isLightEnabled());
  ASSERT_TRUE(config.parseFromText(R"({"starCnt": 3})"));
  EXPECT_FALSE(config.isLightEnabled());
  EXPECT_EQ(2, log.Count("enable_light "));
}

// A view on a base view for the apply step.
class MapCloudConfigViewTest : public veld::maptest::PlainMapViewTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so view_ is not used when the view
  // could not be made.
  void SetUp() override { ASSERT_TRUE(MakeView(5)); }
  void TearDown() override { ReleaseView(); }
};

TEST_F(MapCloudConfigViewTest, ViewUsesItsOwnTextOnlyWhenItParses) {
  MapLogCapture log;
  RecordingCloudConfigService service;
  service.setSection("engine_render", R"({"starCnt": 44, "light": {"enable_light": true}})");
  vitrel::SmartPtr<MapCloudConfigParam> controller = vitrel::MakeSmart<MapCloudConfigParam>();
  controller->setMapDataPath("/nonexistent/");
  controller->initialize(true, &service);
  // Taken as a baseline, so the checks below compare differences and do not depend on how many
  // references exist already.
  const int32_t before = controller->GetRefCount();

  // A text that is not JSON: the controller's configuration, applied.
  EXPECT_EQ(controller.Get(), veld::MapCloudConfigForView(&view_->parts().config, controller.Get(), "not json"));
  EXPECT_EQ(controller.Get(), view_->parts().config.GetFrameworkEnv()->GetServiceLinks().GetCloudConfig());
  // The extra reference is held on the view's side once the controller's configuration is applied.
  EXPECT_EQ(before + 1, controller->GetRefCount());
  EXPECT_EQ(44, states()->GetInt(vitrel::kIntStateStarCount));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateLight));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateCloudLoaded));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateCarplayLight));

  // A text of its own: a fresh object with defaults under the text; its
  // loaded flag stays false.
  MapCloudConfigParam* own =
      veld::MapCloudConfigForView(&view_->parts().config, controller.Get(), R"({"carplay_light": 0})");
  ASSERT_NE(controller.Get(), own);
  EXPECT_EQ(own, view_->parts().config.GetFrameworkEnv()->GetServiceLinks().GetCloudConfig());
  // Putting the view's own object in place gave back the reference taken above.
  EXPECT_EQ(before, controller->GetRefCount());
  // 30 and not the controller's 44: the text is laid over defaults and not merged with the
  // controller's values.
  EXPECT_EQ(30, states()->GetInt(vitrel::kIntStateStarCount));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateCarplayLight));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateCloudLoaded));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateLight));

  // A null view or a null configuration must leave the render state as it is. Carplay light would
  // show a wrong apply, as it is false now but was true under the controller's configuration.
  veld::MapCloudConfigApply(nullptr, controller.Get());
  veld::MapCloudConfigApply(&view_->parts().config, nullptr);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateCarplayLight));
}

}  // namespace
