// Bubble items, layer definitions and a pass parameter for the offset
// algorithm and proxy tests: items take their positions in pixels.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_scene.h"
#include "collision/offset/trip_offset_constants.h"

namespace veld {
namespace trip_testing {

// The default group and layer match the definition the algorithm fixture registers; a bubble in
// another layer needs its own addLayer call, or the algorithm leaves it alone. Each anchor is a
// fraction of the box: at x 200 with width 100, an anchor x of 0 spans 200 to 300.
struct BubbleSpec {
  uint64_t id = 1;
  double x = 0.0, y = 0.0;
  std::vector<std::pair<float, float>> anchors = {{0.5f, 1.0f}};
  float width = 100.0f, height = 50.0f;
  uint32_t group = 1, layer = 2;
  uint32_t itemType = kTripItemBubble;
  int32_t priority = 0;
  bool pinned = false;
};

inline collision::ICollisionItemPtr makeBubble(const BubbleSpec& spec) {
  using namespace collision;
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, spec.itemType, 1));
  item->setIdentity(spec.group, spec.layer, spec.id, -1, 0);
  // The cast holds because the item was created with kTemplateLine.
  auto* d = static_cast<MapCollisionLineData*>(item->getTemplateData());
  // The box is described by the glyphs below, so the data's own anchor and size are cleared.
  d->anchorX = d->anchorY = 0.0f;
  d->width = d->height = 0.0f;
  d->pinned = spec.pinned;
  item->setPriority(spec.priority, 0);
  item->setWorldPosition(spec.x, spec.y, 0.0);
  MapCollisionCandidatePart part;
  int32_t slot = 0;
  for (const auto& [ax, ay] : spec.anchors) {
    MapCollisionCandidate c;
    // Slots count up from 0 in anchor order, so two anchors give slots 0 and 1 and a slot count of
    // 2.
    c.slot = slot++;
    MapCollisionGlyphSource g;
    g.anchorX = ax;
    g.anchorY = ay;
    g.width = spec.width;
    g.height = spec.height;
    c.glyphs.push_back(g);
    part.candidates.push_back(c);
  }
  // The part is copied here, so its candidates must be complete by now.
  d->primaryList = {part};
  item->setSlotCount(slot);
  d->onRegistered();
  return item;
}

// An offset layer (kind 2) that keeps its bubbles off the main route and
// out of sight of other bubbles.
inline collision::MapCollisionLayerDefinition offsetLayer(uint32_t sets = kTripCheckMainRoute) {
  collision::MapCollisionLayerDefinition def;
  def.kind = kTripOffsetLayerKind;
  def.collisionSets = sets;
  def.collisionRule = 1;
  // The key has the same value as kTripCheckMainRoute, so the entry belongs to that check.
  def.ratioTable[kTripItemMainRoute] = 0.0f;
  return def;
}

inline void addLayer(collision::LayerDefinitionMapMap& defs, uint32_t group, uint32_t layer,
                     const collision::MapCollisionLayerDefinition& def) {
  // A second call for the same group and layer replaces the earlier definition.
  defs[group][layer][collision::layerDefinitionKey(0, -1)] = def;
}

inline collision::MapCollisionParam passParam(const collision::MapCollisionSystemProxy* map, float width = 1080.0f,
                                              float height = 2340.0f, float level = 16.0f) {
  collision::MapCollisionParam p;
  // Only the pointer is stored, so the map must outlive the parameter.
  p.context = map;
  p.viewLeft = 0.0f;
  p.viewTop = 0.0f;
  p.viewRight = width;
  // The default height of 2340 makes 234 corridor bands of kTripBandHeight.
  p.viewBottom = height;
  p.level = level;
  return p;
}

}  // namespace trip_testing
}  // namespace veld
