/*
 * Drives template selection, node building and expansion against one style table filled in SetUp.
 * SelectCardTemplate picks an entry of a record by its rules and the card's keys, BuildCardNode
 * turns an entry into a node, and ExpandCardTemplate joins both and adds the sub-cards that the
 * rules map from parameters. Record() stores a rules text in the table and links it to the record
 * by index; the first selection compiles it and leaves the compiled set's key in the record. Tests
 * reach into rulesIndex and ruleSetKey to check that state.
 */
#include "labels/card/card_template.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veld {
namespace {

vitrel::SmartPtr<CardStyleElement> Element(const std::string& name) {
  return vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement(name));
}

// A marker render data that counts the calls a parameter mapping makes.
class RecordingMarkerForEmptyMaps : public CardMarkerRenderData {
 public:
  void ResetTemplateState() override {}
  void Prepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float) override {}
  const CardParameterMap* ElementMap() const override { return nullptr; }
  void SetChangedNames(const std::vector<std::string>&) override { ++calls; }
  void Reprepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float) override { ++calls; }
  int calls = 0;
};

// A table with templates "plain", "big", "small" and "fallback"; elements
// 1 to 3; anchors 7 and 8.
class CardTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.addElement(1, Element("bg"));
    table_.addElement(2, Element("icon"));
    table_.addElement(3, Element("text"));
    table_.addAnchor(7, {70, 71});
    table_.addAnchor(8, {80, 81});
    table_.addTemplate("plain", {{1, 2}, 7, 5, 1});
    table_.addTemplate("big", {{3, 99, 1}, 8, 6, 0});
    table_.addTemplate("small", {{2}, kCardStyleNoId, 0, 0});
    table_.addTemplate("fallback", {{}, kCardStyleNoId, 0, 0});
  }

  // The name is interned even when no template has it, which gives an entry with a valid name id
  // that still resolves to nothing, as with "missing".
  CardTemplateEntry Entry(const std::string& name, int32_t anchor = kCardStyleNoId) {
    CardTemplateEntry entry;
    entry.nameId = table_.dataStore()->Intern(name);
    entry.anchorId = anchor;
    return entry;
  }

  vitrel::SmartPtr<CardTemplateRecord> Record(const std::vector<std::string>& names, const std::string& rules,
                                              uint8_t rulesFlag = 0) {
    auto record = vitrel::SmartPtr<CardTemplateRecord>::Adopt(new CardTemplateRecord());
    for (const std::string& name : names) record->entries.push_back(Entry(name));
    // An empty text adds no rules and leaves the record's index at its default; a test that needs
    // an empty text in the table sets the index itself.
    if (!rules.empty()) record->rulesIndex = table_.addRules({rules, rulesFlag});
    return record;
  }

  // The selected template's name, "" for none.
  std::string Select(CardTemplateRecord& record, const CardKeyList& keys, int32_t* ruleResult,
                     const CardParameterMap& parameters = {}, CardSubCardNames* subCards = nullptr) {
    // The pointer starts as null, so an empty answer means that no entry was selected. The default
    // sub-card names start with a stale item, so that selection gets a map that is not empty.
    const CardTemplateEntry* entry = nullptr;
    CardSubCardNames local = {{"stale", "x"}};
    CardSubCardNames& out = subCards != nullptr ? *subCards : local;
    *ruleResult = SelectCardTemplate(record, table_, keys, nullptr, nullptr, parameters, nullptr, &entry, 15.0f, out);
    return entry != nullptr ? table_.dataStore()->GetString(entry->nameId) : std::string();
  }

  CZvCardStyleTable table_;
};

TEST_F(CardTemplateTest, WithoutRulesTheFirstEntryIsSelected) {
  auto two = Record({"big", "plain"}, "");
  int32_t result = 0;
  EXPECT_EQ(Select(*two, {"A"}, &result), "big");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Select(*two, {}, &result), "big");

  auto none = Record({}, "");
  EXPECT_EQ(Select(*none, {"A"}, &result), "");
  EXPECT_EQ(result, kCardRuleNoMatch);
}

