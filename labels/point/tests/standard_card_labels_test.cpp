/*
 * Drives StandardCardLabelMaker through its two injected lookups, one from style names to key
 * words and one from a style key to a style record. An item's names resolve to a 64-bit key, the
 * key finds a record, and the record together with the provider's label style decides whether a
 * point label or an error line comes out. The fixture backs both lookups with maps read at call
 * time, so a test may change them after building its maker; one test puts a style manager behind
 * the provider instead. Tests with a standard card set its owner's labels pointer before
 * initialising it.
 */
#include "labels/point/standard_card_labels.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/map_label_component.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/text/label_text.h"
#include "map_base/core/keys/base36.h"
#include "map_base/core/keys/style_category.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"
#include "map_modules/components/card_views.h"
#include "map_modules/components/map_card_component.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/components/standard_card_states.h"
#include "render/base/engine_types.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

// The engine logger while it lives; keeps the lines of module "map", tag
// "component".
class ComponentLogCapture : public vitrel::EngineLogger {
 public:
  // The initialiser reads the old logger before the body installs this one. In the other order the
  // destructor would put back a pointer to the object being destroyed.
  ComponentLogCapture() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  // Captures must end in the reverse order of their start, since each puts back the logger it
  // found. The tests declare theirs as locals, so the old logger is back before TearDown shuts the
  // framework down.
  ~ComponentLogCapture() override { vitrel::SetLogger(previous_); }
  ComponentLogCapture(const ComponentLogCapture&) = delete;
  ComponentLogCapture& operator=(const ComponentLogCapture&) = delete;

  // Dropping what other modules log is what lets the tests assert exact line counts.
  void Log(uint32_t level, int, uint32_t group, const char* module, const char* tag, const char*, int,
           const char* format, ...) override {
    // vsnprintf stops at 1023 characters and adds the terminating zero, so a longer message is
    // kept cut short.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::string(module) != "map" || std::string(tag) != "component") return;
    // Taken after the formatting, so only the three pushes run under the lock. They stay together,
    // which keeps one index on the same message in all three vectors.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
    levels_.push_back(level);
    groups_.push_back(group);
  }
  // Returns a copy made under the lock, so a caller's list does not grow with later messages; call
  // it again to see them.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Gives 0 when nothing was captured, so the result means something only once a line is known to
  // be there.
  uint32_t LastLevel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_.empty() ? 0 : levels_.back();
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<uint32_t> levels_;
  std::vector<uint32_t> groups_;
};

// The high and low words of the fixture's usual key: 910 * 2^32 + 3 = 3908420239363, the number
// the style error test looks for in the log.
constexpr uint32_t kStyleA = 910;
constexpr uint32_t kStyleB = 3;

// A style record of `type` with a style for levels 10..18.
vitrel::SmartPtr<maco::StyleRecord> Record(uint32_t keyA, uint32_t keyB, int32_t type) {
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  // The tests pass 0 for a record the maker accepts as a label style and 1 for one it refuses.
  record->SetType(type);
  record->SetId(maco::StyleKeyOf(keyA, keyB));
  record->SetMinLevel(10);
  record->SetMaxLevel(18);
  // The level styles are empty; what counts is that they exist. Level 14 therefore finds a style
  // and level 20 finds none.
  for (uint16_t level = 10; level <= 18; ++level) {
    record->AddStyle(level, vitrel::MakeSmart<maco::StyleRecord>().Get());
  }
  // Converts to the base type by wrapping the raw pointer a second time, which relies on the
  // reference count living in the object itself.
  return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
}

// The view's label styles with one styled key pair, the view's style
// records by key, and a view to make labels in.
class StandardCardLabelsTest : public ::testing::Test {
 protected:
  // The result of Init is stored, not asserted, so a test that uses the framework asserts ok_
  // first. The key resolution test does not touch the framework and leaves that out.
  void SetUp() override {
    ok_ = framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    for (int32_t level = 1; level <= 20; ++level) holder->PutRecord(level, 0, 0, record);
    // The only key in provider_ with a label style. A record filed under another key, such as
    // 77:1, is found and then fails for want of one.
    provider_.PutStyle(maco::StyleKeyOf(kStyleA, kStyleB), 2, 0, holder);
  }
  void TearDown() override { framework_.Uninit(); }

