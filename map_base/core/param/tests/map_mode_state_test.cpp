#include "map_base/core/param/map_mode_state.h"

#include <gtest/gtest.h>

namespace {

using veld::MapModeState;

// The packed forms keep the low 8 bits of each value, whatever the caller
// passes, and the record and the plain values give the same keys.
TEST(MapModeStateTest, PackedFormsTakeEachValueTo8Bits) {
  struct Case {
    int32_t mode, time, state;
    int32_t modeTimeState, modeState;
  };
  const Case cases[] = {
      {1, 2, 3, 0x010203, 0x010003},
      {0, 0, 0, 0, 0},
      {0x1FF, 0x102, 0x3F3, 0xFF02F3, 0xFF00F3},
      {-1, 0, 5, 0xFF0005, 0xFF0005},
      {2, 1, 22, 0x020116, 0x020016},
      {0, -2, -1, 0x00FEFF, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.time << "/" << c.state);
    const MapModeState s{c.mode, c.time, c.state, 1};
    EXPECT_EQ(veld::MapModeTimeStateKey(c.mode, c.time, c.state), c.modeTimeState);
    EXPECT_EQ(veld::MapModeTimeStateKey(s), c.modeTimeState);
    EXPECT_EQ(veld::MapModeStateKey(c.mode, c.state), c.modeState);
    EXPECT_EQ(veld::MapModeStateKey(s), c.modeState);
  }
}

TEST(MapModeStateTest, StatesCompareByModeTimeAndStateOnly) {
  const MapModeState a{1, 1, 4, 0};
  EXPECT_EQ(a, (MapModeState{1, 1, 4, 1}));
  EXPECT_NE(a, (MapModeState{2, 1, 4, 0}));
  EXPECT_NE(a, (MapModeState{1, 0, 4, 0}));
  EXPECT_NE(a, (MapModeState{1, 1, 5, 0}));
}

}  // namespace
