/*
 * Ties one card item to its map label: it builds the card's data, places and lays out the label,
 * exchanges collision boxes and results, and answers taps. initCardItem reads the item's
 * parameters into the data and creates the label; update then resolves the position and stands the
 * label there. Collision results, position changes and rebuilds set a dirty flag that makes
 * isInView recompute its cached answer. The item record is shared and is written to as well as
 * read, for style state and click results.
 */
#include "map_modules/components/map_standard_card_component.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/map_card_component.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

// The style state a card label chooses its card's styles for now.
int32_t LabelStyleState(const IStandardCardLabels* labels, const BaseLabelItem* label) {
  return labels != nullptr && label != nullptr ? labels->labelStyleState(*label) : kCardLabelNoStyleState;
}

}  // namespace

MapStandardCardComponent::MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item,
                                                   std::shared_ptr<CardPositionConverter> converter)
    : MapComponent(kComponentKindStandardCard, nullptr), m_item(item), m_converter(std::move(converter)) {
  // The position methods use the converter without a null check, so there has to be one from here
  // on.
  if (!m_converter) m_converter = std::make_shared<DefaultCardPositionConverter>();
}

MapStandardCardComponent::MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item,
                                                   const vitrel::SmartPtr<MapData>& data,
                                                   std::shared_ptr<CardPositionConverter> converter)
    : MapStandardCardComponent(item, std::move(converter)) {
  setData(data);
}

bool MapStandardCardComponent::isCollisionReady(vitrel::Framework* framework, bool inLevelRange) const {
  (void)framework;
  (void)inLevelRange;
  // A pending collision state keeps the card ready even when it is hidden or has collision turned
  // off.
  return (m_collisionEnabled && hasCard() && m_visible) || m_collision.state().pending;
}

bool MapStandardCardComponent::isOnActiveFloor(vitrel::Framework* framework) const {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (!m_item || states == nullptr) return false;
  const vitrel::Value& building = states->GetValue(vitrel::kValueStateActiveBuildingId);
  uint64_t id = 0;
  // The kind and the exact size are checked before the bytes are copied, so a value of another
  // type is never read as an id.
  if (building.GetKind() != vitrel::kValueUint64 || building.GetSize() != sizeof id || building.Data() == nullptr) {
    return false;
  }
  memcpy(&id, building.Data(), sizeof id);
  if (id != m_item->buildingId) return false;
  const std::string floor = states->GetValue(vitrel::kValueStateActiveFloorName).ToString();
  const auto& floors = m_item->floorNames;
  // With no active floor name the card is not on the floor, even if the item's list holds an empty
  // name.
  return !floor.empty() && std::find(floors.begin(), floors.end(), floor) != floors.end();
}

void MapStandardCardComponent::setCollisionEnabled(bool enabled) {
  m_collisionEnabled = enabled;
  // Without collision no further result is expected to show the card, so the state is switched to
  // shown here.
  if (!enabled) m_collision.showWithoutCollision();
}

bool MapStandardCardComponent::collisionBox(StandardCardBox& box) const {
  // This exit leaves the caller's box untouched; past it, the box is overwritten even if the size
  // test at the end fails.
  if (!m_item || !m_data || m_states.immersiveHidden()) return false;
  double lon = 0.0, lat = 0.0, height = 0.0;
  getPosition(lon, lat, height);
  const vitrel::Vector3d lonLat{lon, lat, height};
  box = StandardCardBox();
  box.world = m_converter->toWorld(lonLat);
  box.coordType = m_converter->coordType(lonLat);
  // The label's laid-out card, else (while it has none) the item's size.
  const CMapCardComponent* card = m_label && m_owner.labels != nullptr ? m_owner.labels->labelCard(*m_label) : nullptr;
  // Both sides must be positive, so a card that has not been laid out yet falls back to the item's
  // size. That size is multiplied by m_scale, while the laid-out size is taken as it is.
  if (card != nullptr && card->getWidth() > 0.0f && card->getHeight() > 0.0f) {
    box.width = card->getWidth();
    box.height = card->getHeight();
  } else {
    box.width = static_cast<float>(m_item->width) * m_scale;
    box.height = static_cast<float>(m_item->height) * m_scale;
  }
  box.minZoom = static_cast<float>(m_item->minZoom);
  box.maxZoom = static_cast<float>(m_item->maxZoom);
  // A label with an icon competes with the fixed icon priority in place of the item's own.
  box.priority = m_label && m_owner.labels != nullptr && m_owner.labels->labelHasIcon(*m_label)
                     ? kStandardCardIconPriority
                     : m_item->priorityCode;
  box.sortKey = StandardCardSortKey(m_item->sortKey, m_item->sortRank);
  box.selected = m_selection.selected;
  return box.width > 0.0f && box.height > 0.0f;
}

