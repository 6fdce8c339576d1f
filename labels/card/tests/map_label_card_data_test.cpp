/*
 * Checks how a label's text data becomes the keys and values of a card template. A property key
 * carries its variable name and, after further dollar signs, a list marker or a zoom range; the
 * first test parses such keys directly, the others store them in a MapLabelCardData and read the
 * outcome through bindTemplate() at a chosen zoom. Bind() and ValuesOf() wrap that reading. The
 * last tests cover the order in which the sources are bound and what a deep or shallow copy takes
 * over.
 */
#include "labels/card/map_label_card_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veld::CardPropertyBinding;
using veld::CardProperties;
using veld::MapLabelCardData;
using Values = std::vector<std::string>;

// What one bindTemplate() call fills. The lists run in parallel, index i being one variable,
// except when nothing is bound: then `keys` holds a single entry and the other two are empty.
struct Bound {
  veld::CardKeyList keys;
  veld::CardValueLists values;
  veld::CardLayoutList layouts;
};

Bound Bind(const MapLabelCardData& data, float zoom) {
  Bound out;
  data.bindTemplate(out.keys, out.values, out.layouts, zoom);
  return out;
}

// The values bound to `key`, or "<none>".
Values ValuesOf(const Bound& bound, const std::string& key) {
  // The second bound matters for that lone card key, which has no entry in `values`.
  for (size_t i = 0; i < bound.keys.size() && i < bound.values.size(); ++i) {
    if (bound.keys[i] == key) return bound.values[i];
  }
  // A marker instead of an empty list, so that a variable that is not bound differs from one bound
  // without values.
  return {"<none>"};
}

// Without a range piece the zoom limits are 1 and 22; with several, the last one counts, so
// "$2_4$7_8" gives 7 to 8. A value marked as a list needs its brackets, and a missing dollar sign
// before "{name}" is added.
TEST(CardPropertiesTest, ParsesKeysRangesAndLists) {
  struct Case {
    std::string key;
    std::string value;
    bool ok;
    std::string templateKey;
    int32_t minZoom;
    int32_t maxZoom;
    bool isList;
    Values values;
  };
  // For example "${tip$list$5_9}" with "[a,b]" splits into the name tip, the list marker and the
  // range 5 to 9, and gives the template key "${tip}" with the values a and b. List items lose the
  // white space and quotes around them, and null in any case becomes an empty string.
  const Case cases[] = {
      {"${poiName}", "Cafe", true, "${poiName}", 1, 22, false, {"Cafe"}},
      {"$x", "v", true, "$x", 1, 22, false, {"v"}},
      {"${tip$3_12}", "a", true, "${tip}", 3, 12, false, {"a"}},
      {"${price$list}", "[ 12, \"null\", 15 ]", true, "${price}", 1, 22, true, {"12", "", "15"}},
      {"${tip$list$5_9}", "[a,b]", true, "${tip}", 5, 9, true, {"a", "b"}},
      {"${tip$3_x_9}", "a", true, "${tip}", 1, 22, false, {"a"}},
      {"${tip$LIST}", "[\tx\n, NULL ,nu]", true, "${tip}", 1, 22, true, {"x", "", ""}},
      // An empty piece counts as the list marker (strncasecmp over 0 bytes).
      {"${tip$$2_4}", "[q]", true, "${tip}", 2, 4, true, {"q"}},
      {"${tip$2_4$7_8}", "a", true, "${tip}", 7, 8, false, {"a"}},
      {"${tip$a_b}", "a", true, "${tip}", 0, 0, false, {"a"}},
      {"${tip$list}", "[]", true, "${tip}", 1, 22, true, {}},
      {"${tip$list}", "[,]", true, "${tip}", 1, 22, true, {""}},
      {"${tip$list}", "a,b", false, "${tip}", 1, 22, true, {}},
      {"{name}", "Cafe", true, "${name}", 1, 22, false, {"Cafe"}},
      {"${}x$1_2", "v", false, "", 1, 22, false, {}},
      {"tip$3_12", "a", false, "", 1, 22, false, {}},
      {"${tip$3_12}", "", false, "", 1, 22, false, {}},
      {"", "a", false, "", 1, 22, false, {}},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so a refused key shows the defaults: an empty name, 1 to 22, no
    // list. "a,b" is refused later, for its value, when name and marker are already written.
    std::string key;
    CardPropertyBinding binding;
    EXPECT_EQ(c.ok, CardProperties::parseProperty(c.key, c.value, key, binding)) << c.key << " " << c.value;
    EXPECT_EQ(c.templateKey, key) << c.key;
    EXPECT_EQ(c.minZoom, binding.minZoom) << c.key;
    EXPECT_EQ(c.maxZoom, binding.maxZoom) << c.key;
    EXPECT_EQ(c.isList, binding.isList) << c.key;
    EXPECT_EQ(c.values, binding.values) << c.key << " " << c.value;

    std::string templateKey;
    CardProperties::templateKeyOf(c.key, templateKey);
    // templateKeyOf() sees the key alone, so a case refused for its empty value says nothing about
    // what it should return.
    if (c.templateKey.empty()) continue;
    EXPECT_EQ(c.templateKey, templateKey) << c.key;
  }
}