TEST_F(CardTemplateTest, RuleSelectionCases) {
  // A row gives the rules text, its flag byte, the card's keys and the expected outcome. A group
  // line states how many keys it needs, then names them. With key A, "group 1 A" beats "group 0",
  // yet no rule names A, so nothing is selected and the result is -1. "group 2 A B" needs both
  // names: A with C has the right number and is still skipped, and group 0 then selects fallback
  // through the card key. With no key rule for A, "default small" is taken only if the flag is
  // set, and the result is then 1.
  const struct {
    const char* what;
    const char* rules;
    uint8_t flag;
    CardKeyList keys;
    const char* selected;
    int32_t result;
  } cases[] = {
      {"key rule", "when A big", 0, {"B", "A"}, "big", 0},
      {"key rule, rule result is the flag", "when A big", 1, {"A"}, "big", 1},
      {"count-0 group evaluates the card key", "group 0\nwhen ${cardKey} fallback", 0, {}, "fallback", 0},
      {"group of count 1 wins over count 0", "group 0\ngroup 1 A\nwhen ${cardKey} fallback", 0, {"A"}, "", -1},
      {"group of count 1 needs its key", "group 0\ngroup 1 A\nwhen ${cardKey} fallback", 0, {"C"}, "fallback", 0},
      {"group of count 2 lacking B is skipped",
       "group 2 A B\ngroup 0\nwhen B big\nwhen ${cardKey} fallback",
       0,
       {"A"},
       "fallback",
       0},
      {"group of count 2 with A and C is skipped",
       "group 2 A B\ngroup 0\nwhen B big\nwhen ${cardKey} fallback",
       0,
       {"A", "C"},
       "fallback",
       0},
      {"result selection with the flag set", "default small\nwhen Z big", 1, {"A"}, "small", 1},
      {"result selection needs the flag", "default small\nwhen Z big", 0, {"A"}, "", -1},
      {"result text naming no entry", "when A missing", 0, {"A"}, "", -1},
      {"result selection naming no entry", "default missing", 1, {"A"}, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto record = Record({"plain", "big", "small", "fallback"}, c.rules, c.flag);
    int32_t result = 0;
    CardSubCardNames subCards = {{"stale", "x"}};
    EXPECT_EQ(Select(*record, c.keys, &result, {}, &subCards), c.selected);
    EXPECT_EQ(result, c.result);
    if (c.result == kCardRuleNoMatch) {
      EXPECT_TRUE(subCards.empty());
    }
  }
}

TEST_F(CardTemplateTest, RuleSetsAreCompiledOnceAndAgainWhenTheCacheDropsThem) {
  auto record = Record({"plain", "big"}, "when A big");
  int32_t result = 0;
  ASSERT_EQ(Select(*record, {"A"}, &result), "big");
  const uint64_t key = record->ruleSetKey.load();
  ASSERT_NE(key, 0u);
  // A second record with the same text shares the compiled set.
  auto twin = Record({"big"}, "when A big");
  Select(*twin, {"A"}, &result);
  EXPECT_EQ(twin->ruleSetKey.load(), key);

  // The record still holds the dropped key here. The next selection has to notice that the cache
  // no longer knows it, compile the text again and store a new key.
  RuleSetCache::Instance().Drop(key);
  EXPECT_EQ(Select(*record, {"A"}, &result), "big");
  EXPECT_NE(record->ruleSetKey.load(), 0u);
  EXPECT_NE(record->ruleSetKey.load(), key);
}

TEST_F(CardTemplateTest, MissingOrEmptyRulesFallBackToNoRules) {
  for (const char* rules : {"", "nothing the rules know"}) {
    SCOPED_TRACE(rules);
    auto record = Record({"plain", "big"}, "");
    // Set directly, because Record() adds no rules for an empty text. An empty text takes the
    // index off the record, while one that compiles to nothing shows in the rule set key staying
    // 0.
    record->rulesIndex = table_.addRules({rules, 1});
    int32_t result = 0;
    if (std::string(rules).empty()) {
      EXPECT_EQ(Select(*record, {"A"}, &result), "plain");
      EXPECT_EQ(record->rulesIndex.load(), kCardStyleNoId);
    } else {
      // Text that compiles to nothing keeps no rule set.
      EXPECT_EQ(Select(*record, {"A"}, &result), "plain");
      EXPECT_EQ(record->ruleSetKey.load(), 0u);
    }
  }
  auto dangling = Record({"big"}, "");
  // Index 1000 has no rules behind it; selection takes the first entry and resets the record's
  // index to none.
  dangling->rulesIndex = 1000;
  int32_t result = 0;
  EXPECT_EQ(Select(*dangling, {"A"}, &result), "big");
  EXPECT_EQ(dangling->rulesIndex.load(), kCardStyleNoId);
}

TEST_F(CardTemplateTest, ResultSelectionTakesTheFirstEntryOfTheResultsName) {
  // Two entries of "small": the first (anchor 7) is taken.
  auto record = Record({"plain"}, "default small", 1);
  record->entries.push_back(Entry("small", 7));
  record->entries.push_back(Entry("small", 8));
  const CardTemplateEntry* entry = nullptr;
  CardSubCardNames subCards;
  // Called directly, since Select() answers only a name and both entries are called small; the
  // anchor tells them apart.
  EXPECT_EQ(SelectCardTemplate(*record, table_, {"Q"}, nullptr, nullptr, {}, nullptr, &entry, 15.0f, subCards),
            kCardRuleResultSelected);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->anchorId, 7);
}

