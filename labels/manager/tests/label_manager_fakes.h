// Fakes of the labels manager's tests: a label with settable answers, a
// view host with settable parameters, camera and occlusion, and a
// collector that hands out prepared collections.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/labels_manager_host.h"
#include "labels/manager/sources/label_collector_api.h"
#include "render/base/ref_counted.h"

namespace label_manager_test {

// One object plays the label, its style record and its occlusion record, so StyleRecord() and
// OcclusionRecord() can return the label itself. Tests write the public fields and the overrides
// read them back; the counters and last-seen values record what the manager called.
class FakeLabel : public veld::BaseLabelItem, public veld::LabelStyleRecord, public veld::LabelOcclusionRecord {
 public:
  explicit FakeLabel(uint64_t labelKey, int32_t labelKind = veld::kLabelKindPoint) : key(labelKey) {
    kind = labelKind;
    // The wide range 1 to 20 contains the fixture's zoom 15, so a label passes the zoom limits
    // unless a test narrows them.
    min_display_zoom = 1.0f;
    max_display_zoom = 20.0f;
  }

  uint64_t GetLabelKey() override { return key; }
  // Null stands for a label without id text. After SetIdText, even with an empty string, the
  // terminator is stored and the pointer is non-null; it holds until the next SetIdText.
  const uint16_t* GetText() const override { return idText.empty() ? nullptr : idText.data(); }
  // The id text from ASCII characters (zero-terminated).
  void SetIdText(const char* text) {
    idText.clear();
    // Each char is widened to one 16-bit unit, which is right for ASCII; a negative char would be
    // sign-extended into another value.
    for (const char* c = text; *c != 0; ++c) idText.push_back(static_cast<uint16_t>(*c));
    idText.push_back(0);
  }
  bool HasStyles() const override { return hasStyles; }
  int32_t UsesFirstCandidate() const override { return showClass; }
  void SetLayoutState(int32_t s) override {
    // The base class still stores the state. The counter below counts calls, not transitions, so a
    // label told twice to leave reads 2.
    veld::BaseLabelItem::SetLayoutState(s);
    if (s == veld::kLabelLayoutStateLeave) ++leaveCount;
  }
  uint16_t GetStyleValue1() const override { return ownMin; }
  uint16_t GetStyleValue2() const override { return ownMax; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return group; }
  const veld::LabelStyleRecord& StyleRecord() const override { return *this; }
  const veld::LabelOcclusionRecord* OcclusionRecord() const override { return this; }
  int32_t GetStyleType() const override { return styleType; }
  bool IsStyle3D() const override { return style3D; }
  // Returning true reports the label as off screen. The call is counted whatever the answer, and a
  // null rectangle leaves lastRect as the previous call set it.
  bool SelectCandidateAnchors(vitrel::Framework*, vitrel::Camera*, const int32_t rect[4], uint32_t, float) override {
    ++screenTests;
    if (rect != nullptr) std::copy(rect, rect + 4, lastRect);
    return offScreen;
  }
  bool IsFadingOut() const override { return fadingOut; }
  bool WantsOcclusionTest() const override { return occlusionTest; }
  uint64_t GetDataRecordId() const override { return recordId; }
  float GetOcclusionHeight() const override { return height; }
  // Keeps a plain pointer without a reference, so a test must hold the predecessor itself to
  // compare against it.
  void TakeOverCard(veld::BaseLabelItem* previous, vitrel::Framework*) override { cardFrom = previous; }
  void GetHitRectangles(vitrel::Framework*, std::vector<veld::LabelHitRect>* out) override {
    // Appends to the caller's list, leaving hits that are already in it.
    out->insert(out->end(), hitRects.begin(), hitRects.end());
  }
  bool AllowsPicking() const override { return pickable; }

  uint64_t key;
  std::vector<uint16_t> idText;
  bool hasStyles = true;
  int32_t showClass = 0;
  uint16_t ownMin = veld::kLabelNoMinLevel;
  uint16_t ownMax = veld::kLabelNoMaxLevel;
  // Priority 0 would keep a point label without 3D style out of the show tree, so the default is a
  // nonzero group.
  uint16_t group = 100;
  int32_t styleType = 0;
  bool style3D = false;
  bool offScreen = false;
  bool fadingOut = false;
  bool occlusionTest = false;
  bool pickable = false;
  uint64_t recordId = 0;
  float height = 0.0f;
  std::vector<veld::LabelHitRect> hitRects;
  // What the manager did to the label.
  int leaveCount = 0;
  int screenTests = 0;
  int32_t lastRect[4] = {0, 0, 0, 0};
  veld::BaseLabelItem* cardFrom = nullptr;
};

using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;

inline FakeLabelRef MakeLabel(uint64_t key, int32_t kind = veld::kLabelKindPoint) {
  return vitrel::MakeSmart<FakeLabel>(key, kind);
}

// The prepared labels stay in place after a collection, so collecting again without Set() hands
// out the same label objects.
class FakeCollector : public veld::ILabelCollector {
 public:
  void CollectLabels(veld::BaseLabelHashMap& labels) override {
    ++collections;
    // emplace leaves an entry already present under the same key untouched; the prepared label
    // does not replace it.
    for (const auto& entry : next) labels.emplace(entry.first, entry.second);
  }
  bool IsAllReady() const override { return allReady; }
  void Clear() override { ++clears; }
  void UpdateLevelStyle(int32_t level) override { lastLevel = level; }