TEST(CardPropertiesTest, ZoomPicksOneBindingPerVariable) {
  MapLabelCardData data;
  data.setProperties({{"${tip$3_12}", "near"}, {"${tip$13_22}", "far"}, {"${other$list$1_5}", "[]"}});
  // The fraction of the zoom is dropped before the ranges are compared: 12.9 counts as 12 and is
  // still in 3 to 12, while 13.0 is the first to reach 13 to 22.
  EXPECT_EQ(Values{"near"}, ValuesOf(Bind(data, 12.9f), "${tip}"));
  EXPECT_EQ(Values{"far"}, ValuesOf(Bind(data, 13.0f), "${tip}"));
  // 2.5 counts as 2, below both ranges of tip. The range 1 to 5 of other does hold it, but "[]"
  // has no values, so that is not bound either.
  const Bound low = Bind(data, 2.5f);
  EXPECT_EQ(Values{"<none>"}, ValuesOf(low, "${tip}"));
  // Nothing bound at all: the card key alone, without values or layouts.
  EXPECT_EQ(veld::CardKeyList{"${cardKey}"}, low.keys);
  EXPECT_TRUE(low.values.empty());
  EXPECT_TRUE(low.layouts.empty());

  // A binding without values is skipped for the next one that holds the
  // zoom.
  data.setProperties({{"${tip$list$1_10}", "[]"}, {"${tip$list}", "[x]"}});
  EXPECT_EQ(Values{"x"}, ValuesOf(Bind(data, 4.0f), "${tip}"));
}

TEST(CardPropertiesTest, UpdateReportsChangesAndRemoves) {
  MapLabelCardData data;
  EXPECT_FALSE(data.updateProperties({}));
  EXPECT_TRUE(data.updateProperties({{"${tip$3_12}", "near"}, {"${tip$13_22}", "far"}}));
  // Setting the value a key already has is no change, and keys missing from the update are left
  // alone.
  EXPECT_FALSE(data.updateProperties({{"${tip$3_12}", "near"}}));
  // A new value replaces the variable's bindings of every range.
  EXPECT_TRUE(data.updateProperties({{"${tip$3_12}", "nearer"}}));
  EXPECT_EQ(Values{"nearer"}, ValuesOf(Bind(data, 5.0f), "${tip}"));
  // The binding for 13 to 22 went with the old value, but the stored property did not:
  // getProperty() below still finds "far" under its own key.
  EXPECT_EQ(Values{"<none>"}, ValuesOf(Bind(data, 15.0f), "${tip}"));
  // An empty value removes the key and its template key, and is no change.
  EXPECT_FALSE(data.updateProperties({{"${tip$3_12}", ""}}));
  EXPECT_EQ(Values{"<none>"}, ValuesOf(Bind(data, 5.0f), "${tip}"));
  std::string value;
  EXPECT_FALSE(data.getProperty("${tip$3_12}", value));
  EXPECT_TRUE(data.getProperty("${tip$13_22}", value));
  EXPECT_EQ("far", value);
  // Compares the stored pairs, of which this is the only one left once the 3 to 12 key is removed.
  EXPECT_TRUE(data.propertiesEqual({{"${tip$13_22}", "far"}}));
  EXPECT_FALSE(data.propertiesEqual({{"${tip$13_22}", "near"}}));
}