TEST_F(CardTemplateTest, RecordsOfOneRulesTextKeepTheirOwnFlags) {
  // The rule result of a key selection is the set's flag: the record's
  // flag byte, else the text's flag line; two records of one text and
  // different flag bytes do not take each other's.
  auto one = Record({"big"}, "when A big\nflag 7", 1);
  auto two = Record({"big"}, "when A big\nflag 7", 2);
  auto own = Record({"big"}, "when A big\nflag 7", 0);
  int32_t result = 0;
  EXPECT_EQ(Select(*one, {"A"}, &result), "big");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Select(*two, {"A"}, &result), "big");
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Select(*own, {"A"}, &result), "big");
  EXPECT_EQ(result, 7);
  // The first record is asked again after the other two have selected with the same text, to show
  // that its flag of 1 was not overwritten by 2 or 7.
  EXPECT_EQ(Select(*one, {"A"}, &result), "big");
  EXPECT_EQ(result, 1);
}

TEST_F(CardTemplateTest, SelectionNeverGrowsTheStringTable) {
  // Result texts the table does not hold select nothing and are not
  // interned, in key selection and in result selection.
  auto record = Record({"plain", "big"}, "when A nowhere\ndefault elsewhere", 1);
  const size_t before = table_.dataStore()->StringCount();
  int32_t result = 0;
  EXPECT_EQ(Select(*record, {"A"}, &result), "");
  EXPECT_EQ(result, kCardRuleNoMatch);
  EXPECT_EQ(table_.dataStore()->StringCount(), before);
  EXPECT_EQ(table_.dataStore()->Find("nowhere"), kCardStyleNoId);
  EXPECT_EQ(table_.dataStore()->Find("elsewhere"), kCardStyleNoId);
}

