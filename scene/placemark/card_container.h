// The cards of a point placemark's card label: one card per direction
// around the point (0-8), the current one chosen by collision or by the
// host, all built before any is shown. The container lays the current card
// out, reports its screen rectangle and the view under a tap, and
// describes the cards to collision as one main box and a cascading group
// of card boxes.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/placemark/placemark_types.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace veld {

class CardFactory;
class PlacemarkCard;
class PlacemarkCardEntry;

class CardContainer {
 public:
  // One card of a direction (placemark_types.h).
  using CardItemRecord = PlacemarkCardRecord;
  // One card with its card component (card_entry.h).
  using CardEntry = PlacemarkCardEntry;

  // A collision record of the cards: a main or cascading group of card
  // boxes, each with its anchor and direction.
  struct CardShape {
    PlacemarkRect box;
    PlacemarkAnchor anchor;
    int32_t direction = kDirectionNone;
  };
  struct CardCollisionGroup {
    bool main = false;
    bool cascading = false;
    int32_t count = 0;
    int32_t secondValue = 0;
    bool cascadeCollision = false;
    bool overlap = false;
    bool mapOverlap = false;
    int32_t reserved = -1;
    std::vector<CardShape> shapes;
  };

  // What collision chose for the card item.
  struct CollisionChoice {
    float value = 0.0f;
    int32_t direction = kDirectionNone;
    bool valid = false;
  };

  static constexpr float kMeasureTolerance = 0.05f;
  static constexpr float kViewHitTolerance = 25.0f;

  CardContainer();
  ~CardContainer();
  CardContainer(const CardContainer&) = delete;
  CardContainer& operator=(const CardContainer&) = delete;

  // Files the card under the direction of its effective anchor (replacing
  // any card there) and makes it current; false, dropping it, for an
  // anchor of no direction 0..8.
  bool addCard(std::unique_ptr<CardItemRecord> record);
  const CardItemRecord* currentRecord() const;
  int32_t currentDirection() const { return m_current; }
  size_t cardCount() const { return m_cards.size(); }
  // The current card's effective anchor, (0, 0) without one.
  void currentAnchor(float& x, float& y) const;
  // Makes the anchor's direction current when it has a card, else clears
  // the current card.
  void chooseByAnchor(float x, float y);
  void selectByCollision(const CollisionChoice& choice);

  void setCardFactory(CardFactory* factory) { m_factory = factory; }
  void setScale(float scale) { m_scale = scale; }
  void setPosition(double lon, double lat, double height);
  // The screen density the cards are laid out with.
  void setScreenDensity(float density) { m_densityFactor = density / 3.0f; }
  // The glyph engine and renderer of the cards' texts, handed to every card
  // (and to those added later) before it is built, so that each card is
  // measured with the texts it draws.
  void setTextEngine(int32_t engineId, glyph::RenderRS* text);
  bool placed() const { return m_placed; }

  // Asks the cards that are not ready to build; true only at the first
  // call that finds all of them ready.
  bool requestBuilds();
  bool allReady() const;
  void layout(vitrel::LayoutParameter* layout);
  // Draws the current card (placed and ready only) with its anchor at the
  // screen point (x, y), its texts through `text` of glyph engine
  // `engineId`; false when nothing was drawn.
  bool drawCurrent(vitrel::LayoutParameter* layout, float x, float y, int32_t engineId, glyph::RenderRS* text);
  // The current card's screen rectangle.
  bool getCardRect(PlacemarkRect& rect);
  // The id of the current card's view at (x, y) relative to the card
  // rectangle's corner, or "".
  std::string viewIdAt(float x, float y, float tolerance) const;
  void collectCardShapes(std::vector<CardCollisionGroup>& out);
  void markFilled() { m_previousMeasure = m_measure; }
  bool measureChanged() const;

  // What makes the card of each new entry (the map card component's by
  // default).
  using CardMaker = std::function<std::unique_ptr<PlacemarkCard>()>;
  void setCardMaker(CardMaker maker) { m_makeCard = std::move(maker); }

  // The entry of a direction, or null.
  CardEntry* entryAt(int32_t direction) const;

 private:
  int32_t mode();
  CardEntry* current() const { return entryAt(m_current); }

  CardFactory* m_factory = nullptr;
  bool m_placed = false;
  // Directions in the order they were first filed, with their entries.
  std::vector<std::pair<int32_t, std::unique_ptr<CardEntry>>> m_cards;
  int32_t m_current = kDirectionNone;
  float m_scale = 1.0f;
  double m_position[3] = {0.0, 0.0, 0.0};
  float m_densityFactor = 1.0f;
  // collectCardShapes' working lists, kept to spare allocations.
  std::vector<CardShape> m_boxes;
  bool m_allReadyReported = false;
  int32_t m_mode = -1;
  float m_previousMeasure = 0.0f;
  float m_measure = 0.0f;
  bool m_prepared = false;
  CardMaker m_makeCard;
  // The cards' text engine (none until set).
  static constexpr int32_t kNoTextEngine = -1;
  int32_t m_textEngine = kNoTextEngine;
  glyph::RenderRS* m_text = nullptr;
};

}  // namespace veld
