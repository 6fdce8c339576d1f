/*
 * Turns a smart-map card's label shapes and box into a collision item. The front box of the main
 * shape gives the item's size and anchor, and the remaining usable shapes become candidates placed
 * relative to that box. The same margins apply to the item's own box and to each candidate glyph.
 */
#include "collision/smartmap/standard_card_collision_fill.h"

#include <algorithm>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "glyph/label_base/label_collision_state.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/level_collision_values.h"
#include "map_modules/components/map_standard_card_component.h"

namespace veld {

bool FillStandardCardCollision(MapStandardCardComponent& card, collision::MapCollisionItem& item,
                               vitrel::Framework* framework) {
  std::vector<LabelCollisionShape> shapes;
  if (!card.labelCollisionShapes(framework, &shapes)) return false;
  StandardCardBox box;
  card.collisionBox(box);
  int32_t marginX = 0;
  int32_t marginY = 0;
  StandardCardCollisionMargins(framework, &marginX, &marginY);
  return FillStandardCardCollisionItem(item, box, shapes, marginX, marginY);
}

void StandardCardCollisionMargins(const vitrel::Framework* framework, int32_t* marginX, int32_t* marginY) {
  // The sign is flipped, so a value of 4 gives a margin of -4. When the cull services do not offer
  // these values, both margins are 0.
  auto* user = dynamic_cast<maco::LevelCollisionValues*>(maco::GetCullServices(framework));
  *marginX = user != nullptr ? -static_cast<int32_t>(user->GetLevelCollisionValueA()) : 0;
  *marginY = user != nullptr ? -static_cast<int32_t>(user->GetLevelCollisionValueB()) : 0;
}

bool FillStandardCardCollisionItem(collision::MapCollisionItem& item, const StandardCardBox& box,
                                   const std::vector<LabelCollisionShape>& shapes, int32_t marginX, int32_t marginY) {
  const auto main = std::find_if(shapes.begin(), shapes.end(),
                                 [](const LabelCollisionShape& s) { return s.main != 0 && !s.boxes.empty(); });
  if (main == shapes.end()) return false;
  const LabelCollisionBox& mainBox = main->boxes.front();
  const float width = mainBox.right - mainBox.left;
  const float height = mainBox.bottom - mainBox.top;
  collision::MapCollisionPointData* data = item.getPointData();
  // Written as negated comparisons so that NaN sizes fail too; a zero size would divide by zero in
  // the anchor below. All refusals come before the first setter call.
  if (data == nullptr || !(width > 0.0f) || !(height > 0.0f)) return false;
  item.setLevelRange(box.minZoom, box.maxZoom);
  item.setPriority(box.priority, -1);
  item.setOrderKey(box.sortKey);
  item.setPreferred(box.selected);
  item.setWorldPosition(box.world.x, box.world.y, box.world.z);
  item.setProjectionMode(IsWorldCardCoord(box.coordType) ? kStandardCardProjectWorldHeight : kStandardCardProjectWorld);
  data->anchorWord = main->id;
  data->width = width;
  data->height = height;
  // The anchor is a fraction of the main box: with left 10, right 50 and screenX 30 it is (30 -
  // 10) / 40 = 0.5.
  data->anchorX = (main->screenX - mainBox.left) / width;
  data->anchorY = (main->screenY - mainBox.top) / height;
  data->left = marginX;
  data->right = marginX;
  data->top = marginY;
  data->bottom = marginY;
  data->ownBoxIncluded = true;
  collision::MapCollisionCandidateList* candidates = item.getCandidateList(true);
  // Without a candidate list the item still counts as filled, with its own box alone.
  if (candidates == nullptr) return true;
  collision::MapCollisionCandidatePart part;
  int32_t slot = 0;
  for (const LabelCollisionShape& shape : shapes) {
    // The main shape is recognised by address, so a further shape marked main can still become a
    // candidate.
    if (&shape == &*main || shape.valid == 0 || shape.boxes.empty()) continue;
    collision::MapCollisionCandidate candidate;
    // Slots number only the shapes that pass the filter, so they have no gaps and are not indexes
    // into `shapes`.
    candidate.slot = slot++;
    for (const LabelCollisionBox& sub : shape.boxes) {
      collision::MapCollisionGlyphSource glyph;
      // Offsets run from the main box's top left corner and are cut towards zero: 70.5 - 10 gives
      // 60.
      glyph.offsetX = static_cast<int32_t>(sub.left - mainBox.left);
      glyph.offsetY = static_cast<int32_t>(sub.top - mainBox.top);
      glyph.width = sub.right - sub.left;
      glyph.height = sub.bottom - sub.top;
      glyph.left = glyph.right = marginX;
      glyph.top = glyph.bottom = marginY;
      candidate.glyphs.push_back(glyph);
    }
    part.candidates.push_back(std::move(candidate));
  }
  // All candidates share one part, and no empty part is added.
  if (!part.candidates.empty()) candidates->push_back(std::move(part));
  return true;
}

}  // namespace veld
