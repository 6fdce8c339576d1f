// The records a map card is given and keeps: a parameter change of a built
// card, the XML layouts of a card marker, the fade record the card's owner
// fills, and the per-frame layout input.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class MapCardLayoutResult;

// One parameter change of a built card: type 0 content (key holds the old
// value, value the new one), 1 a layout parameter (key and value).
struct MapCardUpdateParam {
  uint8_t type = 1;
  std::string key;
  std::string value;
};

// Several XML layouts of one card with the placeholders and their values
// (two parallel lists), the density and the parameter JSON they came from.
struct CardMarkerLayout {
  int32_t markerState = 0;
  int32_t subState = 0;
  std::vector<std::string> xmls;
  std::string paramsJson;
  std::vector<std::string> keys;
  std::vector<std::string> values;
  // The layout scale.
  float density = 1.0f;
  // One anchor (x, y) and, when given, one margin record per layout text.
  std::vector<std::pair<float, float>> anchors;
  std::vector<std::array<double, 4>> margins;
  // The template cache key of each layout text (a missing or 0 key: the
  // key of the text itself).
  std::vector<uint64_t> templateKeys;
  // A layout result of the same cards: taken over instead of a build.
  std::shared_ptr<const MapCardLayoutResult> result;
  // The label card items are placed by the side words of the cards (their
  // ids): partner sides share one item.
  bool withAnchors = false;
  // With anchors: the item position every selection shows (the side a
  // two-sided card starts on); -1 none.
  int32_t defaultItem = -1;
};

struct CardAnimFrame;

// What the card hands its owner when it asks for a fade: the camera zoom,
// whether a default fade was chosen, and options by integer key; and the
// frame the fade's current values go into when the card draws with them
// (not owned; null when the card only asks).
struct CardAnimationRecord {
  float zoom = 0.0f;
  uint8_t defaultFade = 0;
  std::map<int32_t, int32_t> options;
  CardAnimFrame* frame = nullptr;
};

// The per-frame layout input of a card.
struct MarkerRenderContext {
  float scale = 1.0f;
  float colorFactors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool hasAnchorOffset = false;
  vitrel::Vector2f anchorOffset{0.0f, 0.0f};
  vitrel::Vector2f anchor{0.5f, 0.5f};
  uint8_t styleAnchor = 0;
  // 0 none, 1 fade-in, 2 fade-out.
  int32_t fadeRequest = 0;
  uint8_t firstFlag = 0;
  uint8_t thirdFlag = 0;
  float depth = 0.0f;
  uint8_t billboard = 0;
  uint8_t isBrand = 0;
  uint8_t animationsDisabled = 0;
  vitrel::Framework* framework = nullptr;
  // The card's screen place for the frame: its anchor point in pixels and
  // the screen size; without it the card queues nothing.
  bool hasScreenAnchor = false;
  vitrel::Vector3f screenAnchor{0.0f, 0.0f, 0.0f};
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
};

}  // namespace veld
