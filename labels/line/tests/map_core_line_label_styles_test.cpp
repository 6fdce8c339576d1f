/*
 * Tests how line label styles are found from style records and applied to a label item. Each test
 * registers a stub record component in a framework's service table, fills its registry with one
 * record, and reads it back through MapCoreLineLabelStyles. The first test checks the lookup by
 * source pair and the style at each level; the second checks that the view's state decides whether
 * a 3D road kind is styled. Both remove the component from the service table before they shut the
 * framework down.
 */
#include "labels/line/map_core_line_label_styles.h"

#include <gtest/gtest.h>

#include <memory>

#include "labels/line/line_label_factory.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_record_component.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/style/style_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Serves one registry for selector 1 and null for other selectors, so a lookup with source 2 has
// nothing to search. The stub owns the registry and hands out raw pointers, so it has to outlive
// their use.
class OneRegistryStyles : public maco::StyleRecordComponent {
 public:
  vitrel::SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t) override { return nullptr; }
  maco::StyleRecordRegistry* GetDefaultStyleRegistry() override { return registry.Get(); }
  maco::StyleRecordRegistry* GetStyleRegistry(int32_t selector) override {
    return selector == 1 ? registry.Get() : nullptr;
  }
  vitrel::SmartPtr<maco::StyleRecordRegistry> registry = vitrel::MakeSmart<maco::StyleRecordRegistry>();
};

// Builds a style for the levels lo to hi, both included: an item for 14 to 16 still answers at 16,
// and one for 17 to 18 takes over at 17. A fontSize of 0 leaves the font unset, which gives a
// level that is in range but has no usable style.
vitrel::SmartPtr<maco::StyleLevelItem> Item(int16_t lo, int16_t hi, float fontSize) {
  vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(lo, hi);
  item->fillColor = 0xff102030u;
  item->strokeColor = 0xffffffffu;
  item->strokeWidth = 2.0f;
  if (fontSize > 0.0f) {
    auto font = std::make_shared<maco::StyleTableEntry>();
    font->size = fontSize;
    item->font = font;
  }
  return item;
}

TEST(MapCoreLineLabelStylesTest, StyleRecordsOfTheSourcePairGiveTheLevelStyles) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::SmartPtr<OneRegistryStyles> manager = vitrel::MakeSmart<OneRegistryStyles>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kStyleRecordComponentKey, manager.Get()));
  // Source pair (1, 20001): style id 20001, sub-id 1; 14 to 16 at 12 px, 17
  // to 18 at 16 px, 19 without a font.
  vitrel::SmartPtr<maco::StyleRecordTable> record = vitrel::MakeSmart<maco::StyleRecordTable>();
  record->SetId(maco::MakeStyleRecordId(20001, 1));
  record->MergeRecord(Item(14, 16, 12.0f).Get());
  record->MergeRecord(Item(17, 18, 16.0f).Get());
  record->MergeRecord(Item(19, 19, 0.0f).Get());
  manager->registry->AddRecord(1, record.Get());

  veld::MapCoreLineLabelStyles styles(&framework);
  veld::LineLabelStyleSetRef set = styles.LookUp(1, 20001, veld::kLineLabelStyleTableText);
  ASSERT_TRUE(set);
  EXPECT_EQ(veld::kLineLabelStyleTableText, set->type);
  // The set spans the lowest to the highest level of the merged items. Level 19 counts towards the
  // range although it has no font and so yields no level style.
  EXPECT_EQ(14, set->value1);
  EXPECT_EQ(19, set->value2);
  struct Case {
    int32_t level;
    float size;
  };
  // A size of 0 marks a level where no style is expected, for two different reasons: 13 lies below
  // every item, while 19 has an item without a font.
  for (const Case& c : {Case{13, 0.0f}, Case{14, 12.0f}, Case{16, 12.0f}, Case{17, 16.0f}, Case{19, 0.0f}}) {
    const veld::LineLabelLevelStyle* style = set->LevelStyle(c.level, veld::kLineLabelStyleModeNormal);
    if (c.size == 0.0f) {
      EXPECT_EQ(nullptr, style) << c.level;
      continue;
    }
    ASSERT_NE(nullptr, style) << c.level;
    EXPECT_FLOAT_EQ(c.size, style->fontSize);
    EXPECT_EQ(0xff102030u, style->fillColor);
    EXPECT_EQ(0xffffffffu, style->borderColor);
    EXPECT_FLOAT_EQ(2.0f, style->borderWidth);
  }
  // The 3D road table reads the same record, marked with its table.
  veld::LineLabelStyleSetRef roads = styles.LookUp(1, 20001, veld::kLineLabelStyleTable3DRoad);
  ASSERT_TRUE(roads);
  EXPECT_EQ(veld::kLineLabelStyleTable3DRoad, roads->type);
  // Another pair, another table and a view without styles find none.
  EXPECT_FALSE(styles.LookUp(2, 20001, veld::kLineLabelStyleTableText));
  EXPECT_FALSE(styles.LookUp(1, 20001, 3));
  // The same styles object found this pair a moment ago. Failing now shows that a lookup depends
  // on the component still being registered, and that an earlier success is not replayed from a
  // cache.
  vitrel::ServiceTable(&framework).Remove(maco::kStyleRecordComponentKey);
  EXPECT_FALSE(styles.LookUp(1, 20001, veld::kLineLabelStyleTableText));
  framework.Uninit();
}

