// The labels binder's label requests and its component: what each request
// makes of its record (names, levels, order keys, priorities) and when it
// makes nothing.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "labels/point/point_card_names.h"
#include "labels/point/point_label_item.h"
#include "map_base/common/common_constants.h"
#include "map_base/common/common_scene.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Gives each test an initialised framework with a binder registered on it. The members are plain
// values except the binder, which is held by a smart pointer so that a test can replace it with
// one made under other conditions.
class LabelRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    // The address stored is that of the CoreUserParameter base, which need not equal the address
    // of params_ itself. The slot is filled before the binder is made, so the parameters are in
    // place from its first use on.
    framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = static_cast<CoreUserParameter*>(&params_);
    binder_ = vitrel::MakeSmart<OrvoLabelsBinder>(&framework_);
  }
  void TearDown() override {
    // The binder gives up its registration and its line callback while the framework is still
    // initialised, and only then goes. The slot is cleared before Uninit, so the framework does
    // not keep a pointer to params_ past this point.
    binder_->ReleaseRegistration();
    binder_->ReleaseLineCallback();
    binder_ = nullptr;
    framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
    framework_.Uninit();
  }

  // Sets the language and the text only; the glyph information and the position mark keep their
  // defaults until a test fills them.
  static MapCoreLocalizedName Name(const char* language, const std::string& text) {
    MapCoreLocalizedName name;
    name.language = language;
    name.text = text;
    return name;
  }
  // The name starts empty, so a lookup that writes nothing compares equal to "". The item is
  // dereferenced without a check, so a request that made no label cannot pass as one without a
  // name.
  static std::string CardName(veld::PointLabelItem* item) {
    std::string name;
    item->names().GetCardName(&name);
    return name;
  }

  vitrel::Framework framework_;
  CZvMapUserParameter params_;
  maco::LabelStyleProvider provider_;
  vitrel::SmartPtr<OrvoLabelsBinder> binder_;
};