  // A miss returns false and leaves the output untouched. The lambda holds the fixture's pointer
  // and reads keys_ when called, so it must not outlive the test.
  CardStyleKeyLookup Keys() {
    return [this](uint32_t code, uint32_t sub, CardStyleKeyWords* out) {
      auto found = keys_.find({code, sub});
      if (found == keys_.end()) return false;
      *out = found->second;
      return true;
    };
  }
  // A key that is not in records_ gives a null record, which the maker treats as a style error.
  // The maker is handed the address of provider_, so it too must stay within the test.
  StandardCardLabelMaker Maker() {
    return StandardCardLabelMaker(&provider_, Keys(), [this](vitrel::Framework*, uint64_t key) {
      auto found = records_.find(key);
      return found != records_.end() ? found->second : vitrel::SmartPtr<maco::StyleRecord>();
    });
  }
  // Sets no category or sub name, so the item's own key 910:3 is used unless a test adds names.
  static vitrel::SmartPtr<CardItemRecord> Item() {
    auto item = vitrel::MakeSmart<CardItemRecord>();
    item->poiId = "B0FFG";
    item->text = "Harbour Cafe";
    item->minZoom = 12;
    item->maxZoom = 18;
    item->styleMapKey = maco::StyleKeyOf(kStyleA, kStyleB);
    return item;
  }

  bool ok_ = false;
  vitrel::Framework framework_;
  maco::LabelStyleProvider provider_{4};
  // Filed by category code and sub-style number; sub-style 0 is the category's own entry.
  std::map<std::pair<uint32_t, uint32_t>, CardStyleKeyWords> keys_;
  // Empty at the start of each test, so a test using Maker() gets no label until it files a record
  // here.
  std::map<uint64_t, vitrel::SmartPtr<maco::StyleRecord>> records_;
};

// The lookup is tried with the sub-style first and then with 0. Sub names are read in base 36
// whatever their case: 1Z is 1 * 36 + 35 = 71, hence the 71 in the table.
TEST_F(StandardCardLabelsTest, TheStyleKeyComesFromTheStyleNames) {
  const uint32_t code = maco::StyleCategoryCode("A100203");
  keys_[{code, 71}] = CardStyleKeyWords{11, 12};
  keys_[{code, 0}] = CardStyleKeyWords{21, 22};
  struct Case {
    const char* category;
    const char* sub;
    uint64_t itemKey;
    uint64_t key;
    // True only when the sub-style's own entry was found, not for the category's entry or the
    // item's own key.
    bool exact;
  };
  const Case cases[] = {
      {"A100203", "1Z", 0, maco::StyleKeyOf(11, 12), true},
      {"A100203", "1z", 0, maco::StyleKeyOf(11, 12), true},
      // No entry of the sub-style: the category's own entry.
      {"A100203", "9", 0, maco::StyleKeyOf(21, 22), false},
      // Neither: no key.
      {"B100203", "1Z", maco::StyleKeyOf(0, 9), 0, false},
      // A key whose high word is set keeps it whatever the table says.
      {"A100203", "1Z", maco::StyleKeyOf(5, 7), maco::StyleKeyOf(5, 12), true},
      // No names: the item's own key.
      {"", "", maco::StyleKeyOf(5, 7), maco::StyleKeyOf(5, 7), false},
  };
  for (const Case& c : cases) {
    auto item = Item();
    item->categoryName = c.category;
    item->subName = c.sub;
    item->styleMapKey = c.itemKey;
    // Starts as true, so the cases that expect false show that the call wrote it.
    bool exact = true;
    EXPECT_EQ(c.key, ResolveCardStyleKey(*item, Keys(), &exact)) << c.category << ":" << c.sub;
    EXPECT_EQ(c.exact, exact) << c.category << ":" << c.sub;
  }
  // Without a table no name resolves.
  auto item = Item();
  item->categoryName = "A100203";
  // The high word 910 is not zero and stays. With no entry to supply the low word it becomes 0;
  // the item's 3 is not kept.
  EXPECT_EQ(maco::StyleKeyOf(kStyleA, 0), ResolveCardStyleKey(*item, nullptr));
}