// The 3D road mode is the view's (state 59: bit 4 set, bit 2 clear); in it
// a 3D road kind takes the style of its record, out of it none.
TEST(MapCoreLineLabelStylesTest, ThreeDRoadKindsAreStyledFromTheRecordInTheViewsThreeDRoadMode) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  // The loop below writes an integer state, so the state entries are set up first. The test above
  // writes no state and does without this.
  framework.GetStateMachine()->SetupEntries();
  vitrel::SmartPtr<OneRegistryStyles> manager = vitrel::MakeSmart<OneRegistryStyles>();
  ASSERT_TRUE(vitrel::ServiceTable(&framework).Add(maco::kStyleRecordComponentKey, manager.Get()));
  vitrel::SmartPtr<maco::StyleRecordTable> record = vitrel::MakeSmart<maco::StyleRecordTable>();
  record->SetId(maco::MakeStyleRecordId(20001, 1));
  record->MergeRecord(Item(3, 20, 14.0f).Get());
  manager->registry->AddRecord(1, record.Get());
  veld::MapCoreLineLabelStyles styles(&framework);
  vitrel::SmartPtr<veld::LineLabelItem> item = veld::CreateLineLabelFromText("Ring Road", 0x20001);
  // The pair and the level range match the record added above, and level 15 lies inside 3 to 20.
  // That leaves the view's state as the only thing that varies between rows.
  item->Style().sourcePair[0] = 1;
  item->Style().sourcePair[1] = 20001;
  item->Style().styleValue1 = 3;
  item->Style().styleValue2 = 20;
  struct Row {
    int32_t state59;
    bool mode;
  };
  // 0x10 has bit 4 alone, so the mode is on. 0x14 adds bit 2, which turns it off again, and 0x04
  // has bit 2 alone. 0x31 has bits 0, 4 and 5, which shows that the other bits set there do not
  // matter.
  for (const Row& row : {Row{0, false}, Row{0x10, true}, Row{0x14, false}, Row{0x04, false}, Row{0x31, true}}) {
    SCOPED_TRACE(row.state59);
    framework.GetStateMachine()->SetInt(maco::kIntStateLaneRender, row.state59);
    EXPECT_EQ(row.mode, styles.Is3DRoadMode());
    veld::LabelStyleContext update;
    update.styleKind = 12;
    update.level = 15;
    // The item is shared by all rows, so their order matters: 0x14 follows a row that gave the
    // item a style, and HasStyle must then be false. An update that finds no style therefore has
    // to clear the old one, not just report failure.
    EXPECT_EQ(row.mode, veld::LineLabelStyler::UpdateStyle(*item, update, &styles, 15.0f));
    EXPECT_EQ(row.mode, item->HasStyle());
    if (row.mode) EXPECT_EQ(14, item->GetFontSize());
  }
  vitrel::ServiceTable(&framework).Remove(maco::kStyleRecordComponentKey);
  framework.Uninit();
}

}  // namespace