  // The next collection's labels.
  void Set(std::initializer_list<FakeLabelRef> labels) {
    next.clear();
    // With two labels of one key in the list, the first is kept and the second dropped.
    for (const FakeLabelRef& l : labels) next.emplace(l->key, veld::BaseLabelItemRef(l.Get()));
  }

  veld::BaseLabelHashMap next;
  bool allReady = true;
  int collections = 0;
  int clears = 0;
  // -1 marks that no level has been passed on yet.
  int32_t lastLevel = -1;
};

// Answers come from public fields and calls with side effects are logged in counters, maps and
// vectors. An output parameter is written only when the call returns true, so a caller that
// ignores the result reads its own old value.
class FakeHost : public veld::ILabelsManagerHost {
 public:
  // --- filter view
  bool GetBoolParam(int32_t id) const override {
    auto it = bools.find(id);
    // An id that no test has set reads as false; find() also avoids adding an entry, which a const
    // method could not do.
    return it != bools.end() && it->second;
  }
  bool HasCamera() const override { return hasCamera; }
  float GetCameraZoom() const override { return pose.zoom; }
  bool GetCamera3DState(int32_t* state) const override {
    if (!hasCamera) return false;
    *state = camera3DState;
    return true;
  }
  bool HasOcclusionComponent() const override { return hasOcclusion; }
  bool QueryOcclusionInUse() override { return occlusionInUse; }
  int32_t QueryAnchorOcclusion(double x, double y, double z, int32_t mode, float tolerance) override {
    lastOcclusionZ = z;
    lastOcclusionMode = mode;
    lastOcclusionTolerance = tolerance;
    (void)x;
    (void)y;
    return occlusionAnswer;
  }
  void RefreshOcclusionState() override { ++occlusionPokes; }
  bool HasCurrentStyle() const override { return hasStyle; }
  int32_t GetDataLevel(int32_t dataType, int32_t level) const override {
    lastDataType = dataType;
    return level + dataLevelOffset;
  }
  bool GetStyleEntryVisibility(uint64_t styleKey, int32_t zoomLevel, int32_t dataLevel, bool* visible) const override {
    // The request is recorded before the entry is looked up, so tests can read it even when the
    // answer is false.
    lastStyleKey = styleKey;
    lastStyleZoom = zoomLevel;
    lastStyleDataLevel = dataLevel;
    if (!hasStyleEntry) return false;
    *visible = styleEntryVisible;
    return true;
  }

  // --- manager host
  vitrel::Framework* GetFramework() const override { return nullptr; }
  vitrel::Camera* GetCamera() const override { return nullptr; }
  int32_t GetIntParam(int32_t id) const override {
    auto it = ints.find(id);
    return it == ints.end() ? 0 : it->second;
  }
  void SetBoolParam(int32_t id, bool value) override { bools[id] = value; }
  bool IsSpecialMode() const override { return specialMode; }
  int32_t GetMapStateValue() const override { return mapState; }
  bool HasActiveViews() const override { return activeViews; }
  bool IsFirstFrameMode() const override { return firstFrame; }
  bool GetCameraPose(veld::LabelCameraPose* out) const override {
    if (!hasCamera) return false;
    *out = pose;
    return true;
  }
  float GetLabelHorizonCutoff() const override { return cutoff; }
  // Screen = world / worldPerPixel (an unrotated flat camera).
  bool ScreenToWorld(float x, float y, double* wx, double* wy) const override {
    if (!hasCamera) return false;
    *wx = x * worldPerPixel;
    *wy = y * worldPerPixel;
    return true;
  }
  bool WorldToScreen(double wx, double wy, float* x, float* y) const override {
    if (!hasCamera) return false;
    *x = static_cast<float>(wx / worldPerPixel);
    *y = static_cast<float>(wy / worldPerPixel);
    return true;
  }
  bool SnapshotCamera() override {
    // Attempts are counted, including those that fail because there is no camera.
    ++snapshots;
    return hasCamera;
  }
  bool SetOcclusionRegistration(uint32_t id, bool registered) override {
    // Logged in call order even when hasOcclusionRegistry makes the call report failure.
    registrations.emplace_back(id, registered);
    return hasOcclusionRegistry;
  }
  veld::LabelFilter* GetProviderLabelFilter(int32_t index) const override {
    // Index 1 selects the second filter; any other index falls back to the first, so no index
    // reads past the array.
    return providerFilters[index == 1 ? 1 : 0];
  }
  bool AddRenderEventListener(veld::ILabelRenderEventListener* l) override {
    // There is a single slot: a second listener replaces the first. Removal clears the slot only
    // for the listener that holds it.
    listener = l;
    return true;
  }
  void RemoveRenderEventListener(veld::ILabelRenderEventListener* l) override {
    if (listener == l) listener = nullptr;
  }
  void RecordFrameStatistic(int32_t id, int64_t value) override { stats[id] = value; }
  bool LaunchLabelIoTask(const char* name, uint64_t nowMicros) override {
    ioTasks.emplace_back(name, nowMicros);
    return true;
  }

