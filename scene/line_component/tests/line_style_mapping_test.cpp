/*
 * Checks how MapLineStyle turns a flat style record and a few flags into a filled LineRenderSet.
 * Each test maps a record and reads back the main line, the optional second pass and the render
 * parameters. Some tests map into the same set more than once, because the previous width and
 * colour come from what the earlier call left there. A refused record has to leave that state
 * alone.
 */
#include "scene/line_component/line_style_mapping.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

// Makes a record that passes as a line because its kind keeps the default value; a test that wants
// a refusal changes kind afterwards.
LineStyle Record(int32_t geometry_kind, int32_t sub_kind, float width, float second_width, int32_t texture_id = 0) {
  LineStyle s;
  s.geometryKind = geometry_kind;
  s.subKind = sub_kind;
  s.width = width;
  s.secondWidth = second_width;
  // Red sits in the byte below the top one and blue in the lowest, so the main line is blue and
  // the second pass red, and a swap of the two would show.
  s.colour = 0xFF0000FFu;
  s.secondColour = 0xFFFF0000u;
  s.textureId = texture_id;
  return s;
}

// Reduces a texture item to one number for the tables. The kind is tested before the cast because
// static_cast does not check it, and the special answers are negative because 0 is a real index.
int32_t TextureIndex(const LineParamItem* item) {
  if (item == nullptr) return -1;
  if (item->kind() == kLineItemKindBuiltinTexture) return static_cast<const BuiltinTextureItem*>(item)->index();
  return -2;  // a texture-id item
}

