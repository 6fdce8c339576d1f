// The smart map's service writes the view's highlight settings on its own
// thread while the logic thread's collections pick highlighted labels (each
// collection reads the settings through the view's snapshot of them) and
// post copies of the kept labels to the collision thread, which reads
// them. Every label carries one whole setting (its style key, texts and
// display levels agree), and once the writes end the next pick carries
// the last one.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "labels/manager/sources/smart_map_label_set.h"
#include "map_base/core/keys/base36.h"
#include "smartmap/service/smart_label_records.h"

namespace {

class FakeLabel : public veld::BaseLabelItem {
 public:
  FakeLabel(uint64_t key, uint32_t type) : key_(key) { label_type = type; }
  uint64_t GetLabelKey() override { return key_; }

 private:
  uint64_t key_;
};

vitrel::SmartPtr<FakeLabel> CopyOf(veld::BaseLabelItem* label) {
  auto copy = vitrel::MakeSmart<FakeLabel>(label->GetLabelKey(), label->label_type);
  copy->smart_map = label->smart_map;
  copy->min_display_zoom = label->min_display_zoom;
  copy->max_display_zoom = label->max_display_zoom;
  return copy;
}

// The view as the label scene's smart-map host reaches it: the settings
// are the snapshot of the view's store, taken when the service changed it.
class StoreHost : public veld::SmartMapLabelSetHost {
 public:
  explicit StoreHost(smartmap::SmartLabelFieldStore* store) : store_(store) {}
  const veld::SmartMapLabelSettings& settings() override {
    store_->snapshot(&settings_, &version_);
    return settings_;
  }
  void markCardRequestSent() override { store_->markCardRequestSent(); }
  void refreshLabelsImmediately() override {}
  veld::SmartMapCardService* cardService() override { return store_->cardService(); }
  veld::SmartMapEventService* eventService() override { return store_->eventService(); }
  veld::SmartMapRecordService* recordService() override { return store_->recordService(); }
  veld::BaseLabelItemRef copyLabel(veld::BaseLabelItem* label) override { return CopyOf(label); }
  void attachLabelData(veld::BaseLabelItem*) override {}
  bool screenPosition(veld::BaseLabelItem*, int32_t* x, int32_t* y) override {
    *x = 0;
    *y = 0;
    return true;
  }

 private:
  smartmap::SmartLabelFieldStore* store_;
  veld::SmartMapLabelSettings settings_;
  uint64_t version_ = 0;
};

// The i-th setting the service writes: style key i with texts naming it,
// display levels (1 + i % 20, 2 + i % 20).
smartmap::SmartHighlightStyle StyleOf(int i) {
  smartmap::SmartHighlightStyle style;
  style.enabled[0] = style.enabled[1] = 1;
  style.styleKey = i;
  style.texts = {std::to_string(i), "t" + std::to_string(i)};
  return style;
}

// Empty when the label carries one whole setting (or none yet).
std::string Mismatch(const veld::BaseLabelItem& label) {
  const veld::LabelSmartMapFields& f = label.smart_map;
  if (f.styleKey == 0) return f.styleTexts.empty() ? std::string() : "texts without a style key";
  if (f.styleTexts.size() != 2 || f.styleTexts[0] != std::to_string(f.styleKey) ||
      f.styleTexts[1] != "t" + std::to_string(f.styleKey)) {
    return "style key " + std::to_string(f.styleKey) + " with other texts";
  }
  if (label.max_display_zoom != label.min_display_zoom + 1.0f) return "display levels of two settings";
  return std::string();
}

TEST(SmartMapLabelSetMtTest, TheServiceWritesHighlightSettingsWhileTheCollisionThreadReadsTheKeptLabels) {
  smartmap::SmartLabelFieldStore store;
  StoreHost host(&store);
  veld::SmartMapLabelSet set(&host);
  constexpr int kWrites = 1000;
  const char* names[] = {"POIA", "POIB"};
  veld::BaseLabelHashMap output, standard, poi;
  std::vector<vitrel::SmartPtr<FakeLabel>> sources;
  for (const char* name : names) {
    auto label = vitrel::MakeSmart<FakeLabel>(maco::DecodeBase36(name), veld::kSmartMapLabelType);
    label->smart_map.recordName = name;
    sources.push_back(label);
  }

  // The collision thread: reads the copies of the last posted pass.
  std::mutex passLock;
  std::condition_variable passSignal;
  std::vector<veld::BaseLabelItemRef> pass;
  bool passPosted = false;
  bool stop = false;
  std::atomic<int> readPasses{0};
  std::vector<std::string> faults;
  std::thread collision([&] {
    for (;;) {
      std::vector<veld::BaseLabelItemRef> copies;
      {
        std::unique_lock<std::mutex> lock(passLock);
        passSignal.wait(lock, [&] { return stop || passPosted; });
        if (!passPosted) return;
        copies.swap(pass);
        passPosted = false;
      }
      for (const veld::BaseLabelItemRef& copy : copies) {
        std::string fault = Mismatch(*copy);
        if (!fault.empty()) faults.push_back(fault);
      }
      readPasses.fetch_add(1);
    }
  });

  // The smart map's service.
  std::atomic<bool> written{false};
  std::thread service([&] {
    for (int i = 1; i <= kWrites; ++i) {
      EXPECT_TRUE(store.setHighlightLevels(1 + i % 20, 2 + i % 20));
      EXPECT_TRUE(store.setHighlightStyle(StyleOf(i)));
    }
    written.store(true);
  });

  // The logic thread's collections: each highlights the other name, so
  // each picks a new copy under the settings of the moment, and posts the
  // kept labels' copies.
  auto collect = [&](int round) {
    const char* name = names[round % 2];
    set.highlightByName(name, veld::kSmartMapSelectOutputA);
    output.clear();
    output[sources[static_cast<size_t>(round % 2)]->GetLabelKey()] = sources[static_cast<size_t>(round % 2)];
    set.collectLabels(output, standard, poi);
    std::vector<veld::BaseLabelItemRef> copies;
    for (const veld::BaseLabelItemRef& kept : set.labels()) copies.push_back(CopyOf(kept.Get()));
    std::lock_guard<std::mutex> lock(passLock);
    pass.swap(copies);
    passPosted = true;
    passSignal.notify_one();
  };
  int round = 0;
  while (!written.load()) collect(round++);
  service.join();
  // The last setting with the writes done.
  collect(round++);
  ASSERT_EQ(1u, set.labels().size());
  EXPECT_EQ(kWrites, set.labels()[0]->smart_map.styleKey);
  EXPECT_EQ(static_cast<float>(1 + kWrites % 20), set.labels()[0]->min_display_zoom);
  {
    std::lock_guard<std::mutex> lock(passLock);
    stop = true;
    passSignal.notify_one();
  }
  collision.join();
  EXPECT_TRUE(faults.empty()) << faults.size() << " torn labels, first: " << faults.front();
  EXPECT_GT(readPasses.load(), 0);
}

}  // namespace
