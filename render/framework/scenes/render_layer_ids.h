// The constants of a view's render-layer table (RenderLayerTable,
// render_layer.h), in one place for every scene that puts a node in it.
//
// The table has kRenderLayerSlotCount slots; a node goes into the slot its
// scene's component names below. RenderLayerTable::Add answers the slot, or
// kRenderLayerRefused (the engine's "none" index) for a null node, a slot out
// of range, a slot that holds a node already or a node that is in a table
// already; a refused node is never started. A scene's component makes its
// node when it attaches to the scene, adds it, and on acceptance binds it to
// the scene and starts it; the creator's reference goes in every case (the
// table and the scene hold their own).
//
// A started node carries the render queues of its scene's enabled layers
// into the frame under the layer words below.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {

// Slots of the table.
inline constexpr int32_t kRenderLayerSlotCount = 8;
// The road scene's node (its component answers the road grid-key queries
// through it).
inline constexpr int32_t kRenderLayerSlotRoad = 3;
// The standard scene's node (a plain RenderLayerNode).
inline constexpr int32_t kRenderLayerSlotStandard = 4;

// What Add answers for a node it does not take.
inline constexpr int32_t kRenderLayerRefused = kInvalidIndex;

// The layer words of the base node: the frame passes whose queues it
// carries, by word index.
inline constexpr int32_t kRenderLayerWordCount = 4;
inline constexpr uint32_t kRenderLayerWordSceneOpaque = 0x100000;
inline constexpr uint32_t kRenderLayerWordSceneBlended = 0x1100000;
inline constexpr uint32_t kRenderLayerWordOverlayOpaque = 0x200000;
inline constexpr uint32_t kRenderLayerWordOverlayBlended = 0x1200000;

}  // namespace vitrel