TEST(MapLabelCardDataTest, BindsNameDescriptionsPropertiesThenGroups) {
  MapLabelCardData data;
  data.name = "Cafe";
  data.nameLayout = vitrel::MakeSmart<veld::CardNameLayout>();
  // The first description is bound as "${desc}" without a number; counting starts with the second,
  // so three of them end at "${desc2}".
  for (const char* d : {"one", "two", "three"}) data.appendDescription(d);
  data.setProperties({{"${poiName}", "P"}});
  data.setGroupProperties("g2", {{"${b}", "B"}});
  data.setGroupProperties("g1", {{"${a}", "A"}});
  data.setGroupProperties("unnamed", {{"${c}", "C"}});
  // Groups are bound in this order and not in the order they were set. "missing" has no properties
  // and is passed over; the group "unnamed" is not listed and so not bound.
  data.setGroupOrder({"g1", "missing", "g2"});

  const Bound bound = Bind(data, 10.0f);
  EXPECT_EQ((veld::CardKeyList{"${name}", "${desc}", "${desc1}", "${desc2}", "${poiName}", "${a}", "${b}"}),
            bound.keys);
  ASSERT_EQ(bound.keys.size(), bound.values.size());
  ASSERT_EQ(bound.keys.size(), bound.layouts.size());
  EXPECT_EQ(Values{"Cafe"}, bound.values[0]);
  // The name's own layout object is handed out at index 0, not a copy of it; the other variables
  // get an empty place to keep the lists aligned.
  EXPECT_EQ(data.nameLayout.Get(), bound.layouts[0].Get());
  EXPECT_EQ(Values{"three"}, bound.values[3]);
  for (size_t i = 1; i < bound.layouts.size(); ++i) EXPECT_FALSE(bound.layouts[i]);

  data.clearGroupOrder();
  // Without an order no group is bound, which leaves the name, three descriptions and poiName: 7 -
  // 2 = 5.
  EXPECT_EQ(5u, Bind(data, 10.0f).keys.size());
}

TEST(MapLabelCardDataTest, CopyDeepOrShallow) {
  MapLabelCardData source;
  source.name = "Src";
  source.appendDescription("d");
  source.nameLayout = vitrel::MakeSmart<veld::CardNameLayout>();
  source.nameLayout->lineEnds = {2, 5};
  source.setProperties({{"${p}", "source"}, {"icon_url", "u"}, {"bigIcon", "b"}});
  source.setGroupProperties("g", {{"${g}", "G"}});
  source.setGroupOrder({"g"});

  MapLabelCardData shallow;
  shallow.appendDescription("own");
  shallow.setProperties({{"${p}", "own"}});
  // A shallow copy takes the name, its layout and the groups with their order, and leaves the
  // target its own descriptions and properties. A deep copy replaces those as well.
  shallow.copyFrom(&source, false);
  EXPECT_EQ("Src", shallow.name);
  EXPECT_EQ(std::vector<std::string>{"own"}, shallow.descriptions);
  ASSERT_TRUE(shallow.nameLayout);
  // The layout is copied, never shared.
  EXPECT_NE(source.nameLayout.Get(), shallow.nameLayout.Get());
  EXPECT_EQ((std::vector<int32_t>{2, 5}), shallow.nameLayout->lineEnds);
  const Bound bound = Bind(shallow, 10.0f);
  EXPECT_EQ(Values{"own"}, ValuesOf(bound, "${p}"));
  EXPECT_EQ(Values{"G"}, ValuesOf(bound, "${g}"));

  MapLabelCardData deep;
  deep.copyFrom(&source, true);
  EXPECT_EQ(std::vector<std::string>{"d"}, deep.descriptions);
  EXPECT_EQ(Values{"source"}, ValuesOf(Bind(deep, 10.0f), "${p}"));
  // A source without a layout releases the own one.
  MapLabelCardData bare;
  deep.copyFrom(&bare, false);
  EXPECT_FALSE(deep.nameLayout);
  // A null source is accepted and leaves the name empty.
  deep.copyFrom(nullptr, true);
  EXPECT_EQ("", deep.name);

  veld::CardStringMap icons;
  source.collectIconProperties(icons);
  // Of the three properties only this one is collected; "bigIcon" is not, although it has the word
  // in it too.
  EXPECT_EQ((veld::CardStringMap{{"icon_url", "u"}}), icons);
}

}  // namespace