TEST_F(CardTemplateTest, ARefusedRulesTextKeepsTheTemplatesWithoutRules) {
  // Line 2 fits no form: the record selects as a record without rules,
  // from then on, and the mapping maps nothing.
  auto record = Record({"big", "plain"}, "when A plain\nflag 300\nsubcard p s small");
  int32_t result = 1;
  CardSubCardNames subCards = {{"stale", "x"}};
  // The first line alone would select plain for key A. Getting big, the first entry, shows that
  // one bad line drops the whole text, not just itself.
  EXPECT_EQ(Select(*record, {"A"}, &result, {{"p", "1"}}, &subCards), "big");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(subCards.count("s"), 0u);
  EXPECT_EQ(record->rulesIndex.load(), kCardStyleNoId);
  EXPECT_EQ(record->ruleSetKey.load(), 0u);
  EXPECT_EQ(Select(*record, {"A"}, &result), "big");
}

TEST_F(CardTemplateTest, AnEmptyParameterMapMapsNoSubCards) {
  auto record = Record({"plain", "big"}, "when A big\nsubcard price badge small");
  // The map is passed but empty, while lists and marker are present, so the empty map is the only
  // reason for no sub-cards; with price in it, the same subcard line yields badge in the expansion
  // test below.
  const CardParameterMap none;
  const CardValueLists strings = {{"x"}};
  const CardIntegerLists integers(1);
  RecordingMarkerForEmptyMaps marker;
  CardExpansionResult result;
  ASSERT_TRUE(ExpandCardTemplate(*record, table_, {"A"}, &strings, &integers, &none, result, 0, 12.0f, &marker));
  EXPECT_EQ(result.root->name, "big");
  EXPECT_FALSE(result.subCards);
  EXPECT_EQ(marker.calls, 0);
}

TEST_F(CardTemplateTest, NodesTakeElementsAnchorsValuesAndExtras) {
  CardTemplateEntry entry = Entry("big");
  auto extra = Element("badge");
  // Extra elements are resolved through the table's data store, so 40 is put there and 41 is left
  // out to give an id with no object.
  table_.dataStore()->AddObject(40, extra);
  entry.extraElementIds = {40, 41};
  CardNodeRef node = BuildCardNode(table_, entry);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->name, "big");
  // Element 99 does not exist; extra 41 neither.
  ASSERT_EQ(node->elements.size(), 3u);
  // Template elements come first, in the template's order 3, 1, then the extras; the last is the
  // stored object itself, not a copy.
  EXPECT_EQ(node->elements[0]->name, "text");
  EXPECT_EQ(node->elements[1]->name, "bg");
  EXPECT_EQ(node->elements[2].Get(), extra.Get());
  EXPECT_EQ(node->anchorValues[0], 80);
  EXPECT_EQ(node->anchorValues[1], 81);
  EXPECT_EQ(node->templateValue, 6);

  // An entry's own anchor overrides the template's default.
  node = BuildCardNode(table_, Entry("big", 7));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->anchorValues[0], 70);
  // No anchor anywhere: zeros.
  node = BuildCardNodeByName(table_, "small");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->anchorValues[0], 0);
  EXPECT_EQ(node->anchorValues[1], 0);

  node = BuildCardNodeByName(table_, "plain");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->templateFlag, 1);
  EXPECT_EQ(node->anchorValues[0], 70);

  EXPECT_FALSE(BuildCardNodeByName(table_, "missing"));
  // This name is interned but has no template behind it; the entry below has no name id at all.
  // Both give a null node instead of one without elements.
  EXPECT_FALSE(BuildCardNode(table_, Entry("missing")));
  CardTemplateEntry unnamed;
  EXPECT_FALSE(BuildCardNode(table_, unnamed));
}

class RecordingMarker : public CardMarkerRenderData {
 public:
  void ResetTemplateState() override {}
  void Prepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float) override {}
  const CardParameterMap* ElementMap() const override { return nullptr; }
  void SetChangedNames(const std::vector<std::string>& changed) override { names = changed; }
  void Reprepare(const CardKeyList& keys, const CardValueLists&, const CardIntegerLists&, float zoom) override {
    prepared.push_back(keys);
    lastZoom = zoom;
  }
  std::vector<std::string> names;
  std::vector<CardKeyList> prepared;
  float lastZoom = 0.0f;
};

