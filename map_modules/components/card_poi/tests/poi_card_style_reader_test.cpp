// POI card style records as a label style's level refers to them: a whole
// record becomes the card's style, its sub-cards with their names and a
// table of its templates (child tables by style id) that the markup
// builder composes from; records that are cut, nameless, out of range or
// beyond the reader's limits are refused whole.
#include "map_modules/components/card_poi/poi_card_style_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/components/card_poi/poi_card_markup.h"
#include "style/card/card_style_table.h"

namespace veld {
namespace {

// Protocol buffer wire encoding of the record's fields.
std::string Varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}
std::string Len(int field, const std::string& body) {
  return Varint(static_cast<uint64_t>(field) << 3 | 2) + Varint(body.size()) + body;
}
std::string Int(int field, int64_t value) {
  return Varint(static_cast<uint64_t>(field) << 3) + Varint(static_cast<uint64_t>(value));
}
std::string Attribute(const std::string& name, const std::string& value) {
  return Len(2, Len(1, name) + Len(2, value));
}
std::string View(const std::string& name, const std::string& attributes) { return Len(2, Len(1, name) + attributes); }
std::string Template(const std::string& name, const std::string& text, int64_t styleId = 0) {
  return Len(3, Len(1, name) + Len(2, text) + (styleId != 0 ? Int(3, styleId) : std::string()));
}
std::string SubCard(const std::string& key, const std::string& card, const std::string& name) {
  return Len(2, Len(1, key) + Len(2, card) + (name.empty() ? std::string() : Len(3, name)));
}

PoiCardStyleSetRef Read(const std::string& bytes) {
  return ReadPoiCardStyle(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const char kMain[] = "<div id=\"root\"><label id=\"name\">${name}</label><div id=\"slot\" /></div>";
const char kPendant[] = "<label id=\"t\">${x}</label>";

// A card "poi" (a name view and a pendant slot for "K", anchored at
// (3, -4), default side right, two-sided, child table 5), sub-card "K"
// named "V" from template "pend" of child table 5, and both templates.
std::string FullRecord() {
  const std::string card = Len(1, "poi") + View("name", Attribute("text", "Cafe") + Attribute("pendant", "K:slot")) +
                           Int(3, 3) + Int(4, -4) + Int(5, kPoiSideRight) + Int(6, 1) + Int(7, 5);
  return Len(1, card) + SubCard("K", Len(1, "pend") + Int(7, 5), "V") + Template("poi", kMain, 5) +
         Template("pend", kPendant, 5) + Template("plain", "<div/>");
}

TEST(PoiCardStyleReaderTest, AWholeRecordGivesTheStyleItsSubCardsAndATableOfItsTemplates) {
  const PoiCardStyleSetRef set = Read(FullRecord());
  ASSERT_NE(set, nullptr);
  const PoiCardStyle& style = *set->style;
  EXPECT_EQ(style.name, "poi");
  ASSERT_EQ(style.items.size(), 1u);
  EXPECT_EQ(style.items[0]->name, "name");
  EXPECT_EQ(style.items[0]->attributes.at("text"), "Cafe");
  EXPECT_EQ(style.items[0]->attributes.at("pendant"), "K:slot");
  EXPECT_EQ(style.anchor[0], 3);
  EXPECT_EQ(style.anchor[1], -4);
  EXPECT_EQ(style.defaultSide, kPoiSideRight);
  EXPECT_TRUE(style.twoSided);
  EXPECT_EQ(style.styleId, 5);
  ASSERT_EQ(set->subCards.count("K"), 1u);
  EXPECT_EQ(set->subCards.at("K")->name, "pend");
  EXPECT_EQ(set->subCardNames.at("K"), "V");
  // Style id 5's templates sit in child table 5, the others in the table.
  ASSERT_NE(FindPoiTemplate(set->table.get(), "poi", 5), nullptr);
  EXPECT_EQ(*FindPoiTemplate(set->table.get(), "poi", 5), kMain);
  EXPECT_EQ(FindPoiTemplate(set->table.get(), "poi", 0), nullptr);
  ASSERT_NE(set->table->findEntry("plain"), nullptr);

  // A card without side or anchor faces down from its corner.
  const PoiCardStyleSetRef plain = Read(Len(1, Len(1, "plain")));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->style->defaultSide, kPoiSideBottom);
  EXPECT_FALSE(plain->style->twoSided);
  EXPECT_TRUE(plain->subCards.empty());
}

// The read style composes: the sub-card's template is inserted at its
// pendant slot with its ids prefixed by key and name.
TEST(PoiCardStyleReaderTest, TheReadStyleComposesWithItsPendantInserted) {
  const PoiCardStyleSetRef set = Read(FullRecord());
  ASSERT_NE(set, nullptr);
  PoiCardBuildContext c;
  c.style = set->style;
  c.subCards = set->subCards;
  c.subCardNames = set->subCardNames;
  c.styleTable = set->table.get();
  c.sideCode = kPoiSideCodeRight;
  const std::shared_ptr<PoiCardResult> result = PoiCardMarkup::compose(c);
  ASSERT_NE(result, nullptr);
  ASSERT_FALSE(result->layouts.empty());
  const std::string& text = result->layouts[0].text;
  EXPECT_NE(text.find("<div id=\"slot\" ><label id=\"K.V.t\">${x}</label></div>"), std::string::npos) << text;
}

TEST(PoiCardStyleReaderTest, RecordsItCannotReadWholeAreRefused) {
  const std::string name = Len(1, "poi");
  const std::string views = [] {
    std::string s;
    for (size_t i = 0; i <= kPoiCardMaxViews; ++i) s += View("v" + std::to_string(i), std::string());
    return s;
  }();
  const std::string attributes = [] {
    std::string s;
    for (size_t i = 0; i <= kPoiCardMaxAttributes; ++i) s += Attribute("a" + std::to_string(i), "x");
    return s;
  }();
  const std::string subCards = [] {
    std::string s;
    for (size_t i = 0; i <= kPoiCardMaxSubCards; ++i) s += SubCard("k" + std::to_string(i), Len(1, "p"), "");
    return s;
  }();
  const std::string whole = FullRecord();
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"empty", std::string()},
      {"no card", Template("poi", kMain)},
      {"a card without name", Len(1, Int(5, 1))},
      {"a view without name", Len(1, name + View("", Attribute("text", "x")))},
      {"an attribute without name", Len(1, name + View("v", Attribute("", "x")))},
      {"a style id above 16 bits", Len(1, name + Int(7, 0x10000))},
      {"a template's style id above 16 bits", Len(1, name) + Template("poi", kMain, 0x10000)},
      {"a template without name", Len(1, name) + Template("", kMain)},
      {"a sub-card without key", Len(1, name) + SubCard("", Len(1, "p"), "V")},
      {"a sub-card without card", Len(1, name) + Len(2, Len(1, "K"))},
      {"cut", whole.substr(0, whole.size() - 3)},
      {"a length past the end", std::string("\x0a\x7f\x0a", 3)},
      {"too many views", Len(1, name + views)},
      {"too many attributes", Len(1, name + View("v", attributes))},
      {"too many sub-cards", Len(1, name) + subCards},
      {"a name past the text limit", Len(1, Len(1, std::string(kPoiCardTextMaxBytes + 1, 'n')))},
      {"a template past its limit", Len(1, name) + Template("poi", std::string(kPoiCardTemplateMaxBytes + 1, ' '))},
      {"more bytes than a record may have", Len(1, name) + std::string(kPoiCardStyleMaxBytes, '\0')},
  };
  for (const auto& c : kCases) EXPECT_EQ(Read(c.bytes), nullptr) << c.what;
  EXPECT_EQ(ReadPoiCardStyle(nullptr, 4), nullptr);
  // At the limits the record is read.
  const std::string atLimits = Len(1, name + views.substr(0, views.size() - View("v64", "").size()));
  EXPECT_NE(Read(atLimits), nullptr);
}

}  // namespace
}  // namespace veld
