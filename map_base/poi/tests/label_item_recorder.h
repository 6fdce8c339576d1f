// A label component for the map core's tests: it makes label items that
// record what the expander gives them and keeps every one it made
// (thread-safe). Its items lay nothing out and draw nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/ref_counted.h"

namespace maco {

// Holds the request it was made from and what the setters gave last; sub-texts pile up instead,
// one entry per AddSubText call. The position goes to the base item's world_x and world_y.
class RecordedLabelItem : public veld::BaseLabelItem {
 public:
  explicit RecordedLabelItem(const PointLabelRequest& made_from) : request(made_from) {}
  ~RecordedLabelItem() override = default;

  PointLabelRequest request;
  std::vector<uint16_t> icons;
  std::vector<std::vector<LabelName>> sub_texts;
  std::vector<LabelName> names;
  int16_t level = 0;
  bool foreign = false;
  float rotation_or_scale = 0.0f;
  std::string metric_code;
};

// Tells its items by type, so calls with null or another kind of label item change nothing, except
// that SetPosition also moves a foreign one.
class LabelItemRecorder : public MapCoreLabelComponent {
 public:
  vitrel::SmartPtr<veld::BaseLabelItem> CreateLabelItem(const PointLabelRequest& request) override {
    auto item = vitrel::MakeSmart<RecordedLabelItem>(request);
    // The lock covers the list alone, as workers may create items at the same time; an item's own
    // fields are written without it.
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(item);
    // The caller gets a second reference, so the recorded item outlives a caller that drops its
    // own.
    return vitrel::SmartPtr<veld::BaseLabelItem>(item.Get());
  }
  void SetIcons(veld::BaseLabelItem* item, const std::vector<uint16_t>& icons) override {
    if (RecordedLabelItem* own = Own(item)) own->icons = icons;
  }
  void AddSubText(veld::BaseLabelItem* item, const std::vector<LabelName>& names) override {
    if (RecordedLabelItem* own = Own(item)) own->sub_texts.push_back(names);
  }
  void SetNames(veld::BaseLabelItem* item, const std::vector<LabelName>& names, int16_t level, bool foreign) override {
    if (RecordedLabelItem* own = Own(item)) {
      own->names = names;
      own->level = level;
      own->foreign = foreign;
    }
  }
  void SetPosition(veld::BaseLabelItem* item, double x, double y) override {
    if (item == nullptr) return;
    item->world_x = x;
    item->world_y = y;
  }
  void SetRotationOrScale(veld::BaseLabelItem* item, float value) override {
    if (RecordedLabelItem* own = Own(item)) own->rotation_or_scale = value;
  }
  void SetMetricCode(veld::BaseLabelItem* item, const char* code) override {
    if (RecordedLabelItem* own = Own(item)) own->metric_code = code != nullptr ? code : "";
  }
  void Complete(veld::BaseLabelItem* item, LabelRecord* record) override {
    // Fills names and position only; priority, kind and flags stay as the expander set them.
    RecordedLabelItem* own = Own(item);
    if (own == nullptr || record == nullptr) return;
    record->names = own->names;
    record->x = own->world_x;
    record->y = own->world_y;
  }

  // Hands out a copy taken under the lock, so a test can walk it while more items are made.
  std::vector<vitrel::SmartPtr<RecordedLabelItem>> Items() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }

 private:
  static RecordedLabelItem* Own(veld::BaseLabelItem* item) { return dynamic_cast<RecordedLabelItem*>(item); }

  std::mutex mutex_;
  std::vector<vitrel::SmartPtr<RecordedLabelItem>> items_;
};

}  // namespace maco
