// Label collision proxies: the producers of a label's collision items that
// the collision thread asks for the current camera. A point label proxy
// turns the collision shapes of the label's card into one item; a line
// label proxy turns the label's candidate points under the camera into a
// road-name item. The navigation line labels' items are built once on the
// logic thread by the same builders, without a camera.
//
// Threads: made on the logic thread when the pass is posted, which takes
// everything the collision thread reads: the label's snapshot and, for a
// line label, a copy of the label whose geometry the collision thread
// places and boxes (the label itself stays the logic thread's). A point
// label's proxy reads the card shapes through the card results' own
// hand-over. Filled on the collision thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator.h"
#include "glyph/label_base/base_label_hash_map.h"
#include "map_modules/collision/label/label_collision_ids.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

// Keys of labels that the collision thread found without candidate points;
// the logic thread tells them to lay out again at the next refresh.
class LabelRelayoutQueue {
 public:
  void push(uint64_t key);
  // Moves the queued keys into `out` (emptied first).
  void drain(std::vector<uint64_t>* out);

 private:
  std::mutex m_mutex;
  std::vector<uint64_t> m_keys;
};

// What the item builders read of a label, taken on the logic thread so
// that the collision thread reads only the label's collision geometry.
struct LabelCollisionSnapshot {
  uint64_t key = 0;
  int32_t kind = kLabelKindUnset;
  uint32_t labelType = 0;
  int32_t styleType = -1;
  LabelCollisionStyle style;
  uint64_t order = 0;
  // The item's level range: the larger of the display minimum (3 counting
  // as 1) and the own minimum, the smaller of the display maximum and the
  // own maximum.
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  double worldX = 0.0, worldY = 0.0;
  uint8_t lineFlag = 0;
  uint8_t priorityOverride = 0;
  uint64_t nameHash = 0;

  static LabelCollisionSnapshot Take(BaseLabelItem& label);
};

// The collision value of a label for a value-only update.
struct LabelValueRecord {
  uint32_t groupId = kLabelCollisionGroupId;
  uint32_t layerId = kLabelLayerId;
  uint64_t itemId = 0;
  float value = 1.0f;
};

class LabelCollisionProxy : public collision::MapCollisionItemProxy {
 public:
  // Takes the label's snapshot now (logic thread).
  LabelCollisionProxy(vitrel::Framework* env, BaseLabelItemRef label);
  ~LabelCollisionProxy() override;
  LabelCollisionProxy(const LabelCollisionProxy&) = delete;
  LabelCollisionProxy& operator=(const LabelCollisionProxy&) = delete;

  // The label's item for `camera`: none for the base.
  collision::ICollisionItemPtr fillCollisionItem(const vitrel::Camera* camera) override;
  // Logic thread: the label's value record; false for the base.
  virtual bool fillValueRecord(LabelValueRecord* record);
  void fillItemIdRecord(collision::MapCollisionIdentity& record) const override;
  uint32_t getLayerId() const override { return m_layer.load(); }
  uint64_t getItemId() const override { return m_snapshot.key; }

  BaseLabelItem* label() const { return m_label.Get(); }
  // What the collision thread reads of the label: its copy where the
  // proxy took one, else the label.
  virtual BaseLabelItem* collisionLabel() const { return m_label.Get(); }
  const LabelCollisionSnapshot& snapshot() const { return m_snapshot; }

 protected:
  vitrel::Framework* m_env;
  BaseLabelItemRef m_label;
  LabelCollisionSnapshot m_snapshot;
  std::atomic<uint32_t> m_layer{kLabelLayerId};
};
using LabelCollisionProxyPtr = std::shared_ptr<LabelCollisionProxy>;

// What a point label proxy carries from the logic thread to the collision
// thread besides its label.
struct PointLabelProxyParams {
  // The per-level collision values of the current level, negated: the
  // horizontal and vertical margins of the item's main box.
  int32_t marginX = 0;
  int32_t marginY = 0;
};

class PointLabelProxy : public LabelCollisionProxy {
 public:
  PointLabelProxy(vitrel::Framework* env, BaseLabelItemRef label, const PointLabelProxyParams& params);

  // The item of the label's card shapes: template 3, type 16 (2 for style
  // type 5, whose layer then is 0xEFFFFFFF), mode 3; null without a main
  // shape with boxes.
  collision::ICollisionItemPtr fillCollisionItem(const vitrel::Camera* camera) override;
  bool fillValueRecord(LabelValueRecord* record) override;

  // The three values of the label's previous result (1, -1, -1 without).
  void setHint(int32_t a, int32_t b, int32_t c);
  const int32_t* hint() const { return m_hint; }

 private:
  PointLabelProxyParams m_params;
  int32_t m_hint[3] = {kPointHintFirst, kPointHintNone, kPointHintNone};
};

// The per-camera proxy of line labels (and, for cards, navigation line
// labels).
class LineLabelProxy : public LabelCollisionProxy {
 public:
  LineLabelProxy(vitrel::Framework* env, BaseLabelItemRef label, std::shared_ptr<LabelRelayoutQueue> relayout);

  collision::ICollisionItemPtr fillCollisionItem(const vitrel::Camera* camera) override;
  bool fillValueRecord(LabelValueRecord* record) override;
  BaseLabelItem* collisionLabel() const override { return m_copy ? m_copy.Get() : m_label.Get(); }

 private:
  std::shared_ptr<LabelRelayoutQueue> m_relayout;
  // The label's copy for the collision thread (taken with the snapshot).
  BaseLabelItemRef m_copy;
};

// A collision item of a label: priority 400 (-1), identity (group
// 0xEFFFFFFF; layer 0xCFFFFFFF for template 8, 0xEFFFFFFF for item type 2,
// else 0xDFFFFFFF; the label's key), and the snapshot's level range.
collision::ICollisionItemPtr CreateLabelCollisionItem(const LabelCollisionSnapshot& label, int32_t templateType,
                                                      uint32_t itemType, int32_t mode);

// The line item of a line label: template 35, type 16, mode 1, from the
// label's candidate points under `camera` (null: the stored ones). Null
// without candidate points.
collision::ICollisionItemPtr BuildLabelLineItem(BaseLabelItem& label, const LabelCollisionSnapshot& snapshot,
                                                const vitrel::Camera* camera);

// The point-set item of a navigation line label (layer 0xCFFFFFFF):
// template 8, type 4096, mode 1; null for an empty glyph point set.
collision::ICollisionItemPtr BuildNaviPointSetItem(BaseLabelItem& label, const LabelCollisionSnapshot& snapshot);

}  // namespace veld
