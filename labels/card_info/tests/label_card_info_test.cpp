/*
 * Exercises LabelCardInfo without a view: the calls that would take one pass nullptr. Two families
 * of tests share this setup. The simple ones give the label a holder with a single bare record, or
 * no holder, and check defaults, reset, copying and the fixed template. The others attach a
 * hand-built card style table to the holder and follow label data through it to a chosen card, an
 * icon address or animation descriptors. Setting the level and the holder comes before the
 * look-ups, since these read both from the label.
 */
#include "labels/card_info/label_card_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/card_info/label_style_card.h"
#include "style/card/card_style_table.h"

namespace {

using veld::LabelCardInfo;

// The holder answers for exactly one (level, state, variant) triple, so a test can provoke a miss
// by changing a single coordinate. It carries no card styles; GiveCardStyles adds those.
vitrel::SmartPtr<maco::LabelStyleHolder> HolderWithCardAt(int32_t level, int32_t state, uint8_t variant) {
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord record;
  record.kind = maco::kLabelStyleCardKind;
  holder->PutRecord(level, state, variant, record);
  return holder;
}

TEST(LabelCardInfoTest, DefaultsOfANewRecord) {
  const LabelCardInfo info;
  EXPECT_EQ(0x10000u, info.typeCode);
  EXPECT_EQ(0, info.level);
  EXPECT_EQ(50, info.boundEntryValue);
  EXPECT_EQ(1, info.noTilt);
  EXPECT_EQ(1, info.prepared);
  EXPECT_EQ(0, info.dropHolder);
  // INT_MAX marks keys that have no style index yet; 0 would not do as a marker if it can be a
  // real index.
  EXPECT_EQ(INT_MAX, info.keys.styleIndex);
  EXPECT_EQ(INT_MAX, info.secondKeys.styleIndex);
  EXPECT_EQ(1, info.styleFlagA);
  EXPECT_EQ(0, info.styleFlagB);
  EXPECT_EQ(0, info.ownAnchor);
  EXPECT_EQ(1, info.styleAnchorAllowed);
  // One sum checks four flags at once: as long as none is negative, 0 means that all four are 0. A
  // failure does not tell which flag was set.
  EXPECT_EQ(0, info.hold + info.selected + info.fixed + info.variantTransition);
  EXPECT_FALSE(info.IsStyleReady());
}

// Reset clears the record in use either way, while its argument decides about the rest: false
// keeps the holder and the binding value 9, true drops the holder and sets the value to 0.
TEST(LabelCardInfoTest, ResetKeepsOrDropsTheHolderAndBindingValue) {
  for (bool dropHolder : {false, true}) {
    LabelCardInfo info;
    info.styleHolder = HolderWithCardAt(15, 0, 0);
    info.level = 15;
    // Level, state and variant must match the holder's only record (15, 0, 0), otherwise no record
    // is found and the label does not become ready.
    info.PrepareState(nullptr, 0, 0);
    ASSERT_TRUE(info.IsStyleReady());
    info.bindingValue = 9;
    info.Reset(dropHolder);
    EXPECT_EQ(nullptr, info.styleRecord);
    EXPECT_EQ(!dropHolder, static_cast<bool>(info.styleHolder)) << dropHolder;
    EXPECT_EQ(dropHolder ? 0 : 9, info.bindingValue) << dropHolder;
  }
}

TEST(LabelCardInfoTest, StyleLookupsNeedAHolderAndALevel) {
  LabelCardInfo info;
  info.styleVariantSelector = 3;
  // The field already holds 3, but the accessor reports 0 until a holder is attached.
  EXPECT_EQ(0, info.StyleVariantSelector());
  EXPECT_FALSE(info.HasStyleFor(0, 0));
  info.styleHolder = HolderWithCardAt(17, 4, 1);
  EXPECT_EQ(3, info.StyleVariantSelector());
  info.level = 17;
  EXPECT_TRUE(info.HasStyleFor(4, 1));
  // Variant 1 is the only one stored for state 4, and a request for variant 0 does not fall back
  // to it.
  EXPECT_FALSE(info.HasStyleFor(4, 0));
  info.level = -1;
  EXPECT_FALSE(info.HasStyleFor(4, 1));
  // A state the holder lacks keeps the record in use.
  info.level = 17;
  // The holder has state 4 only in variant 1, so this look-up misses. No record was in use before,
  // hence the null that follows.
  info.PrepareState(nullptr, 4, 0);
  EXPECT_EQ(nullptr, info.styleRecord);

  std::vector<veld::CardAnimationDescriptor> found;
  // This holder has a style record but no card style table, so there is nowhere to find "appear"
  // and the output list stays empty.
  EXPECT_FALSE(info.CollectAnimationDescriptors(nullptr, {"appear"}, found));
  EXPECT_TRUE(found.empty());
}

TEST(LabelCardInfoTest, CopyFromTakesEveryField) {
  LabelCardInfo source;
  source.typeCode = 0x10040;
  source.styleId = 42;
  // The record's level 1 need not agree with the label's level 12, because this test never looks a
  // style up.
  source.styleHolder = HolderWithCardAt(1, 0, 0);
  source.level = 12;
  source.keys.keyA = 7;
  source.subCards.push_back({1, 2});
  source.fixed = 1;
  source.ownAnchor = 1;
  source.SetSubCardValue("sub_card0", 5);
  LabelCardInfo copy;
  copy.CopyFrom(source);
  EXPECT_EQ(0x10040u, copy.typeCode);
  EXPECT_EQ(42, copy.styleId);
  // Compares addresses: the copy shares the source's holder instead of cloning it.
  EXPECT_EQ(source.styleHolder.Get(), copy.styleHolder.Get());
  EXPECT_EQ(12, copy.level);
  EXPECT_EQ(7u, copy.keys.keyA);
  ASSERT_EQ(1u, copy.subCards.size());
  EXPECT_EQ(1, copy.fixed);
  EXPECT_EQ(1, copy.ownAnchor);
  EXPECT_EQ(5, copy.subCardValues.at("sub_card0"));
}

TEST(LabelCardInfoTest, BuildBindingFillsTheFixedTemplate) {
  LabelCardInfo info;
  info.level = 16;
  veld::CardEntryTable table;
  veld::CardEntry* entry = table.entry(0);
  ASSERT_NE(nullptr, entry);
  const veld::CardBindingInput input;
  // Nothing to show: no binding.
  EXPECT_FALSE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  // A build that returns false leaves the entry as it was, with template 0 and no binding.
  EXPECT_EQ(0, entry->templateId);
  EXPECT_FALSE(entry->binding);

  // The caret separates name from description: "Cafe^Bar" becomes "Cafe" under ${name} and "Bar"
  // under ${desc}.
  table.binder.setName("Cafe^Bar", nullptr, false);
  table.iconUrl = "asset://icons/7.png";
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  EXPECT_EQ(veld::kFixedCardTemplateId, entry->templateId);
  ASSERT_TRUE(entry->binding);
  // Keys, values and layouts run in parallel, so position i in each belongs to the same
  // placeholder and the order matters here.
  const std::vector<std::string> keys = {"${name}", "${desc}", "${icon}"};
  EXPECT_EQ(keys, entry->binding->keys);
  ASSERT_EQ(3u, entry->binding->values.size());
  EXPECT_EQ(std::vector<std::string>{"Cafe"}, entry->binding->values[0]);
  EXPECT_EQ(std::vector<std::string>{"Bar"}, entry->binding->values[1]);
  EXPECT_EQ(std::vector<std::string>{"asset://icons/7.png"}, entry->binding->values[2]);
  EXPECT_EQ(3u, entry->binding->layouts.size());
  EXPECT_NE(0, info.bindingValue);
}

TEST(LabelCardInfoTest, ResolveIconByFieldAndKey) {
  const LabelCardInfo info;
  struct Case {
    int64_t key;
    const char* field;
    bool found;
    const char* url;
  };
  // Without a holder the address is built from field and key: "icon" gives poi_<key>, "icon_ibg"
  // gives bg_<key>. Key 0 and an unknown field resolve to nothing and leave the address empty. The
  // smallest 64-bit key is written as a subtraction because its magnitude does not fit a signed
  // literal; it checks that the sign and all digits survive.
  const Case cases[] = {
      {7, "icon", true, "asset://icons/poi_7.png"},
      {7, "icon_ibg", true, "asset://icons/bg_7.png"},
      {-9223372036854775807LL - 1, "icon", true, "asset://icons/poi_-9223372036854775808.png"},
      {0, "icon", false, ""},
      {7, "image", false, ""},
  };
  for (const Case& c : cases) {
    std::string url;
    EXPECT_EQ(c.found, info.ResolveIcon(nullptr, c.key, 0, c.field, "src", url, 0)) << c.field << c.key;
    EXPECT_EQ(c.url, url) << c.field << c.key;
  }
}

vitrel::SmartPtr<veld::CardStyleElement> Element(const std::string& name,
                                                 const std::map<std::string, std::string>& attributes) {
  auto element = vitrel::SmartPtr<veld::CardStyleElement>::Adopt(new veld::CardStyleElement(name));
  element->attributes = attributes;
  return element;
}

// A card style table as a style file gives it: the POI card style (7000, 0)
// chooses "poi" for a POI name and maps a rating to the "stars" pendant;
// icon 2 has an icon style; "pop" and "spin" are animation elements.
std::shared_ptr<const CZvCardStyleTable> CardStyles() {
  auto table = std::make_shared<CZvCardStyleTable>();
  // The numbers are element ids. Templates list the ids they use, so {1, 2} on "poi" attaches
  // "title" and "slot"; 5 and 6 belong to no template and are reached by name.
  table->addElement(1, Element("title", {{"style", "color:#FF112233"}}));
  table->addElement(2, Element("slot", {{"pendant", "stars:slot"}}));
  table->addElement(3, Element("icon", {{"src", "http://icons.test/cafe.png"}}));
  table->addElement(4, Element("icon_ibg", {{"style", "background-image: url(http://icons.test/bg.png)"}}));
  table->addElement(5, Element("pop", {{"property", "scale"},
                                       {"duration", "300"},
                                       {"from", "1,1"},
                                       {"to", "1.5,1.5"},
                                       {"curve", "0.1,0.2,0.3,0.4"},
                                       {"repeat", "2"}}));
  table->addElement(6,
                    Element("spin", {{"property", "rotation"}, {"duration", "300"}, {"from", "0,0"}, {"to", "1,1"}}));
  table->addEntry("poi",
                  "<div><label id=\"title\">${poiName}</label><label id=\"tip\">${tip}</label>"
                  "<div id=\"slot\" /></div>");
  table->addTemplate("poi", {{1, 2}, veld::kCardStyleNoId, 0, 0});
  table->addEntry("badge", "<label id=\"t\">${rating}</label>");
  table->addTemplate("badge", {{}, veld::kCardStyleNoId, 0, 0});
  table->addEntry("icon_2", "<div><img id=\"icon\"/></div>");
  table->addTemplate("icon_2", {{3, 4}, veld::kCardStyleNoId, 0, 0});
  // The first rule picks card "poi" when the data has ${poiName}; the second puts card "badge" on
  // pendant "stars" when it has ${rating}. The returned index has to go into the record's
  // rulesIndex, which links the style to these rules.
  const int32_t rules = table->addRules({"when ${poiName} poi\nsubcard ${rating} stars badge", 0});
  auto poi = vitrel::MakeSmart<veld::CardStyle>();
  auto record = vitrel::MakeSmart<veld::CardTemplateRecord>();
  veld::CardTemplateEntry entry;
  // The entry names its card by an interned id, so the string must come from this table's own data
  // store.
  entry.nameId = table->dataStore()->Intern("poi");
  record->entries.push_back(entry);
  record->rulesIndex = rules;
  poi->addRecord(0, 0, record);
  table->addStyle(veld::CardStyleKey(7000, 0), poi);
  auto icon = vitrel::MakeSmart<veld::CardStyle>();
  auto iconRecord = vitrel::MakeSmart<veld::CardTemplateRecord>();
  veld::CardTemplateEntry iconEntry;
  iconEntry.nameId = table->dataStore()->Intern("icon_2");
  iconRecord->entries.push_back(iconEntry);
  icon->addRecord(0, 0, iconRecord);
  // Stored under the icon key for 2, which makes it the only icon key that resolves through the
  // table; icon 3 falls through to the asset.
  table->addStyle(veld::CardIconStyleKey(2), icon);
  return table;
}

// A label of level `level` whose holder carries the card styles and the
// POI card style's key.
void GiveCardStyles(LabelCardInfo& info, int32_t level) {
  info.level = level;
  info.styleHolder = HolderWithCardAt(level, 0, 0);
  info.styleHolder->cardStyles = CardStyles();
  info.styleHolder->cardStyleKey = veld::CardStyleKey(7000, 0);
  // The flag is what switches the card style on: a table and key alone are not used for a binding
  // while it is 0.
  info.styleHolder->hasCardStyle = 1;
}

// The binding of a label's POI data: the card the style chooses, its tip
// of the zoom and the pendant of the rating; data without a POI name keeps
// the fixed template.
TEST(LabelCardInfoTest, BuildBindingExpandsTheStylesCardForTheLabelsData) {
  veld::CardEntryTable table;
  veld::CardEntry* entry = table.entry(0);
  ASSERT_NE(nullptr, entry);
  const veld::CardBindingInput input;
  // The suffix is a level range: level 12 falls in 3_12 and gives "Coffee", level 13 in 13_22 and
  // gives "Espresso". The card's markup only mentions ${tip}, so the build has to choose the
  // range.
  table.binder.setProperties({{"${poiName}", "Cafe"}, {"${tip$3_12}", "Coffee"}, {"${tip$13_22}", "Espresso"}});

  LabelCardInfo info;
  GiveCardStyles(info, 12);
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  ASSERT_TRUE(info.styleCard);
  ASSERT_TRUE(info.styleCard->style);
  EXPECT_EQ("poi", info.styleCard->style->name);
  ASSERT_EQ(2u, info.styleCard->style->items.size());
  EXPECT_EQ("title", info.styleCard->style->items[0]->name);
  EXPECT_EQ("color:#FF112233", info.styleCard->style->items[0]->attributes.at("style"));
  EXPECT_TRUE(info.styleCard->subCards.empty());
  EXPECT_EQ(info.styleHolder->cardStyles, info.styleCard->table);
  const int64_t at12 = entry->templateId;
  EXPECT_NE(0, at12);
  EXPECT_NE(veld::kFixedCardTemplateId, at12);
  EXPECT_EQ(at12, static_cast<int64_t>(info.bindingValue));
  // The tip of zoom 12, then of zoom 13.
  auto tipOf = [&entry]() {
    // Finds the value by its key's position. An absent key yields an empty string, so the
    // comparison fails instead of the loop reading out of bounds.
    for (size_t i = 0; i < entry->binding->keys.size(); ++i) {
      if (entry->binding->keys[i] == "${tip}") return entry->binding->values[i].front();
    }
    return std::string();
  };
  EXPECT_EQ("Coffee", tipOf());
  // The holder still has its style record at level 12 only. The card is found all the same, as it
  // comes from the holder's card style table and not from that record.
  info.level = 13;
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  ASSERT_TRUE(info.styleCard);
  EXPECT_EQ("Espresso", tipOf());
  // Same style and same data, yet another template id, because the level and with it the tip text
  // changed.
  EXPECT_NE(at12, entry->templateId);

  // A rating maps the "stars" sub-card.
  table.binder.updateProperties({{"${rating}", "4.5"}});
  // updateProperties adds to the data: ${poiName} must still be there for the rules to choose a
  // card at all.
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  ASSERT_TRUE(info.styleCard);
  ASSERT_EQ(1u, info.styleCard->subCards.count("stars"));
  EXPECT_EQ("badge", info.styleCard->subCards.at("stars")->name);
  EXPECT_EQ("stars", info.styleCard->subCardNames.at("stars"));

  // Without a POI name the rules choose nothing: the fixed template.
  veld::CardEntryTable plain;
  // setName fills the name of the fixed template but not the ${poiName} property that the rule
  // tests.
  plain.binder.setName("Bank", nullptr, false);
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *plain.entry(0), plain, input));
  EXPECT_FALSE(info.styleCard);
  EXPECT_EQ(veld::kFixedCardTemplateId, plain.entry(0)->templateId);
  // Nor does a level the record does not cover, or a holder without the
  // card style.
  info.level = 21;
  // Level 21 still lies inside the tip range 13_22, so it is the style that gives no card here.
  // The build succeeds with the fixed template and clears the earlier styleCard.
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  EXPECT_FALSE(info.styleCard);
  // Back to a level that gave a card, so that the cleared flag is the only reason for the fixed
  // template.
  info.level = 13;
  info.styleHolder->hasCardStyle = 0;
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  EXPECT_FALSE(info.styleCard);
  EXPECT_EQ(veld::kFixedCardTemplateId, entry->templateId);
}

