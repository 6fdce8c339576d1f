// Route-aware bubbles of the route scene: two point items whose callout
// card (a framed row of an icon and a short text) hangs above, up-left or
// up-right of its point, one on the route line ahead of the car and one
// beside the route, set up as a host does it: the bubbles' collision layer
// (an offset layer kept off the main route), the route's layer (the main
// route), the group switched on and the view's trip offset switched on,
// all through the view's business data; the cards and their direction
// variants through the point items.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"
#include "demo/host/demo_navi_scene.h"

namespace demo_host {

// The bubbles' card colours (0xAARRGGBB): the card's icon square, its
// frame, its face and its text.
constexpr uint32_t kDemoRouteBubbleColor = 0xff00e5ffu;
constexpr uint32_t kDemoRouteBubbleFrameColor = 0xff1565c0u;
constexpr uint32_t kDemoRouteBubbleFaceColor = 0xffffffffu;
constexpr uint32_t kDemoRouteBubbleTextColor = 0xff4a148cu;
// The card's frame and inner padding (pixels) and its icon's side: the
// icon square lies kDemoRouteBubbleIconInset from the card's top-left
// corner, the text right of it.
constexpr int32_t kDemoRouteBubbleFrameWidth = 2;
constexpr int32_t kDemoRouteBubblePadding = 4;
constexpr int32_t kDemoRouteBubbleIconInset = kDemoRouteBubbleFrameWidth + kDemoRouteBubblePadding;
constexpr int32_t kDemoRouteBubbleIconSide = 24;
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
// The text each bubble's card shows: the time to the turn on the route,
// the distance to the place beside it.
constexpr const char* kDemoRouteBubbleTexts[kDemoRouteBubbleCount] = {"4 min", "850 m"};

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
