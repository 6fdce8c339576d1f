// The label side of a view's user parameters: the label refresh controller,
// the two per-level collision tables that follow the label scale, the
// label re-collection requests, the check whether every label of the
// frame has been processed, the two label-filter provider components, the
// targets of the label input/output task and the label frame statistics.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "map_modules/business/map_label_io_task.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/view_change_notifier.h"

class CZvMapCameraControl;

namespace veld {
class LabelFilter;
}  // namespace veld

// A label-filter provider component of the view: a business filter of
// labels with labels of its own.
class CZvLabelFilterProvider {
 public:
  virtual ~CZvLabelFilterProvider() {}
  // A small state code (5 restarts the occlusion filter's frame counter).
  virtual int32_t GetStateCode() = 0;
  // Appends its labels.
  virtual void AppendLabels(std::vector<veld::BaseLabelItemRef>* out) = 0;
  // Whether its label filtering changed since it was last asked.
  virtual bool TakeChanged() = 0;
  virtual bool IsActive() = 0;
  // Its filter in the labels manager's list (null: none; owned by the
  // provider, which outlives the labels manager it was handed to).
  virtual veld::LabelFilter* GetLabelFilter() = 0;
};

// An area of the map that line labels stay clear of: the hit test takes a
// world point (level-20 units, truncated to integers).
class CZvLabelAvoidArea {
 public:
  virtual ~CZvLabelAvoidArea() {}
  virtual bool HitTest(int32_t worldX, int32_t worldY) const = 0;
};

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class CZvLabelState {
 public:
  static constexpr int32_t kCollisionLevels = 23;

  // Both collision tables at label scale 1.
  CZvLabelState();

  RefreshLabelController* GetRefreshController() { return &m_refresh; }
  // The view's change notices (the filter rectangles labels keep clear of:
  // kind 8).
  veld::ViewChangeNotifier& GetChangeNotifier() { return m_changes; }
  bool IsLabelRefreshNeeded() const { return m_refresh.needRefreshLabel != 0; }

  // int 8 := 0 (labels are collected again).
  static void RequestLabelRecollect(vitrel::StateMachine* states);
  // bool 260 := true, then RequestLabelRecollect.
  static void SetLabelRecollectAndRequest(vitrel::StateMachine* states);
  // True with `renderEffect` or without states; otherwise false while the
  // frames since the last change (int 8) are below the same-state
  // threshold (int 69) and no refresh is needed (logged when bool 24 asks
  // for the render completion); `logOwner` is the address the log shows.
  bool HasProcessedAllLabel(const vitrel::StateMachine* states, bool renderEffect, const void* logOwner) const;

  // The collision value of the camera's zoom level (integer part) in table
  // A or B; 3 outside levels 0..22 (a missing camera reads zoom 0).
  uint8_t GetLevelCollisionValueA(CZvMapCameraControl* camera) const { return CollisionValue(m_collisionA, camera); }
  uint8_t GetLevelCollisionValueB(CZvMapCameraControl* camera) const { return CollisionValue(m_collisionB, camera); }
  // Both tables := int(t[L] * scale).
  void SetLabelScale(float scale);
  // The factor of navigation label fonts while the language is "en" (the
  // cloud label options' road-name scale factor; 1 by default).
  float GetEnglishTextFactor() const { return m_englishTextFactor; }
  void SetEnglishTextFactor(float factor) { m_englishTextFactor = factor > 0.0f ? factor : 1.0f; }
  // The two label-avoid areas (each may be absent). Absent unless an
  // embedder installs one with SetLabelAvoidArea: the engine's own content
  // sets none (a route's avoid rectangles are the overlays' business data,
  // not these), so by default line labels meet no avoid area.
  static constexpr int32_t kLabelAvoidAreas = 2;
  const CZvLabelAvoidArea* GetLabelAvoidArea(int32_t index) const {
    return index >= 0 && index < kLabelAvoidAreas ? m_avoidAreas[index].get() : nullptr;
  }
  void SetLabelAvoidArea(int32_t index, std::shared_ptr<const CZvLabelAvoidArea> area) {
    if (index >= 0 && index < kLabelAvoidAreas) m_avoidAreas[index] = std::move(area);
  }
  // Whether the world point hits either label-avoid area.
  bool HitsLabelAvoidArea(int32_t worldX, int32_t worldY) const;
  // The two label-filter provider components (not owned; null: none).
  // Installed before the label scene is made (its labels manager takes
  // their filters when it is created) and taken away after it is gone.
  static constexpr int32_t kLabelFilterProviders = 2;
  CZvLabelFilterProvider* GetLabelFilterProvider(int32_t index) const {
    return index >= 0 && index < kLabelFilterProviders ? m_providers[index] : nullptr;
  }
  void SetLabelFilterProvider(int32_t index, CZvLabelFilterProvider* provider) {
    if (index >= 0 && index < kLabelFilterProviders) m_providers[index] = provider;
  }
  // What the label input/output task flushes: the view's label record
  // writer and its two label text caches (not owned; null: none).
  veld::LabelIoTargets& GetLabelIoTargets() { return m_ioTargets; }
  // The label frame statistics: values added under a numeric key of
  // kFrameStatisticFirst .. kFrameStatisticLast (others are ignored).
  static constexpr int32_t kFrameStatisticFirst = 500;
  static constexpr int32_t kFrameStatisticLast = 515;
  void AddFrameStatistic(int32_t key, int64_t value) {
    if (key >= kFrameStatisticFirst && key <= kFrameStatisticLast) m_frameStats[key - kFrameStatisticFirst] += value;
  }
  int64_t GetFrameStatistic(int32_t key) const {
    return key >= kFrameStatisticFirst && key <= kFrameStatisticLast ? m_frameStats[key - kFrameStatisticFirst] : 0;
  }
  // The tables themselves (kCollisionLevels values each).
  const uint8_t* GetCollisionTableA() const { return m_collisionA; }
  const uint8_t* GetCollisionTableB() const { return m_collisionB; }

 private:
  static uint8_t CollisionValue(const uint8_t* table, CZvMapCameraControl* camera);

  RefreshLabelController m_refresh;
  veld::ViewChangeNotifier m_changes;
  uint8_t m_collisionA[kCollisionLevels] = {};
  uint8_t m_collisionB[kCollisionLevels] = {};
  float m_englishTextFactor = 1.0f;
  std::shared_ptr<const CZvLabelAvoidArea> m_avoidAreas[kLabelAvoidAreas];
  CZvLabelFilterProvider* m_providers[kLabelFilterProviders] = {nullptr, nullptr};
  veld::LabelIoTargets m_ioTargets;
  std::array<int64_t, kFrameStatisticLast - kFrameStatisticFirst + 1> m_frameStats{};
};