TEST(LabelOrderKeyTest, IntegerPartPlusTheHighByteAndTheLevelRuleBits) {
  struct Case {
    double value;
    uint64_t key;
  };
  // The fraction is dropped and the base added, so 12.9 gives base + 12. Negative values and NaN
  // count as 0. 1e30 is held at the largest 64-bit value, and base plus 2^64 - 1 wraps round to
  // base - 1.
  const Case cases[] = {
      {0.0, kLabelOrderKeyBase},
      {12.9, kLabelOrderKeyBase + 12},
      {-3.0, kLabelOrderKeyBase},
      {NAN, kLabelOrderKeyBase},
      // Past the range: the largest, and the sum wraps.
      {1e30, kLabelOrderKeyBase - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, LabelOrderKeyOf(c.value)) << c.value;

  // Bits 51 to 55 take 32 - level; the other bits stay.
  const uint64_t key = kLabelOrderKeyBase | kLabelOrderKeyRuleMask | 0x1234;
  // The key goes in with all rule bits set, so the result shows that they are replaced and not
  // merged. Level 18 gives 32 - 18 = 14; level 16.5 gives 15.5, which loses its fraction and
  // becomes 15.
  EXPECT_EQ(kLabelOrderKeyBase | (14ull << 51) | 0x1234, LabelOrderKeyWithLevelRule(key, 18.0f));
  EXPECT_EQ(kLabelOrderKeyBase | (15ull << 51) | 0x1234, LabelOrderKeyWithLevelRule(key, 16.5f));
  // Only five bits count; a level above 32 gives 0.
  EXPECT_EQ(kLabelOrderKeyBase | 0x1234, LabelOrderKeyWithLevelRule(key, 32.0f));
  // 32 - 40 is -8, whose low five bits would read 24. The expected 0 therefore needs a limit at
  // zero before the bits are cut out.
  EXPECT_EQ(kLabelOrderKeyBase | 0x1234, LabelOrderKeyWithLevelRule(key, 40.0f));
}

TEST_F(LabelRequestsTest, TheComponentCarriesTheOperationsUntilTheBinderGoes) {
  // The fixture only made the binder, so finding the component here shows that construction alone
  // registers it.
  maco::LabelsBinderComponent* component = maco::FindLabelsBinderComponent(&framework_);
  ASSERT_NE(nullptr, component);
  EXPECT_EQ(binder_->GetComponent(), component);
  EXPECT_TRUE(binder_->IsRegistered());
  // All twelve operations, in their order.
  auto bound = [](const maco::LabelsBinderComponent& c) {
    // An operation added to the component needs an entry here and a higher count in both
    // comparisons below, the one with the binder alive and the one after it went.
    return std::vector<bool>{static_cast<bool>(c.CreatePointLabel),        static_cast<bool>(c.CreatePoiListLabel),
                             static_cast<bool>(c.CreateRoadNameLabel),     static_cast<bool>(c.CreateStyledLineLabel),
                             static_cast<bool>(c.CreateStyleElementLabel), static_cast<bool>(c.CreateStyledPointLabel),
                             static_cast<bool>(c.CreateRankedPointLabel),  static_cast<bool>(c.CreateDepthInfoLabel),
                             static_cast<bool>(c.CreateTextCardLabel),     static_cast<bool>(c.RefreshLabels),
                             static_cast<bool>(c.IsLabelRefreshPending),   static_cast<bool>(c.LayoutLineLabels)};
  };
  EXPECT_EQ(std::vector<bool>(12, true), bound(*component));
  ASSERT_TRUE(component->CreateDepthInfoLabel);
  DepthInfoLabelRecord depth;
  depth.style = &provider_;
  depth.texts = {"2.5", "m"};
  EXPECT_TRUE(component->CreateDepthInfoLabel(depth));
  ASSERT_TRUE(component->IsLabelRefreshPending);
  // Checked before the refresh as well, so the true that follows can only come from RefreshLabels.
  EXPECT_FALSE(component->IsLabelRefreshPending());
  component->RefreshLabels();
  EXPECT_TRUE(component->IsLabelRefreshPending()) << "the refresh reaches the view's user parameters";

  // Released: the registry no longer has it; once the binder went, a
  // holder of the component finds its operations empty.
  vitrel::SmartPtr<maco::LabelsBinderComponent> held(component);
  binder_->ReleaseRegistration();
  EXPECT_FALSE(binder_->IsRegistered());
  EXPECT_EQ(nullptr, maco::FindLabelsBinderComponent(&framework_));
  binder_->ReleaseLineCallback();
  // The new binder has no framework and so registers nowhere. It replaces the old one, whose end
  // empties the held component's operations, and it leaves TearDown a valid object to call.
  binder_ = vitrel::MakeSmart<OrvoLabelsBinder>(nullptr);
  EXPECT_EQ(std::vector<bool>(12, false), bound(*held));
}

TEST_F(LabelRequestsTest, PointLabelsTakeTheFeaturesNameLevelsAndKeys) {
  std::vector<MapCoreLocalizedName> names = {Name("en", "Museum"), Name("zh-Hans", "博物馆")};
  // Two entries, each a list of names: entry 0 exists but its only text is empty, entry 1 has a
  // usable text. The index tests below depend on this order.
  MapCoreExtraNameList extra = {{Name("en", "")}, {Name("fr", "Musée")}};
  MapCoreLabelFeature poi;
  poi.orderKey = 77;
  poi.minLevel = 12.0f;
  poi.maxLevel = 19.0f;
  poi.anchor = {1000, 2000};
  poi.subType = 9;
  poi.names = &names;
  const float pairs[4] = {-4.0f, -4.0f, 4.0f, 4.0f};
  CreatePointLabelParam request;
  request.style = &provider_;
  request.screenPairs = pairs;
  request.poi = &poi;
  request.styleId = 30001;
  request.styleSubId = 2;
  request.labelType = 0x10001;
  request.priority = 40;
  request.extraNames = &extra;

  vitrel::SmartPtr<veld::PointLabelItem> item = binder_->CreatePointLabel(request);
  ASSERT_TRUE(item);
  EXPECT_EQ("Museum", CardName(item.Get()));
  EXPECT_EQ(kBinderRenderKindPoint, item->component()->labelKind);
  // Two values are easily mixed up here: the item's priority is the feature's order key, 77, while
  // the request's own priority, 40, arrives as the bound entry value checked below.
  EXPECT_EQ(77u, item->priority);
  EXPECT_FLOAT_EQ(12.0f, item->GetMinDisplayZoom());
  EXPECT_FLOAT_EQ(19.0f, item->GetMaxDisplayZoom());
  EXPECT_DOUBLE_EQ(1000.0, item->world_x);
  EXPECT_DOUBLE_EQ(2000.0, item->world_y);
  EXPECT_EQ(40, item->GetBoundEntryValue());
  uint32_t keyA = 0, keyB = 0;
  int32_t index = 0;
  item->GetStyleKeys(&keyA, &keyB, &index);
  EXPECT_EQ(30001u, keyA);
  EXPECT_EQ(2u, keyB);

  // A non-default language takes the feature's extra entry, which needs a
  // text; an index out of range means no entry.
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateLanguage, 1);
  // Entry 1 gives its French text. Entry 0 is in range, so its empty text is final and the
  // feature's own names are not tried. Index 5 lies past the two entries, and there the feature's
  // names do apply.
  poi.extraIndex = 1;
  EXPECT_EQ("Musée", CardName(binder_->CreatePointLabel(request).Get()));
  poi.extraIndex = 0;
  EXPECT_EQ("", CardName(binder_->CreatePointLabel(request).Get())) << "an extra entry without text names nothing";
  poi.extraIndex = 5;
  EXPECT_EQ("Museum", CardName(binder_->CreatePointLabel(request).Get()));
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateLanguage, 0);

  // Without the second record the label keeps its style's text.
  request.screenPairs = nullptr;
  // The label itself is still made, since CardName reads it; only its name is missing.
  EXPECT_EQ("", CardName(binder_->CreatePointLabel(request).Get()));
  // Without a POI or label styles nothing is made.
  request.poi = nullptr;
  EXPECT_FALSE(binder_->CreatePointLabel(request));
  // The POI is put back first, so the missing style is the one reason for the refusal that
  // follows.
  request.poi = &poi;
  request.style = nullptr;
  EXPECT_FALSE(binder_->CreatePointLabel(request));
}