// A label text style record of the view's style: (styleId, subId) with a
// 12 px font for levels 10..18.
vitrel::SmartPtr<maco::StyleRecord> TextStyle(uint32_t styleId, uint32_t subId) {
  auto record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetType(maco::kLabelTextStyleKind);
  record->SetId(maco::MakeStyleRecordId(static_cast<int32_t>(styleId), static_cast<int32_t>(subId)));
  auto item = vitrel::MakeSmart<maco::StyleLevelItem>();
  // Level 14 lies inside this range and 19 outside it, which separates the styled labels from the
  // unstyled one in the test below.
  item->SetLevels(10, 18);
  auto font = std::make_shared<maco::StyleTableEntry>();
  font->size = 12.0f;
  item->font = font;
  record->MergeRecord(item.Get());
  return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
}

// The view's card style keys and records come from the style the view
// shows: a card named by its category and sub name finds the record filed
// under them (or its category's own), gets its label from it, and follows
// the view to another style.
TEST_F(StandardCardLabelsTest, CardsNamedByTheirStyleFindTheViewsStyleRecords) {
  ASSERT_TRUE(ok_);
  const uint32_t code = maco::StyleCategoryCode("A100203");
  const uint32_t other = maco::StyleCategoryCode("B100203");
  vitrel::SmartPtr<maco::StyleManager> shown = vitrel::MakeSmart<maco::StyleManager>(1, "first", nullptr, 1);
  // (other, 71) is a record of another kind: no card style.
  vitrel::SmartPtr<maco::StyleRecord> lineStyle = TextStyle(other, 71);
  // Changed to another kind before it is filed, so the lookup for B100203:1Z meets a record with
  // the right id and the wrong kind. There is no (other, 0) in this style to fall back to.
  lineStyle->SetType(1);
  shown->ReplaceRecords(maco::kStyleRecordSetMain, {TextStyle(code, 71), TextStyle(code, 0), lineStyle});
  maco::LabelStyleProvider provider(6);
  // The callback captures the pointer variable by reference, so assigning another manager to it
  // later switches the style without rebuilding the provider or the maker. It is declared before
  // both and so outlives them.
  provider.SetStyleAccess([&shown](const std::function<void(maco::StyleManager*)>& use) {
    use(shown.Get());
    return true;
  });
  StandardCardLabelMaker maker(&provider, ViewCardStyleKeys(&provider), ViewCardStyleRecords(&provider));
  struct Case {
    const char* category;
    const char* sub;
    uint64_t key;
    bool exact;
    bool label;
  };
  const Case cases[] = {
      {"A100203", "1Z", maco::StyleKeyOf(code, 71), true, true},
      // No record of the sub-style: the category's own.
      {"A100203", "9", maco::StyleKeyOf(code, 0), false, true},
      // A category the style does not file: no key, no label.
      {"C100203", "1Z", 0, false, false},
      // Only the card kind files card styles.
      {"B100203", "1Z", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + ":" + c.sub);
    auto item = Item();
    // Item() fills in the high word 910, which would win over the category's code; 0 leaves the
    // choice to the names.
    item->styleMapKey = 0;
    item->categoryName = c.category;
    item->subName = c.sub;
    // Starts as the opposite of the expected value, so the check below passes only if the call
    // writes it.
    bool exact = !c.exact;
    EXPECT_EQ(c.key, ResolveCardStyleKey(*item, ViewCardStyleKeys(&provider), &exact));
    EXPECT_EQ(c.exact, exact);
    BaseLabelItemRef made = maker.createCardLabel(&framework_, *item, 14);
    EXPECT_EQ(c.label, static_cast<bool>(made));
    // Holds for failures too, where 0 is stored. A later call with the same item starts from the
    // stored key.
    EXPECT_EQ(c.key, item->styleMapKey) << "the key is written back";
    if (!made) continue;
    auto* label = dynamic_cast<PointLabelItem*>(made.Get());
    ASSERT_NE(nullptr, label);
    uint32_t keyA = 0, keyB = 0;
    // Starts at the value for no style, so the check below fails unless the label supplies an
    // index.
    int32_t index = kNoStyleIndex;
    ASSERT_TRUE(label->GetStyleKeys(&keyA, &keyB, &index));
    EXPECT_EQ(c.key, maco::StyleKeyOf(keyA, keyB));
    EXPECT_NE(kNoStyleIndex, index) << "the label's style is the record's";
    // The record's level items style level 14: the label is made at it.
    ASSERT_NE(nullptr, label->component()->cardInfo());
    EXPECT_EQ(14, label->component()->cardInfo()->level);
  }
  // A level the record's items leave out: the label is made unstyled.
  auto unstyled = Item();
  unstyled->styleMapKey = 0;
  unstyled->categoryName = "A100203";
  unstyled->subName = "1Z";
  // One level past the end of the record's range, 18. The key still resolves, so a label is made
  // all the same.
  BaseLabelItemRef high = maker.createCardLabel(&framework_, *unstyled, 19);
  ASSERT_TRUE(high);
  auto* highLabel = dynamic_cast<PointLabelItem*>(high.Get());
  ASSERT_TRUE(highLabel != nullptr && highLabel->component()->cardInfo() != nullptr);
  EXPECT_EQ(kPointLabelUnstyledLevel, highLabel->component()->cardInfo()->level);

  // The view shows a style without the category: its cards find nothing.
  shown = vitrel::MakeSmart<maco::StyleManager>(2, "second", nullptr, 2);
  // Files only the category's own entry, so B100203:1Z has to fall back from 71 to 0, while
  // A100203 finds nothing at all.
  shown->ReplaceRecords(maco::kStyleRecordSetMain, {TextStyle(other, 0)});
  auto item = Item();
  item->styleMapKey = 0;
  item->categoryName = "A100203";
  item->subName = "1Z";
  EXPECT_FALSE(maker.createCardLabel(&framework_, *item, 14));
  EXPECT_EQ(0u, item->styleMapKey);
  // The item can be reused because the failed call left its key at 0: there is no earlier high
  // word to override the new category.
  item->categoryName = "B100203";
  EXPECT_TRUE(maker.createCardLabel(&framework_, *item, 14));
  EXPECT_EQ(maco::StyleKeyOf(other, 0), item->styleMapKey);

  // Without the view's styles there is no entry.
  CardStyleKeyWords words;
  // Both factories accept a null provider and return lookups that can be called: one reports a
  // miss, the other gives a null record.
  EXPECT_FALSE(ViewCardStyleKeys(nullptr)(code, 71, &words));
  EXPECT_FALSE(ViewCardStyleRecords(nullptr)(&framework_, maco::StyleKeyOf(code, 71)));
}

