// The indoor building render style: colours from the layer's style record,
// the level ceiling, plain mode and the fade at the start of a style
// change.
#include "map_base/indoor/meshes/indoor_building_render_style.h"

#include <gtest/gtest.h>

#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::IndoorBuildingRenderStyle;
using maco::RgbaColor;

// Entry i is base plus i times 0x101010, so each entry of a record differs from its neighbours and
// a read of the wrong entry shows up. With base 0x102030, entry 3 is 0xFF405060. A carry out of
// the lower three bytes cannot disturb the top byte, because the OR keeps it at 0xFF.
maco::IndoorStyleRecord IndoorStyleRecordOf(uint32_t base) {
  maco::IndoorStyleRecord record;
  for (int32_t i = 0; i < maco::kIndoorStyleRecordColors; ++i) {
    record.colors[i] = {0xFF000000u | (base + static_cast<uint32_t>(i) * 0x101010u), 0.0f};
  }
  return record;
}

RgbaColor IndoorStyleEntry(const maco::IndoorStyleRecord& record, int32_t entry) {
  return record.colors[entry].ToRgba();
}

class IndoorBuildingRenderStyleTest : public ::testing::Test {
 protected:
  // layer_info is left unset here, so the first Update in a test reads default_record. Index 4 is
  // the only other record, and its base lies 0x303030 higher, so equal entries of the two never
  // match.
  IndoorBuildingRenderStyleTest() {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    table_.has_default = true;
    table_.default_record = IndoorStyleRecordOf(0x102030);
    table_.records[4] = IndoorStyleRecordOf(0x405060);
    inputs_.style_table = &table_;
    // The two values differ so that exchanged keys would be noticed: sort key A comes from
    // order_info[1] and sort key B from order_info[0].
    inputs_.order_info[0] = 7;
    inputs_.order_info[1] = 9;
    context_.framework = &framework_;
    context_.indoor = &inputs_;
  }
  // This body runs before the members are destroyed, so style_ still exists while the framework is
  // shut down.
  ~IndoorBuildingRenderStyleTest() override { framework_.Uninit(); }

  // Both states are switched together; the tests here cover both unset and both set, but no
  // mixture.
  void SetFull(bool full) {
    framework_.GetStateMachine()->SetBool(maco::kBoolStateIndoor3dForced, full);
    framework_.GetStateMachine()->SetBool(maco::kBoolStateIndoorFullLook, full);
  }

  vitrel::Framework framework_;
  maco::IndoorStyleTable table_;
  maco::IndoorLayerInfo layer_;
  maco::IndoorStyleInputs inputs_;
  maco::RenderStyleUpdateContext context_;
  IndoorBuildingRenderStyle style_;
};

TEST_F(IndoorBuildingRenderStyleTest, UpdateReadsTheRecordsColoursAndKeepsPreviousOnlyWhenAsked) {
  style_.Update(context_);
  EXPECT_EQ(style_.GetSortKeyA(), 9);
  EXPECT_EQ(style_.GetSortKeyB(), 7);
  EXPECT_TRUE(style_.IsRecordFound());
  // Colour slots 0 to 3 are filled from these record entries, so entries 0 and 2 are passed over.
  // For the default record, slot 1 takes entry 3, which is 0xFF405060.
  const int32_t entries[] = {1, 3, 4, 5};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(style_.Color(i).current, IndoorStyleEntry(table_.default_record, entries[i]));

  // k clear twice: the previous colours stay untouched (zero).
  layer_.style_index = 4;
  inputs_.layer_info = &layer_;
  style_.Update(context_);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(style_.Color(i).current, IndoorStyleEntry(table_.records[4], entries[i]));
    EXPECT_TRUE(style_.Color(i).previous.IsZero());
  }
  // k set: the previous colours become those of the earlier record.
  context_.gradual = 1;
  // Without layer info the lookup goes back to default_record. The current colours are still those
  // of record 4 at this point, and these are what the gradual update must move to previous.
  inputs_.layer_info = nullptr;
  style_.Update(context_);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(style_.Color(i).previous, IndoorStyleEntry(table_.records[4], entries[i]));
    EXPECT_EQ(style_.Color(i).current, IndoorStyleEntry(table_.default_record, entries[i]));
  }
}