bool MapStandardCardComponent::labelCollisionShapes(vitrel::Framework* framework,
                                                    std::vector<LabelCollisionShape>* shapes) {
  if (shapes == nullptr) return false;
  shapes->clear();
  if (!m_item || !m_label || m_states.immersiveHidden()) return false;
  // The label's collision state is refreshed before its shapes are requested, so that they are
  // taken from the refreshed state.
  m_label->RefreshCollisionState(framework);
  if (!m_label->GetCollisionShapes(framework, shapes) || shapes->empty()) return false;
  // Remembers which style state the shapes belong to; takeCollisionResult compares it before using
  // the secondary pairs.
  m_collision.recordFilledStyleState(LabelStyleState(m_owner.labels, m_label.Get()));
  return true;
}

void MapStandardCardComponent::takeCollisionResult(const StandardCardCollisionState& result) {
  if (m_collision.take(result)) m_dirty = true;
  if (m_data) m_data->hasCollisionResult = true;
  IStandardCardLabels* labels = m_owner.labels;
  if (!m_label || labels == nullptr) return;
  // The main pairs are queued whatever style state the label shows now, unlike the secondary ones
  // below.
  for (const auto& pair : result.mainPairs) labels->queueDisplayStateChange(*m_label, pair.first, pair.second);
  // The secondary boxes were listed for the style state of the last fill;
  // once the label shows another state they are not its boxes any more.
  if (m_collision.filledStyleState() != LabelStyleState(labels, m_label.Get())) return;
  for (const auto& pair : result.secondaryPairs) labels->queueDisplayStateChange(*m_label, pair.first, pair.second);
}

// Despite the name no zoom is compared: this is a horizon test, and update skips the card's layout
// when it returns true. A screen card is tested by its screen height, other cards by their world
// position.
bool MapStandardCardComponent::checkZoomThreshold(vitrel::Framework* framework) {
  if (!m_item) return false;
  if (m_data && m_data->kind == kScreenCardKind) {
    if (!m_hasScreenPoint) return false;
    return CardAboveHorizon(framework, m_owner.horizonLine, vitrel::Vector3d(), &m_screenY);
  }
  double lon = 0.0, lat = 0.0, height = 0.0;
  getPosition(lon, lat, height);
  return CardAboveHorizon(framework, m_owner.horizonLine, m_converter->toWorld({lon, lat, height}), nullptr);
}

bool MapStandardCardComponent::UpdateStyleData(int32_t styleState) {
  if (!m_item || !m_data) return false;
  // A display state other than -1 overrides the state passed in. With display state 2, calls with
  // 0 and then 1 both resolve to 2, so the second finds nothing to change.
  const int32_t state = m_selection.displayState != -1 ? m_selection.displayState : styleState;
  if (state == m_appliedState) return false;
  updateStyleState(state);
  m_appliedState = state;
  return true;
}

void MapStandardCardComponent::copyStateFrom(MapComponent* previous) {
  // The kind check is what makes the static_cast below valid.
  if (previous == nullptr || previous == this || previous->getKind() != kComponentKindStandardCard) return;
  const auto* other = static_cast<const MapStandardCardComponent*>(previous);
  // One of the two cards having this priority is enough to set the flag.
  const bool keepOwn = (m_item && m_item->priorityCode == kStandardCardOwnStatePriority) ||
                       (other->m_item && other->m_item->priorityCode == kStandardCardOwnStatePriority);
  StandardCardCarriedState carried;
  carried.state = other->m_selection.displayState;
  carried.selected = other->m_selection.selected;
  carried.secondItem = other->m_selection.secondItem;
  m_collision.copyFrom(other->m_collision, keepOwn, carried);
}

void MapStandardCardComponent::commitState(vitrel::Framework* framework) {
  (void)framework;
  StandardCardCarriedState& carried = m_collision.carried();
  if (!carried.pending) return;
  // Cleared before anything else, so a carried state is committed at most once.
  carried.pending = false;
  m_states.stateAnimationEnded();
  // The animation is ended in any case, but the selection is restored only if the earlier card was
  // selected with a display state.
  if (carried.state == -1 || !carried.selected) return;
  // Applied without animation, which sets the transition time to 0: the card goes straight to the
  // state its predecessor showed.
  setDisplayState(carried.state, true, false);
  m_selection.selected = carried.selected;
  m_selection.secondItem = carried.secondItem;
}

MapStandardCardComponent::~MapStandardCardComponent() {
  // The card's POI is gone: labels copied from its label (a kept smart-map
  // highlight) are dropped at their next collection.
  if (m_label) m_label->smart_map.disableWord = kLabelDisabledRemoved;
}

