// The labels manager: the per-view store of the labels the label pass
// works on. A refresh fills the collect map (through the collector); the
// next preparation for collision merges it into the current map, runs the
// label filters and the screen test; the label collision mediator selects
// the collision key sets from the current map and, when it applies a
// collision delivery, rebuilds the show trees (one per show class, labels
// by show group) that the layout nodes draw, the previous map and the
// fade-out map.
//
// Labels that drop out of the current map are told to leave (layout state
// 1). A label collected again under the same key takes over the fade alpha
// and the carried flag of its predecessor, so labels do not blink on a
// refresh.
//
// Threads: the view's logic thread, except the laid-out count, which the
// render events reset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/manager/card_offscreen.h"
#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filters.h"
#include "labels/manager/label_filter_chain.h"
#include "labels/manager/label_viewport.h"
#include "labels/manager/labels_manager_constants.h"
#include "labels/manager/labels_manager_host.h"
#include "labels/manager/sources/label_collector_api.h"

namespace veld {

class PoiFilterSet;

}  // namespace veld

namespace vitrel {
class Framework;
}

namespace veld {
// What a refresh listener is told after a complete refresh.
struct LabelRefreshContext {
  int32_t value = 0;
  vitrel::Framework* framework = nullptr;
  // The first filters of type 256 and of type 16 (null when absent).
  LabelFilter* occlusionFilter = nullptr;
  LabelFilter* refreshFilter = nullptr;
};

// A refresh listener: a function with its user data; two listeners are
// equal when both are.
struct LabelRefreshListener {
  void (*callback)(void* userData, const LabelRefreshContext& context) = nullptr;
  void* userData = nullptr;
  bool operator==(const LabelRefreshListener& o) const { return callback == o.callback && userData == o.userData; }
};

class LabelsManager : public ILabelRenderEventListener {
 public:
  // Labels to draw of one show class, by show group (ascending).
  using ShowTree = std::map<uint16_t, std::vector<veld::BaseLabelItemRef>>;

  // `host` outlives the manager; `collector` may be null (collections then
  // leave the collect map empty).
  LabelsManager(ILabelsManagerHost* host, std::unique_ptr<ILabelCollector> collector);
  ~LabelsManager() override;
  LabelsManager(const LabelsManager&) = delete;
  LabelsManager& operator=(const LabelsManager&) = delete;

  // --- refresh and preparation
  // Collects the labels of a refresh into the collect map. After a
  // collection that found every tile ready (or with `force`) the hidden
  // masks are cleared (with `resetHidden`) and the refresh listeners are
  // told.
  void ProcessAllGirdsLabels(bool resetHidden, bool force);
  // Merges a new collection, runs the filters and the screen test, takes
  // the camera snapshot and launches the label input/output task. Always
  // true.
  bool PrepareForCollision(vitrel::Framework* framework);
  // Fills the two key sets (show class 0 and 1) from the current map.
  void SelectCollisionKeys(veld::BaseLabelHashMap& class0, veld::BaseLabelHashMap& class1);

  // --- results of collision
  void AddShowLabel(veld::BaseLabelItem* label);
  void AddFadingLabel(uint64_t key, veld::BaseLabelItem* label);
  void RebuildPreviousMap(vitrel::Framework* framework);
  // Walks the fade-out map once (each frame, from the layout nodes).
  void UpdateFadingLabels();

  // --- clearing
  void ClearLabelItems();
  // Takes one label out of the show tree and key set of `showClass` (its
  // layout mark cleared); false when it was not there.
  bool RemoveShowLabel(int32_t showClass, veld::BaseLabelItem* label);
  // Drops `key` from the previous map.
  void ErasePreviousLabel(uint64_t key) { m_previousMap.erase(key); }
  void ClearAll();
  void RemoveLabelsOfType(uint32_t typeMask);

  // --- queries
  void HitTest(float x, float y, float radius, int32_t showClass, std::vector<veld::BaseLabelItemRef>* out);
  void LabelsOfKind(int32_t kind, uint32_t typeMask, std::vector<veld::BaseLabelItemRef>* out) const;
  bool IsShowing() const;
  // Whether `label` is in the collect or current map or a show tree.
  bool HoldsLabel(const veld::BaseLabelItem* label) const;

  // --- view, camera and style
  // The viewport, its rects, the zoom marks and the camera snapshot.
  LabelViewport& Viewport() { return m_viewport; }
  const LabelViewport& Viewport() const { return m_viewport; }
  void SnapshotCamera();
  void UpdateLevelStyle(int32_t level);

  // --- refresh listeners
  bool AddRefreshListener(const LabelRefreshListener& listener);
  bool RemoveRefreshListener(const LabelRefreshListener& listener);