TEST_F(IndoorBuildingRenderStyleTest, MissingOrForeignRecordsLeaveTheStyleAsItWas) {
  style_.Update(context_);
  // The fade sets the ready flag, giving the failed updates below something they could wrongly
  // clear. In plain mode it also zeroes the current alphas, so the roof colour saved next has
  // alpha 0, and the last check would catch an update that restored it.
  style_.BeginFade(false, nullptr);
  const RgbaColor roof = style_.Color(IndoorBuildingRenderStyle::kRoof).current;
  layer_.style_index = 99;
  inputs_.layer_info = &layer_;
  // A successful update would raise the ceiling to 20. It stays at 17 because index 99 has no
  // record, and has_default does not make the default record stand in for a missing index.
  table_.level_word = 20;
  style_.Update(context_);
  EXPECT_FALSE(style_.IsRecordFound());
  EXPECT_TRUE(style_.GetReadyFlag());
  EXPECT_EQ(style_.LevelCeiling(), 17.0f);

  table_.records[99] = IndoorStyleRecordOf(0x706050);
  // The record now exists, but its kind alone makes the lookup fail, and the colours must not be
  // taken from it.
  table_.records[99].kind = 5;
  style_.Update(context_);
  EXPECT_FALSE(style_.IsRecordFound());
  EXPECT_EQ(style_.Color(IndoorBuildingRenderStyle::kRoof).current, roof);
}

TEST_F(IndoorBuildingRenderStyleTest, LevelWordRaisesTheCeilingOnly) {
  struct Case {
    int16_t word;
    float ceiling;
  };
  // The ceiling is the larger of 17 and the level word: 20 gives 20, while 12, 0 and -3 all give
  // 17.
  for (const Case& c : {Case{20, 20.0f}, Case{12, 17.0f}, Case{0, 17.0f}, Case{-3, 17.0f}}) {
    // A new style for each case keeps the 20 of the first case from carrying over into the later
    // ones.
    IndoorBuildingRenderStyle style;
    table_.level_word = c.word;
    style.Update(context_);
    EXPECT_EQ(style.LevelCeiling(), c.ceiling) << c.word;
  }
}

TEST_F(IndoorBuildingRenderStyleTest, PlainModeDecidesFadeAndReadiness) {
  // Plain mode (the states unset): the fade moves current to previous and
  // zeroes the current alphas; not ready without the flag.
  style_.Update(context_);
  EXPECT_EQ(style_.PlainMode(), 1);
  EXPECT_FALSE(style_.IsReady(true));
  const RgbaColor side = style_.Color(IndoorBuildingRenderStyle::kSide).current;
  style_.BeginFade(false, nullptr);
  EXPECT_EQ(style_.Color(IndoorBuildingRenderStyle::kSide).previous, side);
  EXPECT_EQ(style_.Color(IndoorBuildingRenderStyle::kSide).current.a, 0.0f);
  EXPECT_EQ(style_.Color(IndoorBuildingRenderStyle::kSide).current.r, side.r);
  EXPECT_TRUE(style_.IsReady(true));
  // In plain mode the flag set by BeginFade satisfies only the call with true; with false the
  // style stays unready.
  EXPECT_FALSE(style_.IsReady(false));

  // Full mode: a fade that does not begin only sets the ready flag.
  SetFull(true);
  // style_ already carries faded colours and a ready flag, so full mode is checked on an untouched
  // object.
  IndoorBuildingRenderStyle full;
  full.Update(context_);
  EXPECT_EQ(full.PlainMode(), 0);
  const RgbaColor outline = full.Color(IndoorBuildingRenderStyle::kOutline).current;
  full.BeginFade(false, nullptr);
  EXPECT_EQ(full.Color(IndoorBuildingRenderStyle::kOutline).current, outline);
  EXPECT_TRUE(full.Color(IndoorBuildingRenderStyle::kOutline).previous.IsZero());
  EXPECT_TRUE(full.IsReady(false));
  // A height scale of zero withdraws readiness although the ready flag is still set.
  full.SetHeightScale(0.0f);
  EXPECT_FALSE(full.IsReady(false));

  // A beginning fade with a source takes the source's colour at 1.0.
  maco::ColorTransition source;
  // The source's alpha is 1, yet the area's current alpha must be 0 afterwards: the fade takes
  // over the colour but starts it invisible.
  source.current = {0.25f, 0.5f, 0.75f, 1.0f};
  full.BeginFade(true, &source);
  const RgbaColor area = full.Color(IndoorBuildingRenderStyle::kArea).current;
  EXPECT_EQ(area.r, 0.25f);
  EXPECT_EQ(area.b, 0.75f);
  EXPECT_EQ(area.a, 0.0f);
}

}  // namespace
