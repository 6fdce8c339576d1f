// How point labels are made: from a style key pair, for the 3rd label set
// from its name and depth entries, from a list of names, as a copy of
// another label, and the icon copy of a label whose card shows only its
// icon.
//
// Threads: the view's logic thread, and the tile expansion threads for
// Create and Init (they read the view's state machine, not its snapshot).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "labels/keys/point_label_depth_info.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {
class LabelStyleProvider;
}

namespace veld {
class PointLabelItem;

// The icon copy of a label: its component kind, zoom window and base
// state; a source of component kind 9 hands its icon URL under
// kIconCopyUrlKey.
inline constexpr uint32_t kLabelKindIconCopy = 1;
inline constexpr uint32_t kLabelKindIconUrl = 9;
inline constexpr int32_t kIconCopyMinZoom = 3;
inline constexpr int32_t kIconCopyMaxZoom = 20;
inline constexpr int32_t kIconCopyBaseState = 5;
inline constexpr const char* kIconCopyUrlKey = "icons_10000";
// A level that leaves the item without a style (its creator styles it).
inline constexpr int32_t kPointLabelUnstyledLevel = -1;

class PointLabelFactory {
 public:
  // Null when Init fails.
  static vitrel::SmartPtr<PointLabelItem> Create(vitrel::Framework* framework, maco::LabelStyleProvider* provider,
                                                 uint32_t keyA, uint32_t keyB, uint32_t subType, uint32_t labelType,
                                                 int32_t baseState, const int16_t* extra, uint16_t styleVariant,
                                                 int32_t level, int32_t fallbackKeyA, int32_t fallbackKeyB);
  static bool Init(PointLabelItem* item, maco::LabelStyleProvider* provider, uint32_t keyA, uint32_t keyB,
                   uint32_t subType, int32_t baseState, uint16_t styleVariant, int32_t level, int32_t fallbackKeyA,
                   int32_t fallbackKeyB);
  // A label of the 3rd label set from its name and depth entries; null for
  // a level outside 1..20, keys that are not both positive, a failed
  // creation or no per-level style of the target state.
  static vitrel::SmartPtr<PointLabelItem> Create3rdLabel(vitrel::Framework* framework,
                                                         maco::LabelStyleProvider* provider,
                                                         const std::vector<PointLabelDepthInfo>& items,
                                                         int32_t baseState, int32_t level);
  // A label of joined names; null for an empty list.
  static vitrel::SmartPtr<PointLabelItem> CreateFromNameList(maco::LabelStyleProvider* provider, uint32_t keyA,
                                                             uint32_t keyB, const std::vector<std::string>& names,
                                                             int32_t baseState, uint32_t subType);
  static vitrel::SmartPtr<PointLabelItem> CloneFrom(const PointLabelItem* other);
  // For a label whose card shows only its icon: a copy of `source`
  // carrying the icon (shallow component copy, own anchor, component kind
  // 1, zoom 3..20, card keys reset to base state 5) in an icon request of
  // the view's POI layout cache. False when the label has no icon or the
  // view has no cache.
  static bool CreateIconCopy(PointLabelItem* source, vitrel::Framework* framework);
};

}  // namespace veld
