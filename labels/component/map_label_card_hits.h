// The screen footprint of a point label's card as the collision pass, the
// hit tests and the click report see it: the collision rectangles of the
// wanted state's card (or of the default state), the hit test of the card
// shown (else the wanted one) and the click information of the current
// card.
//
// Threads: the logic thread (as the component).
#pragma once

#include <stdint.h>

#include <vector>

#include "labels/card/point_state_detail.h"
#include "map_modules/components/map_card_component.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class MapLabelComponent;
struct CardClickInfo;

class MapLabelCardHits {
 public:
  // `owner` holds the hits (and outlives them).
  explicit MapLabelCardHits(MapLabelComponent& owner);
  MapLabelCardHits(const MapLabelCardHits&) = delete;
  MapLabelCardHits& operator=(const MapLabelCardHits&) = delete;

  // Collision rectangles of the wanted state's card; false without one.
  bool CollectCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool focus,
                             bool allowStyleBuild, bool alwaysAppend);
  // The rectangles of the default collision state (only with the mark
  // style flag).
  bool CollectDefaultCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects,
                                    bool allowStyleBuild);
  bool HitTestCard(vitrel::Framework* framework, bool flag, int32_t* out, float x, float y, float radius);
  // The click report of the current card (its template, the label's place
  // and template values, the card's layout); false without a card with a
  // template or for label kinds that report no clicks.
  bool FillClickInfo(vitrel::Framework* framework, CardClickInfo& out);

 private:
  bool CollectRectsFor(vitrel::Framework* framework, PointStateDetail key, std::vector<CardCollisionRect>* rects,
                       bool raw, bool allowStyleBuild);

  MapLabelComponent& owner_;
};

}  // namespace veld