TEST_F(LabelRequestsTest, PoiListsDepthInfoAndStyleElementLabels) {
  // A POI list: no table, nothing; an empty table, a label without text;
  // else the POIs' names.
  std::vector<MapCoreLocalizedName> a = {Name("en", "North")};
  MapCoreLabelFeature poi;
  poi.names = &a;
  std::unordered_map<std::string, MapCoreLabelFeature> table;
  MapCorePoiListRecord record;
  record.orderKey = 5;
  record.minLevel = 15.0f;
  record.maxLevel = 18.0f;
  CreatePoiListLabelParam list;
  list.style = &provider_;
  list.record = &record;
  list.priority = 3;
  // The record already has its key and levels, so the missing table alone stops the label.
  EXPECT_FALSE(binder_->CreatePoiListLabel(list));
  record.pois = &table;
  vitrel::SmartPtr<veld::PointLabelItem> item = binder_->CreatePoiListLabel(list);
  ASSERT_TRUE(item);
  EXPECT_EQ("", CardName(item.Get()));
  // The table keeps a copy of the feature, but the copy's names pointer still leads to the vector
  // a, which has to outlive the requests.
  table["n"] = poi;
  item = binder_->CreatePoiListLabel(list);
  ASSERT_TRUE(item);
  EXPECT_EQ("North", CardName(item.Get()));
  // Key 5 and level 18 come from the list's record, and 3 from the request. The feature in the
  // table adds only its name.
  EXPECT_EQ(5u, item->priority);
  EXPECT_FLOAT_EQ(18.0f, item->GetMaxDisplayZoom());
  EXPECT_EQ(3, item->GetBoundEntryValue());

  // Depth information: the texts joined, one level, the key from the value.
  DepthInfoLabelRecord depth;
  depth.style = &provider_;
  depth.labelType = 0x10002;
  depth.level = 16.8f;
  depth.value = 42.5f;
  depth.featureId = 99;
  EXPECT_FALSE(binder_->CreateDepthInfoLabel(depth)) << "an empty text list";
  depth.texts = {"", ""};
  EXPECT_FALSE(binder_->CreateDepthInfoLabel(depth)) << "texts that join to nothing";
  depth.texts = {"3", ".2m"};
  item = binder_->CreateDepthInfoLabel(depth);
  ASSERT_TRUE(item);
  // The parts are joined in order with nothing between them, so "3" and ".2m" read as one number
  // with its unit.
  EXPECT_EQ("3.2m", CardName(item.Get()));
  // Level 16.8 loses its fraction, and the 16 left serves as both minimum and maximum. The value
  // 42.5 is cut the same way, which makes the key base + 42.
  EXPECT_FLOAT_EQ(16.0f, item->GetMinDisplayZoom());
  EXPECT_FLOAT_EQ(16.0f, item->GetMaxDisplayZoom());
  EXPECT_EQ(kLabelOrderKeyBase + 42, item->priority);
  EXPECT_EQ(99u, item->GetFeatureId());
  EXPECT_EQ(0x10002u, item->label_type);
  EXPECT_EQ(kDepthInfoLabelValue, item->depthInfoValue);
  // A copy keeps what the depth label was made with.
  vitrel::SmartPtr<veld::PointLabelItem> copy = vitrel::MakeSmart<veld::PointLabelItem>();
  // The target is a freshly made item, so the value checked next has to come through CopyFrom.
  copy->CopyFrom(item.Get());
  EXPECT_EQ(kDepthInfoLabelValue, copy->depthInfoValue);

  // Style elements: only type 10008, and only elements the style has.
  struct OneElement : MapCoreStyleElementSource {
    // A style with a single element, number 7. On a miss it returns false and leaves the output
    // untouched, so the binder has to go by the return value.
    bool FindElement(int32_t type, int32_t id, MapCoreStyleElement* out) override {
      if (type != kStyleElementLabelElementType || id != 7) return false;
      out->styleId = 40001;
      out->styleSubId = 4;
      return true;
    }
  } elements;
  MapCoreLabelFeature owner;
  owner.orderKey = 8;
  StyleElementLabelParam element;
  element.styles = &elements;
  element.style = &provider_;
  element.record = &owner;
  // Element 7 exists, so here the type alone causes the refusal; the next request has the right
  // type and an unknown id. Each differs from the good request in one field.
  element.elementType = 10007;
  element.elementId = 7;
  EXPECT_FALSE(binder_->CreateStyleElementLabel(element));
  element.elementType = kStyleElementLabelElementType;
  element.elementId = 6;
  EXPECT_FALSE(binder_->CreateStyleElementLabel(element));
  element.elementId = 7;
  item = binder_->CreateStyleElementLabel(element);
  ASSERT_TRUE(item);
  uint32_t keyA = 0, keyB = 0;
  int32_t index = 0;
  item->GetStyleKeys(&keyA, &keyB, &index);
  EXPECT_EQ(40001u, keyA);
  EXPECT_EQ(4u, keyB);
  // The order key comes from the owner record, while both style keys come from the element that
  // was found.
  EXPECT_EQ(8u, item->priority);
}

