// The lane network's clean-up: values reset, state and blocks freed (a
// block without elements logged), and the path's external data purged up
// to the purge level together with the partners of what goes.
#include "map_lane/service/lane_net.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map_lane/service/tests/lane_log_capture.h"

namespace {

using lanenavi::LaneNet;
using lanenavi::PathExternRecord;

// Counts destructions in order.
struct CountedPart : lanenavi::LaneNetPart {
  CountedPart(std::vector<int>* log, int id) : log_(log), id_(id) {}
  ~CountedPart() override { log_->push_back(id_); }
  std::vector<int>* log_;
  int id_;
};

struct CountedState : lanenavi::LaneNetState {
  explicit CountedState(bool* gone) : gone_(gone) {}
  ~CountedState() override { *gone_ = true; }
  bool* gone_;
};

TEST(LaneNetTest, ClearResetsFreesAndPurgesUpToTheLevel) {
  lane_test::LogCapture log;
  LaneNet net;
  net.flag = true;
  net.values[2] = 9;
  net.wide[1] = 5;
  net.counter = 3;
  net.purgeLevel = 5;
  net.index[1] = 2;
  bool stateGone = false;
  net.state = std::make_unique<CountedState>(&stateGone);
  std::vector<int> destroyed;
  lanenavi::LaneNetBlock block;
  block.count = 2;
  block.items = std::make_unique<lanenavi::LaneNetElement[]>(2);
  block.items[0].parts.push_back(std::make_unique<CountedPart>(&destroyed, 0));
  block.items[1].parts.push_back(std::make_unique<CountedPart>(&destroyed, 1));
  block.items[1].buffer = std::make_unique<uint8_t[]>(16);
  net.blocks.push_back(std::move(block));
  net.blocks.emplace_back();  // a block of no elements

  lanenavi::PathExternDataManager path;
  auto record = std::make_unique<PathExternRecord>();
  const int32_t levels[][2] = {{3, 1}, {5, 7}, {6, 0}};
  for (uint64_t i = 0; i < 3; ++i) {
    record->first[i] = {levels[i][0], levels[i][1]};
    record->second[PathExternRecord::keyOf(levels[i][0], levels[i][1])] = static_cast<int64_t>(i);
  }
  record->second[PathExternRecord::keyOf(9, 9)] = 99;
  path.setRecord(std::move(record));

  net.clear(&path);
  EXPECT_EQ(net.counter, 0);
  for (int32_t value : net.values) EXPECT_EQ(value, -1);
  EXPECT_EQ(net.wide[0], 0u);
  EXPECT_EQ(net.wide[1], 0u);
  EXPECT_TRUE(stateGone);
  EXPECT_EQ(net.state, nullptr);
  // Elements go in reverse order; every block leaves the list.
  EXPECT_EQ(destroyed, (std::vector<int>{1, 0}));
  EXPECT_TRUE(net.blocks.empty());
  EXPECT_EQ(log.logger.count("lanenavi: error"), 1u);
  EXPECT_EQ(log.logger.count("count:"), 2u);
  // Not reset by clear.
  EXPECT_TRUE(net.flag);
  EXPECT_EQ(net.purgeLevel, 5);
  EXPECT_EQ(net.index.size(), 1u);
  // a = 3 and a = 5 go with their partners; a = 6 and the unpaired key stay.
  ASSERT_EQ(path.record()->first.size(), 1u);
  EXPECT_EQ(path.record()->first.begin()->second.a, 6);
  EXPECT_EQ(path.record()->second.size(), 2u);
  EXPECT_EQ(path.record()->second.count(PathExternRecord::keyOf(6, 0)), 1u);
}

TEST(LaneNetTest, PurgeWithASubLevelAndWithoutARecord) {
  lanenavi::PathExternDataManager path;
  LaneNet::purge(&path, 5, 2);  // no record: nothing
  LaneNet::purge(nullptr, 5, 2);
  auto record = std::make_unique<PathExternRecord>();
  record->first[0] = {5, 1};
  record->first[1] = {5, 2};
  record->first[2] = {4, 9};
  path.setRecord(std::move(record));
  LaneNet::purge(&path, 5, 2);
  ASSERT_EQ(path.record()->first.size(), 1u);
  EXPECT_EQ(path.record()->first.begin()->second.b, 2);

  // A fresh network clears without changing anything it does not reset.
  LaneNet fresh;
  fresh.clear(nullptr);
  EXPECT_EQ(fresh.purgeLevel, -1);
  EXPECT_EQ(fresh.marker, -1);
  EXPECT_EQ(&lanenavi::laneNetInstance(), &lanenavi::laneNetInstance());
}

}  // namespace
