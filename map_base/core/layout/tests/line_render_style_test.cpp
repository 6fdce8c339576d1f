/*
 * Checks how a line render style keeps a previous and a current value for widths and colours, so
 * that a change can be blended. An update moves the current values to the previous ones and takes
 * new ones from a style entry, and MarkReady settles the change by making the current values the
 * previous ones. The other tests cover where colours and second values come from, and the two
 * outer ways in: a style parameter with a record and the shared update context.
 */
#include "map_base/core/layout/line_render_style.h"

#include <gtest/gtest.h>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/layout/layout_rule.h"

namespace maco {
namespace {

TEST(LineRenderStyleTest, MarkReadySettlesWhenEitherColourIsSet) {
  // One colour that is not zero is enough. Both colours then settle together, even the one that is
  // still zero; with two zero colours neither the flag nor the previous colours change.
  struct Case {
    RgbaColor inner, outer;
    bool ready;
  } cases[] = {
      {{0, 0, 0, 0}, {0.5f, 0, 0, 1}, true},
      {{0.2f, 0, 0, 1}, {0, 0, 0, 0}, true},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    LineRenderStyle style;
    style.inner_color.current = c.inner;
    style.outer_color.current = c.outer;
    style.inner_width = 6;
    style.previous_inner_width = 2;
    style.outer_width = 0;
    style.previous_outer_width = 3;
    style.MarkReady(nullptr);
    EXPECT_EQ(style.GetReadyFlag(), c.ready);
    if (c.ready) {
      EXPECT_EQ(style.inner_color.previous, c.inner);
      EXPECT_EQ(style.outer_color.previous, c.outer);
      // Settling clears the alpha of the current colour; the second case shows it, going from 1 to
      // 0.
      EXPECT_EQ(style.inner_color.current.a, 0);
    } else {
      EXPECT_EQ(style.inner_color.previous, RgbaColor{});
    }
    // Widths settle on their own, whether or not the colours did: inner 6 replaces the previous 2,
    // while an outer width of 0 leaves the previous 3 in place.
    EXPECT_EQ(style.previous_inner_width, 6);  // positive current width settles
    EXPECT_EQ(style.previous_outer_width, 3);  // zero does not
  }
}

TEST(LineRenderStyleTest, MarkReadyTakesAGivenColourAtOne) {
  LineRenderStyle style;
  style.inner_color.current = RgbaColor{1, 1, 1, 1};
  ColorTransition given;
  // The two ends of the given transition differ, so the result shows which one is used: its
  // current colour, the value at progress one, and not its black start.
  given.previous = RgbaColor{0, 0, 0, 0};
  given.current = RgbaColor{0.5f, 0.25f, 0, 1};
  style.MarkReady(&given);
  // The parentheses are needed because the macro would otherwise split its arguments at the commas
  // inside the braces. The given colour arrives with alpha 0, and the old current colour becomes
  // the previous one.
  EXPECT_EQ(style.inner_color.current, (RgbaColor{0.5f, 0.25f, 0, 0}));
  EXPECT_EQ(style.inner_color.previous, (RgbaColor{1, 1, 1, 1}));
}

TEST(LineRenderStyleTest, UpdateShiftsWidthsAndColours) {
  LineRenderStyle style;
  LineStyleEntry entry;
  entry.inner_width = 8;
  entry.outer_width = 9;
  entry.inner_color = 0xFFFF0000u;
  entry.outer_color = 0xFF0000FFu;
  LineStyleUpdate update;
  update.entry = &entry;
  update.sort_key_a = 4;
  update.sort_key_b = 2;
  // The first update only provides a state to shift from. The second one moves width 8 and red to
  // the previous values and takes 10 and green; the colour words hold alpha in the top byte, then
  // red, green and blue.
  style.UpdateLine(update);
  entry.inner_width = 10;
  entry.inner_color = 0xFF00FF00u;
  style.UpdateLine(update);
  EXPECT_EQ(style.previous_inner_width, 8);
  EXPECT_EQ(style.inner_width, 10);
  EXPECT_NEAR(style.inner_color.previous.r, 1.0f, 0.01f);
  EXPECT_NEAR(style.inner_color.current.g, 1.0f, 0.01f);
  EXPECT_EQ(style.highlight_width_inner, 30.0f);
  EXPECT_EQ(style.highlight_width_outer, 40.0f);
  EXPECT_EQ(style.GetSortKeyA(), 4);
  // Without a line entry nothing shifts.
  update.entry = nullptr;
  style.UpdateLine(update);
  // A shift would have turned the previous width into 10; it stays 8 because the null entry ends
  // the width change early.
  EXPECT_EQ(style.previous_inner_width, 8);
}

TEST(LineRenderStyleTest, ColourChoiceUnderModeTwo) {
  const RgbaColor red{1, 0, 0, 1};
  const RgbaColor blue{0, 0, 1, 1};
  struct Case {
    bool mode2, in_set, alternates;
    RgbaColor v18, v19;
    float inner_r, outer_b;  // expected
  } cases[] = {
      {true, true, false, red, blue, 1, 1},    // engine colours
      {true, true, false, {}, blue, 0, 1},     // value 19 only: inner zero
      {true, true, false, red, {}, 1, 0},      // value 18 only: outer zero
      {true, false, false, red, blue, 0, 0},   // class not in the set: entry words
      {true, true, true, red, blue, 0.5f, 0},  // both alternates: alternate words
      {false, true, false, red, blue, 0, 0},   // no mode 2: entry words
  };
  for (const Case& c : cases) {
    LineRenderStyle style;
    LineStyleEntry entry;
    // The entry colours are opaque black, so red and blue read 0 whenever these words are chosen.
    entry.inner_color = 0xFF000000u;
    entry.outer_color = 0xFF000000u;
    if (c.alternates) {
      // Alternate words win over the engine colours even with mode 2 and the class in the set.
      // 0x80 of 255 is about 0.502, which the tolerance of 0.01 accepts as 0.5; the outer word is
      // pure green, so its blue is 0.
      entry.alternate_inner_color = 0xFF800000u;
      entry.alternate_outer_color = 0xFF008000u;
    }
    LineStyleUpdate update;
    update.entry = &entry;
    update.mode2 = c.mode2;
    update.class_in_set = c.in_set;
    update.engine_value18 = c.v18;
    update.engine_value19 = c.v19;
    style.ApplyColors(update);
    EXPECT_NEAR(style.inner_color.current.r, c.inner_r, 0.01f);
    EXPECT_NEAR(style.outer_color.current.b, c.outer_b, 0.01f);
  }
}

TEST(LineRenderStyleTest, ColourModeSources) {
  LineRenderStyle style;
  LineStyleEntry next;
  next.inner_width = 4;
  next.outer_width = 6;
  next.highlight_factor = 2;
  next.inner_color = 0xFFFFFFFFu;
  LineStyleUpdate update;
  update.mode_source = 1;
  style.ApplyColorMode(update, false);
  EXPECT_EQ(style.color_mode, 1);  // no record: mode 1, nothing else
  EXPECT_EQ(style.second_inner_width, 0);
  update.next_record = &next;
  style.ApplyColorMode(update, true);
  // The second widths are the next record's widths times its highlight factor: 4 * 2 = 8 and 6 * 2
  // = 12.
  EXPECT_EQ(style.second_inner_width, 8);
  EXPECT_EQ(style.second_outer_width, 12);

  update.mode_source = 0;
  update.level = 15;
  update.minimum_level = 16;
  update.opacity_word = 0.5f;
  style.ApplyColorMode(update, false);
  EXPECT_EQ(style.color_mode, 0);
  EXPECT_EQ(style.GetPatternByte(), 0);  // level raised to the minimum: no change
  // Level 15 now lies above the minimum and is no longer raised, so the pattern byte takes the
  // level. Opacity comes from the update, and the second inner colour is copied from the style's
  // current one.
  update.minimum_level = 10;
  style.inner_color.current = RgbaColor{0, 1, 0, 1};
  style.ApplyColorMode(update, false);
  EXPECT_EQ(style.GetPatternByte(), 15);
  EXPECT_EQ(style.GetSecondOpacity(), 0.5f);
  EXPECT_EQ(style.second_inner_color, (RgbaColor{0, 1, 0, 1}));
}

TEST(LineRenderStyleTest, ALineRecordGivesItsLayersWidthFactorOrTheLineRecordsOwn) {
  LayoutStyleRecord record;
  record.style_kind = kStyleKindLine;
  record.width = 8;
  record.second_width = 10;
  MapStyleParameter parameter;
  parameter.record = &record;
  struct Case {
    float given;
    float expected;
  } cases[] = {{0.0f, 1.0f}, {2.0f, 2.0f}, {-1.0f, 1.0f}};
  // A new style for each case keeps a factor from carrying over. The factor 2 is taken as given,
  // while 0 and -1 are replaced by 1; the widths themselves stay unscaled at 8 and 10.
  for (const Case& c : cases) {
    LineRenderStyle style;
    record.width_factor = c.given;
    style.UpdateFromParameter(parameter);
    EXPECT_EQ(style.width_factor, c.expected) << c.given;
    EXPECT_EQ(style.inner_width, 8);
    EXPECT_EQ(style.outer_width, 10);
  }
  // A record that is not a line record leaves the style alone.
  LineRenderStyle style;
  record.style_kind = kStyleKindLine + 1;
  style.UpdateFromParameter(parameter);
  // The factor is still the initial 0 and not the fallback 1, so the record was turned away before
  // anything was written.
  EXPECT_EQ(style.width_factor, 0);
  EXPECT_EQ(style.inner_width, 0);
}

TEST(LineRenderStyleTest, TheSharedUpdateContextCarriesTheLineInputs) {
  LineRenderStyle style;
  RenderStyleUpdateContext context;
  context.sort_key_a = 7;
  context.sort_key_b = 3;
  context.level = 15;
  // Without line inputs nothing changes.
  style.Update(context);
  // The context already carries key 7, yet the style keeps 0: without line inputs even the shared
  // values are not taken over.
  EXPECT_EQ(style.GetSortKeyA(), 0);
  LineStyleEntry entry;
  entry.inner_width = 8;
  entry.outer_width = 10;
  entry.inner_color = 0xFFFF0000u;
  LineStyleUpdate line;
  line.entry = &entry;
  line.sort_key_a = 99;  // the context's keys win
  context.line = &line;
  style.Update(context);
  EXPECT_EQ(style.GetSortKeyA(), 7);
  EXPECT_EQ(style.GetSortKeyB(), 3);
  // The level also comes from the context, since the line inputs here set none.
  EXPECT_EQ(style.level_word, 15);
  EXPECT_EQ(style.inner_width, 8);
  EXPECT_EQ(style.outer_width, 10);
  EXPECT_NEAR(style.inner_color.current.r, 1.0f, 0.01f);
  EXPECT_EQ(style.highlight_width_outer, 40.0f);
}

}  // namespace
}  // namespace maco
