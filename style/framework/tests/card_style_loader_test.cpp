#include "style/framework/card_style_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "style/card/card_style_sheet.h"
#include "style/framework/default_style_set.h"
#include "style/framework/default_style_set_data.h"
#include "style/framework/tests/style_fixtures.h"
#include "style/framework/zv_style_framework.h"

namespace card_style_load_test {

using veld::CardStyleKey;

std::vector<uint8_t> DefaultStyleBytes(const char* name) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  EXPECT_TRUE(FindDefaultStyleResource(name, &data, &length)) << name;
  return std::vector<uint8_t>(data, data + length);
}

// The style framework of a view without a host: installing a static base
// style (type 5) reads its card styles.
class CardStyleLoadTest : public ::testing::Test {
 protected:
  CardStyleLoadTest() : style_(nullptr, nullptr) {}

  bool Install(const std::vector<uint8_t>& bytes) {
    return style_.SetStyleData(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 5, 1, 1, 0) ==
           veld::MapStyleParseOk;
  }

  CZvStyleFramework style_;
};

TEST_F(CardStyleLoadTest, TheStyleFilesCardRecordsAreInTheTableAfterTheFirstStyleLoad) {
  EXPECT_FALSE(style_.GetCardStyleTable());
  ASSERT_TRUE(Install(ReadStyleFixture("card_styles")));
  std::shared_ptr<const CZvCardStyleTable> table = style_.GetCardStyleTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->styleCount(), 3u);

  // The POI card style: its record over levels 3 to 20 in state 0, its
  // entry interned in the table's store with its extra element.
  veld::CardStyleRef poi = table->styleAt(table->indexOf(CardStyleKey(7000, 0)), 0);
  ASSERT_TRUE(poi);
  veld::CardTemplateRecord* record = poi->recordAt(14, 0, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->minLevel, 3);
  EXPECT_EQ(record->maxLevel, 20);
  EXPECT_EQ(poi->recordAt(21, 0, 0), nullptr);
  ASSERT_EQ(record->entries.size(), 1u);
  EXPECT_EQ(table->dataStore()->GetString(record->entries[0].nameId), "poi");
  EXPECT_EQ(record->entries[0].extraElementIds, std::vector<uint32_t>{40});
  EXPECT_TRUE(table->dataStore()->GetObject(40));

  // The template: its text and its elements, anchor, value and flag.
  const CardStyleTemplate* poiTemplate = table->findTemplate("poi");
  ASSERT_NE(poiTemplate, nullptr);
  EXPECT_EQ(poiTemplate->elementNumbers, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(poiTemplate->defaultAnchorId, 5);
  EXPECT_EQ(poiTemplate->value, 7);
  EXPECT_EQ(poiTemplate->flag, 1);
  ASSERT_NE(table->findEntry("poi"), nullptr);
  EXPECT_NE(table->findEntry("poi")->find("${poiName}"), std::string::npos);
  vitrel::SmartPtr<veld::CardStyleElement> title = table->elementByNumber(1);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->name, "title");
  EXPECT_EQ(title->attributes.at("style"), "color:#FF112233");
  CardStyleAnchor anchor;
  ASSERT_TRUE(table->findAnchor(5, &anchor));
  EXPECT_EQ(anchor.first, 40);
  EXPECT_EQ(anchor.second, 60);

  // The rules, by the record's index.
  const CardStyleRules* rules = table->rulesAt(record->rulesIndex.load());
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->text, "when ${poiName} poi\nsubcard ${rating} stars badge");

  // The icon style of icon key 2 and the animation element.
  veld::CardStyleRef icon = table->styleAt(table->indexOf(CardStyleKey(-1, 2)), 0);
  ASSERT_TRUE(icon);
  EXPECT_NE(icon->recordAt(20, 0, 0), nullptr);
  vitrel::SmartPtr<veld::CardStyleElement> pop = table->findElement("pop", 0);
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->attributes.at("duration"), "300");

  // The material stays encoded until read.
  veld::CardMaterialRef material = table->dataStore()->GetMaterial(8);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->kind, 7);
}

