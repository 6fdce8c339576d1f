/*
 * Checks the indoor layout and cull rules as plain function calls, with no scene, framework or
 * renderer. The switch tests feed each returned state into the next step, so a whole floor change
 * plays out as a sequence of offsets and alphas. The plan tests turn a list of floor numbers into
 * the floors drawn and their heights, and the cull tests ask which floors and buildings show for
 * given inputs. Expected heights are built from the shared indoor constants, while slide steps,
 * spans and floor lists are written out as numbers.
 */
#include "map_base/indoor/indoor_layout_node.h"

#include <gtest/gtest.h>

#include <set>

#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_cull.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"

namespace {

using maco::IndoorFloorAnimation;
using maco::IndoorSwitchFrame;
using maco::StepIndoorFloorSwitch;

// Plays a switch from `start` with an active and a previous building
// until it finishes (at most 100 passes); the offsets stored after each
// pass and every alpha the active building was drawn with.
struct Played {
  // One entry shorter than alphas when the switch finishes, since the finishing pass records its
  // alpha but no offset.
  std::vector<int32_t> offsets;
  std::vector<float> alphas;
  IndoorFloorAnimation last;
  int passes = 0;
  // Stays false if 100 passes go by without a finish, so the callers' check of it also catches a
  // switch that never ends.
  bool dropped = false;
};

Played Play(uint8_t start, int32_t zoom) {
  Played played;
  IndoorFloorAnimation state;
  state.direction = start;
  for (int pass = 0; pass < 100; ++pass) {
    const IndoorSwitchFrame frame = StepIndoorFloorSwitch(state, true, true, true, zoom);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void
    // and this one returns the record.
    EXPECT_TRUE(frame.active.drawn);
    played.alphas.push_back(frame.active.alpha);
    // The step gets its own result back as input; offset, alpha and direction carry over from pass
    // to pass only through this state.
    state = frame.next;
    ++played.passes;
    if (state.direction == maco::kIndoorSwitchFinished) {
      // The finishing pass still asks for the frame that settles it.
      EXPECT_TRUE(frame.more_frames);
      played.dropped = frame.drop_previous;
      break;
    }
    EXPECT_TRUE(frame.more_frames);
    played.offsets.push_back(state.offset);
  }
  played.last = state;
  return played;
}

TEST(IndoorFloorSwitchTest, DownwardAtZoom18SlidesBy60UntilTheSpan) {
  const Played played = Play(maco::kIndoorSwitchStartDown, 18);
  ASSERT_FALSE(played.offsets.empty());
  // The offset is stored after the step, so the first entry is already 60, not 0: 60, 120, 180 and
  // so on.
  for (size_t i = 0; i < played.offsets.size(); ++i) EXPECT_EQ(60 * static_cast<int32_t>(i + 1), played.offsets[i]);
  EXPECT_LT(played.offsets.back(), 400);
  // With the check above this pins the last stored offset to 360: it is a multiple of 60 below
  // 400, and 360 + 60 = 420 passes the span. The seventh pass therefore ends the switch.
  EXPECT_GE(played.offsets.back() + 60, 400) << "the pass that reaches 1840 - 1440 ends the switch";
  EXPECT_TRUE(played.dropped);
  EXPECT_EQ(0, played.last.offset);
  EXPECT_FLOAT_EQ(1.0f, played.last.alpha);
  // Moving down, the active building stays in place and opaque.
  for (float alpha : played.alphas) EXPECT_FLOAT_EQ(1.0f, alpha);
}

TEST(IndoorFloorSwitchTest, UpwardAtZoom19StartsAtTheSpanAndFallsBy52) {
  const Played played = Play(maco::kIndoorSwitchStartUp, 19);
  // Two stored offsets also mean at least two alphas, which the reads of alphas[0] and alphas[1]
  // below rely on.
  ASSERT_GE(played.offsets.size(), 2u);
  EXPECT_EQ(320 - 52, played.offsets[0]);
  for (size_t i = 1; i < played.offsets.size(); ++i) EXPECT_EQ(played.offsets[i - 1] - 52, played.offsets[i]);
  // From 268 the offsets fall through 216, 164, 112 and 60 to 8 at the lowest; one more step would
  // give -44, so no stored offset may reach 0 or less.
  EXPECT_GE(played.offsets.back(), 1);
  EXPECT_TRUE(played.dropped);
  for (float alpha : played.alphas) EXPECT_GE(alpha, maco::kIndoorSwitchMinAlpha);
  EXPECT_FLOAT_EQ(maco::kIndoorSwitchMinAlpha, played.alphas[0]) << "the first pass draws at the lowest alpha";
  EXPECT_GT(played.alphas.back(), played.alphas[1]) << "the floor fades in as it settles";
}

TEST(IndoorFloorSwitchTest, PreviousBuildingAndIdleSwitch) {
  // While moving down the previous building slides at the stored offset
  // and alpha, after the active one; while moving up it lies at 0, first.
  IndoorFloorAnimation down{maco::kIndoorSwitchMovingDown, 0, 120, 0.7f};
  // The three flags stand for the record, the active building and the previous building, in that
  // order.
  IndoorSwitchFrame frame = StepIndoorFloorSwitch(down, true, true, true, 18);
  EXPECT_FALSE(frame.previous_first.drawn);
  ASSERT_TRUE(frame.previous_last.drawn);
  EXPECT_FLOAT_EQ(120.0f, frame.previous_last.height);
  EXPECT_FLOAT_EQ(0.7f, frame.previous_last.alpha);
  IndoorFloorAnimation up{maco::kIndoorSwitchMovingUp, 0, 120, 0.7f};
  frame = StepIndoorFloorSwitch(up, true, true, true, 18);
  ASSERT_TRUE(frame.previous_first.drawn);
  EXPECT_FLOAT_EQ(0.0f, frame.previous_first.height);
  EXPECT_FLOAT_EQ(1.0f, frame.previous_first.alpha);
  EXPECT_FALSE(frame.previous_last.drawn);

  // Without record and active building the counter grows to 10; then the
  // switch counts as idle and stops.
  IndoorFloorAnimation lost{maco::kIndoorSwitchMovingDown, 0, 60, 1.0f};
  int passes = 0;
  // The bound of 20 lies above the expected 11, so a switch that never stops fails the count below
  // instead of hanging the test.
  while (passes < 20) {
    frame = StepIndoorFloorSwitch(lost, false, false, true, 18);
    lost = frame.next;
    ++passes;
    if (!frame.more_frames) break;
  }
  // Ten passes raise the counter and the eleventh finds it full and stops.
  EXPECT_EQ(11, passes);
  EXPECT_TRUE(frame.drop_previous);
  EXPECT_EQ(maco::kIndoorSwitchNone, lost.direction);
  // A finished switch settles to none.
  frame = StepIndoorFloorSwitch({maco::kIndoorSwitchFinished, 0, 0, 1.0f}, true, true, false, 18);
  EXPECT_FALSE(frame.more_frames);
  EXPECT_EQ(maco::kIndoorSwitchNone, frame.next.direction);
  EXPECT_FLOAT_EQ(0.0f, frame.active.height);
}

// Floor 2 is chosen in the table. A non-active building gives areas, roads and shops for that
// floor alone, sides for every floor, and roofs for every floor but the chosen one, as an open
// floor has no roof over it.
TEST(IndoorFloorPlanTest, KindsActiveBuildingsAndHeights) {
  const std::vector<int32_t> numbers = {-1, 1, 2, 3};
  const std::vector<int32_t> orders = {-1, 1, 2, 3};
  const float storey = maco::kIndoorStoreyMetres * maco::kIndoorHeightUnit;
  struct Case {
    const char* name;
    int32_t kind;
    bool active;
    bool no_roofs;
    std::vector<int32_t> floors;
  } cases[] = {
      {"areas of a non-active building", maco::kIndoorContentAreas, false, true, {2}},
      {"roads of a non-active building", maco::kIndoorContentRoads, false, true, {2}},
      {"shops of a non-active building", maco::kIndoorContentShops, false, true, {2}},
      {"sides of a non-active building", maco::kIndoorContentSides, false, true, {-1, 1, 2, 3}},
      {"roofs of a candidate building", maco::kIndoorContentRoofs, false, false, {-1, 1, 3}},
      {"roofs outside the candidate pass", maco::kIndoorContentRoofs, false, true, {}},
      {"areas of the active building", maco::kIndoorContentAreas, true, true, {-1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    maco::IndoorFloorPlan plan;
    plan.numbers = &numbers;
    plan.orders = &orders;
    plan.kind = c.kind;
    plan.active = c.active;
    plan.chosen_floor = 2;
    plan.no_roofs = c.no_roofs;
    std::vector<int32_t> drawn;
    // A draw names its floor by index into the list, not by number: index 0 is floor -1 and index
    // 3 is floor 3.
    for (const maco::IndoorFloorDraw& draw : maco::PlanIndoorFloors(plan)) drawn.push_back(numbers[draw.floor]);
    EXPECT_EQ(c.floors, drawn) << c.name;
  }

  maco::IndoorFloorPlan plan;
  plan.numbers = &numbers;
  plan.orders = &orders;
  plan.kind = maco::kIndoorContentSides;
  plan.active = true;
  plan.context_height = 100.0f;
  plan.low_device = true;
  const std::vector<maco::IndoorFloorDraw> draws = maco::PlanIndoorFloors(plan);
  ASSERT_EQ(4u, draws.size());
  const float base = 100.0f + 0.3f * maco::kIndoorHeightUnit;
  EXPECT_FLOAT_EQ(base, draws[0].height) << "basements lie at the base";
  EXPECT_FLOAT_EQ(base, draws[1].height);
  // Floor 3 stands two storeys above floor 1, so the factor is 3 - 1 and not the index.
  EXPECT_FLOAT_EQ(base + 2 * storey, draws[3].height);
  plan.slab = true;
  // The slab thickens each storey passed, so floor 3 rises by two slabs as well.
  EXPECT_FLOAT_EQ(base + 2 * (storey + maco::kIndoorStoreySlab), maco::PlanIndoorFloors(plan)[3].height);

  // For the same count, the shop lift and the roof lift add up to whole storeys: 0.3 of a unit per
  // step for shops, the rest of the storey for roofs. Areas are not lifted at all.
  EXPECT_FLOAT_EQ(10.0f + 2 * 0.3f * maco::kIndoorHeightUnit,
                  maco::IndoorStackedHeight(maco::kIndoorContentShops, 10.0f, 2));
  EXPECT_FLOAT_EQ(10.0f + 3 * (storey - 0.3f * maco::kIndoorHeightUnit),
                  maco::IndoorStackedHeight(maco::kIndoorContentRoofs, 10.0f, 3));
  EXPECT_FLOAT_EQ(10.0f, maco::IndoorStackedHeight(maco::kIndoorContentAreas, 10.0f, 3));
}

TEST(SeniorIndoorCullTest, ChosenFloorsAndVisibleBuildings) {
  struct FloorCase {
    int32_t chosen;
    std::set<int32_t> drawn;
  } floor_cases[] = {{3, {1, 2, 3}}, {-1, {-1}}, {0, {0}}, {maco::kIndoorNoFloor, {}}};
  // A chosen floor above ground brings the floors from 1 up to it, while 0 or a basement shows
  // alone. The probed numbers reach past both ends, so a floor too many is noticed too.
  for (const FloorCase& c : floor_cases) {
    std::set<int32_t> drawn;
    for (int32_t number : {-2, -1, 0, 1, 2, 3, 4}) {
      if (maco::IsIndoorFloorDrawn(c.chosen, number)) drawn.insert(number);
    }
    EXPECT_EQ(c.drawn, drawn) << c.chosen;
  }

  auto building = vitrel::MakeSmart<maco::IndoorOverallBuilding>();
  building->info.show_zoom = 17.0f;
  building->info.cpid = "cp-1";
  // The matching id comes second, so looking at the first entry alone would not pass.
  const std::vector<std::string> listed = {"cp-0", "cp-1"};
  const std::vector<std::string> unlisted = {"cp-2"};
  struct Case {
    const char* name;
    bool flag_a;
    bool flag_b;
    // Inputs in order: switch A, switch B, the list of refreshed ids, whether the car park shows
    // the building, the zoom and whether it is in view. A null list hides a refresh building just
    // as a list without its id does.
    maco::IndoorVisibilityInput input;
    bool visible;
  } cases[] = {
      {"plain building, switch B on", false, false, {false, true, nullptr, false, 18.0f, true}, true},
      {"plain building, switch B off", false, false, {true, false, nullptr, false, 18.0f, true}, false},
      {"flag A follows switch A", true, false, {true, false, nullptr, false, 18.0f, true}, true},
      {"below its show zoom", false, false, {false, true, nullptr, false, 16.9f, true}, false},
      {"out of view", false, false, {false, true, nullptr, false, 18.0f, false}, false},
      {"the car park shows it", false, false, {false, true, nullptr, true, 18.0f, true}, false},
      {"refresh building, listed", false, true, {false, true, &listed, false, 18.0f, true}, true},
      {"refresh building, not listed", false, true, {false, true, &unlisted, false, 18.0f, true}, false},
      {"refresh building, no list", false, true, {false, true, nullptr, false, 18.0f, true}, false},
  };
  for (const Case& c : cases) {
    // One building serves all rows, so both flags are written each time and none is left from the
    // row before.
    building->first_overview = c.flag_a;
    building->second_overview = c.flag_b;
    EXPECT_EQ(c.visible, maco::IsIndoorBuildingVisible(*building, c.input)) << c.name;
  }

  // On needs the switch itself, the first value in the first list and the second value in the
  // second; each check below breaks one of the three.
  maco::IndoorDisplaySwitch display{true, {0, 1}, {3}};
  EXPECT_TRUE(display.IsOn(1, 3));
  EXPECT_FALSE(display.IsOn(2, 3));
  EXPECT_FALSE(display.IsOn(1, 4));
  display.on = false;
  EXPECT_FALSE(display.IsOn(1, 3));
}

}  // namespace