TEST_F(StandardCardLabelsTest, AStyleRecordThatIsNoLabelStyleLogsAndMakesNoLabel) {
  ASSERT_TRUE(ok_);
  // The record is there under the item's key, so it is its type that makes the label fail.
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 1);
  StandardCardLabelMaker maker = Maker();
  ComponentLogCapture log;
  auto item = Item();
  EXPECT_FALSE(maker.createCardLabel(&framework_, *item, 14));
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("card style error styleMapKey:3908420239363, 910:3 :")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("styleRecordType = 1")) << lines[0];
  EXPECT_EQ(vitrel::kLogLevelInfo, log.LastLevel());

  // No record at all.
  records_.clear();
  // With names set, the message can show what was asked for. Since keys_ is empty, the names find
  // no entry either.
  item->categoryName = "A100203";
  item->subName = "1Z";
  EXPECT_FALSE(maker.createCardLabel(&framework_, *item, 14));
  // The capture keeps the line from the first attempt, so the new one is at index 1.
  lines = log.Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[1].find("card style error")) << lines[1];
  // A record that was not found is reported as (nil) with type -1, against type 1 above for one
  // that was found and refused.
  EXPECT_NE(std::string::npos, lines[1].find("A100203:1Z styleRecord = (nil), styleRecordType = -1")) << lines[1];
}

