// Fakes of the label collector's view: labels whose frame operations are
// plain fields, grid containers of such labels and an owner that answers
// from fields.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/collector/label_collector_owner.h"
#include "labels/collector/poi_show_collection.h"
#include "render/base/ref_counted.h"

namespace collector_test {

using veld::LabelBusinessSource;
using veld::LabelCollectorOwner;
using veld::LabelGridInfo;
using veld::LabelSceneGrids;

class FakeLabel : public veld::BaseLabelItem, public veld::LabelStyleRecord, public veld::LabelAlongLine {
 public:
  FakeLabel(std::string tag, uint64_t key, uint64_t labelPriority = 0) : tag_(std::move(tag)), key_(key) {
    kind = veld::kLabelKindPoint;
    label_type = 0;
    priority = labelPriority;
    min_display_zoom = 1.0f;
    max_display_zoom = 20.0f;
  }
  uint64_t GetLabelKey() override { return key_; }
  uint64_t GetFeatureId() const override { return key_; }
  uint16_t GetStyleValue1() const override { return minLevel; }
  uint16_t GetStyleValue2() const override { return maxLevel; }
  bool HasStyles() const override { return hasStyles; }
  const veld::LabelStyleRecord& StyleRecord() const override { return *this; }
  veld::LabelAlongLine& AlongLine() const override { return const_cast<FakeLabel&>(*this); }
  bool IsStyle3D() const override { return style3D; }
  int32_t GetStyleType() const override { return styleType; }
  int32_t GetStyleRecordValue() const override { return recordValue; }
  int32_t GetStyleDisplayState() const override { return displayState; }
  uint8_t GetFirstSuppression() const override { return suppressFirst; }
  uint8_t GetSecondSuppression() const override { return suppressSecond; }
  bool GetRecordInfo(veld::LabelRecordInfo* out) const override {
    *out = info;
    return true;
  }
  void UpdateStyle(const veld::LabelStyleContext& context) override {
    ++styleUpdates;
    lastStyleLevel = context.level;
    lastForce = context.force;
  }
  const uint16_t* GetText() const override {
    return text.empty() ? nullptr : reinterpret_cast<const uint16_t*>(text.c_str());
  }
  void SetText(const uint16_t* a, const uint16_t* b) override {
    const uint16_t* t = b != nullptr ? b : a;
    text = t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string();
  }
  const std::string& tag() const { return tag_; }

  uint16_t minLevel = veld::kLabelNoMinLevel;
  uint16_t maxLevel = veld::kLabelNoMaxLevel;
  bool hasStyles = true;
  bool style3D = false;
  int32_t styleType = 0;
  int32_t recordValue = 0;
  int32_t displayState = 0;
  veld::LabelRecordInfo info;
  uint8_t suppressFirst = 0;
  uint8_t suppressSecond = 0;
  int styleUpdates = 0;
  int32_t lastStyleLevel = -1;
  uint8_t lastForce = 0;
  std::u16string text;

 private:
  std::string tag_;
  uint64_t key_;
};

using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;

inline FakeLabelRef MakeLabel(const std::string& tag, uint64_t key, uint64_t priority = 0, double x = 100.0,
                              double y = 100.0) {
  FakeLabelRef label = vitrel::MakeSmart<FakeLabel>(tag, key, priority);
  label->world_x = x;
  label->world_y = y;
  return label;
}

struct FakeGrid {
  LabelGridInfo info;
  std::vector<veld::BaseLabelItemRef> labels;
};

class FakeGrids : public LabelSceneGrids {
 public:
  size_t GridCount() const override { return grids.size(); }
  bool GetGrid(size_t index, LabelGridInfo* out) const override {
    if (index >= grids.size()) return false;
    *out = grids[index].info;
    return true;
  }
  void QueryLabels(size_t index, const vitrel::Rectd& rect, std::vector<veld::BaseLabelItemRef>* out) override {
    (void)rect;
    ++queries;
    if (index < grids.size()) out->insert(out->end(), grids[index].labels.begin(), grids[index].labels.end());
  }
  void GetLabelList(size_t index, std::vector<veld::BaseLabelItemRef>* out) override {
    if (index < grids.size()) out->insert(out->end(), grids[index].labels.begin(), grids[index].labels.end());
  }
  bool GetLayerLabels(int32_t layerId, std::vector<veld::BaseLabelItemRef>* out) override {
    lastLayer = layerId;
    for (const FakeGrid& grid : grids) {
      if (grid.info.hasData && grid.info.state >= 7 && grid.info.state <= 9) {
        out->insert(out->end(), grid.labels.begin(), grid.labels.end());
      }
    }
    return true;
  }
  // A loaded grid (state 7) with `labels`.
  FakeGrid& AddGrid(std::vector<veld::BaseLabelItemRef> labels, int32_t state = 7) {
    FakeGrid grid;
    grid.info.hasData = true;
    grid.info.state = state;
    grid.info.key = grids.size();
    grid.labels = std::move(labels);
    grids.push_back(std::move(grid));
    return grids.back();
  }

