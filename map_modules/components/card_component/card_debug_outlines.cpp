/*
 * Builds unfilled, stroked shape nodes that trace a card's views, its draw items or its collision
 * boxes, and appends them to the marker tree passed in. The three builders are independent but
 * share Outline, which makes a node with its frame, stroke, colour and state index; a builder then
 * adds corner radii and an id where its source has them. Each returns the number of nodes it
 * appended, and no state is kept between calls.
 */
#include "map_modules/components/card_component/card_debug_outlines.h"

#include <memory>
#include <vector>

#include "map_modules/components/card/card_view.h"
#include "map_modules/components/card_component/card_collision_items.h"
#include "map_modules/components/card_component/card_draw_items.h"
#include "map_modules/components/card_component/card_node_builder.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_shape_marker.h"

namespace veld {

namespace {

constexpr uint32_t kOutlineAlphaShift = 24;

bool Shown(const card::View& view) { return view.look().isVisible() && view.getDisplay() != card::kDisplayNone; }

uint32_t OutlineColour(const card::View& view) {
  switch (view.getType()) {
    case card::kViewGroup:
      return kCardOutlineGroup;
    case card::kViewLabel:
    case card::kViewRichText:
      return kCardOutlineText;
    case card::kViewImage:
    case card::kViewSvg:
      return kCardOutlineImage;
    default:
      return kCardOutlineOther;
  }
}

std::unique_ptr<MapShapeMarker> Outline(float x, float y, float w, float h, uint32_t argb, int32_t layoutIndex) {
  auto shape = std::make_unique<MapShapeMarker>();
  shape->setRect(x, y, w, h);
  float rgba[4];
  CardArgbToRgba(argb, 1.0f, rgba);
  shape->setColor(rgba);
  shape->setFilled(false);
  shape->setStrokeWidth(kCardOutlineWidth);
  shape->setStateIndex(layoutIndex);
  shape->setVisible(true);
  return shape;
}

int32_t Outlines(const card::View& group, float originX, float originY, MapMarkerBase& tree, int32_t layoutIndex,
                 int32_t depth) {
  // The type test guards the static_cast below, so a root that is no group yields no outlines. The
  // depth test bounds the recursion.
  if (depth > card::kMaxViewDepth || group.getType() != card::kViewGroup) return 0;
  int32_t made = 0;
  for (const auto& entry : static_cast<const card::ViewGroup&>(group).getChildren()) {
    const card::View& v = *entry.second;
    // Skipping here also drops the whole subtree, so a shown child of a hidden group gets no
    // outline.
    if (!Shown(v)) continue;
    const uint32_t argb = OutlineColour(v);
    if ((argb >> kOutlineAlphaShift) != 0) {
      // Absolute positions become relative to the root: with the root's left at 100, a view at 130
      // is outlined at 30.
      auto shape = Outline(v.getAbsoluteLeft() - originX, v.getAbsoluteTop() - originY, v.getLayoutWidth(),
                           v.getLayoutHeight(), argb, layoutIndex);
      const float* r = v.look().getBorderRadii();
      shape->setCornerRadii(r[card::kCornerBottomLeft], r[card::kCornerBottomRight], r[card::kCornerTopRight],
                            r[card::kCornerTopLeft]);
      shape->setId(v.getId());
      tree.addChild(std::move(shape));
      ++made;
    }
    // The card draws its nodes as one list: a group's children follow its
    // outline.
    if (v.getType() == card::kViewGroup) made += Outlines(v, originX, originY, tree, layoutIndex, depth + 1);
  }
  return made;
}

}  // namespace

int32_t BuildCardViewOutlines(const card::View& root, MapMarkerBase& tree, int32_t layoutIndex) {
  return Outlines(root, root.getAbsoluteLeft(), root.getAbsoluteTop(), tree, layoutIndex, 0);
}

int32_t BuildCardDescriptionOutlines(const MapCardDrawItem& items, uint32_t argb, MapMarkerBase& tree,
                                     int32_t layoutIndex) {
  if ((argb >> kOutlineAlphaShift) == 0) return 0;
  int32_t made = 0;
  // Depth-first in drawing order, without recursion into deep trees.
  std::vector<const MapCardDrawItem*> pending;
  // The stack pops from the back, so children go in reversed: for A, B, C the push order is C, B,
  // A and A comes out first.
  for (auto it = items.children.rbegin(); it != items.children.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const MapCardDrawItem* item = pending.back();
    pending.pop_back();
    // Animation entries only mark a place in the list and are given no frame to outline.
    if (item == nullptr || item->kind == kCardItemAnimGroup) continue;
    if (item->kind == kCardItemGroup) {
      for (auto it = item->children.rbegin(); it != item->children.rend(); ++it) pending.push_back(it->get());
      continue;
    }
    auto shape = Outline(item->rect[0], item->rect[1], item->rect[2], item->rect[3], argb, layoutIndex);
    shape->setCornerRadii(item->radii[0], item->radii[1], item->radii[2], item->radii[3]);
    shape->setId(item->name);
    tree.addChild(std::move(shape));
    ++made;
  }
  return made;
}

int32_t BuildCardCollisionOutlines(const MapCardCollisionInfo& info, float originX, float originY, float anchorX,
                                   float anchorY, MapMarkerBase& tree, int32_t layoutIndex) {
  int32_t made = 0;
  for (const auto& entry : info.selection()) {
    const MapCardCollisionItem& item = info.items()[entry.second];
    const float* box = item.box;
    // A collision box holds edges, not a size: {10, 20, 50, 35} gives a width of 40 and a height
    // of 15.
    const float w = box[2] - box[0];
    const float h = box[3] - box[1];
    // The negated tests skip a NaN size as well as an empty or inverted box.
    if (!(w > 0.0f) || !(h > 0.0f)) continue;
    // The anchor is added but the origin is subtracted: for box[0] = 10, an anchor at 50 gives 60,
    // while an origin of 4 gives 6.
    const float x = item.fromAnchor ? anchorX + box[0] : box[0] - originX;
    const float y = item.fromAnchor ? anchorY + box[1] : box[1] - originY;
    tree.addChild(Outline(x, y, w, h, kCardOutlineCollision, layoutIndex));
    ++made;
  }
  return made;
}

}  // namespace veld
