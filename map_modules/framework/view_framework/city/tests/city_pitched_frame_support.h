// What the overlay frames over the fixture city share: a 512-pixel square
// view at zoom 16.5 and a pitch of 60 degrees with tiles to level 15,
// compared with its reference within channel tolerance 8 and at most 1 % of
// the pixels differing; opening it as a device opens its map view, aiming an
// overlay view's posture at its camera, and a PNG overlay texture handed over
// to the GPU.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <utility>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_overlay_view_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/tests/resource_queue_drain.h"

namespace cityview {
namespace pitched_frame {

constexpr int32_t kSide = 512;
constexpr float kZoom = 16.5f;
constexpr float kPitch = 60.0f;
constexpr int32_t kLevel = 15;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// The layout tree's group of the 2D map (the buildings are drawn in it).
constexpr int32_t kMapGroupNode = 40;

// Opens `view` as a kSide square with tiles to kLevel, buildings shown and
// a device's camera table (the surface has a device window's depth and
// stencil, as every city view's has).
inline void OpenCity(CityView& view) {
  view.SetMaxTileLevel(kLevel);
  ASSERT_TRUE(view.Open(kSide, kSide, 2, true)) << view.error();
  view.states()->SetBool(maco::kBoolStateShowBuilding, true);
  ASSERT_TRUE(SetDeviceCameraTable(view));
}

// Points the posture of `overlays` at the camera of `view`; its map bound
// starts `boundTop` rows down the screen.
inline void AimPosture(city_overlay::OverlayView& overlays, CityView& view, float boundTop) {
  overlays.posture.camera = view.camera();
  overlays.posture.side = static_cast<float>(kSide);
  overlays.posture.boundTop = boundTop;
}

// Makes `png` the overlay texture `id` of `overlays`, uploaded through a
// resource queue of `view`'s render side.
inline void AddPngTexture(CityView& view, city_overlay::OverlayView& overlays, int32_t id, const std::string& png) {
  auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(view.renderSystem());
  veld::OverlayTextureParam param;
  param.resID = id;
  param.iconType = veld::kOverlayIconPNG;
  param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
  param.dataSize = static_cast<int32_t>(png.size());
  texture->setResID(id, false);
  ASSERT_TRUE(texture->setTextureParam(param, true));
  vitrel::ResourceQueue queue(view.render(), false);
  ASSERT_TRUE(texture->uploadTexture(&queue));
  queue.Flush();
  ASSERT_TRUE(vitrel::queue_test::DrainResourceQueue(&queue));
  overlays.textures->textures[id] = texture;
}

// Makes a new Node in `slot` drawing with `draw` and adds it to the map
// group of `view`'s layout tree as `id` at `order`, the group's children
// sorted again; false (the slot untouched) without the tree or the group,
// false when the tree does not take the node.
template <typename Node, typename Draw>
bool AddMapGroupNode(CityView& view, vitrel::SmartPtr<Node>* slot, int32_t id, float order, Draw draw) {
  vitrel::LayoutTree* tree = view.render()->GetLayoutTree();
  if (tree == nullptr) return false;
  vitrel::SmartPtr<vitrel::LayoutNode> group = tree->FindNode(kMapGroupNode);
  if (!group) return false;
  *slot = vitrel::MakeSmart<Node>();
  (*slot)->SetId(id);
  (*slot)->SetOrder(order);
  (*slot)->draw = std::move(draw);
  if (tree->AddNode(slot->Get(), group.Get()) == INT32_MAX) return false;
  tree->SortChildren(true);
  return true;
}

}  // namespace pitched_frame
}  // namespace cityview