TEST_F(LabelRequestsTest, RankedLabelsSizeAndLevelRules) {
  // The size: low-device factor for the two kept types, else metres.
  struct Case {
    bool lowDevice;
    int32_t type;
    float size;
  };
  // For other types the last three arguments of the call, 2, 3 and 1, form 2 * 3 + 1 = 7, and
  // 6.698324 * 7 is about 46.89 on either device class. A kept type gives about 2.11 on a low
  // device and 0 otherwise.
  const Case cases[] = {
      {true, kRankedKeepSizeTypeA, 4.219f * 0.5f},
      {false, kRankedKeepSizeTypeB, 0.0f},
      {true, 0x10001, 6.698324f * (2.0f * 3.0f + 1.0f)},
      {false, 0x10001, 6.698324f * (2.0f * 3.0f + 1.0f)},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.size, OrvoLabelsBinder::RankedLabelSize(c.lowDevice, c.type, 50.0f, 2.0f, 3.0f, 1.0f))
        << c.type << " " << c.lowDevice;
  }

  RankedPointRecord record;
  // The base key has the rule bits clear, so whatever appears in them further down was put there
  // by the level rule.
  record.orderKey = kLabelOrderKeyBase;
  record.minLevel = 12.0f;
  record.maxLevel = 20.0f;
  record.featureId = 5;
  record.levelRuleId = 3;
  RankedPointLabelParam request;
  request.style = &provider_;
  request.record = &record;
  request.priority = 9;
  // Without a rule provider the record's levels hold.
  vitrel::SmartPtr<veld::PointLabelItem> item = binder_->CreateRankedPointLabel(request);
  ASSERT_TRUE(item);
  EXPECT_FLOAT_EQ(12.0f, item->GetMinDisplayZoom());
  EXPECT_EQ(kLabelOrderKeyBase, item->priority);
  // The request is not grouped yet, which gives the plain kind; the same request with grouped set
  // gives kBinderRenderKindRanked below.
  EXPECT_EQ(kBinderRenderKindRankedPlain, item->component()->labelKind);
  EXPECT_EQ(5u, item->GetFeatureId());

  float ruleLevel = 15.0f;
  int32_t askedRule = 0;
  // The provider captures both locals by reference, so the steps below change its answer by
  // assigning ruleLevel and need not install it again.
  binder_->SetLevelRuleProvider([&](int32_t rule, int32_t, float* level) {
    askedRule = rule;
    *level = ruleLevel;
    return true;
  });
  request.grouped = true;
  item = binder_->CreateRankedPointLabel(request);
  EXPECT_EQ(3, askedRule);
  EXPECT_FLOAT_EQ(15.0f, item->GetMinDisplayZoom());
  // The rule's level 15 is above the record's 12, so it becomes the minimum and also enters the
  // key: 32 - 15 = 17 in the rule bits.
  EXPECT_EQ(kLabelOrderKeyBase | (17ull << kLabelOrderKeyRuleShift), item->priority);
  EXPECT_EQ(kBinderRenderKindRanked, item->component()->labelKind);
  // A rule level not above the record's minimum changes nothing; no rule
  // id asks no rule.
  ruleLevel = 11.0f;
  EXPECT_FLOAT_EQ(12.0f, binder_->CreateRankedPointLabel(request)->GetMinDisplayZoom());
  record.levelRuleId = 0;
  askedRule = 0;
  // Level 18 would raise the minimum if the provider were asked, so the 12 that stays shows that
  // rule id 0 skips it.
  ruleLevel = 18.0f;
  EXPECT_FLOAT_EQ(12.0f, binder_->CreateRankedPointLabel(request)->GetMinDisplayZoom());
  EXPECT_EQ(0, askedRule);
  request.record = nullptr;
  EXPECT_FALSE(binder_->CreateRankedPointLabel(request));
}

