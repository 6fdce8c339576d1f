// The per-frame state of an indoor scene: the base scene state (show flag,
// style-changed mark) plus the shop style override table that the
// building manager rebuilds and the indoor layout node hands to the shop
// sub-resources, and the post-cull flag.
//
// Logic thread.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/core/config/scene_state_base.h"
#include "map_base/indoor/indoor_manager_constants.h"

namespace maco {

// The style a shop or parking space is drawn in instead of its own. Word 0
// is the style key (region style) or the style hash (building style);
// words 1 to 5 hold the building style's values, word 4 the region
// style's value.
struct IndoorShopStyleOverride {
  uint64_t words[kIndoorOverrideWords] = {0, 0, 0, 0, 0, 0};
  bool operator==(const IndoorShopStyleOverride& other) const {
    for (size_t i = 0; i < kIndoorOverrideWords; ++i) {
      if (words[i] != other.words[i]) return false;
    }
    return true;
  }
};

class SeniorIndoorSceneState : public SceneStateBase {
 public:
  SeniorIndoorSceneState() { shop_styles.max_load_factor(1.0f); }
  ~SeniorIndoorSceneState() override {}

  bool IsShown() const { return shown_; }
  void SetShown(bool shown) { shown_ = shown; }

  // Grows by one on every rebuild of the table.
  uint32_t shop_style_version = 0;
  // poi id -> override.
  std::unordered_map<uint64_t, IndoorShopStyleOverride> shop_styles;
  bool post_cull = false;

 private:
  bool shown_ = false;
};

}  // namespace maco
