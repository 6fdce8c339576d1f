/*
 * Keeps at most one card per direction around a placemark's point and picks the one to show. Cards
 * are filed by addCard, built through requestBuilds and offered to collision by collectCardShapes;
 * the answer returns through selectByCollision, which sets the placed flag that layout, drawing
 * and hit testing check. A lone self-describing card takes another path: its own rectangles go to
 * collision, and the choice switches its display state instead of the current direction. Layout
 * and drawing wait until all cards are complete, so one slow card holds back the others.
 */
#include "scene/placemark/card_container.h"

#include <math.h>

#include <algorithm>

#include "scene/placemark/card_entry.h"

namespace veld {

namespace {

constexpr int32_t kModeUnknown = -1;
constexpr int32_t kModeCards = 0;
constexpr int32_t kModeSelfDescribing = 1;
// The main box of several cards: 3 by 3, anchored at the first card.
constexpr double kGroupBoxSide = 3.0;

}  // namespace

// Defined here because the header only forward-declares the entry type, and destroying the
// unique_ptrs in m_cards needs it complete.
CardContainer::CardContainer() = default;
CardContainer::~CardContainer() = default;

CardContainer::CardEntry* CardContainer::entryAt(int32_t direction) const {
  for (const auto& card : m_cards) {
    if (card.first == direction) return card.second.get();
  }
  return nullptr;
}

bool CardContainer::addCard(std::unique_ptr<CardItemRecord> record) {
  if (!record) return false;
  const int32_t direction = AnchorToDirection(record->effectiveAnchor[0], record->effectiveAnchor[1]);
  if (direction < 0 || direction > 8) return false;
  // A replacement is appended, not put in the old slot. Refiling the first direction therefore
  // makes another card the front one, whose record supplies the collision flags and whose anchor
  // places the main box.
  m_cards.erase(
      std::remove_if(m_cards.begin(), m_cards.end(), [direction](const auto& c) { return c.first == direction; }),
      m_cards.end());
  // Without a maker the entry gets a null card, so card() is tested before each use.
  auto entry = std::make_unique<CardEntry>(m_makeCard ? m_makeCard() : nullptr);
  entry->setPosition(m_position[0], m_position[1], m_position[2]);
  entry->setRecord(std::move(record));
  if (m_textEngine != kNoTextEngine && entry->card() != nullptr) entry->card()->setTextEngine(m_textEngine, m_text);
  m_cards.emplace_back(direction, std::move(entry));
  m_current = direction;
  return true;
}

const CardContainer::CardItemRecord* CardContainer::currentRecord() const {
  const CardEntry* entry = current();
  return entry != nullptr ? entry->record() : nullptr;
}

void CardContainer::currentAnchor(float& x, float& y) const {
  const CardItemRecord* record = currentRecord();
  x = record != nullptr ? record->effectiveAnchor[0] : 0.0f;
  y = record != nullptr ? record->effectiveAnchor[1] : 0.0f;
}

void CardContainer::chooseByAnchor(float x, float y) {
  const int32_t direction = AnchorToDirection(x, y);
  m_current = entryAt(direction) != nullptr ? direction : kDirectionNone;
}

// In card mode a direction without a card, or any card still incomplete, leaves the current card
// as it was. The placed flag follows the choice's validity in both modes.
void CardContainer::selectByCollision(const CollisionChoice& choice) {
  if (mode() == kModeSelfDescribing) {
    if (CardEntry* entry = current())
      entry->chooseDisplayState(static_cast<int32_t>(choice.value), choice.direction, choice.valid);
  } else if (allReady() && entryAt(choice.direction) != nullptr) {
    m_current = choice.direction;
  }
  m_placed = choice.valid;
}

void CardContainer::setTextEngine(int32_t engineId, glyph::RenderRS* text) {
  if (engineId == m_textEngine && text == m_text) return;
  m_textEngine = engineId;
  m_text = text;
  for (const auto& card : m_cards) {
    if (card.second->card() != nullptr) card.second->card()->setTextEngine(engineId, text);
  }
}

// Only stored here; the current entry receives it at the next layout.
void CardContainer::setPosition(double lon, double lat, double height) {
  m_position[0] = lon;
  m_position[1] = lat;
  m_position[2] = height;
}

// True for an empty container as well.
bool CardContainer::allReady() const {
  for (const auto& card : m_cards) {
    if (!card.second->isComplete()) return false;
  }
  return true;
}

// The call that starts builds returns false even if they finish at once; readiness is reported by
// a later call. A container without cards counts as ready and uses up the single report.
bool CardContainer::requestBuilds() {
  if (!allReady()) {
    for (const auto& card : m_cards) {
      if (card.second->isComplete()) continue;
      card.second->setImageSource(m_factory);
      card.second->makeReady();
    }
    return false;
  }
  if (m_allReadyReported) return false;
  m_allReadyReported = true;
  return true;
}

// When nothing can be laid out, m_measure keeps its last value, so measureChanged sees no new
// difference.
void CardContainer::layout(vitrel::LayoutParameter* layout) {
  if (!m_placed || !allReady()) return;
  CardEntry* entry = current();
  if (entry == nullptr) return;
  entry->setPosition(m_position[0], m_position[1], m_position[2]);
  entry->setScale(m_scale * m_densityFactor);
  entry->layout(layout);
  m_measure = entry->measure();
}

bool CardContainer::drawCurrent(vitrel::LayoutParameter* layout, float x, float y, int32_t engineId,
                                glyph::RenderRS* text) {
  if (!m_placed || !allReady()) return false;
  CardEntry* entry = current();
  return entry != nullptr && entry->card() != nullptr && entry->card()->draw(layout, x, y, engineId, text);
}

// Decided at the first call and then kept; cards added afterwards do not alter it.
int32_t CardContainer::mode() {
  if (m_mode == kModeUnknown) {
    m_mode = m_cards.size() == 1 && m_cards.front().second->isSelfDescribing() ? kModeSelfDescribing : kModeCards;
  }
  return m_mode;
}

bool CardContainer::getCardRect(PlacemarkRect& rect) {
  CardEntry* entry = current();
  if (entry == nullptr) return false;
  // A self-describing card gives its rectangle without waiting for readiness.
  if (mode() == kModeCards && !allReady()) return false;
  if (mode() == kModeSelfDescribing) m_prepared = true;
  return entry->screenRect(rect, m_densityFactor);
}

std::string CardContainer::viewIdAt(float x, float y, float tolerance) const {
  const CardEntry* entry = current();
  if (!m_placed || !allReady() || entry == nullptr) return std::string();
  return entry->viewIdAt(x, y, tolerance);
}

bool CardContainer::measureChanged() const { return fabs(m_measure - m_previousMeasure) > kMeasureTolerance; }

void CardContainer::collectCardShapes(std::vector<CardCollisionGroup>& out) {
  // The groups of the last call are filled again in place, so that a card
  // whose shapes keep their count collects them without allocating.
  size_t used = 0;
  // The destructor cuts the list to the groups used on every return path, so an early return
  // leaves no stale groups from the last call.
  struct Trim {
    std::vector<CardCollisionGroup>& groups;
    const size_t& count;
    ~Trim() { groups.resize(count); }
  } trim{out, used};
  auto next = [&out, &used]() -> CardCollisionGroup& {
    if (used == out.size()) out.emplace_back();
    CardCollisionGroup& group = out[used++];
    // Moving the shapes out and back keeps their buffer while the other fields return to their
    // defaults.
    std::vector<CardShape> shapes = std::move(group.shapes);
    shapes.clear();
    group = CardCollisionGroup();
    group.shapes = std::move(shapes);
    return group;
  };
  if (m_cards.empty()) return;
  if (mode() == kModeSelfDescribing) {
    CardEntry* entry = current();
    if (entry == nullptr) return;
    std::vector<CardCollisionRect> rects;
    entry->collisionRects(rects);
    CardCollisionGroup& group = next();
    group.main = true;
    group.cascading = true;
    group.count = static_cast<int32_t>(rects.size());
    group.secondValue = 1;
    for (const CardCollisionRect& r : rects) {
      CardShape shape;
      shape.box.minX = r.left * m_densityFactor;
      shape.box.minY = r.top * m_densityFactor;
      shape.box.maxX = r.right * m_densityFactor;
      shape.box.maxY = r.bottom * m_densityFactor;
      shape.anchor = PlacemarkAnchor{entry->record()->effectiveAnchor[0], entry->record()->effectiveAnchor[1]};
      shape.direction = m_current;
      group.shapes.push_back(shape);
    }
    return;
  }
  if (!allReady()) return;
  // Each card's box: its layout box shifted by its anchor, at the density.
  std::vector<CardShape>& boxes = m_boxes;
  boxes.clear();
  PlacemarkRect all;
  for (const auto& card : m_cards) {
    PlacemarkRect box;
    card.second->screenRect(box, 1.0f);
    const double w = box.width();
    const double h = box.height();
    const CardItemRecord* r = card.second->record();
    CardShape shape;
    // Coordinates are relative to the placemark's point. A box 120 wide with anchor 0.5 and
    // density factor 2 runs from -120 to 120.
    shape.box.minX = (-w * r->effectiveAnchor[0]) * m_densityFactor;
    shape.box.minY = (-h * r->effectiveAnchor[1]) * m_densityFactor;
    shape.box.maxX = shape.box.minX + w * m_densityFactor;
    shape.box.maxY = shape.box.minY + h * m_densityFactor;
    shape.anchor = PlacemarkAnchor{r->effectiveAnchor[0], r->effectiveAnchor[1]};
    shape.direction = card.first;
    all.expand(shape.box.minX, shape.box.minY);
    all.expand(shape.box.maxX, shape.box.maxY);
    boxes.push_back(shape);
  }
  const CardItemRecord* first = m_cards.front().second->record();
  // The first card's record speaks for the whole group.
  auto fillBytes = [first](CardCollisionGroup& group) {
    group.cascadeCollision = first->cascadeCollision;
    group.overlap = first->overlap;
    group.mapOverlap = first->mapOverlap;
    group.reserved = first->reserved;
  };
  if (boxes.size() == 1) {
    CardCollisionGroup& group = next();
    group.main = true;
    group.cascading = true;
    group.count = 1;
    group.secondValue = 1;
    fillBytes(group);
    group.shapes.push_back(boxes.front());
    return;
  }
  // The centre of the union of all card boxes becomes the origin of the cascade boxes.
  const double cx = (all.minX + all.maxX) / 2;
  const double cy = (all.minY + all.maxY) / 2;
  const CardShape& f = boxes.front();
  CardCollisionGroup& main = next();
  main.main = true;
  main.count = 1;
  fillBytes(main);
  CardShape box;
  box.box.minX = 0.0;
  box.box.minY = 0.0;
  box.box.maxX = kGroupBoxSide;
  box.box.maxY = kGroupBoxSide;
  // The first card's anchor point relative to that centre, in units of the box side. With boxes
  // 0..100 (anchor 0) and -60..0 (anchor 1), the union is -60..100 and cx is 20, so anchor.x is (0
  // + 0 - 20) / 3, about -6.67.
  box.anchor.x = (f.box.minX + f.box.width() * f.anchor.x - cx) / kGroupBoxSide;
  box.anchor.y = (f.box.minY + f.box.height() * f.anchor.y - cy) / kGroupBoxSide;
  box.direction = f.direction;
  main.shapes.push_back(box);
  // (`main` may move when the next group is made.)
  CardCollisionGroup& cascade = next();
  cascade.cascading = true;
  cascade.count = static_cast<int32_t>(boxes.size());
  cascade.secondValue = 1;
  fillBytes(cascade);
  // Copies each shape, leaving m_boxes unshifted. In the example above the boxes become -20..80
  // and -80..-20.
  for (CardShape shape : boxes) {
    shape.box.minX -= cx;
    shape.box.maxX -= cx;
    shape.box.minY -= cy;
    shape.box.maxY -= cy;
    cascade.shapes.push_back(shape);
  }
}

}  // namespace veld