void MapStandardCardComponent::initCardItem(vitrel::Framework* framework, bool rebuild) {
  if (!m_item) return;
  m_framework = framework;
  ++m_builds;
  // Without a rebuild the existing data object is updated in place, so holders of it see the new
  // values, and fields not assigned below keep theirs.
  if (rebuild || !m_data) {
    ++m_rebuilds;
    m_data = vitrel::MakeSmart<StandardCardData>();
  }
  StandardCardData& d = *m_data;
  d.minZoom = m_item->minZoom;
  d.maxZoom = m_item->maxZoom;
  d.clickParams = m_item->params;
  d.text = m_item->text;
  d.display = m_display;
  m_states.readInitialAlpha(*m_item);
  const StandardCardProperties properties = ReadStandardCardProperties(m_item->params);
  // A card whose "poiInfo" sets "poiFlag" answers taps as a POI, under
  // the info's "poiId".
  d.poi = properties.hasPoiInfo && properties.poiFlag;
  if (properties.hasPoiInfo) m_item->poiId2 = properties.poiId2;
  // A traffic event that is not given leaves the earlier setting alone, whereas a missing
  // immersive entrance is set to false.
  if (properties.trafficEvent.given) m_states.setTrafficEvent(properties.trafficEvent.on);
  m_states.setImmersiveEntrance(properties.immersiveEntrance.or_(false));
  m_labelHeight = properties.hasLabelHeight ? properties.labelHeight : kNoLabelHeight;
  m_itemChanged = false;
  m_dirty = true;
  // An existing label is kept unless a rebuild is asked for. If creation fails, update tries
  // again.
  if (rebuild || !m_label) makeLabel(framework);
}

bool MapStandardCardComponent::makeLabel(vitrel::Framework* framework) {
  if (m_owner.labels == nullptr || !m_item) return false;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // The zoom is cut to a whole level, so 14.9 gives 14; without a state machine the level is -1.
  const int32_t level = states != nullptr ? static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateZoom)) : -1;
  BaseLabelItemRef label = m_owner.labels->createCardLabel(framework, *m_item, level);
  if (!label) {
    CARD_LOGI("[this=%p]card init error poiId:%zu bytes state:%d level:%d", static_cast<void*>(this),
              m_item->poiId.size(), m_item->state, level);
    // m_label is assigned only on success, so a failed rebuild keeps the label the card already
    // had.
    return false;
  }
  m_label = label;
  return true;
}

void MapStandardCardComponent::updatePosition(double lon, double lat, double height) {
  m_lon = lon;
  m_lat = lat;
  m_height = height;
  m_positionSet = true;
  m_dirty = true;
}

void MapStandardCardComponent::getPosition(double& lon, double& lat, double& height) const {
  // The item's own position applies until updatePosition is called; after that the stored one
  // wins, even if the item's changes.
  if (!m_positionSet && m_item) {
    lon = m_item->lon;
    lat = m_item->lat;
    height = m_item->height3;
    return;
  }
  lon = m_lon;
  lat = m_lat;
  height = m_height;
}

void MapStandardCardComponent::updateStyleState(int32_t state) {
  m_styleState = state;
  // The state is written to the shared item as well, where createCardLabel receives it with the
  // next label.
  if (m_item) m_item->state = state;
}

void StandardCardOwnerData::setExternalParam(const std::string& key, const std::string& value) {
  // An existing key is updated in place, so keys stay unique and keep the order of their first
  // insertion.
  for (auto& entry : external) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  external.emplace_back(key, value);
}

bool MapStandardCardComponent::isInView(float zoom) const {
  const int32_t z = static_cast<int32_t>(zoom);
  // The answer is cached per whole zoom level: 14.2 and 14.8 both use level 14, so the second call
  // returns the stored result unless the card is dirty or refreshes every frame.
  if (!m_states.viewRefreshEveryFrame() && !m_dirty && z == m_lastZoom) return m_lastInView;
  m_dirty = false;
  m_lastZoom = z;
  m_lastInView = false;
  if (!m_data) return false;
  // Both ends are inclusive: limits of 10 and 14 accept zoom 14.9, which is cut to 14.
  m_lastInView = z >= m_data->minZoom && z <= m_data->maxZoom;
  return m_lastInView;
}