  std::vector<FakeGrid> grids;
  int queries = 0;
  int32_t lastLayer = -1;
};

class FakeBusiness : public LabelBusinessSource {
 public:
  void UpdateForView() override { ++updates; }
  void FillBusinessLabels(std::vector<veld::BaseLabelItemRef>* out, int32_t mode) override {
    if (mode == veld::kBusinessFillReplace) out->clear();
    out->insert(out->end(), labels.begin(), labels.end());
  }
  std::vector<veld::BaseLabelItemRef> labels;
  int updates = 0;
};

class FakeSmartComponent : public veld::LabelSmartMapComponent {
 public:
  void QueryLabelsA(std::vector<veld::BaseLabelItemRef>* out) override { out->insert(out->end(), a.begin(), a.end()); }
  void QueryLabelsB(std::vector<veld::BaseLabelItemRef>* out) override { out->insert(out->end(), b.begin(), b.end()); }
  void Restyle(const veld::LabelStyleContext& context) override { restyledLevel = context.level; }
  void Finish() override { ++finished; }
  std::vector<veld::BaseLabelItemRef> a;
  std::vector<veld::BaseLabelItemRef> b;
  int32_t restyledLevel = -1;
  int finished = 0;
};

class FakeOwner : public LabelCollectorOwner {
 public:
  FakeOwner() {
    bools[21] = true;
    bools[139] = true;
    bools[140] = true;
    bools[141] = true;
    rect = vitrel::Rectd{0.0, 0.0, 1000.0, 1000.0};
  }
  bool GetBool(int32_t id) const override {
    auto it = bools.find(id);
    return it != bools.end() && it->second;
  }
  bool IsFirstFrameMode() const override { return firstFrame; }
  int32_t GetMapStateValue() const override { return mapState; }
  vitrel::Rectd GetCollectRect() const override { return rect; }
  float GetCameraZoom() const override { return zoom; }
  bool GetCameraOriginX(double* x) const override {
    if (!hasCamera) return false;
    *x = originX;
    return true;
  }
  std::shared_ptr<LabelSceneGrids> FindSceneGrids(int32_t sceneType) override {
    auto it = scenes.find(sceneType);
    return it == scenes.end() ? nullptr : it->second;
  }
  void QueryProviderLabels(int32_t index, std::vector<veld::BaseLabelItemRef>* out) override {
    if (index >= 0 && index < 2) out->insert(out->end(), providers[index].begin(), providers[index].end());
  }
  void RecordShownLabel(uint64_t key, int32_t value) override { records.emplace_back(key, value); }
  bool GetStyleChangeFlag(int32_t which) const override { return styleChange[which & 1]; }
  std::shared_ptr<LabelBusinessSource> LockBusinessSource() override { return business; }
  veld::PoiShowCollection* GetShowCollection() override { return shows; }
  std::shared_ptr<veld::LabelSmartMapComponent> GetSmartMapComponent() override { return smart; }
  bool IsShow3DRoad() const override { return show3DRoad; }
  std::shared_ptr<LabelSceneGrids> AcquireExtraLabelGrids() override { return extra; }
  bool RefreshCausedBy(int32_t id) const override { return id == refreshSource; }

  FakeGrids& Scene(int32_t sceneType) {
    auto& slot = scenes[sceneType];
    if (!slot) slot = std::make_shared<FakeGrids>();
    return *slot;
  }

  std::map<int32_t, bool> bools;
  bool firstFrame = false;
  int32_t mapState = 0;
  vitrel::Rectd rect;
  float zoom = 15.0f;
  bool hasCamera = false;
  double originX = 0.0;
  std::map<int32_t, std::shared_ptr<FakeGrids>> scenes;
  std::vector<veld::BaseLabelItemRef> providers[2];
  std::vector<std::pair<uint64_t, int32_t>> records;
  bool styleChange[2] = {false, false};
  std::shared_ptr<LabelBusinessSource> business;
  veld::PoiShowCollection* shows = nullptr;
  std::shared_ptr<FakeSmartComponent> smart;
  bool show3DRoad = false;
  std::shared_ptr<FakeGrids> extra;
  int32_t refreshSource = -1;
};

// The tags of a collected map, by key.
inline std::map<uint64_t, std::string> Tags(const veld::BaseLabelHashMap& map) {
  std::map<uint64_t, std::string> tags;
  for (const auto& entry : map) tags[entry.first] = static_cast<FakeLabel*>(entry.second.Get())->tag();
  return tags;
}

}  // namespace collector_test