  // --- filters
  LabelFilterChain& Filters() { return m_filterChain; }
  const LabelFilterChain& Filters() const { return m_filterChain; }
  // Runs the enabled filters of the types in `mask` (2 and 256) over the
  // labels of the current map not yet hidden.
  void RunFilters(uint32_t mask);

  // --- render events (frame start 0, frame end 1)
  void OnRenderEvent(int32_t event) override;

  // --- state the label frame reads and writes
  const veld::BaseLabelHashMap& GetCurrentMap() const { return m_currentMap; }
  const veld::BaseLabelHashMap& GetCollectMap() const { return m_collectMap; }
  const veld::BaseLabelHashMap& GetPreviousMap() const { return m_previousMap; }
  const veld::BaseLabelHashMap& GetFadingMap() const { return m_fadingMap; }
  const ShowTree& GetShowTree(int32_t showClass) const { return m_showTrees[ShowClassIndex(showClass)]; }
  const veld::BaseLabelHashMap& GetShowKeys(int32_t showClass) const { return m_showKeys[ShowClassIndex(showClass)]; }
  uint32_t GetGeneration() const { return m_generation; }
  // A text-mode change: the labels of the previous generation restyle.
  void BumpGeneration() { ++m_generation; }
  uint32_t GetManagerId() const { return m_managerId; }
  bool IsCollected() const { return m_collected != 0; }
  bool IsAllReady() const { return m_allReady != 0; }
  bool IsMerged() const { return m_merged != 0; }
  int32_t GetLayoutState() const { return m_layoutState; }
  void SetLayoutState(int32_t state) { m_layoutState = state; }
  int32_t GetDrawnSpecialCount() const { return m_drawnSpecialCount; }
  void SetDrawnSpecialCount(int32_t count) { m_drawnSpecialCount = count; }
  // Labels handed to the layout nodes since the last frame start.
  void AddLaidOutCount(int32_t n) { m_laidOutCount.fetch_add(n, std::memory_order_relaxed); }
  int32_t GetLaidOutCount() const { return m_laidOutCount.load(std::memory_order_relaxed); }
  // A label whose id text equals this one is never put into a show group.
  void SetExcludedLabelId(const uint16_t* id);
  ILabelCollector* GetCollector() const { return m_collector.get(); }
  // The card offscreen managers (0 and 1; null otherwise) and renderer.
  veld::CardOffscreenManager* GetCardOffscreen(int32_t index) {
    return index == 0 || index == 1 ? &m_cardOffscreen[index] : nullptr;
  }
  veld::CardOffscreenRenderer* GetCardOffscreenRenderer() { return &m_cardOffscreenRenderer; }
  // The collect matrix (4 x 4, column-major; identity at start).
  void SetCollectMatrix(const float matrix[16]) {
    if (matrix != nullptr) std::copy(matrix, matrix + 16, m_collectMatrix);
  }
  const float* GetCollectMatrix() const { return m_collectMatrix; }

 private:
  static size_t ShowClassIndex(int32_t showClass) { return showClass == 1 ? 1 : 0; }
  void MergeCollection();
  void TakeCameraSnapshot();
  void RunScreenTest(vitrel::Framework* framework);
  void LaunchLabelIoTask();
  bool IsExcluded(const BaseLabelItem* label) const;
  static void TellLeave(BaseLabelItem* label);

  ILabelsManagerHost* m_host;
  uint32_t m_generation = 0;
  std::atomic<int32_t> m_laidOutCount{0};
  BaseLabelHashMap m_showKeys[2];
  ShowTree m_showTrees[2];
  veld::BaseLabelHashMap m_currentMap;
  veld::BaseLabelHashMap m_collectMap;
  float m_collectMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<LabelRefreshListener> m_refreshListeners;
  veld::BaseLabelHashMap m_previousMap;
  bool m_previousMapSwitch = false;
  LabelViewport m_viewport;
  BaseLabelHashMap m_fadingMap;
  uint8_t m_collected = 0;
  uint8_t m_allReady = 0;
  int32_t m_layoutState = 0;
  int32_t m_drawnSpecialCount = 0;
  uint8_t m_merged = 0;
  LabelFilterChain m_filterChain;
  veld::CardOffscreenManager m_cardOffscreen[2];
  veld::CardOffscreenRenderer m_cardOffscreenRenderer{0};
  std::unique_ptr<ILabelCollector> m_collector;
  uint32_t m_managerId = 0;
  std::vector<uint16_t> m_excludedLabelId;
  bool m_listening = false;
  // Scratch list of HitTest, kept to spare allocations.
  std::vector<LabelHitRect> m_hitRects;
};

}  // namespace veld