TEST_F(LabelRequestsTest, StyledPointAndLineLabels) {
  MapCoreStyleElement element;
  element.styleId = 50001;
  element.styleSubId = 1;
  StyledPointLabelParam point;
  point.style = &provider_;
  point.element = &element;
  point.worldX = 10.0;
  point.worldY = 20.0;
  point.value2 = 1.5f;
  point.minLevel = 14;
  point.maxLevel = 17;
  point.featureId = 321;
  point.size = 2.5f;
  point.cardWidth = 120.0f;
  point.cardHeight = 36.0f;
  // This flag, not the text's length, chooses between text and card key: with it set, an empty
  // text ends the request without a look at the key.
  point.hasText = true;
  point.text = "Exit A";
  vitrel::SmartPtr<veld::PointLabelItem> item = binder_->CreateStyledPointLabel(point);
  ASSERT_TRUE(item);
  EXPECT_EQ("Exit A", CardName(item.Get()));
  EXPECT_FLOAT_EQ(2.5f, item->ownHeight);
  EXPECT_FLOAT_EQ(120.0f, item->cardWidth);
  EXPECT_FLOAT_EQ(36.0f, item->cardHeight);
  vitrel::SmartPtr<veld::PointLabelItem> copy = vitrel::MakeSmart<veld::PointLabelItem>();
  // The card size has to survive a copy into an item that was made without one.
  copy->CopyFrom(item.Get());
  EXPECT_FLOAT_EQ(120.0f, copy->cardWidth);
  EXPECT_FLOAT_EQ(36.0f, copy->cardHeight);
  EXPECT_EQ(kBinderRenderKindStyled, item->component()->labelKind);
  // The value is scaled by 1000 before it enters the key, so 1.5 adds 1500 and three decimals
  // still affect the order. The styled line label below adds its value unscaled.
  EXPECT_EQ(kLabelOrderKeyBase + 1500, item->priority);
  EXPECT_FLOAT_EQ(14.0f, item->GetMinDisplayZoom());
  EXPECT_FLOAT_EQ(17.0f, item->GetMaxDisplayZoom());
  EXPECT_EQ(321u, item->GetFeatureId());
  point.text.clear();
  EXPECT_FALSE(binder_->CreateStyledPointLabel(point)) << "an empty text";
  // Without a text the card shows its card key ("${cardKey}" of its data);
  // with neither text nor a usable key there is no label.
  point.hasText = false;
  EXPECT_FALSE(binder_->CreateStyledPointLabel(point)) << "no text, no card key";
  // The length is given because a plain literal would end at the NUL and leave "gate", which is a
  // usable key.
  point.cardKey = std::string("gate\0b", 6);
  EXPECT_FALSE(binder_->CreateStyledPointLabel(point)) << "a key with a NUL";
  // One byte over the limit, the shortest length that is refused.
  point.cardKey = std::string(veld::kMaxCardKeyBytes + 1, 'k');
  EXPECT_FALSE(binder_->CreateStyledPointLabel(point)) << "an oversized key";
  point.cardKey = "gate-b";
  vitrel::SmartPtr<veld::PointLabelItem> keyed = binder_->CreateStyledPointLabel(point);
  ASSERT_TRUE(keyed);
  // The key is not a name: the card name stays empty and the key is found only in the component's
  // data binder.
  EXPECT_EQ("", CardName(keyed.Get()));
  std::string bound;
  EXPECT_TRUE(keyed->component()->entries().binder.getProperty("${cardKey}", bound));
  EXPECT_EQ("gate-b", bound);
  veld::CardKeyList keys;
  veld::CardValueLists values;
  veld::CardLayoutList layouts;
  // Level 15 lies inside the label's range of 14 to 17. Keys and value lists go by position, so
  // values[0] holds the values for keys[0].
  keyed->component()->entries().binder.bindTemplate(keys, values, layouts, 15.0f);
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ("${cardKey}", keys[0]);
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ(std::vector<std::string>{"gate-b"}, values[0]);
  EXPECT_EQ(321u, keyed->GetFeatureId());
  // The text is restored together with the flag, so that the null element is the only thing wrong
  // with the request.
  point.hasText = true;
  point.cardKey.clear();
  point.element = nullptr;
  point.text = "Exit A";
  EXPECT_FALSE(binder_->CreateStyledPointLabel(point));

  // Line labels in a style element's text style: type 0x20020 and a font
  // size are needed.
  veld::LineLabelLevelStyle style;
  style.fontSize = 14.0f;
  // The element keeps a pointer to style, so the later change of the font size to 0 reaches the
  // request without another assignment.
  element.lineStyle = &style;
  std::vector<MapCoreLocalizedName> names = {Name("en", "River Walk")};
  StyledLineLabelRecord line;
  line.element = &element;
  line.labelType = kStyledLineLabelType;
  line.names = &names;
  line.value = 7.0f;
  line.sizeA = 3;
  vitrel::SmartPtr<veld::LineLabelItem> label = binder_->CreateStyledLineLabel(line);
  ASSERT_TRUE(label);
  // Building strings from both sides compares the characters and not the addresses; the label's
  // text has to end in a zero unit for this.
  EXPECT_EQ(std::u16string(u"River Walk"), std::u16string(reinterpret_cast<const char16_t*>(label->GetText())));
  EXPECT_EQ(kLabelOrderKeyBase + 7, label->priority);
  // The record sets no levels, and the label gets the fixed range of styled lines.
  EXPECT_FLOAT_EQ(kStyledLineMinLevel, label->GetMinDisplayZoom());
  EXPECT_FLOAT_EQ(kStyledLineMaxLevel, label->GetMaxDisplayZoom());
  EXPECT_EQ(kStyledLinePriority, label->Style().priority);
  // Without names the record's own text.
  line.names = nullptr;
  line.text = "Canal";
  label = binder_->CreateStyledLineLabel(line);
  ASSERT_TRUE(label);
  EXPECT_EQ(std::u16string(u"Canal"), std::u16string(reinterpret_cast<const char16_t*>(label->GetText())));
  // Names that give no winner, another type, no font size: nothing.
  std::vector<MapCoreLocalizedName> empty = {Name("en", "")};
  // The record's text is still "Canal", but a list that is present rules it out, even when no name
  // in it can be used.
  line.names = &empty;
  EXPECT_FALSE(binder_->CreateStyledLineLabel(line));
  line.names = nullptr;
  // The names are null again and the text is usable, so only the type is wrong; the type is
  // restored before the font size is tried.
  line.labelType = 0x20001;
  EXPECT_FALSE(binder_->CreateStyledLineLabel(line));
  line.labelType = kStyledLineLabelType;
  style.fontSize = 0.0f;
  EXPECT_FALSE(binder_->CreateStyledLineLabel(line));
}