TEST_F(StandardCardLabelsTest, ALabelStyleWithoutTheLabelsStyleLogsTheInitError) {
  ASSERT_TRUE(ok_);
  // Type 0 passes the record check, but provider_ has no label style for 77:1. The key in the
  // message is 77 * 2^32 + 1 = 330712481793.
  records_[maco::StyleKeyOf(77, 1)] = Record(77, 1, 0);
  StandardCardLabelMaker maker = Maker();
  ComponentLogCapture log;
  auto item = Item();
  item->styleMapKey = maco::StyleKeyOf(77, 1);
  item->state = 2;
  EXPECT_FALSE(maker.createCardLabel(&framework_, *item, 14));
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("card init error styleMapKey:330712481793, 77:1")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("state:2 level:14")) << lines[0];
  // At a level the record has no style for, the label is made unstyled
  // (its card styles it later).
  EXPECT_TRUE(maker.createCardLabel(&framework_, *item, 20));
  // Still the single line from level 14: a level outside the record's 10..18 is not reported as an
  // error.
  EXPECT_EQ(1u, log.Lines().size());
}

TEST_F(StandardCardLabelsTest, TheLabelTakesTheItemAndItsPropertyTable) {
  ASSERT_TRUE(ok_);
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 0);
  StandardCardLabelMaker maker = Maker();
  auto item = Item();
  item->displayId = "shown-id";
  item->sortRank = 0.5f;
  // Table values are strings, numbers and flags included, and some carry JSON of their own, so the
  // checks below also cover the parsing.
  item->params = {{"indoorData", R"({"building_id":"B0FF","floor_name":"F2"})"},
                  {"scale", "1.25"},
                  {"buildingAlpha", "1"},
                  {"earthBarrage", "1"},
                  {"animationToken", "1000"},
                  {"animationEnable", "0"},
                  {"enableMarkStyle", "0"},
                  {"fillColor", R"({"main":"#FF102030"})"},
                  {"poiInfo", R"({"poiFlag":"1","poiId":"P2"})"},
                  {"styleWidgetId", "a.b"}};
  BaseLabelItemRef made = maker.createCardLabel(&framework_, *item, 14);
  ASSERT_TRUE(made);
  auto* label = dynamic_cast<PointLabelItem*>(made.Get());
  ASSERT_NE(nullptr, label);
  EXPECT_EQ("shown-id", label->component()->poiId) << "the display id wins over the POI id";
  // The display id replaces the POI id only in the component; the feature id is still decoded from
  // the POI id.
  EXPECT_EQ(maco::DecodeBase36("B0FFG"), label->GetFeatureId());
  EXPECT_FLOAT_EQ(12.0f, label->component()->minZoom);
  EXPECT_FLOAT_EQ(18.0f, label->component()->maxZoom);
  // The rank is scaled by a million, so 0.5 gives 500000. The subtraction is unsigned and wraps
  // modulo 2^64, giving 0xE60000000007A120.
  EXPECT_EQ(static_cast<uint64_t>(500000) - 0x1A00000000000000ull, label->priority);
  EXPECT_FLOAT_EQ(1.25f, label->cardScale);
  EXPECT_EQ(1, label->component()->billboard) << "building alpha stands the card up";
  EXPECT_EQ(1, label->component()->earthBarrage);
  EXPECT_EQ(1000, label->component()->animationToken);
  EXPECT_EQ(0, label->component()->animationsEnabled);
  EXPECT_EQ(0, label->component()->markStyle);
  ASSERT_NE(nullptr, label->GetLabelText());
  const uint16_t* units = label->GetLabelText()->GetUnits();
  ASSERT_NE(nullptr, units);
  // The string constructor reads up to the first zero unit, so this also relies on the label's
  // text being terminated.
  EXPECT_EQ(std::u16string(u"Harbour Cafe"), std::u16string(reinterpret_cast<const char16_t*>(units)))
      << "the item's name";
  // What the item takes back.
  EXPECT_EQ(maco::DecodeBase36("B0FF"), item->buildingId);
  ASSERT_EQ(1u, item->floorNames.size());
  EXPECT_EQ("F2", item->floorNames[0]);
  // The scale ends up in two places, the label's cardScale above and the item's scaleFactor here.
  EXPECT_FLOAT_EQ(1.25f, item->scaleFactor);
  EXPECT_TRUE(item->buildingAlpha);
  EXPECT_TRUE(item->poiFlag);
  EXPECT_EQ("P2", item->poiId2);
  EXPECT_EQ("a.b", item->styleWidgetIds);

  // The label stands where the card puts it; only point labels can.
  EXPECT_TRUE(maker.placeCardLabel(&framework_, *label, vitrel::Vector3d(1000.0, 2000.0, 30.0)));
  EXPECT_DOUBLE_EQ(1000.0, label->world_x);
  EXPECT_DOUBLE_EQ(2000.0, label->world_y);
  EXPECT_FLOAT_EQ(30.0f, label->height);
  BaseLabelItem other;
  EXPECT_FALSE(maker.placeCardLabel(&framework_, other, vitrel::Vector3d(1.0, 2.0, 3.0)));
}