TEST(LabelCardInfoTest, IconsComeFromTheStylesIconStyleElseTheViewsAsset) {
  LabelCardInfo info;
  GiveCardStyles(info, 16);
  // A "src" attribute is taken as it stands, while for "style" the address is cut out of url(...)
  // in the background image.
  const struct {
    int64_t key;
    const char* field;
    const char* attribute;
    const char* url;
  } cases[] = {
      {2, "icon", "src", "http://icons.test/cafe.png"},
      {2, "icon_ibg", "style", "http://icons.test/bg.png"},
      // The icon style's element has no such attribute: the asset.
      {2, "icon", "style", "asset://icons/poi_2.png"},
      // No icon style of the key.
      {3, "icon", "src", "asset://icons/poi_3.png"},
      {3, "icon_ibg", "style", "asset://icons/bg_3.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.attribute + " " + std::to_string(c.key));
    std::string url;
    EXPECT_TRUE(info.ResolveIcon(nullptr, c.key, 0, c.field, c.attribute, url, 0));
    EXPECT_EQ(c.url, url);
  }
  // A holder without card styles: the asset.
  info.styleHolder->cardStyles = nullptr;
  std::string url;
  EXPECT_TRUE(info.ResolveIcon(nullptr, 2, 0, "icon", "src", url, 0));
  EXPECT_EQ("asset://icons/poi_2.png", url);
}

TEST(LabelCardInfoTest, TheStylesAnimationsAreCollectedByName) {
  LabelCardInfo info;
  GiveCardStyles(info, 16);
  std::vector<veld::CardAnimationDescriptor> found;
  // "spin" names a property the cards do not animate; "absent" no element.
  ASSERT_TRUE(info.CollectAnimationDescriptors(nullptr, {"absent", "pop", "spin"}, found));
  ASSERT_EQ(1u, found.size());
  const veld::CardAnimationDescriptor& pop = found[0];
  EXPECT_EQ("pop", pop.name);
  EXPECT_EQ(veld::kCardAnimatedScale, pop.property);
  EXPECT_FLOAT_EQ(300.0f, pop.durationMs);
  EXPECT_FLOAT_EQ(1.0f, pop.from.first());
  EXPECT_FLOAT_EQ(1.5f, pop.to.second());
  EXPECT_FLOAT_EQ(0.1f, pop.curve.x1);
  EXPECT_FLOAT_EQ(0.4f, pop.curve.y2);
  EXPECT_EQ(2, pop.repeat);
  // Emptied first, so that the check for an empty list below speaks about the second call alone.
  found.clear();
  EXPECT_FALSE(info.CollectAnimationDescriptors(nullptr, {"absent", "spin"}, found));
  EXPECT_TRUE(found.empty());
}

TEST(LabelCardInfoTest, AnimationElementsOutsideTheirRangesAreLeftOut) {
  const std::map<std::string, std::string> good = {
      {"property", "alpha"}, {"duration", "120"}, {"from", "0,1"}, {"to", "1,1"}};
  veld::CardAnimationDescriptor d;
  ASSERT_TRUE(veld::ReadCardAnimationElement(*Element("fade", good), &d));
  EXPECT_EQ(veld::kCardAnimatedAlpha, d.property);
  // "good" has neither curve nor repeat: these two are optional and default to the ease curve and
  // one run.
  EXPECT_FLOAT_EQ(veld::kCardCurveEase.x2, d.curve.x2);
  EXPECT_EQ(1, d.repeat);
  // Each row spoils one attribute: an unknown property, a number out of range, not finite or with
  // trailing text, a wrong count of components, or a fractional repeat.
  const struct {
    const char* attribute;
    const char* value;
  } bad[] = {
      {"property", "rotation"},
      {"duration", "-1"},
      {"duration", "60001"},
      {"duration", "nan"},
      {"duration", "inf"},
      {"duration", "12ms"},
      {"from", "1"},
      {"from", "1,2,3"},
      {"to", "a,b"},
      {"curve", "0.1,0.2,0.3"},
      {"repeat", "0"},
      {"repeat", "1001"},
      {"repeat", "2.5"},
      {"property", ""},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    // Starts from a fresh copy of the valid set each time, so a rejection can only come from the
    // one attribute replaced or added.
    std::map<std::string, std::string> attributes = good;
    attributes[c.attribute] = c.value;
    EXPECT_FALSE(veld::ReadCardAnimationElement(*Element("fade", attributes), &d));
  }
  // The four required attributes. An absent one is rejected, not replaced by a default.
  for (const char* missing : {"property", "duration", "from", "to"}) {
    std::map<std::string, std::string> attributes = good;
    attributes.erase(missing);
    EXPECT_FALSE(veld::ReadCardAnimationElement(*Element("fade", attributes), &d)) << missing;
  }
}

}  // namespace
