// Cloud switches, upload admission and the flow limits.
#include <gtest/gtest.h>

#include "telemetry/stream/stream_cloud_config.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamCloudConfig;
using orvo_stream::OrvoStreamWorkspace;

using stream_test::kNow;
using stream_test::kDay;

TEST(StreamCloudConfig, SectionsSetSwitchesAndTypeSets) {
  struct Case {
    const char* name;
    const char* text;
    bool canRecord, canUpload;
    std::set<uint16_t> disable, wifi, cellular;
  };
  const std::vector<Case> cases = {
      {"no members", "{}", true, true, {}, {}, {}},
      {"not a section", "[1,2]", true, true, {}, {}, {}},
      {"switches off", R"({"can_record":false,"can_upload":false})", false, false, {}, {}, {}},
      {"999 empties and ends", R"({"disable_types":[5,999,6]})", true, true, {}, {}, {}},
      {"out of range and negative", R"({"disable_types":[256,-3,7]})", true, true, {7}, {}, {}},
      {"not numbers", R"({"wifi_types":["5",5,null,255],"cellular_types":{"a":1}})", true, true, {}, {5, 255}, {}},
      {"all three", R"({"disable_types":[3],"wifi_types":[1,2],"cellular_types":[4]})", true, true, {3}, {1, 2}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrvoStreamCloudConfig config;
    config._wifiTypes = {99};
    config.applySection(c.text);
    EXPECT_EQ(c.canRecord, config._canRecord);
    EXPECT_EQ(c.canUpload, config._cloudCanUpload);
    EXPECT_EQ(c.disable, config._disableTypes);
    EXPECT_EQ(c.wifi, config._wifiTypes);
    EXPECT_EQ(c.cellular, config._cellularTypes);
  }
}

TEST(StreamCloudConfig, RefreshNeedsTheService) {
  stream_test::ScopedLog scoped;
  OrvoStreamCloudConfig config;
  config._canRecord = false;
  orvo_stream::setStreamCloudService(nullptr);
  EXPECT_FALSE(config.updateCloudConfig());
  EXPECT_FALSE(config._canRecord);
  EXPECT_TRUE(scoped.log.any("orvostream: updateCloudConfig failed cause s_orvoCloudService is null"));

  stream_test::FakeCloudService cloud;
  cloud.text = R"({"can_record":true,"wifi_types":[5]})";
  orvo_stream::setStreamCloudService(&cloud);
  EXPECT_TRUE(config.updateCloudConfig());
  EXPECT_TRUE(config._canRecord);
  EXPECT_EQ((std::set<uint16_t>{5}), config._wifiTypes);
  EXPECT_TRUE(scoped.log.any("orvostream: updateCloudConfig success and the cloud config is {"));
  // A missing section reads as one without members.
  cloud.text.clear();
  EXPECT_TRUE(config.updateCloudConfig());
  EXPECT_TRUE(config._wifiTypes.empty());
  orvo_stream::setStreamCloudService(nullptr);
}

TEST(StreamCloudConfig, UploadCheckByNetworkStatus) {
  OrvoStreamCloudConfig config;
  config.applySection(R"({"wifi_types":[5],"cellular_types":[6],"disable_types":[7]})");
  struct Case {
    uint16_t type;
    int32_t status;
    bool allowed;
    const char* log;
  };
  const std::vector<Case> cases = {
      {5, 4, false, "orvostream: the maintype [5] can't upload in cellular network"},
      {5, 3, false, "can't upload in cellular network"},
      {5, 6, false, "can't upload in cellular network"},
      {5, 2, true, nullptr},
      {5, 0, true, nullptr},
      {6, 2, false, "orvostream: the maintype [6] can't upload in wifi network"},
      {6, 5, true, nullptr},
      {7, 2, false, "orvostream: the maintype [7] can't upload"},
      {1, 1, false, nullptr},
      {1, 7, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.status));
    stream_test::ScopedLog scoped;
    EXPECT_EQ(c.allowed, config.checkUpload(c.type, static_cast<orvo_app::NetStatus>(c.status)));
    if (c.log == nullptr) {
      EXPECT_TRUE(scoped.log.lines.empty());
    } else {
      EXPECT_TRUE(scoped.log.any(c.log)) << scoped.log.all();
    }
  }
  config.applySection(R"({"can_upload":false})");
  for (int32_t status : {0, 2, 4}) {
    stream_test::ScopedLog scoped;
    EXPECT_FALSE(config.checkUpload(1, static_cast<orvo_app::NetStatus>(status)));
    EXPECT_TRUE(scoped.log.any("orvostream: the maintype [1] can't upload"));
  }
}