TEST_F(StandardCardLabelsTest, TheCardsCollisionReachesItsPointLabel) {
  ASSERT_TRUE(ok_);
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 0);
  StandardCardLabelMaker maker = Maker();
  auto item = Item();
  BaseLabelItemRef made = maker.createCardLabel(&framework_, *item, 14);
  ASSERT_TRUE(made);
  auto* label = dynamic_cast<PointLabelItem*>(made.Get());
  ASSERT_NE(nullptr, label);
  // Display-state changes wait for the card's next layout.
  label->component()->commands().TakePendingOps();
  maker.queueDisplayStateChange(*made, 7, 2);
  maker.queueDisplayStateChange(*made, 9, kCardLabelNoDisplayValue);
  const std::vector<PendingCardOp> ops = label->component()->commands().TakePendingOps();
  ASSERT_EQ(2u, ops.size());
  EXPECT_EQ(0, ops[0].contentUpdate);
  EXPECT_EQ(std::make_pair(7, 2), std::make_pair(ops[0].displayA, ops[0].displayB));
  EXPECT_EQ(1, ops[0].flag) << "a value selects the element's item";
  EXPECT_EQ(9, ops[1].displayA);
  EXPECT_EQ(0, ops[1].flag) << "no value hides it";
  // The icon by its key or its URL, and the card's base state.
  label->component()->entries().iconKey = 0;
  label->component()->entries().iconUrl.clear();
  EXPECT_FALSE(maker.labelHasIcon(*made));
  label->component()->entries().iconKey = 7;
  EXPECT_TRUE(maker.labelHasIcon(*made));
  label->component()->entries().iconKey = 0;
  label->component()->entries().iconUrl = "asset://icons/poi_7.png";
  EXPECT_TRUE(maker.labelHasIcon(*made));
  label->component()->modes().setBaseState(3);
  EXPECT_EQ(3, maker.labelStyleState(*made));
  // Labels of other kinds are left alone.
  auto other = vitrel::MakeSmart<BaseLabelItem>();
  EXPECT_FALSE(maker.labelHasIcon(*other));
  EXPECT_EQ(kCardLabelNoStyleState, maker.labelStyleState(*other));
  // Has no result to check; the call only has to cope with a label that has no point label
  // component.
  maker.queueDisplayStateChange(*other, 7, 2);
}

