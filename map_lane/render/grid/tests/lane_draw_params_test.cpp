// The triple buffer of per-frame draw parameters: the reader gets the last
// published block, keeps its block while nothing new is published, and the
// ready word tells published from taken.
#include "map_lane/render/grid/lane_draw_params.h"

#include <gtest/gtest.h>

namespace lane {
namespace {

TEST(LaneDrawParams, TheReaderGetsTheLastPublishedBlock) {
  for (LaneDrawParamsMode mode : {LaneDrawParamsMode::kLocked, LaneDrawParamsMode::kUnlocked}) {
    LaneDrawParams params(mode);
    EXPECT_EQ(params.ReadyWord(), kLaneDrawParamsTaken);
    EXPECT_EQ(params.Read()[0], 0) << "nothing published yet";
    params.WriteBlock()[0] = 1;
    params.Publish();
    EXPECT_EQ(params.ReadyWord(), kLaneDrawParamsPublished);
    // Two blocks before the reader looks: it gets the later one.
    params.WriteBlock()[0] = 2;
    params.Publish();
    EXPECT_EQ(params.Read()[0], 2);
    EXPECT_EQ(params.ReadyWord(), kLaneDrawParamsTaken);
    // Nothing new: the reader keeps its block while the writer writes on.
    params.WriteBlock()[0] = 3;
    EXPECT_EQ(params.Read()[0], 2);
    params.Publish();
    EXPECT_EQ(params.Read()[0], 3);
  }
}

}  // namespace
}  // namespace lane