  std::map<int32_t, bool> bools;
  std::map<int32_t, int32_t> ints;
  bool hasCamera = true;
  int32_t camera3DState = 0;
  bool hasOcclusion = false;
  bool occlusionInUse = false;
  int32_t occlusionAnswer = 0;
  int occlusionPokes = 0;
  mutable double lastOcclusionZ = 0.0;
  mutable int32_t lastOcclusionMode = 0;
  mutable float lastOcclusionTolerance = 0.0f;
  bool hasStyle = true;
  int32_t dataLevelOffset = 0;
  bool hasStyleEntry = true;
  bool styleEntryVisible = true;
  // Mutable because the const queries above record their arguments here.
  mutable int32_t lastDataType = 0;
  mutable uint64_t lastStyleKey = 0;
  mutable int32_t lastStyleZoom = 0;
  mutable int32_t lastStyleDataLevel = 0;
  bool specialMode = false;
  int32_t mapState = 1;
  bool activeViews = false;
  bool firstFrame = false;
  veld::LabelCameraPose pose;
  float cutoff = 1.0f;
  double worldPerPixel = 1.0;
  int snapshots = 0;
  bool hasOcclusionRegistry = true;
  std::vector<std::pair<uint32_t, bool>> registrations;
  // Borrowed pointers; the test that sets them keeps the filters alive.
  veld::LabelFilter* providerFilters[2] = {nullptr, nullptr};
  veld::ILabelRenderEventListener* listener = nullptr;
  std::map<int32_t, int64_t> stats;
  std::vector<std::pair<std::string, uint64_t>> ioTasks;
};

// A filter that hides the labels whose keys it lists.
class KeyFilter : public veld::LabelFilter {
 public:
  KeyFilter(int32_t priority, int32_t type) : veld::LabelFilter(priority, type) {}
  bool Filter(veld::BaseLabelItem* label) override {
    // Counts calls whether or not the label ends up hidden, which lets tests prove that a filter
    // was skipped.
    ++calls;
    for (uint64_t k : hides) {
      if (label->GetLabelKey() == k) return true;
    }
    return hideAll;
  }
  bool IsEnabled() override { return enabled; }

  std::vector<uint64_t> hides;
  bool hideAll = false;
  bool enabled = true;
  int calls = 0;
};

// A manager over a fake host with a fake collector it owns.
struct ManagerFixture {
  ManagerFixture() {
    host.pose.zoom = 15.0f;
    auto c = std::make_unique<FakeCollector>();
    // The plain pointer has to be taken before the collector is moved into the manager, since c is
    // null afterwards.
    collector = c.get();
    manager = std::make_unique<veld::LabelsManager>(&host, std::move(c));
    const int32_t rect[4] = {0, 0, 512, 512};
    // A 512 x 512 screen with margins of 10 gives a widened rectangle from -10 to 522 on both
    // axes.
    manager->Viewport().SetScreenRect(rect, 10, 10);
    manager->Viewport().SetCurrentZoom(15.0f);
    manager->Viewport().SetLastRefreshZoom(15.0f);
  }
  // One refresh of `labels` merged into the current map.
  void Refresh(std::initializer_list<FakeLabelRef> labels, bool allReady = true) {
    collector->Set(labels);
    collector->allReady = allReady;
    // Collecting comes first, because the preparation after it clears the masks and runs the
    // type-2 filters only over a new collection.
    manager->ProcessAllGirdsLabels(false, false);
    manager->PrepareForCollision(nullptr);
  }

  // Declared before the manager and so destroyed after it: the manager's destructor still calls
  // the host to remove its render listener.
  FakeHost host;
  // Owned by the manager; it dangles once a test resets the manager.
  FakeCollector* collector = nullptr;
  std::unique_ptr<veld::LabelsManager> manager;
};

}  // namespace label_manager_test