class StreamAdmissionTest : public ::testing::Test {
 protected:
  StreamAdmissionTest() : workspace_([this] { return clock_.now; }) {
    clock_.now = kNow;
    workspace_.setRootFolder(root_.path);
    orvo_stream::setStreamNetService(&net_);
    orvo_app::OrvoStreamSubTypeStrategy group;
    group._canUpload = true;
    group._netStatuses = {0, 2, 4};
    group._subTypes = {7};
    group._fileMaxSize = 1000;
    group._cacheMaxSize = 10000;
    orvo_app::OrvoStreamStrategy strategy;
    strategy._flowLimitedPerDay = 1000;
    strategy._flowLimitedPerMonth = 5000;
    strategy._subTypeInfos = {group};
    group._canUpload = false;
    group._subTypes = {8};
    strategy._subTypeInfos.push_back(group);
    workspace_.updateOrvoStreamUserParams({{3, strategy}});
  }
  ~StreamAdmissionTest() override { orvo_stream::setStreamNetService(nullptr); }

  void SetFlow(uint64_t perDay, uint64_t perMonth, uint64_t dayStart, uint64_t monthStart) {
    orvo_stream::OrvoStreamFlowRecord& record = workspace_._flowRecords[3];
    record._mainType = 3;
    record._flowPerDay = perDay;
    record._flowPerMonth = perMonth;
    record._timeStampPerDay = dayStart;
    record._timeStampPerMonth = monthStart;
  }

  stream_test::ScopedLog scoped_;
  stream_test::TempRoot root_;
  stream_test::TestClock clock_;
  stream_test::FakeNetService net_;
  OrvoStreamWorkspace workspace_;
};

TEST_F(StreamAdmissionTest, AdmissionRulesInOrder) {
  struct Case {
    const char* name;
    int32_t status;
    bool connected;
    uint16_t mainType, subType;
    bool overLimits;
    bool admitted;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"wifi far over its limits", 2, true, 3, 7, true, true, nullptr},
      {"cellular over its limits", 4, true, 3, 7, true, false, "cause isOverFlowLimit is true"},
      {"cellular within its limits", 4, true, 3, 7, false, true, nullptr},
      {"unknown and connected", 0, true, 3, 7, false, true, nullptr},
      {"unknown and not connected", 0, false, 3, 7, false, false,
       "cause netStatus == orvo_app::kNetStatusUnknown && !s_orvoNetService->IsConnected()"},
      {"cellular kind not listed", 5, true, 3, 7, false, false,
       "cause streamSubType not current net status not support"},
      {"not reachable", 1, true, 3, 7, false, false, "cause _cloudConfig.checkUpload is false"},
      {"no group", 2, true, 3, 9, false, false, "cause streamSubType not exists"},
      {"group may not upload", 2, true, 3, 8, false, false, "cause streamSubType not support _canUpload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_.log.lines.clear();
    net_.status = static_cast<orvo_app::NetStatus>(c.status);
    net_.connected = c.connected;
    SetFlow(c.overLimits ? 1000000 : 10, c.overLimits ? 1000000 : 10, kNow, kNow);
    EXPECT_EQ(c.admitted, workspace_.checkUpload(c.mainType, c.subType));
    if (c.cause != nullptr) {
      ASSERT_FALSE(scoped_.log.lines.empty());
      const stream_test::LogLine& line = scoped_.log.lines.back();
      EXPECT_EQ(orvo_stream::kStreamLogWorkspaceTag, line.subtag);
      EXPECT_EQ("checkUpload is false maintype:" + std::to_string(c.mainType) +
                    ", subtype::" + std::to_string(c.subType) + ", " + c.cause,
                line.text);
    }
  }
  // Admission never counts volume: only an accepted upload does.
  SetFlow(10, 10, kNow, kNow);
  net_.status = orvo_app::kNetStatusCellular3G;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(workspace_.checkUpload(3, 7));
  EXPECT_EQ(10u, workspace_._flowRecords.at(3)._flowPerDay);
  EXPECT_EQ(1u, workspace_._flowRecords.size());
  orvo_stream::setStreamNetService(nullptr);
  EXPECT_FALSE(workspace_.checkUpload(3, 7));
}

