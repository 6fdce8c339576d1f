// Indoor sub-resources and their effects: the factories, style application
// per kind (the side walls' key choice, the batch's members), and when the
// prepare step rebuilds a holder's render queue.
#include "map_base/indoor/meshes/indoor_effects.h"

#include <gtest/gtest.h>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/tests/indoor_records_test_support.h"

namespace {

using indoor_records_test::Styles;
using maco::IndoorSubResource;

// The single item is what gives a prepared queue the size 1 that later tests count from. The
// result of the factory is used without a check, so kind must be 1 to 5; other kinds yield null.
vitrel::SmartPtr<IndoorSubResource> Made(int32_t kind, uint16_t main_key, uint16_t sub_key) {
  vitrel::SmartPtr<IndoorSubResource> made = maco::CreateIndoorSubResource(kind, 0, 0);
  made->Holder()->Init(main_key, sub_key, 0);
  made->AddItem(vitrel::MakeSmart<maco::IndoorMeshItem>().Get());
  return made;
}

TEST(IndoorSubResourceFactoryTest, KindsOneToFiveOnlyAndBatchesForShopsOnly) {
  // The loop runs one step past each end of the valid range, so 0 and 6 cover both refusals.
  for (int32_t kind = 0; kind <= 6; ++kind) {
    vitrel::SmartPtr<IndoorSubResource> made = maco::CreateIndoorSubResource(kind, 3, 4);
    if (kind < 1 || kind > 5) {
      EXPECT_FALSE(made) << kind;
      continue;
    }
    ASSERT_TRUE(made) << kind;
    EXPECT_EQ(kind, made->Kind());
    EXPECT_EQ(3, made->TileX());
    // Shops and side walls start with the value -1, the other three kinds with 0.
    const bool part = kind == maco::kIndoorKindShop || kind == maco::kIndoorKindSide;
    EXPECT_EQ(part ? -1 : 0, made->Value()) << kind;
    EXPECT_NE(nullptr, maco::IndoorEffectFor(*made)) << kind;
  }
  EXPECT_FALSE(maco::CreateIndoorShopBatch(maco::kIndoorKindRoad, 1, 0, 0));
  auto batch = maco::CreateIndoorShopBatch(maco::kIndoorKindShop, 99, 0, 0);
  ASSERT_TRUE(batch);
  EXPECT_EQ(99u, batch->GridKey());
  // This must be asked before Batch(), because Batch() creates the object and BatchIfMade() only
  // reports it.
  EXPECT_EQ(nullptr, batch->BatchIfMade()) << "the shop batch is made on first use";
  EXPECT_NE(nullptr, batch->Batch());
  // The batch has the same kind as a plain shop, so the cast confirms that the batch receives its
  // own effect class.
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorShopBatchEffect*>(maco::IndoorEffectFor(*batch)));
}

TEST(IndoorSideEffectTest, SideWallsUseSubKey20UnlessAModeFlagIsSet) {
  Styles styles;
  // Both tables share main key 7 and differ in the sub key: 20 is the common one for side walls, 3
  // the one the holder is made with. The table found therefore tells which key the lookup used.
  maco::StyleRecordTable* plain = styles.AddPart(7, 20, 0x100);
  maco::StyleRecordTable* own = styles.AddPart(7, 3, 0x200);
  maco::StyleManager* manager = styles.Install();
  vitrel::SmartPtr<IndoorSubResource> side = Made(maco::kIndoorKindSide, 7, 3);
  maco::IndoorEffectHolder* holder = side->Holder();
  maco::IndoorSideEffect effect;
  struct Case {
    bool mode_flag;
    bool moded_lookup;
    // Only the case with both flags clear expects the table of sub key 20; either flag alone is
    // enough to select the holder's own sub key 3.
    maco::StyleRecordTable* list;
  } cases[] = {{false, false, plain}, {true, false, own}, {false, true, own}, {true, true, own}};
  for (const Case& c : cases) {
    holder->mode_flag = c.mode_flag;
    holder->moded_lookup = c.moded_lookup;
    EXPECT_EQ(c.list->GetId(), maco::IndoorSideEffect::SideStyleKey(*holder));
    ASSERT_TRUE(effect.ApplyStyle(side.Get(), manager, 16)) << c.mode_flag << c.moded_lookup;
    EXPECT_EQ(c.list, holder->list.Get());
    EXPECT_EQ(maco::kIndoorRendererParts, holder->renderer_id);
  }

  // The prepare step follows the state switches: both set means the
  // shop's own key, styled again at once.
  holder->mode_flag = false;
  // Clearing both flags and styling again puts the holder back on the common table, so the Prepare
  // below has a real change to make.
  holder->moded_lookup = false;
  ASSERT_TRUE(effect.ApplyStyle(side.Get(), manager, 16));
  maco::IndoorEffectFrame frame;
  // Prepare styles again by itself when the switches change the key, and it gets the manager for
  // that from the frame.
  frame.style_manager = manager;
  frame.zoom = 16.4f;
  frame.mode_switch_a = true;
  frame.mode_switch_b = true;
  EXPECT_TRUE(effect.Prepare(side.Get(), frame));
  EXPECT_TRUE(holder->mode_flag);
  EXPECT_EQ(own, holder->list.Get());
  // One switch alone is not enough, so the next Prepare goes back to sub key 20 without a separate
  // ApplyStyle call.
  frame.mode_switch_b = false;
  EXPECT_TRUE(effect.Prepare(side.Get(), frame));
  EXPECT_EQ(plain, holder->list.Get());
}

