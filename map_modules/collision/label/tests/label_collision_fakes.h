// Fakes of the label mediator's tests: a label with settable answers, a
// view host and services with settable camera level, a labels manager host
// with an identity camera, and a collector handing out prepared labels.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "collision/mediator/collision_view_host.h"
#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/labels_manager_host.h"
#include "labels/manager/sources/label_collector_api.h"
#include "labels/text/label_text.h"
#include "map_modules/collision/label/label_collision_mediator.h"

namespace label_collision_test {

// Boolean engine parameter that keeps the previous map.
inline constexpr int32_t kKeepPreviousLabelsParam = 253;
// Screen (and world) size of the fakes' identity camera.
inline constexpr int32_t kScreenSize = 4096;

// Every answer the mediator can ask for comes from a public field, and what it does to the label
// is recorded in fields too, so a test sets the answers before a refresh or delivery and checks
// the records after it. The label is its own style record and its own along-line part, which lets
// a test reach all three through one object.
class FakeLabel : public veld::BaseLabelItem, public veld::LabelStyleRecord, public veld::LabelAlongLine {
 public:
  FakeLabel(uint64_t labelKey, int32_t labelKind) : key(labelKey) {
    kind = labelKind;
    // A label starts out needing registration. A refresh that registers it sets
    // kLabelLayoutStateNone, so a test that wants it registered again has to put this state back.
    layout_state = veld::kLabelLayoutStateLeave;
    // The range lies wide around the fakes' level of 15, so a level change takes out only labels
    // whose limits a test has narrowed.
    min_display_zoom = 1.0f;
    max_display_zoom = 20.0f;
    // Keys fill a grid of 64 columns, 60 units apart: key 1 lands at (160, 100), key 65 at (160,
    // 160). With the default 40 x 16 box neighbours leave gaps of 20 and 44 pixels, so distinct
    // keys do not overlap unless a test moves or resizes them. The last column ends at 3880 + 20 =
    // 3900, within kScreenSize.
    world_x = 100.0 + static_cast<double>(labelKey % 64) * 60.0;
    world_y = 100.0 + static_cast<double>(labelKey / 64) * 60.0;
  }

  uint64_t GetLabelKey() override { return key; }
  bool HasStyles() const override { return true; }
  int32_t UsesFirstCandidate() const override { return showClass; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return 100; }
  const veld::LabelStyleRecord& StyleRecord() const override { return *this; }
  // The interface wants a mutable reference from a const method. The cast is well defined as long
  // as the label was not created const, which holds for those from MakeLabel.
  veld::LabelAlongLine& AlongLine() const override { return const_cast<FakeLabel&>(*this); }
  int32_t GetStyleType() const override { return styleType; }
  float GetCollisionValue() const override { return value; }
  // Each call is appended rather than overwriting the last, so tests can check how often a label
  // faded as well as for how long.
  void SetFadeDuration(int32_t ms) override { fades.push_back(ms); }
  void CollectGlyphRuns(veld::GlyphPreloadBatch* batch) override {
    (void)batch;
    ++glyphHandOvers;
  }
  // Gives one box centred on the world position, which serves directly as the screen position
  // because the fake camera is the identity. Key 1 with the default size yields 140 to 180 across
  // and 92 to 108 down.
  bool GetCollisionShapes(vitrel::Framework*, std::vector<veld::LabelCollisionShape>* shapes) override {
    shapes->clear();
    // The vector is already cleared here, so a label without a shape leaves no boxes of an earlier
    // call behind.
    if (!hasShape) return false;
    veld::LabelCollisionShape shape;
    shape.main = 1;
    shape.valid = 1;
    shape.screenX = static_cast<float>(world_x);
    shape.screenY = static_cast<float>(world_y);
    const float halfW = boxWidth / 2.0f;
    const float halfH = boxHeight / 2.0f;
    shape.boxes.push_back({shape.screenX - halfW, shape.screenY - halfH, shape.screenX + halfW, shape.screenY + halfH});
    shapes->push_back(shape);
    return true;
  }
  // An empty candidate list reports failure; a navigation line label then loses both of its items
  // and its entry.
  bool CollectCandidateBoxes(const vitrel::Camera*, std::vector<veld::LabelCandidatePoint>* points) override {
    *points = candidates;
    return !points->empty();
  }
  // The count returned matches the points written. Zero makes a navigation line label drop its
  // second-layer item while the line item stays.
  int32_t GetGlyphPointSet(std::vector<veld::LabelCandidatePoint>* points) override {
    *points = glyphPoints;
    return static_cast<int32_t>(glyphPoints.size());
  }
  vitrel::SmartPtr<veld::BaseLabelItem> TakeCollisionCopy(vitrel::Framework*) override {
    // Counts every request, including those answered with null.
    ++copiesTaken;
    return collisionCopy;
  }

