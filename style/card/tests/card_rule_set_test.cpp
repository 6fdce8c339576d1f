#include "style/card/card_rule_set.h"

#include <gtest/gtest.h>

#include <string>

namespace veld {
namespace {

std::string Select(const CardRuleSet& set, const std::vector<std::string>& keys) {
  CardRuleContext context;
  context.mode = CardRuleMode::kKeySelection;
  context.keys = keys;
  set.Evaluate(context);
  return context.resultText;
}

TEST(CardRuleSetTest, EveryFormOfTheLanguageReads) {
  // Blank lines, tabs, runs of blanks and a "\r" before the line end are
  // allowed; counts 0 and 64 and flags 0 and 255 are the ends of their
  // ranges.
  const std::string text =
      "when A big\r\n"
      "\n"
      "when\tB  small\n"
      "when A other\n"
      "   \n"
      "default fallback\n"
      "subcard ${price} badge price_card\n"
      "subcard ${open} now open_card\n"
      "group 2 A B\n"
      "group 2 C\n"
      "group 0\n"
      "group 64 Z\n"
      "flag 0\n"
      "flag 255";
  CardRuleError error;
  std::shared_ptr<CardRuleSet> set = CardRuleSet::Parse(text, &error);
  ASSERT_TRUE(set) << error.line << ": " << error.reason;
  EXPECT_EQ(error.line, 0u);
  EXPECT_TRUE(error.reason.empty());
  EXPECT_EQ(set->flag(), 255);

  // Key selection: the first key of the key list that has a line; of the
  // lines of one key the first.
  EXPECT_EQ(Select(*set, {"X", "B", "A"}), "small");
  EXPECT_EQ(Select(*set, {"A"}), "big");
  EXPECT_EQ(Select(*set, {"X"}), "");
  // Keys are texts: a placeholder is matched as written.
  EXPECT_EQ(Select(*set, {"${A}"}), "");

  CardRuleContext result;
  result.mode = CardRuleMode::kResultSelection;
  set->Evaluate(result);
  EXPECT_EQ(result.resultText, "fallback");

  CardRuleContext mapping;
  mapping.mode = CardRuleMode::kParameterMapping;
  mapping.parameters = {{"${price}", "12"}, {"${other}", "x"}};
  mapping.resultMap = {{"stale", "x"}};
  set->Evaluate(mapping);
  EXPECT_EQ(mapping.resultMap, (std::map<std::string, std::string>{{"badge", "price_card"}}));
  // An empty parameter map empties the result and maps nothing.
  mapping.parameters.clear();
  mapping.resultMap = {{"stale", "x"}};
  set->Evaluate(mapping);
  EXPECT_TRUE(mapping.resultMap.empty());

  // Lines of one count add to one group.
  const CardRuleSet::KeyGroups& groups = set->keyGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups.at(2), (std::set<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(groups.at(0).empty());
  EXPECT_EQ(groups.at(64), std::set<std::string>{"Z"});
}

TEST(CardRuleSetTest, ALineThatFitsNoFormRefusesTheTextWithItsNumber) {
  const struct {
    const char* text;
    size_t line;
  } cases[] = {
      {"bogus A", 1},
      {"when A", 1},
      {"when A big extra", 1},
      {"default", 1},
      {"default a b", 1},
      {"subcard p n", 1},
      {"subcard p n t x", 1},
      {"group", 1},
      {"group -1 A", 1},
      {"group 65 A", 1},
      {"group two A", 1},
      {"group 2x A", 1},
      {"flag", 1},
      {"flag 300", 1},
      {"flag 256", 1},
      {"flag -1", 1},
      {"flag 1 2", 1},
      {"flag 0x10", 1},
      {"flag 99999999999999999999", 1},
      {"WHEN A big", 1},
      {"when A big\n\nflag 300\nwhen B small", 3},
      {"when A big\nwhen B small\ndefault\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CardRuleError error;
    EXPECT_FALSE(CardRuleSet::Parse(c.text, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.reason.empty());
    EXPECT_FALSE(CardRuleSet::Compile(c.text));
  }
}

TEST(CardRuleSetTest, LongLinesAndTextsAreRefusedAndBlankTextsAreNoRuleSet) {
  // A rule line of 64 KiB (a key of that length) is refused with its line.
  const std::string longLine = "when " + std::string(64 * 1024, 'k') + " big";
  CardRuleError error;
  EXPECT_FALSE(CardRuleSet::Parse("when A big\n" + longLine, &error));
  EXPECT_EQ(error.line, 2u);
  // A line at the limit reads.
  const std::string atLimit = "when " + std::string(kCardRuleMaxLineBytes - 9, 'k') + " big";
  ASSERT_EQ(atLimit.size(), kCardRuleMaxLineBytes);
  EXPECT_TRUE(CardRuleSet::Parse(atLimit, &error));
  // A text past its limit is refused as a whole.
  std::string many;
  while (many.size() <= kCardRuleMaxTextBytes) many += "when A big\n";
  EXPECT_FALSE(CardRuleSet::Parse(many, &error));
  EXPECT_EQ(error.line, 0u);
  EXPECT_FALSE(error.reason.empty());

  // Blank texts are no rule set, and no refusal either.
  for (const char* blank : {"", "\n", "  \t \r\n\n"}) {
    EXPECT_FALSE(CardRuleSet::Parse(blank, &error));
    EXPECT_EQ(error.line, 0u);
    EXPECT_TRUE(error.reason.empty());
  }
}

TEST(CardRuleSetTest, TheCacheCompilesATextOnceAndRemembersARefusal) {
  RuleSetCache& cache = RuleSetCache::Instance();
  const uint64_t key = cache.CompileOrFind("when cacheA big");
  ASSERT_NE(key, 0u);
  EXPECT_EQ(cache.CompileOrFind("when cacheA big"), key);
  EXPECT_TRUE(cache.Find(key));
  EXPECT_EQ(cache.CompileOrFind("flag 300 cache"), 0u);
  EXPECT_EQ(cache.CompileOrFind("flag 300 cache"), 0u);
  EXPECT_EQ(cache.CompileOrFind(""), 0u);
  // A record's flag byte makes a set of its own, with that flag; 0 keeps
  // the text's own flag line.
  const uint64_t flagged = cache.CompileOrFind("when cacheA big", 3);
  ASSERT_NE(flagged, 0u);
  EXPECT_NE(flagged, key);
  EXPECT_EQ(cache.Find(flagged)->flag(), 3);
  EXPECT_EQ(cache.Find(key)->flag(), 0);
  const uint64_t own = cache.CompileOrFind("when cacheA big\nflag 9");
  EXPECT_EQ(cache.Find(own)->flag(), 9);
  EXPECT_EQ(cache.Find(cache.CompileOrFind("when cacheA big\nflag 9", 4))->flag(), 4);
  // A dropped set is compiled again under a new key.
  cache.Drop(key);
  EXPECT_FALSE(cache.Find(key));
  const uint64_t again = cache.CompileOrFind("when cacheA big");
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, key);
}

}  // namespace
}  // namespace veld
