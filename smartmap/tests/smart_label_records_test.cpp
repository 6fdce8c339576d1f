// The view's smart-map label settings: what the store refuses (and leaves
// as it was), and the versioned snapshot its readers take.
#include "smartmap/service/smart_label_records.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/core/load/tests/load_test_support.h"

namespace smartmap {
namespace {

// Drives one SmartLabelFieldStore through its setters and reads the outcome back only through a
// snapshot, so each test sees what a reader of the store would. The refusal test stores good
// settings first, offers bad ones, then checks both the log and the unchanged fields. The snapshot
// test passes the same fields and version back in on each call, because that version tells the
// store whether the caller is up to date. This helper numbers its keys (k0, k1, ...), so a list of
// N really holds N distinct entries.
SmartPropertyList propertiesOf(size_t count, const std::string& key = "k", size_t valueBytes = 1) {
  SmartPropertyList list;
  for (size_t i = 0; i < count; ++i) list.Set(key + std::to_string(i), std::string(valueBytes, 'v'));
  return list;
}

TEST(SmartLabelFieldStoreTest, RefusesEmptyOversizedAndWrongKindSettingsAndKeepsTheOldOnes) {
  loadtest::LogCapture log;
  SmartLabelFieldStore store;
  SmartHighlightStyle good;
  good.enabled[0] = good.enabled[1] = 1;
  good.styleKey = 7;
  good.texts = {"a"};
  ASSERT_TRUE(store.setHighlightStyle(good));
  SmartPropertyList clicks = propertiesOf(2);
  ASSERT_TRUE(store.setClickProperties(SmartClickMap::kClick, clicks));

  // Switched on, but with the style key and all texts left unset.
  SmartHighlightStyle empty;
  empty.enabled[0] = empty.enabled[1] = 1;
  // The two oversized styles start as copies of the good one, so the size is the only thing that
  // can get them refused. One more than the limit is the smallest size that must fail.
  SmartHighlightStyle tooManyTexts = good;
  tooManyTexts.texts.assign(kSmartLabelMaxEntries + 1, "t");
  SmartHighlightStyle longText = good;
  longText.extraTexts = {std::string(kSmartLabelMaxTextBytes + 1, 'x')};
  for (const SmartHighlightStyle* style : {&empty, &tooManyTexts, &longText}) {
    EXPECT_FALSE(store.setHighlightStyle(*style));
  }
  SmartPropertyList emptyKey;
  emptyKey.Set("", "v");
  // Each case goes to a different map, and the last one to a value outside the enum, so a refusal
  // covers the choice of map as well as the list.
  struct ClickCase {
    const char* what;
    SmartClickMap which;
    SmartPropertyList list;
  } clickCases[] = {
      {"too many entries", SmartClickMap::kClick, propertiesOf(kSmartLabelMaxEntries + 1)},
      {"a value over the limit", SmartClickMap::kFallback, propertiesOf(1, "k", kSmartLabelMaxTextBytes + 1)},
      {"an empty key", SmartClickMap::kExtra, emptyKey},
      {"no such map", static_cast<SmartClickMap>(9), propertiesOf(1)},
  };
  for (const ClickCase& c : clickCases) EXPECT_FALSE(store.setClickProperties(c.which, c.list)) << c.what;
  SmartCardFields card;
  card.properties = propertiesOf(kSmartLabelMaxEntries + 1);
  EXPECT_FALSE(store.setCardFields(card));
  EXPECT_FALSE(store.setPageText(std::string(kSmartLabelMaxTextBytes + 1, 'p')));
  // The low level must not be under its minimum, above the high level, or paired with a high level
  // over the maximum. The 20 and the 3 are the values a store starts with, so 0 and 23 alone are
  // at fault.
  EXPECT_FALSE(store.setHighlightLevels(0, 20));
  EXPECT_FALSE(store.setHighlightLevels(12, 11));
  EXPECT_FALSE(store.setHighlightLevels(3, 23));
  // Each refusal says so once, naming what was refused; the good settings
  // said nothing.
  const struct {
    const char* line;
    size_t count;
  } refusals[] = {{"highlight style refused", 3},
                  {"click properties refused", 4},
                  {"card fields refused", 1},
                  {"page text refused", 1},
                  {"highlight levels refused", 3}};
  for (const auto& r : refusals) EXPECT_EQ(r.count, log.Count(r.line)) << r.line;
  // 3 + 4 + 1 + 1 + 3 = 12, so nothing else was logged, by the accepted settings either.
  EXPECT_EQ(12u, log.lines.size());

  SmartLabelFields fields;
  uint64_t version = 0;
  ASSERT_TRUE(store.snapshot(&fields, &version));
  EXPECT_EQ(7, fields.highlightStyle.styleKey);
  EXPECT_EQ(good.texts, fields.highlightStyle.texts);
  // The over-long style shares its key and texts with the good one, so this field is where a
  // partly applied refusal would show.
  EXPECT_TRUE(fields.highlightStyle.extraTexts.empty());
  EXPECT_TRUE(fields.clickProperties == clicks);
  EXPECT_TRUE(fields.fallbackClickProperties.empty());
  EXPECT_TRUE(fields.cardProperties.empty());
  EXPECT_TRUE(fields.pageText.empty());
  // No levels were accepted in this test, so these are the starting ones.
  EXPECT_EQ(3, fields.highlightLevels[0]);
  EXPECT_EQ(20, fields.highlightLevels[1]);
}

TEST(SmartLabelFieldStoreTest, ASnapshotIsTakenOnlyAfterAChange) {
  SmartLabelFieldStore store;
  SmartLabelFields fields;
  uint64_t version = 0;
  // Version 0 is older than a new store, so the first snapshot succeeds before anything is set. It
  // also updates the version, which is why the next call returns false.
  ASSERT_TRUE(store.snapshot(&fields, &version));
  EXPECT_FALSE(store.snapshot(&fields, &version));

  SmartCardFields card;
  card.switches[0] = card.switches[1] = 1;
  card.value = 0x1234;
  card.properties.Set("title", "Cafe");
  ASSERT_TRUE(store.setCardFields(card));
  store.setKeepCard(true);
  store.setSmartCardsAllowed(true);
  ASSERT_TRUE(store.setPageText("home"));
  ASSERT_TRUE(store.setHighlightLevels(12, 18));
  // Five setters ran since the last snapshot, and one snapshot delivers them all; readers get the
  // latest state, not one snapshot per change.
  ASSERT_TRUE(store.snapshot(&fields, &version));
  EXPECT_EQ(0x1234u, fields.cardValue);
  EXPECT_EQ("Cafe", *fields.cardProperties.Find("title"));
  EXPECT_EQ(1, fields.keepCard);
  EXPECT_TRUE(fields.smartCardsAllowed);
  EXPECT_EQ("home", fields.pageText);
  EXPECT_EQ(12, fields.highlightLevels[0]);
  EXPECT_FALSE(store.snapshot(&fields, &version));

  // The mark is read straight from the store, not through a snapshot.
  EXPECT_FALSE(store.isCardRequestSent());
  store.markCardRequestSent();
  EXPECT_TRUE(store.isCardRequestSent());
  EXPECT_EQ(nullptr, store.cardService());
}

}  // namespace
}  // namespace smartmap
