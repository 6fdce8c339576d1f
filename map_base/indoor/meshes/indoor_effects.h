// The render effects of the indoor sub-resources, one per kind: floor
// areas and roofs (`IndoorRegionEffect`), roads (`IndoorRoadEffect`), shops
// (`IndoorShopEffect`), shop side walls (`IndoorSideEffect`) and batched
// shops (`IndoorShopBatchEffect`). An effect styles a sub-resource's
// holder from the style manager at the layout's style level, decides in
// the prepare step whether the holder's render queue must be rebuilt, and
// builds that queue (the material and the items it draws).
//
// Effects keep no state beyond the holders; one instance per kind serves
// every sub-resource. Logic thread.
#pragma once

#include <stdint.h>

#include "map_base/indoor/indoor_sub_resource.h"

namespace maco {

class StyleManager;

// The record list of a style key in a record-set slot of the style
// manager (the main set when that slot holds none), and its row; null
// (row -1) without one.
StyleRecordTable* FindIndoorStyleList(StyleManager* style_manager, uint64_t style_key, int32_t slot,
                                      int32_t* index = nullptr);

// What the prepare step reads from the frame.
struct IndoorEffectFrame {
  StyleManager* style_manager = nullptr;
  // Style level of the layout parameter and the current zoom (float
  // engine parameter 57).
  int32_t level = 0;
  float zoom = 0.0f;
  // Boolean engine state 10, the parameter's forced rebuild and the grid
  // resource's refresh request.
  bool rebuild_state = false;
  bool force_rebuild = false;
  bool grid_refresh = false;
  // The two switches of the state object whose AND is the side effect's
  // mode flag.
  bool mode_switch_a = false;
  bool mode_switch_b = false;
  // A line value the parameter carries for roads.
  bool has_line_value = false;
  float line_value = 0.0f;
};

class IndoorSubResourceEffect {
 public:
  virtual ~IndoorSubResourceEffect();

  // Clears the holder's queue, stores the level and looks the style up.
  // False, with the holder left without style, when there is no record.
  virtual bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) = 0;
  // Rebuilds the queue when the holder is styled and needs a refresh; true
  // when the holder has a queue to draw afterwards.
  virtual bool Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame);
  bool NeedsRefresh(const IndoorSubResource& sub_resource, const IndoorEffectFrame& frame) const;
  // Makes the holder's material when it has none and queues the items.
  virtual void Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame);
  virtual int32_t RenderFlags() const { return static_cast<int32_t>(kIndoorRenderFlagsArea); }

 protected:
  // The common look-up: list of `key` (slot 0) with `type`, record at
  // `level`; stores both in the holder.
  static bool StyleHolder(IndoorEffectHolder* holder, StyleManager* style_manager, uint64_t key, int32_t type,
                          int32_t level);
  // Stores `record` of `list` in the holder; without a record resets the
  // holder's style and answers false.
  static bool TakeStyle(IndoorEffectHolder* holder, StyleRecordTable* list, StyleItem* record);
  // Clears the holder's queues, sets its level and styles it from its own
  // key's list of `type`, drawn by `renderer_id`; false without a record.
  static bool ApplyOwnStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level, int32_t type,
                            int32_t renderer_id);
};

class IndoorRegionEffect : public IndoorSubResourceEffect {
 public:
  bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) override;
};

class IndoorRoadEffect : public IndoorSubResourceEffect {
 public:
  bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) override;
  void Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) override;
  int32_t RenderFlags() const override { return static_cast<int32_t>(kIndoorRenderFlagsRoad); }
};

class IndoorShopEffect : public IndoorSubResourceEffect {
 public:
  bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) override;
};

class IndoorSideEffect : public IndoorSubResourceEffect {
 public:
  bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) override;
  bool Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) override;
  // The key a side wall of (main, sub) is styled with: its own while the
  // holder's mode flag or moded look-up is set, else (main, 20).
  static uint64_t SideStyleKey(const IndoorEffectHolder& holder);
};

class IndoorShopBatchEffect : public IndoorSubResourceEffect {
 public:
  // Styles every member at the level; the batch holder takes the last
  // member's record. False when any member has no record.
  bool ApplyStyle(IndoorSubResource* sub_resource, StyleManager* style_manager, int32_t level) override;
  bool Prepare(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) override;
  void Render(IndoorSubResource* sub_resource, const IndoorEffectFrame& frame) override;
};

// The effect of a sub-resource (by its kind; batches by IsBatch); null for
// an unknown kind.
IndoorSubResourceEffect* IndoorEffectFor(const IndoorSubResource& sub_resource);

}  // namespace maco
