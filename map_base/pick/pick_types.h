// Records of the colour picking: what a pickable feature registers, what a
// pick request asks and what its callback receives.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_base/core/style/light_shadow_style.h"
#include "render/base/ref_counted.h"

namespace maco {

using PickMode = int32_t;

// Kinds of a pick item (which guid map of a pass it uses; which tile-key set
// the highlights take).
inline constexpr int32_t kPickKindBuilding = 0;
inline constexpr int32_t kPickKindModel = 1;
// The kind of the empty item that stands for "nothing picked".
inline constexpr int32_t kPickKindNone = 2;

struct PickItem {
  int32_t kind = 0;
  int64_t guid = 0;
  int64_t entity_id = 0;
  std::unordered_set<uint64_t> tile_keys_a;
  std::unordered_set<uint64_t> tile_keys_b;
  std::string info;
  // The look the feature takes once picked: the light-shadow style that
  // its renderer asks for under `style_id` (its pick record's id). No style
  // (or a negative id): the pick records nothing for it.
  int32_t style_id = -1;
  vitrel::SmartPtr<LightShadowStyle> style;
};

struct PickInfo {
  std::vector<PickItem> items;
};

using PickCallback = std::function<void(const PickInfo&, const vitrel::SmartPtr<vitrel::RefCounted>&)>;

struct PickRequest {
  std::vector<std::pair<int32_t, int32_t>> points;
  PickCallback callback;
};

// Packs a float colour into 0xAARRGGBB, each channel times 255, truncated.
uint32_t ColorToArgb32(float r, float g, float b, float a);

}  // namespace maco