  uint64_t key;
  int32_t showClass = 0;
  int32_t styleType = 0;
  float value = 1.0f;
  bool hasShape = true;
  // The size of the label's main box (pixels).
  float boxWidth = 40.0f;
  float boxHeight = 16.0f;
  std::vector<veld::LabelCandidatePoint> candidates;
  std::vector<veld::LabelCandidatePoint> glyphPoints;
  // What the mediator did to the label.
  std::vector<int32_t> fades;
  // A plain int, raised inside onCollisionResult on the delivering thread, so a test with a second
  // thread may read it only after joining that thread.
  int glyphHandOvers = 0;
  // The copy a collision pass takes (null: the pass reads the label).
  vitrel::SmartPtr<veld::BaseLabelItem> collisionCopy;
  int copiesTaken = 0;
};
using FakeLabelRef = vitrel::SmartPtr<FakeLabel>;

inline FakeLabelRef MakeLabel(uint64_t key, int32_t kind = veld::kLabelKindPoint) {
  return vitrel::MakeSmart<FakeLabel>(key, kind);
}

class FakeViewHost : public veld::CollisionViewHost {
 public:
  veld::MapModeState getMapModeTimeState() override { return veld::MapModeState(); }
  void requireMapRender(int32_t) override { ++renders; }
  // Returns false without writing the range, so a caller must not read it afterwards.
  bool getCollisionLevelRange(veld::CollisionLevelRange*) override { return false; }
  float getCameraLevel() override { return level; }
  std::unique_ptr<veld::ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }

  float level = 15.0f;
  int renders = 0;
};

// The mediator owns this object, while the manager is only borrowed and must outlive its use.
// Tests keep a raw pointer to change the answers between deliveries, including setting the manager
// to null.
class FakeServices : public veld::LabelCollisionServices {
 public:
  explicit FakeServices(veld::LabelsManager* m) : manager(m) {}
  veld::LabelsManager* labelsManager() override { return manager; }
  bool hasCameraControl() override { return cameraControl; }
  bool isFirstFrame() override { return firstFrame; }
  void levelCollisionValues(int32_t* a, int32_t* b) override {
    *a = valueA;
    *b = valueB;
  }

  veld::LabelsManager* manager;
  bool cameraControl = true;
  bool firstFrame = false;
  int32_t valueA = 3;
  int32_t valueB = 2;
};

class FakeCollector : public veld::ILabelCollector {
 public:
  void CollectLabels(veld::BaseLabelHashMap& labels) override {
    // The prepared set is copied, not consumed, and Clear leaves it alone, so each collection
    // repeats it until a test changes it. A key already present in the target keeps its existing
    // entry.
    for (const auto& entry : next) labels.emplace(entry.first, entry.second);
  }
  bool IsAllReady() const override { return true; }
  void Clear() override {}
  void UpdateLevelStyle(int32_t) override {}

  veld::BaseLabelHashMap next;
};

// A flat camera whose screen pixels are world units.
class FakeManagerHost : public veld::ILabelsManagerHost {
 public:
  // Every id other than kKeepPreviousLabelsParam reads as false.
  bool GetBoolParam(int32_t id) const override { return id == kKeepPreviousLabelsParam && keepPrevious; }
  bool HasCamera() const override { return true; }
  // Fixed at 15, as is the zoom in GetCameraPose: changing FakeViewHost's level does not move the
  // manager's camera.
  float GetCameraZoom() const override { return 15.0f; }
  bool GetCamera3DState(int32_t* state) const override {
    *state = 0;
    return true;
  }
  bool HasOcclusionComponent() const override { return false; }
  bool QueryOcclusionInUse() override { return false; }
  int32_t QueryAnchorOcclusion(double, double, double, int32_t, float) override { return 0; }
  void RefreshOcclusionState() override {}
  bool HasCurrentStyle() const override { return true; }
  int32_t GetDataLevel(int32_t, int32_t level) const override { return level; }
  bool GetStyleEntryVisibility(uint64_t, int32_t, int32_t, bool*) const override { return false; }

  vitrel::Framework* GetFramework() const override { return nullptr; }
  // Null although HasCamera answers true, so code run against this host has to work from the pose
  // and the two projection calls. FakeLabel ignores the camera and framework pointers it is given.
  vitrel::Camera* GetCamera() const override { return nullptr; }
  int32_t GetIntParam(int32_t) const override { return 0; }
  void SetBoolParam(int32_t, bool) override {}
  bool IsSpecialMode() const override { return false; }
  int32_t GetMapStateValue() const override { return 0; }
  bool HasActiveViews() const override { return false; }
  bool IsFirstFrameMode() const override { return false; }
  // Writes the zoom alone; the other fields keep whatever the caller put there.
  bool GetCameraPose(veld::LabelCameraPose* pose) const override {
    pose->zoom = 15.0f;
    return true;
  }
  float GetLabelHorizonCutoff() const override { return -5000.0f; }
  bool ScreenToWorld(float x, float y, double* wx, double* wy) const override {
    *wx = x;
    *wy = y;
    return true;
  }
  // The inverse of ScreenToWorld, narrowed to float. Whole units within kScreenSize survive the
  // round trip exactly.
  bool WorldToScreen(double wx, double wy, float* x, float* y) const override {
    *x = static_cast<float>(wx);
    *y = static_cast<float>(wy);
    return true;
  }
  bool SnapshotCamera() override { return true; }
  bool SetOcclusionRegistration(uint32_t, bool) override { return false; }
  veld::LabelFilter* GetProviderLabelFilter(int32_t) const override { return nullptr; }
  bool AddRenderEventListener(veld::ILabelRenderEventListener*) override { return true; }
  void RemoveRenderEventListener(veld::ILabelRenderEventListener*) override {}
  void RecordFrameStatistic(int32_t, int64_t) override {}
  bool LaunchLabelIoTask(const char*, uint64_t) override { return false; }

  bool keepPrevious = true;
};

}  // namespace label_collision_test