TEST_F(StreamAdmissionTest, FlowLimitJudgesEachWindowOnItsOwn) {
  struct Case {
    const char* name;
    uint64_t perDay, perMonth, dayAge, monthAge;
    bool over;
  };
  const std::vector<Case> cases = {
      {"day counter equal to its limit", 1000, 1000, 0, 0, false},
      {"day counter one over", 1001, 1001, 0, 0, true},
      {"day window at exactly one day", 1001, 1001, kDay, kDay, true},
      {"day window a microsecond past a day", 1001, 1001, kDay + 1, kDay + 1, false},
      {"month counter equal to its limit", 0, 5000, 0, 0, false},
      {"month counter one over", 0, 5001, 0, 0, true},
      // The 30-day limit holds on its own once the day window ran out.
      {"day window 25 h old, month over", 2000, 6000, 25 * kDay / 24, 25 * kDay / 24, true},
      {"day window 25 h old, month within", 2000, 4000, 25 * kDay / 24, 25 * kDay / 24, false},
      {"month window 31 days old", 10, 6000, 0, 31 * kDay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFlow(c.perDay, c.perMonth, kNow - c.dayAge, kNow - c.monthAge);
    EXPECT_EQ(c.over, workspace_.isOverFlowLimit(3));
  }
  workspace_._flowRecords.clear();
  EXPECT_FALSE(workspace_.isOverFlowLimit(3));
  // Without a strategy a main type is always over.
  EXPECT_TRUE(workspace_.isOverFlowLimit(4));
}

TEST_F(StreamAdmissionTest, UploadFlowOpensAndContinuesItsWindows) {
  workspace_.addUploadFlow(3, 100);
  const orvo_stream::OrvoStreamFlowRecord& record = workspace_._flowRecords.at(3);
  EXPECT_EQ(3, record._mainType);
  EXPECT_EQ(kNow, record._timeStampPerDay);
  EXPECT_EQ(kNow, record._timeStampPerMonth);
  clock_.now = kNow + kDay;  // exactly one day later: the same day window
  workspace_.addUploadFlow(3, 50);
  EXPECT_EQ(150u, record._flowPerDay);
  clock_.now = kNow + kDay + 1;  // one microsecond more: a new day window
  workspace_.addUploadFlow(3, 7);
  EXPECT_EQ(7u, record._flowPerDay);
  EXPECT_EQ(kNow + kDay + 1, record._timeStampPerDay);
  EXPECT_EQ(157u, record._flowPerMonth);
  EXPECT_EQ(kNow, record._timeStampPerMonth);
  clock_.now = kNow + 30 * kDay + 1;
  workspace_.addUploadFlow(3, 9);
  EXPECT_EQ(9u, record._flowPerMonth);
  EXPECT_EQ(clock_.now, record._timeStampPerMonth);
}

TEST_F(StreamAdmissionTest, UploadWindowsEndAppendAndBound) {
  orvo_app::OrvoStreamUploadInfo info;
  info._beginTime = kNow - 10;
  info._endTime = kNow + 1000;
  info._userId = "uid-secret-42";
  workspace_.setCustomUploadInfo(3, 7, info);
  // A second window ends the open one at the current time.
  clock_.now = kNow + 5;
  info._beginTime = kNow + 5;
  info._endTime = kNow + 2000;
  workspace_.setCustomUploadInfo(3, 7, info);
  const OrvoStreamWorkspace::UploadInfos& infos = workspace_._customUploadInfos.at(orvo_stream::streamKey(3, 7));
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ(kNow + 5, infos[0]._endTime);
  // Lookups match strictly inside a window.
  EXPECT_EQ(&infos[0], workspace_.getCustomUploadInfoByTime(3, 7, kNow));
  EXPECT_EQ(nullptr, workspace_.getCustomUploadInfoByTime(3, 7, kNow - 10));
  EXPECT_EQ(nullptr, workspace_.getCustomUploadInfoByTime(3, 7, kNow + 5));
  EXPECT_EQ(&infos[1], workspace_.getCustomUploadInfoByTime(3, 7, kNow + 6));
  EXPECT_EQ(nullptr, workspace_.getCustomUploadInfoByTime(3, 9, kNow));
  EXPECT_TRUE(scoped_.log.any("getCustomUploadInfoByTime failed cause complex_key not exists"));
  // An end action ends the open window and adds nothing.
  clock_.now = kNow + 100;
  orvo_app::OrvoStreamUploadInfo end;
  end._actionType = orvo_stream::kUploadActionEnd;
  workspace_.setCustomUploadInfo(3, 7, end);
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ(kNow + 100, infos[1]._endTime);
  // 101 windows keep the last 100.
  for (uint64_t i = 0; i < 101; ++i) {
    info._beginTime = i;
    info._endTime = i + 1;
    workspace_.setCustomUploadInfo(3, 7, info);
  }
  ASSERT_EQ(100u, infos.size());
  EXPECT_EQ(1u, infos.front()._beginTime);
  EXPECT_EQ(100u, infos.back()._beginTime);
  // No group: refused, nothing stored.
  workspace_.setCustomUploadInfo(4, 7, info);
  EXPECT_EQ(0u, workspace_._customUploadInfos.count(orvo_stream::streamKey(4, 7)));
  EXPECT_TRUE(scoped_.log.any("setCustomUploadInfo failed cause getOrvoStreamSubTypeStrategy is nullptr"));
  // The user's identifiers never reach a log line.
  EXPECT_EQ(std::string::npos, scoped_.log.all().find("uid-secret-42"));
}

TEST_F(StreamAdmissionTest, WindowsEndedBeforeTheOldestQueuedFileAreDropped) {
  orvo_app::OrvoStreamUploadInfo info;
  for (uint64_t end : {10, 20, 30}) {
    info._beginTime = end - 5;
    info._endTime = end;
    workspace_.setCustomUploadInfo(3, 7, info);
  }
  const OrvoStreamWorkspace::UploadInfos& infos = workspace_._customUploadInfos.at(orvo_stream::streamKey(3, 7));
  workspace_.cleanInValidCustomUploadInfo(3, 7, nullptr);
  EXPECT_EQ(3u, infos.size());
  orvo_stream::OrvoStreamFileInfo oldest;
  oldest._time = 20;
  oldest._path = "/x/orvostream_20.dat";
  workspace_.cleanInValidCustomUploadInfo(3, 7, &oldest);
  ASSERT_EQ(2u, infos.size());
  EXPECT_EQ(20u, infos.front()._endTime);
  EXPECT_TRUE(scoped_.log.any("cleanInValidCustomUploadInfo customInfo._endTime is 10 firstFileTimeStamp is 20"));
  workspace_.cleanInValidCustomUploadInfo(3, 9, &oldest);
  EXPECT_TRUE(scoped_.log.any("cleanInValidCustomUploadInfo failed cause complex_key not exists"));
}

}  // namespace
