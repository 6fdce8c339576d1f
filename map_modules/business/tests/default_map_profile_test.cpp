/*
 * Checks what ApplyDefaultMapProfile writes into a StateMachine's bool, int, float and tagged
 * value tables, and into an optional environment object. One test compares fixed results and
 * values carried over from MapViewInitParam, another pins which init flag feeds which bool id, and
 * the last covers tables that are missing or too short. Each test builds its own state machine,
 * and the tables must be set up before the profile is applied. The observer counter is the only
 * state held outside the tests.
 */
#include "map_modules/business/default_map_profile.h"

#include <gtest/gtest.h>
#include <string.h>

#include "map_modules/base_api/map_view_init_param.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "qtk/clock.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {
namespace {

int g_profileNotices = 0;
// Both arguments are ignored, so the counter records only how many notices arrive.
void ProfileCountNotice(void* /*target*/, void* /*value*/) { ++g_profileNotices; }

TEST(DefaultMapProfileTest, WritesTheProfileValues) {
  vitrel::StateMachine states;
  states.SetupEntries();
  MapViewInitParam init;
  // A non-default value, so that finding 2.5 in kFloatStateCacheFactor below proves it was carried
  // over from here.
  init.cachecount = 2.5f;
  CZvInnerMapEnv env;
  // The two clock readings bracket the call, since the stamp the profile stores can't be known
  // exactly, only that it lies between them.
  const int64_t before = qtk::WallClockMillis();
  ApplyDefaultMapProfile(&states, &init, &env);
  const int64_t after = qtk::WallClockMillis();

  EXPECT_TRUE(states.GetBool(vitrel::kBoolStateFeatureSpotIcon));
  EXPECT_TRUE(states.GetBool(vitrel::kBoolStateHalfWidthBorder));
  EXPECT_FALSE(states.GetBool(vitrel::kBoolStateCameraAtRest));
  EXPECT_FALSE(states.GetBool(vitrel::kBoolStateCardPerspectiveScale));
  EXPECT_EQ(states.GetInt(vitrel::kIntStateComponentTable), 2147483647);
  EXPECT_EQ(states.GetInt(vitrel::kIntStateMaxFps), 50);
  EXPECT_EQ(states.GetInt(vitrel::kIntStateFogType), -1);
  EXPECT_EQ(states.GetInt(vitrel::kIntStateGestureMask), 4095);
  EXPECT_NEAR(states.GetFloat(vitrel::kFloatStateLodMidMinHeight), 321.5, 0.1);
  // The expected value works out to about 723.42; 268435456 is 2 to the power 28.
  EXPECT_NEAR(states.GetFloat(vitrel::kFloatStateLodFarMinHeight), 108.0 * 268435456.0 / 40075016.686, 0.01);
  EXPECT_FLOAT_EQ(states.GetFloat(vitrel::kFloatStateCacheFactor), 2.5f);
  EXPECT_FLOAT_EQ(states.GetFloat(vitrel::kFloatStateGlobeLatLimit), 66.5f);
  EXPECT_FLOAT_EQ(states.GetFloat(vitrel::kFloatStateTransitionDuration), 300.0f);
  EXPECT_EQ(env.getMapProfileName(), "mapprofile_1");

  // Tagged values: kind and size, and the contents that are not zero.
  struct Tagged {
    int32_t id;
    uint32_t kind;
    uint32_t size;
  };
  const Tagged tagged[] = {
      {vitrel::kValueStateTransitionStart, vitrel::kValueInt64, 8},
      {vitrel::kValueStateBackgroundColor, vitrel::kValueVec4f, 16},
      {vitrel::kValueStateProfileVec3d, vitrel::kValueVec3d, 24},
      {vitrel::kValueStateSpmPageId, vitrel::kValueString, 0},
      {vitrel::kValueStateGrid, vitrel::kValueBytes, 20},
      {vitrel::kValueStateLabelAnchor, vitrel::kValueVec3d, 24},
      {vitrel::kValueStatePoiName, vitrel::kValueString, 0},
      {vitrel::kValueStateActiveFloorName, vitrel::kValueString, 0},
      {vitrel::kValueStateActiveBuildingId, vitrel::kValueUint64, 8},
      {vitrel::kValueStateProfileTime, vitrel::kValueInt64, 8},
      {vitrel::kValueStateFreeViewport, vitrel::kValueRecti, 16},
  };
  // The trace adds the id to a failure message, as every row fails on the same source lines.
  for (const Tagged& t : tagged) {
    SCOPED_TRACE(t.id);
    const vitrel::Value& value = states.GetValue(t.id);
    EXPECT_EQ(value.GetKind(), t.kind);
    EXPECT_EQ(value.GetSize(), t.size);
  }
  float colour[4];
  memcpy(colour, states.GetValue(vitrel::kValueStateBackgroundColor).Data(), sizeof colour);
  EXPECT_FLOAT_EQ(colour[0], 0.47f);
  EXPECT_FLOAT_EQ(colour[3], 0.6f);
  // Five 32-bit integers fill the 20 bytes expected for this entry in the table above.
  int32_t block[5];
  memcpy(block, states.GetValue(vitrel::kValueStateGrid).Data(), sizeof block);
  EXPECT_EQ(block[2], 289);
  EXPECT_EQ(block[3], 441);
  EXPECT_EQ(block[4], 169);
  const int64_t stamp = states.GetValue(vitrel::kValueStateProfileTime).AsInt64();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST(DefaultMapProfileTest, InitParameterBooleansGoToTheirIds) {
  struct Case {
    // A pointer to member lets one loop set a different flag for each row.
    bool MapViewInitParam::*field;
    int32_t id;
  };
  // The pairs follow the actual wiring, not matching names: mainView, for instance, drives
  // kBoolStateSelfSizeAdaptive, while kBoolStateMainMap is fed by laterFlag1.
  const Case cases[] = {{&MapViewInitParam::supportIrregularShape, vitrel::kBoolStateAdvanceFadeTransition},
                        {&MapViewInitParam::mainView, vitrel::kBoolStateSelfSizeAdaptive},
                        {&MapViewInitParam::reportInitTime, vitrel::kBoolStateOnlyClickGesture},
                        {&MapViewInitParam::laterFlag1, vitrel::kBoolStateMainMap},
                        {&MapViewInitParam::laterFlag2, vitrel::kBoolStateInitLaterFlag2},
                        {&MapViewInitParam::laterFlag3, vitrel::kBoolStateFirstFrameEvents}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A fresh machine and fresh parameters for each row keep a flag set by an earlier row from
    // leaking into this one.
    vitrel::StateMachine states;
    states.SetupEntries();
    MapViewInitParam init;
    init.*c.field = true;
    // A null environment is accepted; the state tables are still written.
    ApplyDefaultMapProfile(&states, &init, nullptr);
    // Checks all six ids for each flag, so a flag that reaches a second id of the set fails as
    // surely as one that misses its own. It also requires the five flags left alone to default to
    // false.
    for (const Case& other : cases) EXPECT_EQ(states.GetBool(other.id), other.id == c.id) << other.id;
  }
}

TEST(DefaultMapProfileTest, ShortTablesAreSkippedAndObserversDropped) {
  // SetupEntries is left out on purpose here, so the int and value tables stay empty.
  vitrel::StateMachine states;
  // Booleans up to kBoolStateCameraAtRest only; no other table.
  ASSERT_TRUE(states.SetupBool(vitrel::kBoolStateCameraAtRest, true));
  // The counter is global, so it is reset to keep the result independent of earlier notices.
  g_profileNotices = 0;
  ASSERT_TRUE(states.AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
                                 vitrel::StateObserver::BindFunction(ProfileCountNotice, nullptr)));
  MapViewInitParam init;
  ApplyDefaultMapProfile(&states, &init, nullptr);
  // The count is still the last set-up id plus one, so writing the profile must not grow a table
  // to fit higher ids.
  EXPECT_EQ(states.GetEntryCount(vitrel::kStateTableBool), vitrel::kBoolStateCameraAtRest + 1);
  EXPECT_EQ(states.GetEntryCount(vitrel::kStateTableInt), 0);
  EXPECT_EQ(states.GetEntryCount(vitrel::kStateTableValue), 0);
  // The entry was set up as true, so reading false shows that the profile did write it.
  EXPECT_FALSE(states.GetBool(vitrel::kBoolStateCameraAtRest));
  EXPECT_TRUE(states.GetBool(vitrel::kBoolStateIndexModel));
  // Written without notice, and the entry's old observer is gone.
  EXPECT_EQ(g_profileNotices, 0);
  // The profile left this entry false, so setting true is a real change; the count staying at 0
  // shows that the observer was removed, not merely silenced during the profile write.
  states.SetBool(vitrel::kBoolStateCameraAtRest, true);
  EXPECT_EQ(g_profileNotices, 0);
}

}  // namespace
}  // namespace veld