TEST(IndoorRegionEffectTest, NoRecordAtTheLevelDrawsNothingUntilOneIs) {
  Styles styles;
  // The record covers levels 15 to 18. Of the levels tried below, 12 and 20 fall outside and only
  // 16 finds it.
  styles.Add(1, 1, maco::kIndoorStyleTypeArea, 15, 18);
  maco::StyleManager* manager = styles.Install();
  vitrel::SmartPtr<IndoorSubResource> area = Made(maco::kIndoorKindFloor, 1, 1);
  maco::IndoorSubResourceEffect* effect = maco::IndoorEffectFor(*area);
  maco::IndoorEffectFrame frame;
  EXPECT_FALSE(effect->ApplyStyle(area.Get(), manager, 12));
  EXPECT_FALSE(area->Holder()->record);
  // The level is stored even when no record is found for it.
  EXPECT_EQ(12, area->Holder()->level);
  EXPECT_FALSE(effect->Prepare(area.Get(), frame));
  EXPECT_TRUE(area->Holder()->queue.empty());
  ASSERT_TRUE(effect->ApplyStyle(area.Get(), manager, 16));
  EXPECT_EQ(maco::kIndoorRendererArea, area->Holder()->renderer_id);
  EXPECT_TRUE(effect->Prepare(area.Get(), frame));
  EXPECT_EQ(1u, area->Holder()->queue.size());
  // A level without a record takes the style away again.
  EXPECT_FALSE(effect->ApplyStyle(area.Get(), manager, 20));
  EXPECT_FALSE(effect->Prepare(area.Get(), frame));
}

TEST(IndoorEffectsTest, RebuildStateRefreshesEveryQueue) {
  Styles styles;
  styles.Add(1, 1, maco::kIndoorStyleTypeArea, 0, 22);
  styles.Add(1, 2, maco::kIndoorStyleTypeLine, 0, 22);
  styles.AddPart(1, 3, 0x10);
  // The side wall case below is made with sub key 3, but with no mode flag set it is looked up
  // under 20 and could not be styled without this record.
  styles.AddPart(1, 20, 0x20);
  maco::StyleManager* manager = styles.Install();
  struct Case {
    int32_t kind;
    uint16_t sub;
  } cases[] = {{maco::kIndoorKindFloor, 1},
               {maco::kIndoorKindRoof, 1},
               {maco::kIndoorKindRoad, 2},
               {maco::kIndoorKindShop, 3},
               {maco::kIndoorKindSide, 3}};
  // Each kind goes through the same steps. The queue holds 1 item after the first Prepare and
  // still 1 after an item is added, since an unchanged frame does not refill it. With
  // rebuild_state it holds 2, not 3, so a rebuild replaces the old entries instead of appending to
  // them.
  for (const Case& c : cases) {
    vitrel::SmartPtr<IndoorSubResource> sub = Made(c.kind, 1, c.sub);
    maco::IndoorSubResourceEffect* effect = maco::IndoorEffectFor(*sub);
    ASSERT_TRUE(effect->ApplyStyle(sub.Get(), manager, 16)) << c.kind;
    maco::IndoorEffectFrame frame;
    frame.style_manager = manager;
    ASSERT_TRUE(effect->Prepare(sub.Get(), frame)) << c.kind;
    EXPECT_EQ(1u, sub->Holder()->queue.size());
    // A new item shows only once the queue is rebuilt.
    sub->AddItem(vitrel::MakeSmart<maco::IndoorMeshItem>().Get());
    ASSERT_TRUE(effect->Prepare(sub.Get(), frame));
    EXPECT_EQ(1u, sub->Holder()->queue.size()) << c.kind;
    frame.rebuild_state = true;
    ASSERT_TRUE(effect->Prepare(sub.Get(), frame));
    EXPECT_EQ(2u, sub->Holder()->queue.size()) << c.kind;
  }
}

