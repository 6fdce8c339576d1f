// Where and how large a point label's card stands: the card's height from
// the label's world z, the projection of the label's anchor, the density
// and scale a card is drawn at, the note of a layout scale (a visible jump
// makes the card jump), and the placement of a card at the height of a
// card state for its collision rectangles. It reads and writes the
// component's placement fields (world position, height, card mode, scale
// factor, last layout scale, dirty level).
//
// Threads: the logic thread (as the component).
#pragma once

#include <stdint.h>

#include "labels/card/point_state_detail.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;
class MapLabelComponent;

class MapLabelCardPlacement {
 public:
  // `owner` holds the placement (and outlives it).
  explicit MapLabelCardPlacement(MapLabelComponent& owner);
  MapLabelCardPlacement(const MapLabelCardPlacement&) = delete;
  MapLabelCardPlacement& operator=(const MapLabelCardPlacement&) = delete;

  // The card's height from the world z (before layout and collision work).
  void UpdateHeight(vitrel::Framework* framework);
  // Pixels per card unit: the card density, else its fallback.
  float Density(vitrel::Framework* framework) const;
  // The card scale at `localPoint` (the perspective scale unless the card
  // is a billboard), times the scale factor.
  float ComputeScale(vitrel::Framework* framework, const vitrel::Vector3f& localPoint) const;
  // Notes the layout scale `scale` at density `density`: a change of the
  // scale's hundredths in pixels on a clean card makes it jump (dirty level
  // 2).
  void NoteLayoutScale(float scale, float density);
  // The scale the card layout gives the card with its anchor at height `z`:
  // a screen card's fixed scale, any other card's ComputeScale at its
  // projected anchor.
  float LayoutScaleAt(vitrel::Framework* framework, float z) const;
  // Gives `card` the screen place of the label's anchor at the height of
  // `key` (a screen card its own pixels) and the scale its layout draws it
  // at there (LayoutScaleAt), from which its collision rectangles are
  // taken; false (card unchanged) when the anchor does not project.
  bool PlaceCard(vitrel::Framework* framework, const PointStateDetail& key, CMapCardComponent* card) const;
  // PlaceCard with the scale LayoutScaleAt gives at the height of `key`,
  // which the caller has already.
  bool PlaceCardAtScale(vitrel::Framework* framework, const PointStateDetail& key, CMapCardComponent* card,
                        float scale) const;
  // The label's anchor at height `z` on the screen (a screen card: its own
  // pixels); false without a camera or when it does not project.
  bool ProjectAnchor(vitrel::Framework* framework, float z, vitrel::Vector3f& screen) const;

 private:
  MapLabelComponent& owner_;
};

}  // namespace veld
