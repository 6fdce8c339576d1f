/*
 * Gathers the card builds of a label pass and works them off in order. enqueue asks the cache for
 * a claim on the card id: the winner becomes a full request with the label's data, a loser a light
 * one that relies on the stored result. processAll runs buildOne on each request, then gives back
 * the claims, and clear does the same for requests that were not processed.
 */
#include "map_modules/components/card_poi/poi_card_build_queue.h"

#include <utility>

#include "map_modules/components/map_card_component.h"

namespace veld {

PoiCardBuildQueue::PoiCardBuildQueue(CardCache& cache, StyleProvider provider)
    : cache_(cache), provider_(std::move(provider)) {}

PoiCardBuildQueue::~PoiCardBuildQueue() { clear(); }

bool PoiCardBuildQueue::enqueue(const PoiCardSource& s, bool twoSidedRequested, bool collectCollision) {
  if (!s.valid) return false;
  if (!s.hasStyleEntry || s.styleSource == 0.0 || s.level < 0) return true;
  auto request = std::make_unique<PoiCardBuildRequest>();
  request->card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  request->card->pose().setDensity(s.density);
  request->collectCollision = collectCollision;
  request->cardId = s.cardId;
  request->selectedItem = s.selectedItem;
  request->level = s.level;
  // The claim fails when the id is already cached or pending, so with two labels of id 7 in a new
  // pass the first is full and the second light.
  if (cache_.claim(s.cardId)) {
    if (s.colourMode != kPoiColourModeNone) {
      request->placeholderKeys = s.placeholderKeys;
      request->placeholderValues = s.placeholderValues;
      request->placeholderBindings = s.placeholderBindings;
      request->subCardNames = s.subCardNames;
    }
    request->cardMode = s.cardMode;
    request->style = s.style;
    request->subCards = s.subCards;
    request->styleSource = s.styleSource;
    request->card->links().setCardKind(s.cardKind);
    request->widgetColours = s.widgetColours;
    request->divReplacement = s.divReplacement;
    request->openCascade = s.openCascade;
    request->styleUpdates = s.styleUpdates;
    // Set after the copy of the label's style updates, so the icon URL wins over an "icon" entry
    // among them.
    if (!s.iconUrl.empty()) {
      request->sourceOverrides["icon"] = s.iconUrl;
      request->styleUpdates["icon"] = PoiBackgroundImageStyle(s.iconUrl);
    }
    if (!s.backgroundIconUrl.empty()) request->styleUpdates["icon_ibg"] = PoiBackgroundImageStyle(s.backgroundIconUrl);
    request->valueUpdates = s.valueUpdates;
    request->fillColour = s.fillColour;
    request->sideCode = s.sideCode;
    request->labelFlag = s.labelFlag;
    request->twoSidedAllowed = s.twoSidedAllowed;
    request->twoSidedRequested = twoSidedRequested;
    request->colourMode = s.colourMode;
    request->labelValue = s.labelValue;
  } else {
    request->light = true;
    request->widgetColours = s.widgetColours;
  }
  requests_.push_back(std::move(request));
  return true;
}

PoiCardResultRef PoiCardBuildQueue::buildOne(PoiCardBuildRequest& r) {
  PoiCardBuildContext c;
  // A light request carries no style and needs no table. If the full build of its id stored
  // nothing, it ends with a null result.
  if (!r.light) {
    c.styleTable = provider_ ? provider_(r.styleSource) : nullptr;
    if (c.styleTable == nullptr) return nullptr;
  }
  c.card = r.card.Get();
  c.cache = &cache_;
  c.cardMode = r.cardMode;
  c.style = r.style;
  c.subCards = r.subCards;
  // Copies just the bindings base of the request; the context's other fields are set one by one.
  static_cast<PoiCardBindings&>(c) = r;
  c.cardId = r.cardId;
  c.colourMode = r.colourMode;
  c.fillColour = r.fillColour;
  c.sideCode = r.sideCode;
  c.twoSidedAllowed = r.twoSidedAllowed;
  c.light = r.light;
  c.openCascade = r.openCascade;
  c.labelValue = r.labelValue;
  if (r.card) c.density = r.card->pose().density();
  return PoiCardMarkup::buildPoiCard(c, true);
}

bool PoiCardBuildQueue::processAll(std::vector<CardCollisionRect>* collision, const BuiltCallback& built) {
  // The ids are noted up front because the loop below frees each request once its callback has
  // returned.
  std::vector<uint64_t> claimed;
  for (const auto& r : requests_) {
    if (!r->light) claimed.push_back(r->cardId);
  }
  bool answer = true;
  for (auto& r : requests_) {
    const PoiCardResultRef result = buildOne(*r);
    if (collision != nullptr && r->collectCollision && r->card) {
      r->card->selectLayout(r->selectedItem);
      int32_t layer = -1;
      if (result && result->presetIndex != -1) layer = r->level != -1 ? r->level : r->card->getLayoutIndex();
      answer = r->card->getCollisionRects(nullptr, *collision, layer, false, 0, 0, 0);
    }
    if (built) built(*r, result);
    r.reset();
  }
  for (uint64_t id : claimed) cache_.release(id);
  // Freed requests still count here, as their slots stay in the vector: 640 do not raise the flag,
  // 641 do.
  if (requests_.size() > kPoiQueueOverload) cache_.setOverloaded(true);
  requests_.clear();
  return answer;
}

void PoiCardBuildQueue::clear() {
  for (const auto& r : requests_) {
    // Light requests hold no claim; releasing for them could drop one that another request still
    // holds.
    if (r && !r->light) cache_.release(r->cardId);
  }
  requests_.clear();
}

}  // namespace veld