vitrel::SmartPtr<StandardCardData> MapStandardCardComponent::hitTestCard(float zoom, int32_t /*code*/, float x, float y,
                                                                         std::string& elementId) {
  if (!m_data || !m_item || !m_data->clickable || !m_data->shown || !m_visible || !m_collision.state().visible ||
      m_states.immersiveHidden()) {
    return nullptr;
  }
  if (!isInView(zoom) || !m_hasScreenPoint) return nullptr;
  // The label's laid-out card placed by its anchor, else (while it has
  // none) a box of the item's size centred on the screen point.
  CMapCardComponent* card = m_label && m_owner.labels != nullptr ? m_owner.labels->labelCard(*m_label) : nullptr;
  const bool laidOut = card != nullptr && card->getWidth() > 0.0f && card->getHeight() > 0.0f;
  const float w = laidOut ? card->getWidth() : static_cast<float>(m_item->width) * m_scale;
  const float h = laidOut ? card->getHeight() : static_cast<float>(m_item->height) * m_scale;
  // Written as a negated test so that a size that is not a number is refused too.
  if (!(w > 0.0f && h > 0.0f)) return nullptr;
  const float ax = laidOut ? card->pose().getAnchorX() : 0.5f;
  const float ay = laidOut ? card->pose().getAnchorY() : 0.5f;
  // The anchor is a fraction of the size: a 100 by 40 card anchored at 0.5, 0.5 on point (200,
  // 300) has its left edge at 150 and its top at 280.
  const float cardLeft = m_screenX - ax * w;
  const float cardTop = m_screenY - ay * h;
  if (x < cardLeft - kTapTolerance || x > cardLeft + w + kTapTolerance || y < cardTop - kTapTolerance ||
      y > cardTop + h + kTapTolerance) {
    return nullptr;
  }
  StandardCardClickArbiter* arbiter = m_owner.clickArbiter;
  // The arbiter can take the tap away from this card; items whose templateFlag is 1 are not put to
  // it.
  if (arbiter != nullptr && m_item->templateFlag != 1 && arbiter->claimsClick(*m_item)) return nullptr;
  // The view tapped names the element; off the views, the item's template.
  elementId.clear();
  const float cardScale = laidOut && card->pose().scale() > 0.0f ? card->pose().scale() : 1.0f;
  // The tap is converted to the card's unscaled coordinates: 30 pixels from the left edge at scale
  // 2 becomes 15. If no view names an element, the item's template text is used, or its id text
  // when that is empty.
  if (!laidOut || !card->click(elementId, (x - cardLeft) / cardScale, (y - cardTop) / cardScale, 0, cardScale) ||
      elementId.empty()) {
    elementId = m_item->templateText.empty() ? m_item->idText : m_item->templateText;
  }
  m_item->clickResultCode = m_states.clickCode();
  bool stored = false;
  for (auto& property : m_item->clickProperties) {
    if (property.first == kClickDivIdKey) {
      property.second = elementId;
      stored = true;
    }
  }
  // Appended only when no property had the key, so repeated taps do not grow the list.
  if (!stored) m_item->clickProperties.emplace_back(kClickDivIdKey, elementId);
  // The height the label was stood at, in world units.
  m_item->clickHeightMetres = static_cast<int32_t>(m_labelWorldHeight * kClickMetresPerWorldUnit);
  // Comes after the click fields are written, so the arbiter receives an item that already carries
  // this tap's result.
  if (arbiter != nullptr && (m_data->clickFlags & StandardCardData::kFlagPoiClick) != 0) arbiter->onPoiClick(*m_item);
  return m_data;
}

void MapStandardCardComponent::update(vitrel::LayoutParameter* layout) {
  if (!m_item) return;
  // The immersive state is brought up to date before it is tested below, so a change takes effect
  // in this same update.
  m_states.checkImmersive(m_item->poiId);
  m_states.restorePriority(*m_item);
  if (m_states.immersiveHidden() || m_states.filtered()) return;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : m_framework;
  if (checkZoomThreshold(framework)) return;
  ++m_layouts;
  // Creates the label late if initCardItem could not, for example because no label owner was set
  // at that time.
  if (!m_label && !makeLabel(framework)) return;
  if (m_owner.labels == nullptr) return;
  double lon = 0.0;
  double lat = 0.0;
  double height = 0.0;
  getPosition(lon, lat, height);
  // A label height stands a card at its item's position that high; a
  // position of its own keeps its height.
  if (m_labelHeight >= 0.0 && !m_positionSet) height = m_labelHeight;
  const vitrel::Vector3d world = m_converter->toWorld({lon, lat, height});
  // If the label cannot be placed, it is not laid out and the world height used for click results
  // stays that of the last successful placement.
  if (!m_owner.labels->placeCardLabel(framework, *m_label, world)) return;
  m_labelWorldHeight = world.z;
  m_label->LayoutWithAlpha(layout, static_cast<float>(m_states.alpha()));
}

void MapStandardCardComponent::setDisplayState(int32_t state, bool apply, bool animate) {
  m_selection.displayState = state;
  // Without apply the state is only remembered; the next UpdateStyleData call gives it precedence
  // over the state it is passed.
  if (!apply) return;
  m_selection.transitionMs = animate ? kDisplayTransitionMs : 0;
  updateStyleState(state);
}

void MapStandardCardComponent::closeSection(const std::string& sectionId, int32_t mode) {
  (void)mode;
  // Identifiers are appended in call order without a duplicate check, so closing a section twice
  // lists it twice.
  m_closedSections.push_back(sectionId);
}

}  // namespace veld
