// The numbers of the smart-map collision mediator: its layer definition,
// the templates and item type of its collision items, and the result state
// that carries nothing.
#pragma once

#include <stdint.h>

namespace veld {

// The group and layer of every smart-map item (the main screen area).
inline constexpr uint32_t kSmartMapGroupId = 0xEFFFFFFFu;
inline constexpr uint32_t kSmartMapLayerId = 0xEFFFFFFFu;
// The layer definition.
inline constexpr int32_t kSmartMapCollisionRule = 0;
inline constexpr uint32_t kSmartMapLayerItemType = 2;
inline constexpr uint32_t kSmartMapCollisionSets = 0x7FFFFFBFu;
inline constexpr uint8_t kSmartMapResultType = 1;
inline constexpr uint8_t kSmartMapLayerEnabled = 1;
// Templates of the items: points and cards, line placemarks.
inline constexpr int32_t kSmartMapPointTemplate = 3;
inline constexpr int32_t kSmartMapLineTemplate = 8;
// The collision item type of every smart-map item.
inline constexpr uint32_t kSmartMapItemType = 2;
// The scene index of the smart-map scenes read at each sync.
inline constexpr int32_t kSmartMapSceneIndex = 0;
// A result of this state carries nothing for its component.
inline constexpr int32_t kSmartMapIgnoredResultState = -1;
// The value a card's label item receives with its results.
inline constexpr int64_t kSmartMapCardLabelValue = -1;

}  // namespace veld