TEST_F(CardStyleLoadTest, ChildTablesAreReadWhenFirstAskedForAndOnce) {
  ASSERT_TRUE(Install(ReadStyleFixture("card_styles")));
  std::shared_ptr<const CZvCardStyleTable> table = style_.GetCardStyleTable();
  ASSERT_TRUE(table);
  // Not read before it is asked for with a load.
  EXPECT_FALSE(table->childTable(3, false));
  EXPECT_EQ(table->childLoadCount(), 0u);
  std::shared_ptr<CZvCardStyleTable> child = table->childTable(3, true);
  ASSERT_TRUE(child);
  EXPECT_EQ(table->childLoadCount(), 1u);
  EXPECT_EQ(table->childTable(3, true), child);
  EXPECT_EQ(table->childTable(3, false), child);
  EXPECT_EQ(table->childLoadCount(), 1u);
  ASSERT_NE(child->findTemplate("poi"), nullptr);
  EXPECT_EQ(child->findTemplate("poi")->value, 3);
  // The child's store begins with the table's strings (a record's template
  // ids name the same templates in both) and asks the table's store for
  // what it lacks.
  const int32_t poiId = table->dataStore()->Find("poi");
  EXPECT_EQ(child->dataStore()->Find("poi"), poiId);
  EXPECT_TRUE(child->dataStore()->GetObject(40));

  // A child sheet that does not read is remembered as absent: it is read
  // once, whatever is asked later.
  EXPECT_FALSE(table->childTable(4, true));
  EXPECT_FALSE(table->childTable(4, true));
  EXPECT_EQ(table->childLoadCount(), 2u);
  // An id without a sheet reads nothing.
  EXPECT_FALSE(table->childTable(9, true));
  EXPECT_EQ(table->childLoadCount(), 2u);
}

TEST_F(CardStyleLoadTest, ANightSwitchReplacesTheDaysCardStylesAndAStyleWithoutThemHasNone) {
  ASSERT_TRUE(Install(DefaultStyleBytes(kDefaultDayBaseStyleName)));
  std::shared_ptr<const CZvCardStyleTable> day = style_.GetCardStyleTable();
  ASSERT_TRUE(day);
  ASSERT_NE(day->findEntry("poi_named"), nullptr);
  EXPECT_NE(day->findEntry("poi_named")->find("background-color:#FFFFFFFF"), std::string::npos);
  EXPECT_NE(day->indexOf(CardStyleKey(0, 0)), veld::kCardStyleNoId);
  // The same style again keeps its table.
  ASSERT_TRUE(Install(DefaultStyleBytes(kDefaultDayBaseStyleName)));
  EXPECT_EQ(style_.GetCardStyleTable(), day);

  ASSERT_TRUE(Install(DefaultStyleBytes(kDefaultNightBaseStyleName)));
  std::shared_ptr<const CZvCardStyleTable> night = style_.GetCardStyleTable();
  ASSERT_TRUE(night);
  EXPECT_NE(night, day);
  ASSERT_NE(night->findEntry("poi_named"), nullptr);
  EXPECT_NE(night->findEntry("poi_named")->find("background-color:#FF22282F"), std::string::npos);

  // A style whose card container carries no card style sheet: no table,
  // the labels keep the engine's cards.
  ASSERT_TRUE(Install(ReadStyleFixture("mixed")));
  EXPECT_FALSE(style_.GetCardStyleTable());
}

TEST(CardStyleLoaderTest, ContainersThatDoNotReadGiveNoTable) {
  EXPECT_FALSE(veld::LoadCardStyles(static_cast<const uint8_t*>(nullptr), 0));
  EXPECT_FALSE(veld::LoadCardStyles(static_cast<const maco::StyleTable*>(nullptr)));
  // A style entry cut short: nothing after it is read.
  const std::vector<uint8_t> cut = {0x2A, 0x10, 0x08, 0x01};
  EXPECT_FALSE(veld::LoadCardStyles(cut.data(), cut.size()));
  // A card style entry whose sheet does not decode.
  const std::string name = veld::kCardStyleSheetEntryName;
  std::vector<uint8_t> entry = {0x08, 0x01, 0x12, 0x02, 0x0A, 0xFF, 0x1A, static_cast<uint8_t>(name.size())};
  entry.insert(entry.end(), name.begin(), name.end());
  std::vector<uint8_t> container = {0x2A, static_cast<uint8_t>(entry.size())};
  container.insert(container.end(), entry.begin(), entry.end());
  EXPECT_FALSE(veld::LoadCardStyles(container.data(), container.size()));
}

}  // namespace card_style_load_test