TEST(IndoorRoadEffectTest, TakesTheParametersLineValueWhenItDiffers) {
  Styles styles;
  styles.Add(1, 2, maco::kIndoorStyleTypeLine, 0, 22);
  maco::StyleManager* manager = styles.Install();
  vitrel::SmartPtr<IndoorSubResource> road = Made(maco::kIndoorKindRoad, 1, 2);
  maco::IndoorSubResourceEffect* effect = maco::IndoorEffectFor(*road);
  ASSERT_TRUE(effect->ApplyStyle(road.Get(), manager, 16));
  EXPECT_EQ(maco::kIndoorRendererLine, road->Holder()->renderer_id);
  EXPECT_EQ(static_cast<int32_t>(maco::kIndoorRenderFlagsRoad), effect->RenderFlags());
  maco::IndoorEffectFrame frame;
  // The value arrives with the frame rather than from the style, and the holder must carry it
  // after Prepare. The has_line_value flag accompanies it to mark it as given.
  frame.has_line_value = true;
  frame.line_value = 2.5f;
  ASSERT_TRUE(effect->Prepare(road.Get(), frame));
  EXPECT_FLOAT_EQ(2.5f, road->Holder()->line_value);
}

TEST(IndoorShopBatchEffectTest, AMemberWithoutRecordFailsButTheOthersAreStyled) {
  Styles styles;
  maco::StyleRecordTable* first = styles.AddPart(1, 1, 0x10);
  maco::StyleRecordTable* second = styles.AddPart(1, 2, 0x20);
  maco::StyleManager* manager = styles.Install();
  auto batch = maco::CreateIndoorShopBatch(maco::kIndoorKindShop, 1, 0, 0);
  maco::IndoorEffectHolder* holder = batch->Holder();
  // Sub key 9 has no table. It comes last, so the batch reports failure while its holder still
  // keeps the table of member 2, the last one that was styled.
  for (uint16_t sub : {1, 2, 9}) {
    auto member = vitrel::MakeSmart<maco::IndoorEffectHolder>(maco::kIndoorKindShop);
    member->Init(1, sub, 0);
    holder->members.push_back(member);
  }
  maco::IndoorShopBatchEffect effect;
  EXPECT_FALSE(effect.ApplyStyle(batch.Get(), manager, 16));
  EXPECT_EQ(first, holder->members[0]->list.Get());
  EXPECT_EQ(second, holder->members[1]->list.Get());
  EXPECT_FALSE(holder->members[2]->record);
  EXPECT_EQ(second, holder->list.Get()) << "the holder takes the last styled member's record";

  // With the failing member gone, the same call succeeds for the two that remain.
  holder->members.pop_back();
  EXPECT_TRUE(effect.ApplyStyle(batch.Get(), manager, 16));
  // The overrides flag makes the next prepare style again and builds the
  // material.
  batch->SetOverridesChanged(true);
  maco::IndoorEffectFrame frame;
  frame.style_manager = manager;
  // The batch was last styled at level 16, so the level 17 found afterwards shows that Prepare
  // styled it again from the frame's zoom. The same call also clears the overrides flag, so the
  // request is used up once.
  frame.zoom = 17.0f;
  EXPECT_TRUE(effect.Prepare(batch.Get(), frame));
  EXPECT_FALSE(batch->OverridesChanged());
  EXPECT_EQ(17, holder->level);
  EXPECT_NE(nullptr, dynamic_cast<maco::IndoorShopBatchMaterial*>(holder->material.Get()));
}

}  // namespace