// A standard card shows its label's card, which the card layout engine laid
// out: the item's name in the name view; the standard card's collision box
// is that card's laid-out size.
TEST_F(StandardCardLabelsTest, AStandardCardShowsItsLabelsLaidOutCard) {
  ASSERT_TRUE(ok_);
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 0);
  StandardCardLabelMaker maker = Maker();
  auto item = Item();
  BaseLabelItemRef made = maker.createCardLabel(&framework_, *item, 14);
  ASSERT_TRUE(made);
  auto* label = dynamic_cast<PointLabelItem*>(made.Get());
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(nullptr, maker.labelCard(*made)) << "no card before the label binds one";
  // Binds a card to the label for its current key. From then on labelCard returns this very
  // object, where it returned null before.
  CMapCardComponent* card = label->component()->RefreshEntry(&framework_, label->component()->modes().currentKey, true);
  ASSERT_NE(nullptr, card);
  EXPECT_EQ(card, maker.labelCard(*made));
  std::string name;
  ASSERT_TRUE(CardQueryView(*card, kCardNameView, name));
  EXPECT_EQ("Harbour Cafe", name);
  EXPECT_GT(card->getWidth(), 0.0f);
  BaseLabelItem other;
  EXPECT_EQ(nullptr, maker.labelCard(other));

  // Declared after the maker because its owner holds a plain pointer to it; locals are destroyed
  // in reverse order, so the maker outlives the card.
  MapStandardCardComponent standard(item);
  standard.owner().labels = &maker;
  // Handing over the label made above, before initCardItem, lets the box below be compared with
  // the same card that was refreshed there.
  standard.setLabelItem(made);
  standard.initCardItem(&framework_, false);
  ASSERT_TRUE(standard.hasCard());
  StandardCardBox box;
  ASSERT_TRUE(standard.collisionBox(box));
  EXPECT_FLOAT_EQ(card->getWidth(), box.width);
  EXPECT_FLOAT_EQ(card->getHeight(), box.height);
}

TEST_F(StandardCardLabelsTest, APoiIdThatIsNotBase36IsHashedOnlyWhenAsked) {
  ASSERT_TRUE(ok_);
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 0);
  StandardCardLabelMaker maker = Maker();
  struct Case {
    const char* poiId;
    bool hash;
    uint64_t featureId;
  };
  // A base 36 id is decoded even when hashing is asked for. The hyphens keep the long id from
  // being base 36, so it gives 0, or its hash when hashing is on. An empty id gives 0 even then.
  const Case cases[] = {
      {"B0FFG", true, maco::DecodeBase36("B0FFG")},
      {"poi-with-a-long-name", false, 0},
      {"poi-with-a-long-name", true, StringToHashKey("poi-with-a-long-name")},
      {"", true, 0},
  };
  for (const Case& c : cases) {
    auto item = Item();
    item->poiId = c.poiId;
    item->hashPoiId = c.hash;
    BaseLabelItemRef made = maker.createCardLabel(&framework_, *item, 14);
    ASSERT_TRUE(made) << c.poiId;
    EXPECT_EQ(c.featureId, made->GetFeatureId()) << c.poiId << " " << c.hash;
  }
}

TEST_F(StandardCardLabelsTest, TheStandardCardShowsTheMadeLabelAndRetriesAfterAStyleError) {
  ASSERT_TRUE(ok_);
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 1);
  StandardCardLabelMaker maker = Maker();
  auto item = Item();
  MapStandardCardComponent card(item);
  card.owner().labels = &maker;
  // The first attempt fails on the record's type 1. The card stays without a label but keeps what
  // it needs to try again.
  card.initCardItem(&framework_, true);
  EXPECT_EQ(nullptr, card.getLabelItem());
  // The style is fixed; the next frame makes the label.
  records_[maco::StyleKeyOf(kStyleA, kStyleB)] = Record(kStyleA, kStyleB, 0);
  card.update(nullptr);
  ASSERT_NE(nullptr, card.getLabelItem());
  auto* label = dynamic_cast<PointLabelItem*>(card.getLabelItem());
  ASSERT_NE(nullptr, label);
  // No converter is set on the card, so the expected point is worked out with the default one.
  // That the label already has it shows that update places the label as well as making it.
  const vitrel::Vector3d world = DefaultCardPositionConverter().toWorld({item->lon, item->lat, item->height3});
  EXPECT_DOUBLE_EQ(world.x, label->world_x);
  EXPECT_DOUBLE_EQ(world.y, label->world_y);
}

}  // namespace
}  // namespace veld
