/*
 * Checks a CardEntryTable through its public fields and methods. The first test follows the
 * entries through their life: creation, replacement under a key, visiting, reset and re-creation.
 * The others check how a value for one card state falls back to the all-states key and then to a
 * default, and which fields copyFrom carries over.
 */
#include "labels/card/card_entry_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using veld::CardEntry;
using veld::CardEntryTable;

// An entry that reports its deletion.
struct CountedEntry : CardEntry {
  CountedEntry(int32_t slot, int* deleted) : CardEntry(slot), deleted_(deleted) {}
  ~CountedEntry() override { ++*deleted_; }
  int* deleted_;
};

TEST(CardEntryTableTest, FixedAndKeyedEntries) {
  CardEntryTable table;
  for (int32_t i = 0; i < veld::kFixedCardEntries; ++i) {
    ASSERT_NE(nullptr, table.entry(i));
    EXPECT_EQ(i, table.entry(i)->slotIndex);
    EXPECT_EQ(1, table.entry(i)->needsBind);
    EXPECT_EQ(-1, table.entry(i)->transitionHint);
  }
  EXPECT_EQ(nullptr, table.entry(6));

  int deleted = 0;
  auto first = std::make_unique<CountedEntry>(0, &deleted);
  table.setKeyed(7, std::move(first));
  auto second = std::make_unique<CountedEntry>(1, &deleted);
  CardEntry* kept = second.get();
  table.setKeyed(7, std::move(second));
  EXPECT_EQ(1, deleted);
  EXPECT_EQ(kept, table.findKeyed(7));
  EXPECT_EQ(nullptr, table.findKeyed(8));

  // The visitor stops where it asks to.
  std::vector<int32_t> seen;
  table.visitEntries([&seen](CardEntry* entry, bool& stop) {
    seen.push_back(entry->slotIndex);
    if (entry->slotIndex == 2) stop = true;
  });
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), seen);
  seen.clear();
  table.visitEntries([&seen](CardEntry* entry, bool&) { seen.push_back(entry->slotIndex); });
  // The fixed entries come first, in slot order, then the keyed one; the last 1 is that entry's
  // slotIndex, not its key 7.
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 1}), seen);

  // Reset drops the card and bindings and asks for a bind again.
  table.entry(3)->templateId = 9;
  table.entry(3)->bound = 1;
  table.entry(3)->needsBind = 0;
  table.entry(3)->binding = vitrel::MakeSmart<veld::CardBindingRecord>();
  kept->waiting = 1;
  table.resetAll();
  EXPECT_EQ(0, table.entry(3)->templateId);
  EXPECT_EQ(1, table.entry(3)->needsBind);
  EXPECT_FALSE(table.entry(3)->binding);
  EXPECT_EQ(0, kept->waiting);

  CardEntry* fixed = table.entry(0);
  fixed->templateId = 4;
  fixed->markForRebind();
  EXPECT_EQ(4, fixed->previousTemplateId);
  EXPECT_EQ(0, fixed->templateId);
  EXPECT_EQ(1, fixed->waiting);

  // Creating the entries anew also deletes the keyed one, so the count goes from 1 to 2. The
  // counter is declared after the table and ends before it, so no counted entry may still be in
  // the table when the test returns.
  table.createEntries();
  EXPECT_EQ(2, deleted);
  EXPECT_EQ(nullptr, table.findKeyed(7));
}

TEST(CardEntryTableTest, PerStateTablesWithTheAllStatesKey) {
  CardEntryTable table;
  EXPECT_EQ("", table.replaceDivFor(5).first);
  EXPECT_FALSE(table.forbidCascadeFor(5));

  table.replaceDiv[veld::kAllCardStates] = {"A", "a"};
  for (int32_t state : {0, 5, 32767}) EXPECT_EQ("A", table.replaceDivFor(state).first);
  table.replaceDiv.clear();
  table.replaceDiv[5] = {"B", "b"};
  EXPECT_EQ("b", table.replaceDivFor(5).second);
  EXPECT_EQ("", table.replaceDivFor(6).first);
  // Both lookups miss, in two different tables, and still answer the same address: the empty
  // default is shared, not built per table.
  EXPECT_EQ(&table.replaceDivFor(6), &CardEntryTable().replaceDivFor(1));

  table.forbidCascade[veld::kAllCardStates] = true;
  for (int32_t state : {0, 4}) EXPECT_TRUE(table.forbidCascadeFor(state));
  // A state's own value wins over the all-states key, even when it is false: 4 now answers false
  // while 2 still falls back to true.
  table.forbidCascade[4] = false;
  EXPECT_FALSE(table.forbidCascadeFor(4));
  EXPECT_TRUE(table.forbidCascadeFor(2));
}

TEST(CardEntryTableTest, CopyAndLottieIcons) {
  CardEntryTable source;
  source.header = 3;
  source.iconKey = 11;
  source.iconUrl = "icon://a";
  source.jsonCardState = 2;
  source.widgetIds = {{"w", "1"}};
  source.replaceDiv[1] = {"x", "y"};
  source.forbidCascade[1] = true;
  source.subCardsOff = 1;
  source.binder.name = "Src";
  source.binder.setProperties({{"icon", "i"}, {"${poiName}", "p"}, {"bg_icon_url", "b"}});

  CardEntryTable copy;
  copy.replaceDiv[2] = {"own", ""};
  CardEntry* before = copy.entry(0);
  EXPECT_EQ(&copy, copy.copyFrom(&source, false));
  // A null source changes nothing: the checks below still find the values copied on the line
  // before.
  EXPECT_EQ(&copy, copy.copyFrom(nullptr, true));
  EXPECT_EQ(3u, copy.header);
  EXPECT_EQ(11, copy.iconKey);
  EXPECT_EQ("icon://a", copy.iconUrl);
  EXPECT_EQ(2, copy.jsonCardState);
  EXPECT_EQ(source.widgetIds, copy.widgetIds);
  EXPECT_EQ("Src", copy.binder.name);
  // The per-state tables and subCardsOff are not copied: state 2 keeps the pair it had, and the
  // source's entry for state 1 does not arrive.
  EXPECT_EQ(1u, copy.replaceDiv.size());
  EXPECT_EQ("own", copy.replaceDivFor(2).first);
  EXPECT_TRUE(copy.forbidCascade.empty());
  EXPECT_EQ(0, copy.subCardsOff);
  EXPECT_EQ(before, copy.entry(0));

  source.fillLottieIconSource();
  EXPECT_EQ((veld::CardStringMap{{"icon", "i"}, {"bg_icon_url", "b"}}), source.lottieIconSource);
  CardEntryTable filled;
  filled.lottieIconSource = {{"k", "v"}};
  filled.binder.setProperties({{"icon", "i"}});
  filled.fillLottieIconSource();
  EXPECT_EQ((veld::CardStringMap{{"k", "v"}}), filled.lottieIconSource);
}

}  // namespace
