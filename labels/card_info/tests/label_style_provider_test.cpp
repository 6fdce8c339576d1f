#include "labels/card_info/label_style_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"
#include "map_modules/components/card_poi/poi_card_markup.h"
#include "style/framework/default_style_set.h"
#include "style/framework/map_style_pb_parser.h"
#include "style/framework/style_framework_constants.h"

namespace {

using Level = std::tuple<int16_t, int16_t, float>;

vitrel::SmartPtr<maco::StyleLevelItem> Item(const Level& level) {
  vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(std::get<0>(level), std::get<1>(level));
  if (std::get<2>(level) != 0.0f) {
    auto font = std::make_shared<maco::StyleTableEntry>();
    font->size = std::get<2>(level);
    item->font = font;
  }
  return item;
}

// A text style record of (styleId, subId) with one item per level range.
vitrel::SmartPtr<maco::StyleRecord> Record(int32_t styleId, int32_t subId, std::initializer_list<Level> levels) {
  vitrel::SmartPtr<maco::StyleFileRecord> record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetType(maco::kLabelTextStyleKind);
  record->SetId(maco::MakeStyleRecordId(styleId, subId));
  for (const Level& level : levels) record->MergeRecord(Item(level).Get());
  return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
}

// The view's styles: a current style manager that a test replaces.
class ViewStyles {
 public:
  ViewStyles() { Show({}); }
  // A new style with these records shown from now on.
  void Show(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) {
    const auto id = ++shown_;
    current_ = vitrel::MakeSmart<maco::StyleManager>(id, "test", nullptr, id);
    current_->ReplaceRecords(maco::kStyleRecordSetMain, records);
  }
  void Gone() { gone_ = true; }
  maco::LabelStyleAccess Access() {
    return [this](const std::function<void(maco::StyleManager*)>& use) {
      if (gone_) return false;
      use(current_.Get());
      return true;
    };
  }
  maco::StyleManager* Current() const { return current_.Get(); }

 private:
  uint64_t shown_ = 0;
  bool gone_ = false;
  vitrel::SmartPtr<maco::StyleManager> current_;
};

const maco::LabelStyleRecord* BaseRecord(const vitrel::SmartPtr<maco::LabelStyleHolder>& holder, int32_t level) {
  return holder ? holder->GetRecord(level, maco::kLabelStyleBaseState, 0) : nullptr;
}

class LabelStyleProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { provider_.SetStyleAccess(styles_.Access()); }

  ViewStyles styles_;
  maco::LabelStyleProvider provider_{3};
};

