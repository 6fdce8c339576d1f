/*
 * Checks the field copy of tile versions and the two ways of reading view parameters. The snapshot
 * reader takes a state machine directly, while the single-state readers go through a framework.
 * Both are tested with null arguments as well as with values.
 */
#include "map_base/core/effect/tile_version.h"

#include <gtest/gtest.h>

#include "map_base/core/effect/view_parameters.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

TEST(TileVersionTest, CopyFromCopiesFiveFieldsAndSkipsTheReservedWord) {
  // The initialisers follow the declaration order, so the fourth one, 99 and 40, is the reserved
  // word.
  TileVersion src{1, 2, 3.5f, 99, 4, 5};
  TileVersion dst{10, 20, 30.0f, 40, 50, 60};
  // A null source must leave the target alone; the first and last fields stand for the rest.
  TileVersion::CopyFrom(&dst, nullptr);
  EXPECT_EQ(dst.first, 10);
  EXPECT_EQ(dst.fourth, 60);
  TileVersion::CopyFrom(&dst, &src);
  EXPECT_EQ(dst.first, 1);
  EXPECT_EQ(dst.second, 2);
  EXPECT_FLOAT_EQ(dst.weight, 3.5f);
  EXPECT_EQ(dst.reserved, 40);
  EXPECT_EQ(dst.third, 4);
  EXPECT_EQ(dst.fourth, 5);
}

TEST(ViewParametersTest, SnapshotReadsSixParameters) {
  // A bare state machine is enough here, as the snapshot reader needs no framework.
  vitrel::StateMachine states;
  states.SetupEntries();
  states.SetFloat(kViewParamZoom, 15.5f);
  states.SetFloat(kViewParamFloat58, 2.0f);
  states.SetFloat(kViewParamFloat10, 3.0f);
  states.SetInt(vitrel::kIntStateMapMode, 4);
  states.SetInt(vitrel::kIntStateMapState, 1);
  states.SetInt(vitrel::kIntStateMapTime, 7);  // not part of the snapshot
  // Exactly the threshold leaves the flag clear.
  states.SetFloat(kViewParamHighFlight, 0.199f);
  ViewParameterSnapshot snapshot;
  ReadViewParameters(&snapshot, &states);
  EXPECT_FLOAT_EQ(snapshot.zoom, 15.5f);
  EXPECT_FLOAT_EQ(snapshot.value58, 2.0f);
  EXPECT_FLOAT_EQ(snapshot.value10, 3.0f);
  EXPECT_EQ(snapshot.mapMode, 4);
  EXPECT_EQ(snapshot.mapState, 1);
  EXPECT_FALSE(snapshot.highFlight);
  // 0.2 lies just above the threshold of 0.199, and the second read must overwrite the flag of the
  // first.
  states.SetFloat(kViewParamHighFlight, 0.2f);
  ReadViewParameters(&snapshot, &states);
  EXPECT_TRUE(snapshot.highFlight);
  // Both calls must return without touching the missing object.
  ReadViewParameters(nullptr, &states);
  ReadViewParameters(&snapshot, nullptr);
}

// The effects' single-state readers: the framework's machine when there is
// one, the defaults for no framework.
TEST(ViewParametersTest, SingleStatesReadTheFrameworksMachineOrAnswerDefaults) {
  // A null framework must give the defaults without a state lookup.
  EXPECT_EQ(FrameworkStates(nullptr), nullptr);
  EXPECT_FALSE(FrameworkBoolState(nullptr, vitrel::kBoolStateTmc));
  EXPECT_EQ(FrameworkIntState(nullptr, vitrel::kIntStateMapMode), 0);
  EXPECT_EQ(FrameworkFloatState(nullptr, kViewParamZoom), 0.0f);
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::StateMachine* states = FrameworkStates(&framework);
  ASSERT_EQ(states, framework.GetStateMachine());
  // Fatal on purpose, because the lines below write through the pointer.
  ASSERT_NE(states, nullptr);
  states->SetupEntries();
  states->SetBool(vitrel::kBoolStateTmc, true);
  states->SetInt(vitrel::kIntStateMapMode, 4);
  states->SetFloat(kViewParamZoom, 15.5f);
  EXPECT_TRUE(FrameworkBoolState(&framework, vitrel::kBoolStateTmc));
  EXPECT_EQ(FrameworkIntState(&framework, vitrel::kIntStateMapMode), 4);
  EXPECT_FLOAT_EQ(FrameworkFloatState(&framework, kViewParamZoom), 15.5f);
}

}  // namespace
}  // namespace maco