// Each kind of record against the description it gives: the main line's
// type and widths, the second pass (class, widths, edge, texture), the pass
// modes and texture flag, and the mesh piece the description selects.
TEST(LineStyleMapping, RecordKindsGiveTheirDescriptions) {
  struct Case {
    const char* name;
    LineStyle style;
    int32_t data_kind;
    bool use_second_width;
    int32_t type;
    float width, reference_width, edge;
    bool second;
    int32_t second_class;
    float second_width, second_reference, second_edge;
    int32_t second_texture;  // -1: none
    int32_t first_mode, second_mode;
    uint8_t textured;
    int32_t texture;  // -2: a texture-id item
    LinePieceKind piece;
  };
  // Plain and thin lines are built at reference width 10 whatever their own width, whereas a
  // road's reference is the width it is drawn at: 6, or 10 with useSecondWidth. The main texture
  // follows the geometry kind and the second one the sub-kind's class: kind 13 with sub-kind 8 + 4
  // gives class 12, so texture 0 for the line and 6 for its second pass. Sub-kinds 17 and 18 both
  // give class 4 and a second edge of 0. The thin line gets no second pass despite its second
  // width of 5.
  const Case cases[] = {
      {"plain", Record(2, 0, 8, 0), 1, false, kLineTypePlain, 8, 10, 0.5f, false, 0, 0, 0, 0, -1, 0, 0, 0, 3,
       LinePieceKind::kPlain},
      {"plain with a border", Record(2, 0, 8, 14), 1, false, kLineTypePlain, 8, 10, 0.5f, true, 0, 14, 10, 0.5f, -1,
       kLineBorderFirstMode, kLineBorderSecondMode, 0, 3, LinePieceKind::kSecondPass},
      {"plain textured", Record(7, 0, 6, 0, 9), 1, false, kLineTypePlain, 6, 10, 0.5f, false, 0, 0, 0, 0, -1, 0, 0, 1,
       -2, LinePieceKind::kPlain},
      {"thin", Record(1, 0, 2, 5), 1, false, kLineTypeThin, 2, 10, 0.5f, false, 0, 0, 0, 0, -1, 0, 0, 0, -1,
       LinePieceKind::kThin},
      {"road", Record(3, 0, 6, 10), 1, false, kLineTypeTextured, 6, 6, 0.5f, true, 0, 10, 10, 0.5f, 0, 0, 0, 0, 5,
       LinePieceKind::kTextured},
      {"road drawn at its second width", Record(3, 0, 6, 10), 1, true, kLineTypeTextured, 10, 10, 0.5f, true, 0, 10, 10,
       0.5f, 0, 0, 0, 0, 5, LinePieceKind::kTextured},
      {"road by its sub-kind", Record(13, 8 + 4, 6, 9), 1, false, kLineTypeTextured, 6, 6, 0.5f, true, 12, 9, 9, 0.5f,
       6, 0, 0, 0, 0, LinePieceKind::kTextured},
      {"class 5, left edge", Record(20, 17, 6, 9), 1, false, kLineTypeTexturedClass5, 6, 6, 1.0f, true, 4, 9, 9, 0.0f,
       5, 0, 0, 0, 0, LinePieceKind::kClass5},
      {"lifted road, right edge", Record(3, 18, 6, 9), 2, false, kLineTypeTextured, 6, 6, 0.5f, true, 4, 9, 9, 0.0f, 5,
       0, 0, 0, 5, LinePieceKind::kTextured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStyleFlags flags;
    flags.dataKind = c.data_kind;
    flags.useSecondWidth = c.use_second_width;
    LineRenderSet set;
    ASSERT_TRUE(MapLineStyle(c.style, flags, &set));
    ASSERT_NE(set.line, nullptr);
    ASSERT_NE(set.params, nullptr);
    EXPECT_EQ(set.line->type, c.type);
    EXPECT_EQ(set.line->mode, kLineModeLonLat);
    EXPECT_FLOAT_EQ(set.line->widthBlock.width, c.width);
    EXPECT_FLOAT_EQ(set.line->widthBlock.referenceWidth, c.reference_width);
    EXPECT_FLOAT_EQ(set.line->widthBlock.edge, c.edge);
    EXPECT_FLOAT_EQ(set.lineWidth, c.width);
    // Data kind 2 raises the line by 0.6, and kind 1 leaves it at 0.
    EXPECT_FLOAT_EQ(set.line->heightOffset, c.data_kind == 2 ? 0.6f : 0.0f);
    // This has to be an ASSERT: a missing second pass must end the test before the block below
    // dereferences it.
    ASSERT_EQ(set.secondPass != nullptr, c.second);
    if (c.second) {
      EXPECT_EQ(set.secondPass->renderClass, c.second_class);
      EXPECT_FLOAT_EQ(set.secondPass->widthBlock.width, c.second_width);
      EXPECT_FLOAT_EQ(set.secondPass->widthBlock.referenceWidth, c.second_reference);
      EXPECT_FLOAT_EQ(set.secondPass->widthBlock.edge, c.second_edge);
      EXPECT_EQ(TextureIndex(set.secondPass->textureItem.get()), c.second_texture);
      EXPECT_FLOAT_EQ(set.secondWidth, c.second_width);
      EXPECT_NEAR(set.secondPass->colour[0], 1.0f, 1e-3f);  // the second colour is red
      EXPECT_NEAR(set.secondPass->colour[2], 0.0f, 1e-3f);
    }
    EXPECT_EQ(set.params->firstMode, c.first_mode);
    EXPECT_EQ(set.params->secondMode, c.second_mode);
    EXPECT_EQ(set.params->textured, c.textured);
    EXPECT_EQ(TextureIndex(set.params->table.find(kLineItemKeyTexture)), c.texture);
    LinePieceKind piece;
    // Feeding the mapped type to the chooser ties the two steps together: the plain record reaches
    // kPlain with a second width of 0 and kSecondPass with one of 14.
    ASSERT_TRUE(ChooseLinePiece(set.line->type, c.second, c.textured != 0, false, &piece));
    EXPECT_EQ(piece, c.piece);
  }
}

// A plain line's texture window spans the texture unless it has a texture
// of its own; a road's main window depends on its width ratio.
TEST(LineStyleMapping, TextureWindows) {
  LineRenderSet plain;
  ASSERT_TRUE(MapLineStyle(Record(13, 0, 8, 0), LineStyleFlags(), &plain));
  // The table hands items out as LineParamItem, and the key is what tells which type the cast may
  // assume.
  const auto* uv = static_cast<const UvWindowItem*>(plain.line->table.find(kLineItemKeyUvWindow));
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->enabled, 1);
  EXPECT_FLOAT_EQ(uv->uEnd, 1.0f);  // class 13 keeps the whole texture
  EXPECT_FLOAT_EQ(uv->vEnd, 1.0f);
  EXPECT_FLOAT_EQ(plain.line->capItem.values[1], 0.5f);
  EXPECT_FLOAT_EQ(plain.line->capItem.values[3], 0.25f);

  LineRenderSet textured;
  ASSERT_TRUE(MapLineStyle(Record(13, 0, 8, 0, 4), LineStyleFlags(), &textured));
  // The window item stays in the table and is merely switched off, so find still returns it for a
  // line with its own texture.
  EXPECT_EQ(static_cast<const UvWindowItem*>(textured.line->table.find(kLineItemKeyUvWindow))->enabled, 0);

  LineStyleFlags flags;
  flags.useSecondWidth = true;
  LineRenderSet road;
  ASSERT_TRUE(MapLineStyle(Record(4, 0, 4, 8), flags, &road));
  const auto* road_uv = static_cast<const UvWindowItem*>(road.line->table.find(kLineItemKeyUvWindow));
  ASSERT_NE(road_uv, nullptr);
  EXPECT_FLOAT_EQ(road_uv->widthRatio, 1.0f);  // drawn at the second width: 8 / 8
  // A ratio of 1 adds nothing to either side, so the window is the unwidened 0 to 0.5.
  EXPECT_FLOAT_EQ(road_uv->uStart, 0.0f);
  EXPECT_FLOAT_EQ(road_uv->uEnd, 0.5f);
  EXPECT_FLOAT_EQ(road_uv->repeat, kLineRepeatBuiltin * 0.25f);
  LineRenderSet zero_second;
  // The ratio would be 4 / 0 here; a second width of 0 counts as ratio 1 instead.
  ASSERT_TRUE(MapLineStyle(Record(4, 0, 4, 0), LineStyleFlags(), &zero_second));
  EXPECT_FLOAT_EQ(static_cast<const UvWindowItem*>(zero_second.line->table.find(kLineItemKeyUvWindow))->widthRatio,
                  1.0f);
}

