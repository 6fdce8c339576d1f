#include "labels/line/map_core_line_label_styles.h"

#include <gtest/gtest.h>

#include <memory>

#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_record_component.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/style/style_table.h"
#include "render/framework/framework.h"

namespace {

class OneRegistryStyles : public maco::StyleRecordComponent {
 public:
  vitrel::SmartPtr<maco::StyleRecord> FindStyleRecord(int32_t) override { return nullptr; }
  maco::StyleRecordRegistry* GetDefaultStyleRegistry() override { return registry.Get(); }
  maco::StyleRecordRegistry* GetStyleRegistry(int32_t selector) override {
    return selector == 1 ? registry.Get() : nullptr;
  }
  vitrel::SmartPtr<maco::StyleRecordRegistry> registry = vitrel::MakeSmart<maco::StyleRecordRegistry>();
};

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
  EXPECT_EQ(14, set->value1);
  EXPECT_EQ(19, set->value2);
  struct Case {
    int32_t level;
    float size;
  };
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
  // Another pair, the 3D road table and a view without styles find none.
  EXPECT_FALSE(styles.LookUp(2, 20001, veld::kLineLabelStyleTableText));
  EXPECT_FALSE(styles.LookUp(1, 20001, veld::kLineLabelStyleTable3DRoad));
  vitrel::ServiceTable(&framework).Remove(maco::kStyleRecordComponentKey);
  EXPECT_FALSE(styles.LookUp(1, 20001, veld::kLineLabelStyleTableText));
  framework.Uninit();
}

}  // namespace
