// The label collision mediator: the bridge between the labels of the label
// frame and the view's collision system. At each refresh it takes the two
// key sets the labels manager selects from its current map (show class 0:
// label entries, class 1: card entries), removes the items of labels that
// left, and registers the others: value-only changes in one batch, point
// labels and line labels through label proxies that the collision thread
// fills per camera, navigation line labels as items built at once. A result
// delivery decides which labels stay shown (the manager's show groups) and
// which fade out (the manager's fade-out map); point labels remember their
// result in the preframe data source for their next registration. On the
// collision thread each delivery first prefetches the glyphs of the shown
// labels.
//
// Threads: refresh, fill, level change, reset and result application run
// on the logic thread; onCollisionResult and the glyph prefetch on the
// collision thread, which touches only the base's proxy table, the
// proxies' copies of line labels and each point label's pending glyph runs
// (the run queue's hand-over).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/overlay_collision_definition.h"
#include "glyph/label_base/base_label_hash_map.h"
#include "map_modules/collision/label/label_collision_ids.h"
#include "map_modules/collision/label/label_collision_proxy.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
class LabelsManager;
}  // namespace veld

namespace veld {

class MapPreframeDataSource;

// One registered label.
struct LabelCollisionEntry {
  int32_t kind = kLabelKindPoint;
  uint32_t layer = kLabelLayerId;
  int32_t mark = kLabelEntryUnmarked;
};
using LabelCollisionEntryMap = std::unordered_map<uint64_t, LabelCollisionEntry>;

// What the label mediator reads of its view besides what collision reaches
// (logic thread).
class LabelCollisionServices {
 public:
  virtual ~LabelCollisionServices() {}
  // The view's labels manager; null while there is none.
  virtual LabelsManager* labelsManager() = 0;
  // Whether the view's user parameters have a current camera control.
  virtual bool hasCameraControl() = 0;
  // Whether the view is in its first-frame mode.
  virtual bool isFirstFrame() = 0;
  // The two per-level collision values of the current level.
  virtual void levelCollisionValues(int32_t* valueA, int32_t* valueB) = 0;
};

// The services of a view's framework: its user parameters, and the labels
// manager through `lookup` (the view that owns the label scene wires it).
std::unique_ptr<LabelCollisionServices> MakeFrameworkLabelCollisionServices(vitrel::Framework* env,
                                                                            std::function<LabelsManager*()> lookup);

class LabelCollisionMediator : public CollisionBaseMediator {
 public:
  // `host` is the view as collision sees it, `env` its engine environment
  // (may be null: no shapes, no glyph engine), `services` what the mediator
  // reads of the view.
  explicit LabelCollisionMediator(CollisionViewHost* host, vitrel::Framework* env = nullptr,
                                  std::unique_ptr<LabelCollisionServices> services = nullptr);
  ~LabelCollisionMediator() override;

  // What the mediator reads of the view (null: no labels manager, no
  // camera control); logic thread, before the next refresh.
  void setServices(std::unique_ptr<LabelCollisionServices> services) { m_services = std::move(services); }

  // --- hooks of the base
  // The label group, the label layer and layer 0xCFFFFFFF.
  void onDefinitionHook() override;
  // The host's POI collision attribute: state 2 stores `size` in the label
  // layer's per-type table (key INT_MAX for a mask with its low 31 bits
  // set, key 1 for bit 0) and adds the mask to the layer's type mask; other
  // states erase those keys and take the mask out. The layer is added
  // again.
  void setCollisionAttribute(int32_t state, int32_t type, int32_t size) override;
  // Collision thread: glyph prefetch of the shown labels, then queued as
  // by the base.
  void onCollisionResult(const ResultVector& results) override;
  // Logic thread: one delivery applied to the labels.
  void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) override;

  // --- what the controller and the label scene call (logic thread)
  // Registers the labels of a class-0 key set.
  void fillCollisionItem(MapPreframeDataSource* preframe, BaseLabelHashMap& labels);
  // One refresh against the preframe data source.
  void refresh(MapPreframeDataSource* preframe);
  // The camera's level changed to `level`.
  void onLevelChanged(float level);
  // The label scene cleared its labels: the label entries' items go.
  void resetLabelEntries();

  size_t labelEntryCount() const { return m_labelEntries.size(); }
  size_t cardEntryCount() const { return m_cardEntries.size(); }
  const LabelCollisionEntryMap& labelEntries() const { return m_labelEntries; }
  const LabelCollisionEntryMap& cardEntries() const { return m_cardEntries; }
  const OverlayCollisionDefinition& labelLayerDefinition() const { return m_labelLayer; }
  // The per-type size table and type mask of the label layer.
  const std::unordered_map<int32_t, int32_t>& labelLayerSizes() const { return m_layerSizes; }
  uint32_t labelLayerTypeMask() const { return m_layerTypeMask; }
  float lastDeliveryLevel() const { return m_lastDeliveryLevel; }
  bool zoomedOut() const { return m_zoomedOut; }

 private:
  LabelsManager* labelsManager() const;
  float currentLevel() const;
  // Drains the keys the collision thread found without candidate points.
  void applyRelayouts(LabelsManager& manager);
  int32_t fadeDuration() const;
  // Fills the class-1 key set: card entries, proxies to the second intake.
  void fillCardItems(BaseLabelHashMap& labels);
  // Marks the entries of `keys` to keep; all marks reset for an empty set.
  static void markEntries(LabelCollisionEntryMap& entries, const BaseLabelHashMap& keys);
  // Removes the unmarked label entries' items (or those marked `mark`),
  // clearing the marks of the others.
  void removeLabelEntries(int32_t mark);
  void removeCardEntries(int32_t mark);
  // A hidden result for the label under `key` of the previous map; when it
  // changed the label it fades out. Answers whether it changed.
  bool fadeOutPrevious(LabelsManager& manager, uint64_t key);
  bool fadeOut(LabelsManager& manager, uint64_t key, BaseLabelItem* label, int32_t durationMs);
  PointLabelProxyParams pointProxyParams() const;
  void traceFill(int64_t startMicros, size_t itemCount);

  vitrel::Framework* m_env;
  LabelCollisionEntryMap m_labelEntries;
  LabelCollisionEntryMap m_cardEntries;
  OverlayCollisionDefinition m_labelLayer;
  std::unordered_map<int32_t, int32_t> m_layerSizes;
  uint32_t m_layerTypeMask = 0;
  float m_lastDeliveryLevel = 0.0f;
  bool m_zoomedOut = false;
  std::unique_ptr<LabelCollisionServices> m_services;
  // The first-frame mode as the logic thread last saw it, for the glyph
  // prefetch on the collision thread.
  std::atomic<bool> m_firstFrame{false};
  std::shared_ptr<LabelRelayoutQueue> m_relayout;
  // Scratch of one refresh, kept for its room.
  BaseLabelHashMap m_class0;
  BaseLabelHashMap m_class1;
  std::vector<uint64_t> m_relayoutKeys;
};

}  // namespace veld
