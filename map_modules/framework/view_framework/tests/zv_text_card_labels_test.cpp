// The labels binder's text cards and label refresh questions: a card needs
// a first text within its bounds and the card style of the view's label
// styles; an existing card is placed or moved and handed back.
#include <gtest/gtest.h>

#include <string>

#include "labels/card_info/label_style_holder.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/view_label_component.h"
#include "map_modules/framework/view_framework/binders/orvo_labels_binder.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

TEST(OrvoLabelsBinderCardTest, TextCardsNeedAFirstTextAndTheirStyleAndExistingCardsMove) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  vitrel::SmartPtr<OrvoLabelsBinder> binder = vitrel::MakeSmart<OrvoLabelsBinder>(&framework);
  maco::LabelStyleProvider provider;
  TextCardLabelRecord record;
  record.first = "Gate 3";
  record.second = "open";
  record.x = 1000;
  record.y = 2000;
  // No styles yet: nothing is made.
  EXPECT_FALSE(binder->CreateTextCardLabel(record));
  binder->SetStyleProvider(&provider);
  EXPECT_FALSE(binder->CreateTextCardLabel(record)) << "the provider has no card style";

  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord style;
  style.kind = maco::kLabelStyleCardKind;
  for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level) {
    holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, style);
  }
  provider.PutStyle(maco::StyleKeyOf(kTextCardStyleId, kTextCardStyleSubId), static_cast<int32_t>(kTextCardStyleId), 0,
                    holder);
  vitrel::SmartPtr<veld::PointLabelItem> card = binder->CreateTextCardLabel(record);
  ASSERT_TRUE(card);
  EXPECT_DOUBLE_EQ(1000.0, card->world_x);
  EXPECT_DOUBLE_EQ(2000.0, card->world_y);
  // An empty or over-long first text makes nothing.
  TextCardLabelRecord empty = record;
  empty.first.clear();
  EXPECT_FALSE(binder->CreateTextCardLabel(empty));
  TextCardLabelRecord longText = record;
  longText.first.assign(kTextCardMaxUnits + 1, 'x');
  EXPECT_FALSE(binder->CreateTextCardLabel(longText));

  // An existing card is placed, or moved by the offset, and handed back.
  TextCardLabelRecord place;
  place.existing = card;
  place.x = 10;
  place.y = 20;
  EXPECT_EQ(card.Get(), binder->CreateTextCardLabel(place).Get());
  EXPECT_DOUBLE_EQ(10.0, card->world_x);
  place.move = true;
  binder->CreateTextCardLabel(place);
  EXPECT_DOUBLE_EQ(20.0, card->world_x);
  EXPECT_DOUBLE_EQ(40.0, card->world_y);

  // Without the view's user parameters there is no refresh to ask for.
  binder->RefreshLabels();
  EXPECT_FALSE(binder->IsLabelRefreshPending());
  binder->ReleaseLineCallback();
  card = nullptr;
  binder = nullptr;
  framework.Uninit();
}

}  // namespace