// Styled line labels: a name's glyph information goes with its text (the
// second information for right-to-left and Ethiopic languages), a name
// without it is laid along the line when it came with position data or the
// view prefers the extra names, and the text key follows the text.
TEST_F(LabelRequestsTest, StyledLineLabelsCarryGlyphsAlongLineMarksAndTextKeys) {
  veld::LineLabelLevelStyle style;
  style.fontSize = 14.0f;
  // The text key prints the colour as a signed 32-bit number: 0xFF112233 is 4279312947, and less
  // 2^32 that is -15654349.
  style.fillColor = 0xFF112233;
  MapCoreStyleElement element;
  element.lineStyle = &style;
  // The two arrays differ in length and content, so a label that carries the wrong one cannot
  // pass.
  const std::vector<uint8_t> first = {1, 2, 3};
  const std::vector<uint8_t> second = {9, 8};
  struct Case {
    const char* language;
    size_t textBytes;
    bool glyphs;
    bool position;
    int32_t extraNames;  // integer engine parameter 44
    std::vector<uint8_t> wantGlyphs;
    bool wantAlong;
  };
  // Rows five and six differ only in the state value, 1 against 0, and the along-line mark follows
  // it. The last row differs from the first only in length: 200 bytes is over the name limit, so
  // the glyphs go and the position data brings the mark instead.
  const Case cases[] = {
      {"en", 10, true, true, 0, first, false},
      {"ar", 10, true, false, 0, second, false},
      {"fa", 10, true, false, 0, second, false},
      {"en", 10, false, true, 0, {}, true},
      {"en", 10, false, false, 1, {}, true},
      {"en", 10, false, false, 0, {}, false},
      // A cut name drops its glyph information; with position data it is
      // laid along the line instead.
      {"en", 200, true, true, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " bytes " + std::to_string(c.textBytes));
    // This is the same state the point label test sets to reach the extra names.
    framework_.GetStateMachine()->SetInt(vitrel::kIntStateLanguage, c.extraNames);
    // The letter takes one byte in UTF-8 and one unit in UTF-16, so the byte limit of the cut can
    // be used directly as the expected text length.
    MapCoreLocalizedName name = Name(c.language, std::string(c.textBytes, 'r'));
    if (c.glyphs) {
      name.glyphs = first;
      name.secondGlyphs = second;
    }
    name.hasPosition = c.position;
    std::vector<MapCoreLocalizedName> names = {name};
    StyledLineLabelRecord line;
    line.element = &element;
    line.labelType = kStyledLineLabelType;
    line.names = &names;
    vitrel::SmartPtr<veld::LineLabelItem> label = binder_->CreateStyledLineLabel(line);
    ASSERT_TRUE(label);
    EXPECT_EQ(c.wantGlyphs, label->Options().textGlyphInfo);
    EXPECT_EQ(c.wantAlong, label->Options().textAlongLine);
    // The text key: the (cut) text, the fill colour and the font size.
    const std::u16string text(std::min<size_t>(c.textBytes, kPointNameMaxBytes), u'r');
    EXPECT_EQ(text + u",-15654349,14", label->Style().identityText);
  }
  // The rows write this state, so it is put back before the next label, whose missing mark must
  // not depend on which row came last.
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateLanguage, 0);

  // The record's own text: no glyphs, no mark; a new text drops the glyph
  // information of the old one.
  StyledLineLabelRecord own;
  own.element = &element;
  own.labelType = kStyledLineLabelType;
  own.text = "Canal";
  vitrel::SmartPtr<veld::LineLabelItem> label = binder_->CreateStyledLineLabel(own);
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->Options().textGlyphInfo.empty());
  EXPECT_FALSE(label->Options().textAlongLine);
  EXPECT_EQ(std::u16string(u"Canal,-15654349,14"), label->Style().identityText);
  // Both options are set by hand because a label with the record's own text has neither, and the
  // copy needs something to carry.
  label->Options().textGlyphInfo = first;
  label->Options().textAlongLine = true;
  vitrel::SmartPtr<veld::LineLabelItem> copy = vitrel::MakeSmart<veld::LineLabelItem>();
  copy->CopyFrom(label.Get());
  EXPECT_EQ(first, copy->Options().textGlyphInfo);
  EXPECT_TRUE(copy->Options().textAlongLine);
  // One letter and the zero unit that ends the text.
  const uint16_t other[] = {'B', 0};
  label->SetText(other, nullptr);
  EXPECT_TRUE(label->Options().textGlyphInfo.empty());
}

