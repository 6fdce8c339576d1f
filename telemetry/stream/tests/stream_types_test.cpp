// Strategy and upload-window checks: the first failing rule, its message
// and its level; values equal to their limits pass.
#include "telemetry/stream/stream_types.h"

#include <gtest/gtest.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_app::OrvoStreamStrategy;
using orvo_app::OrvoStreamSubTypeStrategy;
using orvo_app::OrvoStreamUploadInfo;

OrvoStreamSubTypeStrategy Group(uint32_t fileMax, uint64_t cacheMax) {
  OrvoStreamSubTypeStrategy group;
  group._subTypes = {3, 7};
  group._fileMaxSize = fileMax;
  group._cacheMaxSize = cacheMax;
  return group;
}

OrvoStreamStrategy Strategy(uint32_t perDay, uint64_t perMonth, std::vector<OrvoStreamSubTypeStrategy> groups) {
  OrvoStreamStrategy strategy;
  strategy._flowLimitedPerDay = perDay;
  strategy._flowLimitedPerMonth = perMonth;
  strategy._subTypeInfos = std::move(groups);
  return strategy;
}

TEST(StreamTypes, StreamKeyPutsTheMainTypeInTheHighHalf) {
  EXPECT_EQ(3u * 65536u + 7u, orvo_stream::streamKey(3, 7));
  EXPECT_EQ(0xFFFFFFFFu, orvo_stream::streamKey(0xFFFF, 0xFFFF));
  EXPECT_EQ(3, orvo_stream::streamKeyMainType(orvo_stream::streamKey(3, 7)));
  EXPECT_EQ(7, orvo_stream::streamKeySubType(orvo_stream::streamKey(3, 7)));
}

TEST(StreamTypes, StrategyChecksStopAtTheFirstFailingRule) {
  const uint32_t kDay = orvo_stream::kFlowLimitPerDayMax;
  const uint64_t kMonth = orvo_stream::kFlowLimitPerMonthMax;
  OrvoStreamSubTypeStrategy noSubTypes = Group(100, 100);
  noSubTypes._subTypes.clear();
  struct Case {
    const char* name;
    std::map<uint16_t, OrvoStreamStrategy> strategies;
    const char* message;  // null: passes
  };
  const std::vector<Case> cases = {
      {"empty map", {}, "cause streamStrategy is empty"},
      {"day equals month at the day maximum", {{1, Strategy(kDay, kDay, {Group(512000, 512000)})}}, nullptr},
      {"day one over its maximum",
       {{1, Strategy(kDay + 1, kMonth, {Group(1, 1)})}},
       "cause flowLimitedPerDay > FLOW_LIMIT_PER_DAY_MAX"},
      {"month below day", {{1, Strategy(10, 9, {Group(1, 1)})}}, "cause flowLimitedPerMonth < flowLimitedPerDay"},
      {"month one over its maximum",
       {{1, Strategy(1, kMonth + 1, {Group(1, 1)})}},
       "cause flowLimitedPerMonth > FLOW_LIMIT_PER_MONTH_MAX"},
      {"month at its maximum", {{1, Strategy(1, kMonth, {Group(1, 1)})}}, nullptr},
      {"second main type without groups",
       {{1, Strategy(1, 1, {Group(1, 1)})}, {2, Strategy(1, 1, {})}},
       "cause subTypeInfos is empty"},
      {"group without sub types", {{1, Strategy(1, 1, {Group(1, 1), noSubTypes})}}, "cause subTypes is empty"},
      {"file over cache 512000", {{1, Strategy(1, 1, {Group(512001, 512000)})}}, "cause fileMaxSize > cacheMaxSize"},
      {"file over its maximum", {{1, Strategy(1, 1, {Group(512001, 1000000)})}}, "cause fileMaxSize > FILE_MAX_SIZE"},
      {"cache over its maximum",
       {{1, Strategy(1, 1, {Group(1, orvo_stream::kCacheMaxSize + 1)})}},
       "cause cacheMaxSize > CACHE_MAX_SIZE"},
      {"cache at its maximum", {{1, Strategy(1, 1, {Group(1, orvo_stream::kCacheMaxSize)})}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_test::ScopedLog scoped;
    EXPECT_EQ(c.message == nullptr, orvo_stream::checkOrvoStreamStrategy(c.strategies));
    if (c.message == nullptr) {
      EXPECT_TRUE(scoped.log.lines.empty());
      continue;
    }
    ASSERT_EQ(1u, scoped.log.lines.size());
    EXPECT_EQ(orvo_stream::kStreamLogSevere, scoped.log.lines[0].level);
    EXPECT_EQ(std::string("orvostream: checkOrvoStreamStrategy return false ") + c.message, scoped.log.lines[0].text);
  }
}

TEST(StreamTypes, UploadWindowChecks) {
  const std::string id1024(1024, 'u');
  const std::string id1025(1025, 'u');
  struct Case {
    const char* name;
    uint64_t begin, end;
    std::string userId, naviId;
    int32_t action;
    const char* message;  // null: valid
  };
  const std::vector<Case> cases = {
      {"end action with begin after end", 9, 1, "", "", orvo_stream::kUploadActionEnd, nullptr},
      {"end action with long ids", 9, 1, id1025, id1025, orvo_stream::kUploadActionEnd, nullptr},
      {"add with begin after end", 9, 1, "", "", orvo_stream::kUploadActionAdd,
       "orvostream: checkOrvoStreamUploadInfo info._beginTime(9) >= info._endTime(1)"},
      {"add with begin equal to end", 5, 5, "", "", orvo_stream::kUploadActionAdd,
       "orvostream: checkOrvoStreamUploadInfo info._beginTime(5) >= info._endTime(5)"},
      {"user id of 1024", 1, 2, id1024, id1024, orvo_stream::kUploadActionAdd, nullptr},
      {"user id of 1025", 1, 2, id1025, "", orvo_stream::kUploadActionAdd,
       "orvostream: checkOrvoStreamUploadInfo info._userId.length() > MAX_USERID_SIZE"},
      {"navigation id of 1025", 1, 2, "", id1025, orvo_stream::kUploadActionAdd,
       "orvostream: checkOrvoStreamUploadInfo info._naviId.length() > MAX_NAVIID_SIZE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_test::ScopedLog scoped;
    OrvoStreamUploadInfo info;
    info._beginTime = c.begin;
    info._endTime = c.end;
    info._userId = c.userId;
    info._naviId = c.naviId;
    info._actionType = c.action;
    EXPECT_EQ(c.message == nullptr, orvo_stream::checkOrvoStreamUploadInfo(info));
    if (c.message == nullptr) {
      EXPECT_TRUE(scoped.log.lines.empty());
      continue;
    }
    ASSERT_EQ(1u, scoped.log.lines.size());
    EXPECT_EQ(orvo_stream::kStreamLogRefusal, scoped.log.lines[0].level);
    EXPECT_EQ(c.message, scoped.log.lines[0].text);
  }
}

}  // namespace
