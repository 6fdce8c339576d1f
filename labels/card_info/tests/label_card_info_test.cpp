#include "labels/card_info/label_card_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veld::LabelCardInfo;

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
  EXPECT_EQ(INT_MAX, info.keys.styleIndex);
  EXPECT_EQ(INT_MAX, info.secondKeys.styleIndex);
  EXPECT_EQ(1, info.styleFlagA);
  EXPECT_EQ(0, info.styleFlagB);
  EXPECT_EQ(0, info.ownAnchor);
  EXPECT_EQ(1, info.styleAnchorAllowed);
  EXPECT_EQ(0, info.hold + info.selected + info.fixed + info.variantTransition);
  EXPECT_FALSE(info.IsStyleReady());
}

TEST(LabelCardInfoTest, ResetKeepsOrDropsTheHolderAndBindingValue) {
  for (bool dropHolder : {false, true}) {
    LabelCardInfo info;
    info.styleHolder = HolderWithCardAt(15, 0, 0);
    info.level = 15;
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
  EXPECT_EQ(0, info.StyleVariantSelector());
  EXPECT_FALSE(info.HasStyleFor(0, 0));
  info.styleHolder = HolderWithCardAt(17, 4, 1);
  EXPECT_EQ(3, info.StyleVariantSelector());
  info.level = 17;
  EXPECT_TRUE(info.HasStyleFor(4, 1));
  EXPECT_FALSE(info.HasStyleFor(4, 0));
  info.level = -1;
  EXPECT_FALSE(info.HasStyleFor(4, 1));
  // A state the holder lacks keeps the record in use.
  info.level = 17;
  info.PrepareState(nullptr, 4, 0);
  EXPECT_EQ(nullptr, info.styleRecord);

  std::vector<veld::CardAnimationDescriptor> found;
  EXPECT_FALSE(info.CollectAnimationDescriptors(nullptr, {"appear"}, found));
  EXPECT_TRUE(found.empty());
}

TEST(LabelCardInfoTest, CopyFromTakesEveryField) {
  LabelCardInfo source;
  source.typeCode = 0x10040;
  source.styleId = 42;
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
  EXPECT_EQ(0, entry->templateId);
  EXPECT_FALSE(entry->binding);

  table.binder.setName("Cafe^Bar", nullptr, false);
  table.iconUrl = "asset://icons/7.png";
  ASSERT_TRUE(info.BuildBinding(nullptr, veld::PointStateDetail(), *entry, table, input));
  EXPECT_EQ(veld::kFixedCardTemplateId, entry->templateId);
  ASSERT_TRUE(entry->binding);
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

}  // namespace