// Text styles of every source pair from level 14 to 18.
class LabelRequestsLineStyles : public veld::LineLabelStyleService {
 public:
  // One text style for a range of levels, with value1 as the first level and value2 as the last.
  class Set : public veld::LineLabelStyleSet {
   public:
    Set() {
      type = veld::kLineLabelStyleTableText;
      value1 = 14;
      value2 = 18;
      style.fontSize = 16.0f;
    }
    // Both ends count: 14 and 18 have the style, 13 and 19 have none, and neither does a mode
    // other than 0. The pointer leads into this object and is good only while the set lives.
    const veld::LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const override {
      return mode == 0 && level >= value1 && level <= value2 ? &style : nullptr;
    }
    veld::LineLabelLevelStyle style;
  };
  // The first two arguments are ignored, so any source pair gets the same set; tables other than
  // the text one get an empty reference.
  veld::LineLabelStyleSetRef LookUp(int32_t, int32_t, int32_t table) override {
    return table == veld::kLineLabelStyleTableText ? veld::LineLabelStyleSetRef(set.Get())
                                                   : veld::LineLabelStyleSetRef();
  }
  bool Is3DRoadMode() const override { return false; }
  vitrel::SmartPtr<Set> set = vitrel::MakeSmart<Set>();
};

TEST_F(LabelRequestsTest, LineGroupsAreAnchoredAlongTheirLine) {
  // The binder made with the view's text styles.
  binder_->ReleaseRegistration();
  binder_->ReleaseLineCallback();
  vitrel::SmartPtr<LabelRequestsLineStyles> styles = vitrel::MakeSmart<LabelRequestsLineStyles>();
  // The service goes into the table before the new binder is made, since the fixture's binder was
  // made without it. That one has already given up its registration and line callback, so the two
  // do not overlap.
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(veld::kLineLabelStyleService, styles.Get()));
  binder_ = vitrel::MakeSmart<OrvoLabelsBinder>(&framework_);

  LineLabelGroup group;
  group.labels.push_back(veld::CreateLineLabelFromText("Main Street", 0x20001));
  group.labels.push_back(vitrel::SmartPtr<veld::LineLabelItem>());
  // Fifty x, y pairs on a straight line from 0 to 200000, about 4082 apart, all with y at 0.
  for (int32_t i = 0; i < 50; ++i) {
    group.points.push_back(200000.0f * static_cast<float>(i) / 49.0f);
    group.points.push_back(0.0f);
  }
  // The result counts the labels placed: the group holds two entries, and the null one is passed
  // over without stopping the other.
  EXPECT_EQ(1, binder_->LayoutLineLabels(group));
  EXPECT_TRUE(group.labels[0]->Anchors().anchorSet);
  EXPECT_LE(group.labels[0]->GetMinDisplayZoom(), group.labels[0]->GetMaxDisplayZoom());
  // A stride other than 2 or 3 and a line of one point place nothing.
  LineLabelGroup odd = group;
  // The copy has its own stride and points but shares the label items, so the check is on the
  // returned count and not on the anchors, which are already set.
  odd.stride = 4;
  EXPECT_EQ(0, binder_->LayoutLineLabels(odd));
  LineLabelGroup dot = group;
  // Two floats make one point, which gives the line no length to place a label along.
  dot.points.resize(2);
  EXPECT_EQ(0, binder_->LayoutLineLabels(dot));
  vitrel::ServiceTable(&framework_).Remove(veld::kLineLabelStyleService);
}

}  // namespace
