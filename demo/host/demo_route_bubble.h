// Route-aware bubbles of the route scene: two point items whose callout
// card hangs above, up-left or up-right of its point, one on the route line
// ahead of the car and one beside the route, set up as a host does it: the
// bubbles' collision layer (an offset layer kept off the main route), the
// route's layer (the main route), the group switched on and the view's
// trip offset switched on, all through the view's business data; the cards
// and their direction variants through the point items.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"
#include "demo/host/demo_navi_scene.h"

namespace demo_host {

// The bubbles' card colour (0xAARRGGBB): the card's icon square.
constexpr uint32_t kDemoRouteBubbleColor = 0xff00e5ffu;
// The card's direction codes: its bottom-right corner on the point (the
// card up-left of it), its bottom-left corner on the point (up-right) and
// its bottom centre on the point (right above it, where a card starts and
// stays unless the route is in the way).
constexpr int32_t kDemoRouteBubbleUpLeft = 1;
constexpr int32_t kDemoRouteBubbleUpRight = 2;
constexpr int32_t kDemoRouteBubbleAbove = 7;
constexpr int32_t kDemoRouteBubbleCount = 2;
// Bubble 0 lies on the route, bubble 1 beside it.
constexpr int32_t kDemoRouteBubbleOnRoute = 0;
constexpr int32_t kDemoRouteBubbleBesideRoute = 1;

// Where a bubble's card is: its direction code, its offset from the point
// (pixels), its size and anchor (fractions of the size).
struct DemoRouteBubblePlacement {
  int32_t direction = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float anchorX = 0.0f;
  float anchorY = 0.0f;
};

// Sets the bubbles up at `points` (route scene of map `map`, whose route
// overlay has the guid `routeGuid`); false (reported on stderr) when a
// part is refused. Registers the bubbles' placement reader on the map.
bool DemoSetUpRouteBubbles(DemoMap* map, int64_t routeGuid, const DemoLonLat points[kDemoRouteBubbleCount]);

// The card placement of bubble `index`; false without bubbles.
bool DemoRouteBubblePlacementOf(DemoMap* map, int32_t index, DemoRouteBubblePlacement* out);

}  // namespace demo_host
