// The label style provider under the expansion workers: point labels are
// made on the view's worker threads while the logic thread shows another
// style with other card styles. Every look-up answers a complete style of
// one of the styles shown, with the card styles shown with it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kStyles = 60;
constexpr int kKeys = 16;

vitrel::SmartPtr<maco::StyleRecord> Record(int32_t styleId, int32_t subId, int16_t level) {
  vitrel::SmartPtr<maco::StyleFileRecord> record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetType(maco::kLabelTextStyleKind);
  record->SetId(maco::MakeStyleRecordId(styleId, subId));
  vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(level, level);
  auto font = std::make_shared<maco::StyleTableEntry>();
  font->size = 12.0f;
  item->font = font;
  record->MergeRecord(item.Get());
  return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
}

TEST(LabelStyleProviderMtTest, WorkersLookUpStylesWhileTheViewShowsAnotherStyle) {
  // The view's style, swapped under the style lock as the style framework
  // does; style n shows its labels at level 10 + n % 2.
  // Odd styles have a card style for the default record, even ones none.
  std::recursive_mutex styleLock;
  vitrel::SmartPtr<maco::StyleManager> current;
  std::shared_ptr<const CZvCardStyleTable> currentCards;
  auto show = [&](int n) {
    vitrel::SmartPtr<maco::StyleManager> next = vitrel::MakeSmart<maco::StyleManager>(
        static_cast<uint64_t>(n + 1), "mt", nullptr, static_cast<uint64_t>(n + 1));
    next->ReplaceRecords(maco::kStyleRecordSetMain,
                         {Record(maco::kDefaultPointLabelStyleId, 0, static_cast<int16_t>(10 + n % 2))});
    auto cards = std::make_shared<CZvCardStyleTable>();
    if (n % 2 == 1) {
      cards->addStyle(maco::StyleKeyOf(maco::kDefaultPointLabelStyleId, 0), vitrel::MakeSmart<veld::CardStyle>());
    }
    std::lock_guard<std::recursive_mutex> lock(styleLock);
    current = next;
    currentCards = cards;
  };
  show(0);
  maco::LabelStyleProvider provider(1);
  provider.SetStyleAccess(
      [&](const std::function<void(maco::StyleManager*)>& use) {
        std::lock_guard<std::recursive_mutex> lock(styleLock);
        use(current.Get());
        return true;
      },
      [&]() {
        std::lock_guard<std::recursive_mutex> lock(styleLock);
        return currentCards;
      });

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      uint32_t key = static_cast<uint32_t>(w);
      while (!done.load(std::memory_order_acquire)) {
        key = (key + 1) % kKeys;
        const int32_t index = provider.GetStyleIndex(maco::StyleKeyOf(key + 1, 15));
        if (index == veld::kNoStyleIndex) {
          bad.fetch_add(1);
          continue;
        }
        vitrel::SmartPtr<maco::LabelStyleHolder> holder = provider.GetStyleRecord(index);
        const bool even = holder && holder->GetRecord(10, maco::kLabelStyleBaseState, 0) != nullptr;
        const bool odd = holder && holder->GetRecord(11, maco::kLabelStyleBaseState, 0) != nullptr;
        if (!even && !odd) bad.fetch_add(1);
        // The card styles of the style the holder was read from.
        if (holder && (!holder->cardStyles || (holder->hasCardStyle != 0) != odd)) bad.fetch_add(1);
      }
    });
  }
  for (int n = 1; n < kStyles; ++n) {
    show(n);
    std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(0, bad.load());
}

}  // namespace