TEST_F(CardTemplateTest, ExpansionBuildsTheRootAndTheMappedSubCards) {
  auto record = Record({"plain", "big"}, "when A big\nsubcard price badge small\nsubcard missing other fallback");
  const CardParameterMap elements = {{"price", "12"}};
  const CardValueLists strings = {{"x"}};
  const CardIntegerLists integers(1);
  RecordingMarker marker;
  CardExpansionResult result;
  // Key A selects big. The parameter price is in the map, so its line builds small under the name
  // badge; "missing" is not, so no card named other comes about. The marker is then told the one
  // changed name and is prepared again once, with the card's keys and zoom.
  ASSERT_TRUE(ExpandCardTemplate(*record, table_, {"A"}, &strings, &integers, &elements, result, 0, 12.0f, &marker));
  EXPECT_EQ(result.ruleResult, 0);
  ASSERT_TRUE(result.root);
  EXPECT_EQ(result.root->name, "big");
  ASSERT_TRUE(result.subCards);
  ASSERT_EQ(result.subCards->size(), 1u);
  ASSERT_TRUE(result.subCards->at("badge"));
  EXPECT_EQ(result.subCards->at("badge")->name, "small");
  EXPECT_EQ(marker.names, std::vector<std::string>{"badge"});
  ASSERT_EQ(marker.prepared.size(), 1u);
  EXPECT_EQ(marker.prepared[0], CardKeyList{"A"});
  EXPECT_FLOAT_EQ(marker.lastZoom, 12.0f);

  // Without lists the marker is left alone; no match builds no root.
  RecordingMarker untouched;
  CardExpansionResult none;
  EXPECT_FALSE(ExpandCardTemplate(*record, table_, {"B"}, nullptr, nullptr, &elements, none, 0, 12.0f, &untouched));
  EXPECT_EQ(none.ruleResult, kCardRuleNoMatch);
  EXPECT_FALSE(none.subCards);
  EXPECT_TRUE(untouched.prepared.empty());
}

TEST_F(CardTemplateTest, SubStylesExpandAgainstTheirLoadedChildTable) {
  auto child = std::make_shared<CZvCardStyleTable>();
  child->addTemplate("plain", {{}, kCardStyleNoId, 9, 0});
  table_.addChildTable(4, child);
  // The record names its template by an id of the child's store.
  auto record = vitrel::SmartPtr<CardTemplateRecord>::Adopt(new CardTemplateRecord());
  CardTemplateEntry entry;
  // Each store hands out its own ids, so this one has a meaning only in the child; looked up in
  // the parent's store, it could name a different string.
  entry.nameId = child->dataStore()->Intern("plain");
  record->entries.push_back(entry);

  CardExpansionResult result;
  ASSERT_TRUE(ExpandCardTemplate(*record, table_, {}, nullptr, nullptr, nullptr, result, 4, 0.0f, nullptr));
  // The value tells the tables apart: plain has 9 in the child and 5 in the parent.
  EXPECT_EQ(result.root->templateValue, 9);
  EXPECT_EQ(result.root->subStyleId, 4);

  // A sub-style without a loaded child uses the table itself.
  CardExpansionResult own;
  auto ownRecord = Record({"plain"}, "");
  ASSERT_TRUE(ExpandCardTemplate(*ownRecord, table_, {}, nullptr, nullptr, nullptr, own, 5, 0.0f, nullptr));
  // The two fives come from different places: this is the template value of plain in table_, the
  // next is the sub-style id passed in, kept though no child is loaded.
  EXPECT_EQ(own.root->templateValue, 5);
  EXPECT_EQ(own.root->subStyleId, 5);
}

}  // namespace
}  // namespace veld
