// The per-view queue of POI card builds: each card label that needs a card
// queues a request; the first request of a card id claims the build in the
// view's card cache and carries the label's data (full), later ones of
// that id within the pass only take the cached result (light). The queue
// is worked off once per label pass; a pass of more than kPoiQueueOverload
// requests flags the cache as overloaded.
//
// Logic thread; the cache's claims are guarded by the cache.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card_poi/poi_card_markup.h"
#include "map_modules/components/map_card_component.h"
#include "render/base/ref_counted.h"

namespace veld {

inline constexpr size_t kPoiQueueOverload = 640;

// What a card label hands the queue for its card.
struct PoiCardSource {
  bool valid = true;
  bool hasStyleEntry = true;
  // The style source of the label style (0: none) and the label's level.
  double styleSource = 0.0;
  int32_t level = 0;
  uint64_t cardId = 0;
  int32_t colourMode = 0;
  int32_t cardMode = -1;
  PoiCardStyleRef style;
  PoiSubCardMap subCards;
  std::vector<std::string> placeholderKeys;
  std::vector<std::vector<std::string>> placeholderValues;
  std::vector<std::string> placeholderBindings;
  std::map<std::string, std::string> subCardNames;
  std::map<std::string, uint32_t> widgetColours;
  PoiDivReplacement divReplacement;
  bool openCascade = false;
  std::map<std::string, std::string> styleUpdates;
  std::map<std::string, std::string> valueUpdates;
  std::string iconUrl;
  std::string backgroundIconUrl;
  uint32_t fillColour = 0;
  int32_t sideCode = kPoiSideCodeNone;
  bool labelFlag = false;
  bool twoSidedAllowed = false;
  int32_t selectedItem = 0;
  int32_t labelValue = 0;
  int32_t cardKind = 0;
  float density = 1.0f;
};

// One queued card. A new request has empty lists, card mode and level -1,
// every flag off and all other values 0.
struct PoiCardBuildRequest : PoiCardBindings {
  int32_t cardMode = -1;
  PoiCardStyleRef style;
  PoiSubCardMap subCards;
  double styleSource = 0.0;
  uint32_t fillColour = 0;
  int32_t sideCode = 0;
  bool labelFlag = false;
  bool twoSidedAllowed = false;
  bool twoSidedRequested = false;
  bool collectCollision = false;
  bool light = false;
  bool openCascade = false;
  int32_t level = -1;
  int32_t selectedItem = 0;
  int32_t labelValue = 0;
  vitrel::SmartPtr<CMapCardComponent> card;
  uint64_t cardId = 0;
  int32_t colourMode = 0;
};

class PoiCardBuildQueue {
 public:
  // The card style table of a style source; null when there is none.
  using StyleProvider = std::function<const CZvCardStyleTable*(double styleSource)>;
  // Called with each request's card once it was built (or took the cached
  // result).
  using BuiltCallback = std::function<void(const PoiCardBuildRequest&, const PoiCardResultRef&)>;

  PoiCardBuildQueue(CardCache& cache, StyleProvider provider);
  ~PoiCardBuildQueue();
  PoiCardBuildQueue(const PoiCardBuildQueue&) = delete;
  PoiCardBuildQueue& operator=(const PoiCardBuildQueue&) = delete;

  // False for an invalid label; true with nothing queued for a label
  // without style entry or style source, or below level 0.
  bool enqueue(const PoiCardSource& source, bool twoSidedRequested, bool collectCollision);
  bool enqueueTwoSided(const PoiCardSource& source, bool collectCollision) {
    return enqueue(source, true, collectCollision);
  }
  // Builds every request in order (the cards of collecting requests add
  // their collision rectangles to `collision` when given), releases the
  // claims and empties the queue. The result of the last collision call,
  // true when none was made.
  bool processAll(std::vector<CardCollisionRect>* collision, const BuiltCallback& built);
  // One build.
  PoiCardResultRef buildOne(PoiCardBuildRequest& request);
  // Releases every claim and drops the requests.
  void clear();
  size_t size() const { return requests_.size(); }
  const std::vector<std::unique_ptr<PoiCardBuildRequest>>& requests() const { return requests_; }

 private:
  CardCache& cache_;
  StyleProvider provider_;
  std::vector<std::unique_ptr<PoiCardBuildRequest>> requests_;
};

}  // namespace veld