TEST_F(LabelStyleProviderTest, LevelsWithAFontBecomeCardRecordsOfTheBaseState) {
  // 12 to 14 at 12 px, 15 without a font, 16 to 18 at 14 px, 19 with a
  // broken size.
  styles_.Show(
      {Record(900, 2, {Level{12, 14, 12.0f}, Level{15, 15, 0.0f}, Level{16, 18, 14.0f}, Level{19, 19, -1.0f}})});
  const int32_t index = provider_.GetStyleIndex(maco::StyleKeyOf(900, 2));
  ASSERT_NE(veld::kNoStyleIndex, index);
  EXPECT_EQ(index, provider_.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  vitrel::SmartPtr<maco::LabelStyleHolder> holder = provider_.GetStyleRecord(index);
  ASSERT_TRUE(holder);
  EXPECT_EQ(0, holder->status);
  EXPECT_EQ(1, holder->hasDefaultState);
  EXPECT_EQ(maco::kLabelStyleBaseState, holder->defaultState);
  struct Case {
    int32_t level;
    bool has;
  };
  for (const Case& c : {Case{11, false}, Case{12, true}, Case{14, true}, Case{15, false}, Case{16, true},
                        Case{18, true}, Case{19, false}}) {
    const maco::LabelStyleRecord* record = BaseRecord(holder, c.level);
    EXPECT_EQ(c.has, record != nullptr) << c.level;
    if (record != nullptr) {
      EXPECT_EQ(maco::kLabelStyleCardKind, record->kind) << c.level;
    }
  }
  // The style file tells no variants apart: every variant reads the holder.
  EXPECT_EQ(holder.Get(), provider_.GetStyleRecordForVariant(index, 2).Get());
}

TEST_F(LabelStyleProviderTest, KeysWithoutARecordTakeTheDefaultRecordOrNone) {
  // Without a default record: a pair without its own record and a record
  // without any font give no style.
  styles_.Show({Record(901, 0, {Level{10, 20, 0.0f}})});
  EXPECT_EQ(veld::kNoStyleIndex, provider_.GetStyleIndex(maco::StyleKeyOf(5, 15)));
  EXPECT_EQ(veld::kNoStyleIndex, provider_.GetStyleIndex(maco::StyleKeyOf(901, 0)));
  EXPECT_FALSE(provider_.GetStyleRecord(veld::kNoStyleIndex));

  styles_.Show(
      {Record(901, 0, {Level{10, 20, 0.0f}}), Record(maco::kDefaultPointLabelStyleId, 0, {Level{15, 20, 12.0f}})});
  const int32_t index = provider_.GetStyleIndex(maco::StyleKeyOf(5, 15));
  ASSERT_NE(veld::kNoStyleIndex, index);
  vitrel::SmartPtr<maco::LabelStyleHolder> holder = provider_.GetStyleRecord(index);
  EXPECT_NE(nullptr, BaseRecord(holder, 15));
  EXPECT_EQ(nullptr, BaseRecord(holder, 14));
  // A record of its own wins over the default one, fonts or not: a record
  // without a font hides the labels of its pair.
  EXPECT_EQ(veld::kNoStyleIndex, provider_.GetStyleIndex(maco::StyleKeyOf(901, 0)));
  // The record look-up of the road names has no default.
  EXPECT_FALSE(provider_.FindTextStyleRecord(5, 15));
  EXPECT_TRUE(provider_.FindTextStyleRecord(maco::kDefaultPointLabelStyleId, 0));
}

TEST_F(LabelStyleProviderTest, PutStylesAnswerFirstAndAProviderWithoutStylesHasOnlyThose) {
  styles_.Show({Record(900, 2, {Level{12, 14, 12.0f}})});
  auto put = vitrel::MakeSmart<maco::LabelStyleHolder>();
  provider_.PutStyle(maco::StyleKeyOf(900, 2), 42, 0, put);
  EXPECT_EQ(42, provider_.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  EXPECT_EQ(put.Get(), provider_.GetStyleRecord(42).Get());

  maco::LabelStyleProvider bare(1);
  EXPECT_EQ(veld::kNoStyleIndex, bare.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  EXPECT_FALSE(bare.FindTextStyleRecord(900, 2));
  bare.PutStyle(maco::StyleKeyOf(7, 8), 5, 1, put);
  EXPECT_EQ(5, bare.GetStyleIndex(maco::StyleKeyOf(7, 8)));
  EXPECT_EQ(put.Get(), bare.GetStyleRecordForVariant(5, 1).Get());
  // Variant 2 falls back to variant 0, which was never put.
  EXPECT_FALSE(bare.GetStyleRecordForVariant(5, 2));
}

TEST_F(LabelStyleProviderTest, AnotherStyleRebuildsTheHolderUnderTheSameIndex) {
  styles_.Show({Record(900, 2, {Level{12, 14, 12.0f}})});
  const int32_t index = provider_.GetStyleIndex(maco::StyleKeyOf(900, 2));
  vitrel::SmartPtr<maco::LabelStyleHolder> first = provider_.GetStyleRecord(index);
  ASSERT_TRUE(first);
  ASSERT_EQ(nullptr, BaseRecord(first, 16));

  // The view shows another style: the same pair now from level 16 on.
  styles_.Show({Record(900, 2, {Level{16, 18, 14.0f}})});
  EXPECT_EQ(index, provider_.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  vitrel::SmartPtr<maco::LabelStyleHolder> second = provider_.GetStyleRecord(index);
  ASSERT_TRUE(second);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_NE(nullptr, BaseRecord(second, 16));
  EXPECT_EQ(nullptr, BaseRecord(second, 12));
  EXPECT_EQ(second.Get(), provider_.GetStyleRecord(index).Get());

  // A style without the pair: the index stays and has no style; the pair
  // shows again with a style that has it.
  styles_.Show({});
  EXPECT_FALSE(provider_.GetStyleRecord(index));
  EXPECT_EQ(veld::kNoStyleIndex, provider_.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  styles_.Show({Record(900, 2, {Level{12, 14, 12.0f}})});
  EXPECT_EQ(index, provider_.GetStyleIndex(maco::StyleKeyOf(900, 2)));
  EXPECT_TRUE(provider_.GetStyleRecord(index));

  // The view's styles are gone (or the provider let go of them).
  styles_.Gone();
  EXPECT_FALSE(provider_.GetStyleRecord(index));
  provider_.SetStyleAccess(nullptr);
  EXPECT_FALSE(provider_.GetStyleRecord(index));
}

// A level's style entry names the POI card style its labels' cards are
// built from: levels of one entry share the style read once, a level
// without entry (or with one that does not read) keeps the fixed card.
TEST(LabelStyleHolderTest, ALevelsStyleEntryGivesItsRecordThePoiCardStyle) {
  // A record with the card "c" and its template "<a/>".
  const char kRecord[] = {0x0a, 0x03, 0x0a, 0x01, 'c', 0x1a, 0x09, 0x0a, 0x01, 'c', 0x12, 0x04, '<', 'a', '/', '>'};
  const std::string card(kRecord, sizeof(kRecord));
  auto entry = std::make_shared<maco::StyleTableEntry>();
  entry->value = card;
  auto broken = std::make_shared<maco::StyleTableEntry>();
  broken->value = "\x0a\x7f";
  vitrel::SmartPtr<maco::StyleFileRecord> record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetType(maco::kLabelTextStyleKind);
  const struct {
    Level levels;
    std::shared_ptr<const maco::StyleTableEntry> style;
  } kItems[] = {{Level{14, 15, 12.0f}, entry}, {Level{16, 16, 12.0f}, nullptr}, {Level{17, 18, 12.0f}, broken}};
  for (const auto& i : kItems) {
    vitrel::SmartPtr<maco::StyleLevelItem> item = Item(i.levels);
    item->style = i.style;
    record->MergeRecord(item.Get());
  }
  vitrel::SmartPtr<maco::LabelStyleHolder> holder = maco::LabelStyleProvider::HolderOfRecord(record.Get());
  ASSERT_TRUE(holder);
  const maco::LabelStyleRecord* at14 = BaseRecord(holder, 14);
  const maco::LabelStyleRecord* at15 = BaseRecord(holder, 15);
  ASSERT_NE(at14, nullptr);
  ASSERT_NE(at15, nullptr);
  ASSERT_TRUE(at14->poiCard);
  EXPECT_EQ(at14->poiCard.get(), at15->poiCard.get());
  EXPECT_EQ(at14->poiCard->style->name, "c");
  ASSERT_NE(veld::FindPoiTemplate(at14->poiCard->table.get(), "c", 0), nullptr);
  for (int32_t level : {16, 17, 18}) {
    ASSERT_NE(BaseRecord(holder, level), nullptr) << level;
    EXPECT_FALSE(BaseRecord(holder, level)->poiCard) << level;
  }
}

// The default style files: the text styles are read from the raw card
// container, their fonts from the same container.
// A card style table holding card styles of the given keys.
std::shared_ptr<const CZvCardStyleTable> CardStylesOf(std::initializer_list<uint64_t> keys) {
  auto table = std::make_shared<CZvCardStyleTable>();
  for (uint64_t key : keys) table->addStyle(key, vitrel::MakeSmart<veld::CardStyle>());
  return table;
}

// The holders of the style file take the view's card styles: the card
// style of the label's key pair, else that of the record the pair took;
// another style's card styles rebuild the holder.
TEST_F(LabelStyleProviderTest, FileHoldersTakeTheCardStyleOfTheirKeyElseOfTheirRecord) {
  std::shared_ptr<const CZvCardStyleTable> cards =
      CardStylesOf({maco::StyleKeyOf(900, 2), maco::StyleKeyOf(maco::kDefaultPointLabelStyleId, 0)});
  provider_.SetStyleAccess(styles_.Access(), [&cards]() { return cards; });
  styles_.Show({Record(900, 2, {Level{12, 18, 12.0f}}), Record(901, 0, {Level{12, 18, 12.0f}}),
                Record(maco::kDefaultPointLabelStyleId, 0, {Level{12, 18, 12.0f}})});
  const struct {
    uint64_t key;
    bool has;
    uint64_t cardKey;
  } cases[] = {
      // Its own card style.
      {maco::StyleKeyOf(900, 2), true, maco::StyleKeyOf(900, 2)},
      // Its own record, no card style of either.
      {maco::StyleKeyOf(901, 0), false, 0},
      // The default record's card style.
      {maco::StyleKeyOf(44, 16), true, maco::StyleKeyOf(maco::kDefaultPointLabelStyleId, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    vitrel::SmartPtr<maco::LabelStyleHolder> holder = provider_.GetStyleRecord(provider_.GetStyleIndex(c.key));
    ASSERT_TRUE(holder);
    EXPECT_EQ(cards, holder->cardStyles);
    EXPECT_EQ(c.has ? 1 : 0, holder->hasCardStyle);
    if (c.has) EXPECT_EQ(c.cardKey, holder->cardStyleKey);
  }

  // The night's card styles: the holder is built again under its index.
  const int32_t index = provider_.GetStyleIndex(maco::StyleKeyOf(900, 2));
  vitrel::SmartPtr<maco::LabelStyleHolder> day = provider_.GetStyleRecord(index);
  cards = CardStylesOf({maco::StyleKeyOf(901, 0)});
  vitrel::SmartPtr<maco::LabelStyleHolder> night = provider_.GetStyleRecord(index);
  ASSERT_TRUE(night);
  EXPECT_NE(day.Get(), night.Get());
  EXPECT_EQ(cards, night->cardStyles);
  EXPECT_EQ(0, night->hasCardStyle);
  EXPECT_EQ(1, provider_.GetStyleRecord(provider_.GetStyleIndex(maco::StyleKeyOf(901, 0)))->hasCardStyle);
  // No card styles at all: the holders have none.
  cards = nullptr;
  vitrel::SmartPtr<maco::LabelStyleHolder> none = provider_.GetStyleRecord(index);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->cardStyles);
  EXPECT_EQ(0, none->hasCardStyle);
}

TEST(LabelTextStylesTest, TheDefaultStylesNameTheLabelsTextStyles) {
  for (const char* name : {kDefaultDayBaseStyleName, kDefaultNightBaseStyleName}) {
    SCOPED_TRACE(name);
    const uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(FindDefaultStyleResource(name, &data, &length));
    CMapStylePBParser parser(nullptr, style_framework::kMaskBaseAndGroup, nullptr);
    ASSERT_TRUE(parser.Parse(style_framework::kStyleFileVersionSuffix, data, static_cast<int32_t>(length)));
    vitrel::SmartPtr<maco::StyleManager> manager = vitrel::MakeSmart<maco::StyleManager>(1, name, nullptr, 1);
    manager->ReplaceRecords(maco::kStyleRecordSetMain, parser.GetRecords());
    manager->TakeStyleTable(parser.TakeStyleTable());
    ASSERT_NE(0u, manager->GetStyleKindMask() & maco::StyleKindBit(maco::kLabelTextStyleKind));

    vitrel::SmartPtr<maco::LabelTextStyles> styles = maco::LabelTextStyles::Read(manager.Get());
    struct Case {
      int32_t styleId;
      int32_t subId;
      int32_t level;
      float size;
    };
    // POIs, road names and the two area kinds at the demo's zoom; cards of
    // no style of their own take the POIs' style.
    for (const Case& c :
         {Case{maco::kDefaultPointLabelStyleId, 0, 16, 12.0f}, Case{0, 0, 16, 12.0f}, Case{20001, 1, 16, 13.0f},
          Case{20001, 1, 14, 12.0f}, Case{7200, 1, 16, 14.0f}, Case{7200, 2, 16, 14.0f}}) {
      vitrel::SmartPtr<maco::StyleFileRecord> record = styles->Find(c.styleId, c.subId);
      ASSERT_TRUE(record) << c.styleId << "/" << c.subId;
      const maco::StyleLevelItem* item = maco::StyleLevelItemAt(record.Get(), c.level);
      ASSERT_NE(nullptr, item) << c.styleId << "/" << c.subId;
      ASSERT_TRUE(item->font) << c.styleId << "/" << c.subId;
      EXPECT_FLOAT_EQ(c.size, item->font->size);
      EXPECT_NE(0u, item->fillColor >> 24) << "an opaque text colour";
    }
    EXPECT_FALSE(styles->Find(20001, 3));

    // The POIs' cards come from the style's POI card: its template, with
    // the two pendants' templates, and the icon bound to the label's icon.
    vitrel::SmartPtr<maco::LabelStyleHolder> poi =
        maco::LabelStyleProvider::HolderOfRecord(styles->Find(maco::kDefaultPointLabelStyleId, 0).Get());
    const maco::LabelStyleRecord* record = BaseRecord(poi, 16);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->poiCard);
    const veld::PoiCardStyleSet& card = *record->poiCard;
    ASSERT_NE(veld::FindPoiTemplate(card.table.get(), card.style->name, card.style->styleId), nullptr);
    EXPECT_EQ(card.subCards.size(), 2u);
    for (const auto& sub : card.subCards) {
      EXPECT_NE(veld::FindPoiTemplate(card.table.get(), sub.second->name, sub.second->styleId), nullptr) << sub.first;
      EXPECT_EQ(card.subCardNames.count(sub.first), 1u) << sub.first;
    }
    vitrel::SmartPtr<maco::LabelStyleHolder> roads =
        maco::LabelStyleProvider::HolderOfRecord(styles->Find(20001, 1).Get());
    const maco::LabelStyleRecord* road = BaseRecord(roads, 16);
    ASSERT_NE(road, nullptr);
    EXPECT_FALSE(road->poiCard);
  }
}

}  // namespace
