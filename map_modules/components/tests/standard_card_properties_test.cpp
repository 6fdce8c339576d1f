/*
 * Checks how pairs of key and text become typed card properties. Each test passes a list of pairs
 * to ReadStandardCardProperties and inspects the returned StandardCardProperties; no state is
 * carried from one call to the next. Unusable input leaves a field at its default, and a separate
 * flag (given, hasAlpha and the like) tells this apart from a value that was really set. The tests
 * move from plain flags and numbers through template keys and id lists to values that hold JSON,
 * and end with broken JSON.
 */
#include "map_modules/components/standard_card/standard_card_properties.h"

#include <gtest/gtest.h>

#include <string>

namespace veld {
namespace {

TEST(StandardCardPropertiesTest, FlagsTakeOnlyDigitTexts) {
  // given tells whether the text was accepted at all, on whether its number is other than zero.
  // "0" is therefore given but off, while "yes" is not given.
  struct Case {
    const char* value;
    bool given;
    bool on;
  };
  // A sign or a letter anywhere spoils the text, so "-1" and "1a" are rejected as a whole and not
  // read up to the bad character. Leading zeros are fine: "007" is 7 and so on.
  const Case cases[] = {{"yes", false, false},
                        {"0", true, false},
                        {"2", true, true},
                        {"", false, false},
                        {"-1", false, false},
                        {"1a", false, false},
                        {"007", true, true},
                        // Past 32 bits the value still counts as set.
                        {"99999999999999999999", true, true}};
  for (const Case& c : cases) {
    const StandardCardProperties p = ReadStandardCardProperties({{"waitingResource", c.value}});
    EXPECT_EQ(c.given, p.waitingResource.given) << c.value;
    EXPECT_EQ(c.on, p.waitingResource.on) << c.value;
  }
  // Each flag reads its own key; a later entry of a key wins.
  const StandardCardProperties p = ReadStandardCardProperties({{"trafficEvent", "1"},
                                                               {"billboard", "1"},
                                                               {"earthBarrage", "0"},
                                                               {"immersiveEntrace", "1"},
                                                               {"animationEnable", "0"},
                                                               {"trafficEvent", "0"}});
  EXPECT_TRUE(p.trafficEvent.given);
  EXPECT_FALSE(p.trafficEvent.on);
  EXPECT_TRUE(p.billboard.on);
  EXPECT_TRUE(p.earthBarrage.given);
  EXPECT_FALSE(p.earthBarrage.on);
  EXPECT_TRUE(p.immersiveEntrance.on);
  // or_ takes the fallback for a flag that was not given. An explicit "0" wins over the fallback
  // true here, whereas the absent buildingAlpha below yields it.
  EXPECT_FALSE(p.animationEnable.or_(true));
  EXPECT_TRUE(p.buildingAlpha.or_(true)) << "not given";
}

TEST(StandardCardPropertiesTest, AlphaHeightTokenAndScale) {
  const StandardCardProperties p = ReadStandardCardProperties(
      {{"initAlpha", "35"}, {"labelHeight", "120"}, {"animationToken", "1000"}, {"scale", "1.5"}});
  EXPECT_TRUE(p.hasAlpha);
  // The text is a whole number of percent: 35 / 100 = 0.35.
  EXPECT_DOUBLE_EQ(0.35, p.alpha);
  EXPECT_TRUE(p.hasLabelHeight);
  EXPECT_DOUBLE_EQ(120.0, p.labelHeight);
  EXPECT_EQ(1000, p.animationToken);
  EXPECT_TRUE(p.hasScale);
  EXPECT_FLOAT_EQ(1.5f, p.scale);
  const StandardCardProperties q =
      ReadStandardCardProperties({{"initAlpha", "0.5"}, {"labelHeight", "1.5"}, {"animationToken", "x"}});
  // "0.5" is not a whole number, so it is dropped and alpha stays at its default of 1. The label
  // height "1.5" is refused in the same way, although scale accepts that very text.
  EXPECT_FALSE(q.hasAlpha);
  EXPECT_DOUBLE_EQ(1.0, q.alpha);
  EXPECT_FALSE(q.hasLabelHeight);
  EXPECT_EQ(0, q.animationToken);
}

TEST(StandardCardPropertiesTest, TemplateKeysAndWidgetIds) {
  const StandardCardProperties p = ReadStandardCardProperties({{"${title}", "Cafe"},
                                                               {"${}", "skipped"},
                                                               {"$title}", "skipped"},
                                                               {"${x", "skipped"},
                                                               {"styleWidgetId", "a.b,c,d.e.f,,g.h"},
                                                               {"lottieIconSource", R"({"${icon}":"shine.zip"})"}});
  // A key has to start with "${", end with "}" and have a name between them, so the three
  // malformed keys are dropped. One entry comes from ${title}, the other from the Lottie icon
  // sources.
  ASSERT_EQ(2u, p.templateValues.size());
  EXPECT_EQ("Cafe", p.templateValues.at("${title}"));
  EXPECT_EQ("shine.zip", p.templateValues.at("${icon}")) << "Lottie icon sources are template values too";
  EXPECT_EQ("shine.zip", p.lottieIconSources.at("${icon}"));
  // The commas give a.b, c, d.e.f, an empty piece and g.h. Pieces with exactly one dot make a
  // pair, so a.b and g.h remain.
  ASSERT_EQ(2u, p.widgetIdPairs.size());
  EXPECT_EQ(std::make_pair(std::string("a"), std::string("b")), p.widgetIdPairs[0]);
  EXPECT_EQ(std::make_pair(std::string("g"), std::string("h")), p.widgetIdPairs[1]);
  // The text is also kept unsplit, including the pieces that gave no pair.
  EXPECT_EQ("a.b,c,d.e.f,,g.h", p.styleWidgetIds);
  // Members without a name (empty, or a NUL byte first) are no template
  // keys, divs or styles.
  const std::string nameless = std::string(R"({"":"a","\u0000x":"b",")") + '\0' + R"(y":"c","${ok}":"d"})";
  const StandardCardProperties q = ReadStandardCardProperties(
      {{"lottieIconSource", nameless}, {"updateDivStyle", nameless}, {"myreplaceDiv", nameless}});
  // The JSON has three nameless members: an empty name, one that starts with an escaped NUL and
  // one that starts with a raw NUL byte. In each of the maps checked here just "${ok}" is left.
  ASSERT_EQ(1u, q.templateValues.size());
  EXPECT_EQ("d", q.templateValues.at("${ok}"));
  EXPECT_EQ(1u, q.lottieIconSources.size());
  EXPECT_EQ(1u, q.divStyleUpdates.size());
  EXPECT_EQ(1u, q.divReplacements.size());
}

TEST(StandardCardPropertiesTest, JsonValues) {
  const StandardCardProperties p = ReadStandardCardProperties({
      {"styleIconSource", R"({"ttag":"A100203","brand":"1Z","hasBackground":"1","mainKey":7,"state":"3"})"},
      {"myreplaceDivs", R"({"2":"<div/>","x":{"nested":1},"5":17})"},
      {"updateDivStyle", R"({"title":"color:#fff"})"},
      {"updateStyleCollision", R"({"3":"forbidCascade"})"},
      {"indoorData", R"({"building_id":"B0FF","floor_name":"F2"})"},
      {"poiInfo", R"({"poiFlag":"1","poiId":42})"},
      {"fillColor", R"({"main":"#FF112233","widgets":{"bg":"#80FF0000","bad":"blue"}})"},
      {"enableMarkStyle", "0"},
  });
  EXPECT_TRUE(p.iconSource.given);
  EXPECT_EQ("A100203", p.iconSource.categoryName);
  EXPECT_EQ("1Z", p.iconSource.brandText);
  EXPECT_TRUE(p.iconSource.background);
  // A JSON number is accepted here as well as a text: mainKey is given as 7, while state is given
  // as "3". subKey is absent and stays 0.
  EXPECT_EQ(7u, p.iconSource.mainKey);
  EXPECT_EQ(0u, p.iconSource.subKey);
  EXPECT_EQ(3, p.iconSource.iconState);
  // A member that is no text is skipped; numbers are text.
  ASSERT_EQ(2u, p.divReplacements.size());
  // The map is keyed by the number, and the value keeps the key's original text next to the
  // replacement.
  EXPECT_EQ(std::make_pair(std::string("2"), std::string("<div/>")), p.divReplacements.at(2));
  EXPECT_EQ(std::make_pair(std::string("5"), std::string("17")), p.divReplacements.at(5));
  EXPECT_EQ("color:#fff", p.divStyleUpdates.at("title"));
  EXPECT_EQ("forbidCascade", p.collisionStyleUpdates.at(3));
  EXPECT_EQ("B0FF", p.buildingIdText);
  EXPECT_EQ("F2", p.floorNameText);
  EXPECT_TRUE(p.hasPoiInfo);
  EXPECT_TRUE(p.poiFlag);
  // Stricter than the replacements above, where the number 17 became the text "17". The rest of
  // the object still counts, so poiFlag is read.
  EXPECT_EQ("", p.poiId2) << "a POI id that is no JSON string";
  EXPECT_TRUE(p.hasMainFill);
  // Without a mode the eight digits are read alpha first, so #FF112233 gives alpha FF and colour
  // 112233.
  EXPECT_EQ(0xFF112233u, p.mainFill);
  ASSERT_EQ(1u, p.widgetFills.size()) << "an unparsable colour is skipped";
  EXPECT_EQ(0x80FF0000u, p.widgetFills.at("bg"));
  EXPECT_FALSE(p.markStyle);
}

TEST(StandardCardPropertiesTest, BrokenJsonChangesNothing) {
  // An array and a quoted text are valid JSON, but not objects, so they are treated like the texts
  // that do not parse.
  for (const char* broken : {"{", "[1,2]", "\"text\"", "", "{\"building_id\":"}) {
    const StandardCardProperties p = ReadStandardCardProperties({{"indoorData", broken},
                                                                 {"poiInfo", broken},
                                                                 {"fillColor", broken},
                                                                 {"styleIconSource", broken},
                                                                 {"updateDivValue", broken}});
    EXPECT_TRUE(p.buildingIdText.empty()) << broken;
    EXPECT_FALSE(p.hasPoiInfo) << broken;
    EXPECT_FALSE(p.hasMainFill) << broken;
    EXPECT_FALSE(p.iconSource.given) << broken;
    EXPECT_TRUE(p.divValueUpdates.empty()) << broken;
  }
  // Fill colours in mode 1 read eight hex digits with the alpha last.
  const StandardCardProperties rgba = ReadStandardCardProperties({{"fillColor", R"({"mode":"1","main":"#11223380"})"}});
  // The last two digits move to the front: 11 22 33 80 becomes 80 11 22 33.
  EXPECT_EQ(0x80112233u, rgba.mainFill);
}

}  // namespace
}  // namespace veld