// A new style keeps the previous width and colour for the fade, replaces
// the second pass, and a record that is not a line leaves everything as it
// was.
TEST(LineStyleMapping, RestylingKeepsTransitionsAndRefusesOtherRecords) {
  LineStyleFlags flags;
  flags.useDistance = true;
  flags.stencilEnabled = true;
  flags.stencilRef = 5;
  LineRenderSet set;
  // The second width of 6 creates a second pass, so that the restyle below has one to remove.
  ASSERT_TRUE(MapLineStyle(Record(2, 0, 4, 6), flags, &set));
  EXPECT_EQ(set.distanceMode, 1);
  EXPECT_EQ(set.params->stencilEnabled, 1);
  EXPECT_EQ(set.params->stencilRef, 5);
  ASSERT_NE(set.secondPass, nullptr);

  LineStyle next = Record(2, 0, 7, 0);
  next.colour = 0xFF00FF00u;
  // Default flags are applied like any others: they switch off the distance mode that the first
  // call turned on.
  ASSERT_TRUE(MapLineStyle(next, LineStyleFlags(), &set));
  EXPECT_FLOAT_EQ(set.previousLineWidth, 4.0f);
  EXPECT_FLOAT_EQ(set.lineWidth, 7.0f);
  // Blue is the first record's colour and green the new one, so the fade runs from the old look to
  // the new.
  EXPECT_GT(set.lineColour.previous.b, 0.9f);
  EXPECT_GT(set.lineColour.current.g, 0.9f);
  EXPECT_EQ(set.secondPass, nullptr);
  EXPECT_EQ(set.distanceMode, 0);

  // Widths 9 and 3 would show up as a changed line width or a new second pass if the kind were
  // tested only after the first writes.
  LineStyle area = Record(2, 0, 9, 3);
  area.kind = 3;
  EXPECT_FALSE(MapLineStyle(area, LineStyleFlags(), &set));
  EXPECT_FLOAT_EQ(set.lineWidth, 7.0f);
  EXPECT_EQ(set.secondPass, nullptr);
  // A null target is refused with false even though the record itself is a valid line.
  EXPECT_FALSE(MapLineStyle(next, LineStyleFlags(), nullptr));
}

// A gradient record installs its list; its first two colours become the
// gradient transitions only when it has more than one.
TEST(LineStyleMapping, GradientColours) {
  LineStyle one = Record(2, 0, 4, 0);
  one.hasGradient = 1;
  one.gradientColours = {{1, 0, 0, 1}};
  LineRenderSet set;
  ASSERT_TRUE(MapLineStyle(one, LineStyleFlags(), &set));
  EXPECT_EQ(set.line->gradientColours.size(), 1u);
  // The single colour has red 1, so a start that still reads 0 shows that the transition did not
  // take it.
  EXPECT_FLOAT_EQ(set.gradientStart.current.r, 0.0f);

  LineStyle two = one;
  two.gradientColours = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  // The same set is mapped again, and the second colour is enough to move red into the start and
  // green into the end.
  ASSERT_TRUE(MapLineStyle(two, LineStyleFlags(), &set));
  EXPECT_FLOAT_EQ(set.gradientStart.current.r, 1.0f);
  EXPECT_FLOAT_EQ(set.gradientEnd.current.g, 1.0f);
}

}  // namespace
}  // namespace veld
