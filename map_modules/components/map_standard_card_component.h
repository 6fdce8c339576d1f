// The standard card component: one card built from a card item record
// (template, size, parameters, position) and shown on the map, with its
// style state, visibility, scale, zoom range and tap test. Style-driven
// overlay items own one each.
//
// The card is its label's card: initCardItem makes the card data from the
// card item and counts builds; its label comes from the owner's label
// maker (IStandardCardLabels: the view's, over its label styles), whose
// card (the label style's POI card, else the name-and-icon card of the
// item's text) the card layout engine lays out. Update stands the label at
// the card's world point (a "labelHeight" property lifts a card at its
// item's position) and lays it out; the card's box for collision and taps
// is the laid-out card placed by its anchor at the card's screen point
// (the card item's size while the label's card is not laid out yet), and a
// tap answers the id of the card's view under it (the item's template
// text, else its id text, off the views). The card reads its traffic-event
// flag from the item's property table; external parameters, click
// rectangles and cluster steps are kept as given (the owner's data). A
// collision owner (the overlays' and the smart-map mediator) fills the
// card's item through FillStandardCardCollision (collision/smartmap/):
// placed at its anchor through the owner's position converter and sized by
// the label's card boxes, whose listing also builds the label's card;
// track information is not offered yet.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/label_collision_state.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/standard_card/card_item_record.h"
#include "map_modules/components/standard_card/standard_card_collision.h"
#include "map_modules/components/standard_card/standard_card_position.h"
#include "map_modules/components/standard_card/standard_card_properties.h"
#include "map_modules/components/standard_card_states.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;
class CMapCardComponentToken;

// The built card's data: what taps, collision and POI queries read.
class StandardCardData : public vitrel::RefCounted {
 public:
  static constexpr uint32_t kFlagPoiClick = 1u << 4;

  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  bool clickable = true;
  bool shown = true;
  bool display = true;
  bool poi = false;
  uint32_t clickFlags = 0;
  int32_t eventCode = 0;
  float scale = 1.0f;
  int32_t renderMode = 0;
  int32_t kind = 0;
  // The card's parameters for a click, in the order of the card item.
  CardParamList clickParams;
  std::string bizExtInfo;
  std::string text;
  std::string styleIdText;
  bool paramsMark = false;
  bool hasCollisionResult = false;
};

// What a selection set on a card: its display state (-1: none), the
// transition the last applied state started (ms, 0: none), its selected
// and second item flags.
struct CardSelectionState {
  int32_t displayState = -1;
  int32_t transitionMs = 0;
  bool selected = false;
  bool secondItem = false;
};

// The view's click arbiter: it may claim a card's click for the view's own
// handling (the card then refuses it), and hears of accepted POI clicks
// (cards whose data carries StandardCardData::kFlagPoiClick).
class StandardCardClickArbiter {
 public:
  virtual ~StandardCardClickArbiter() = default;
  virtual bool claimsClick(const CardItemRecord& item) = 0;
  virtual void onPoiClick(const CardItemRecord& item) = 0;
};

// The card label of a standard card comes from the labels, which sit
// above the cards: the view hands its card owners a maker of them, and the
// card asks it for its label and to stand the label where the card stands.
// The style state of a card label without a card, and the display value
// that clears an element's state.
inline constexpr int32_t kCardLabelNoStyleState = -1;
inline constexpr int32_t kCardLabelNoDisplayValue = -1;

class IStandardCardLabels {
 public:
  virtual ~IStandardCardLabels() = default;
  // A new card label for `item` at the zoom level `level` (-1: unknown):
  // its style, card, text, zoom range and the setup its property table
  // asks for (which also writes the item's resolved style-map key, scale
  // factor and indoor data back); null when the labels make none.
  virtual BaseLabelItemRef createCardLabel(vitrel::Framework* framework, CardItemRecord& item, int32_t level) = 0;
  // Stands `label` at the world point `world` (x, y, height in world
  // units); false when the view cannot place it this frame.
  virtual bool placeCardLabel(vitrel::Framework* framework, BaseLabelItem& label, const vitrel::Vector3d& world) = 0;
  // Whether a label it made shows an icon.
  virtual bool labelHasIcon(const BaseLabelItem& label) const {
    (void)label;
    return false;
  }
  // The style state a label it made chooses its card's styles for now
  // (kCardLabelNoStyleState: none).
  virtual int32_t labelStyleState(const BaseLabelItem& label) const {
    (void)label;
    return kCardLabelNoStyleState;
  }
  // Queues a display-state change of the element `elementId` of the card
  // of a label it made to `value` (kCardLabelNoDisplayValue: none),
  // applied at the card's next layout.
  virtual void queueDisplayStateChange(BaseLabelItem& label, int32_t elementId, int32_t value) {
    (void)label;
    (void)elementId;
    (void)value;
  }
  // The card a label it made shows now (null before it has one).
  virtual CMapCardComponent* labelCard(BaseLabelItem& label) const {
    (void)label;
    return nullptr;
  }
};

// What the card's owner keeps on it and hands it: the owner object, the
// theme token handler, external parameters in the order set, click
// rectangles and bounds, the cluster step, the view's horizon line and
// click arbiter (none: no horizon test, clicks never claimed).
struct StandardCardOwnerData {
  void* ownerObject = nullptr;
  CMapCardComponentToken* token = nullptr;
  bool collisionRefresh = false;
  CardParamList external;
  int32_t step = -1;
  std::vector<float> clickRects;
  std::vector<float> clickBounds;
  CardHorizonLine horizonLine;
  StandardCardClickArbiter* clickArbiter = nullptr;
  // The view's maker of card labels (not owned); none: the card has no
  // label and draws nothing.
  IStandardCardLabels* labels = nullptr;
  // Sets `key` (the first entry of it) or appends it.
  void setExternalParam(const std::string& key, const std::string& value);
};

class MapStandardCardComponent : public MapComponent {
 public:
  // The key under which a tapped card keeps the id of its clicked element.
  static constexpr const char* kClickDivIdKey = "smartmap_clickDivId";
  // How far outside its box a tap still hits the card, in pixels.
  static constexpr float kTapTolerance = 25.0f;
  // The transition an animated display state change runs, in ms.
  static constexpr int32_t kDisplayTransitionMs = 600;

  // Metres per world unit of a clicked label's height.
  static constexpr double kClickMetresPerWorldUnit = 0.149291;
  // No "labelHeight" property: the card stands at its position's height.
  static constexpr double kNoLabelHeight = -1.0;

  // The card kind of a card placed on the screen (not projected).
  static constexpr int32_t kScreenCardKind = 2;

  // Without a converter the card takes the engine's level-20 world.
  explicit MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item,
                                    std::shared_ptr<CardPositionConverter> converter = nullptr);
  // A card that shows a scene data item (a smart-map point): the item is
  // the component's data, by which the scene orders, layers and picks it.
  MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item, const vitrel::SmartPtr<MapData>& data,
                           std::shared_ptr<CardPositionConverter> converter = nullptr);
  ~MapStandardCardComponent() override;
  MapStandardCardComponent(const MapStandardCardComponent&) = delete;
  MapStandardCardComponent& operator=(const MapStandardCardComponent&) = delete;

  // The card item, and taking a new one (built at the next initCardItem).
  CardItemRecord* getCardItem() const { return m_item.Get(); }
  void setCardItem(const vitrel::SmartPtr<CardItemRecord>& item) { m_item = item; }
  void markCardItemChanged() { m_itemChanged = true; }
  bool isCardItemChanged() const { return m_itemChanged; }
  // Builds the card data from the card item: new data when `rebuild` or
  // none yet, else the current data updated in place; with the owner's
  // label maker, a new label when `rebuild` or none yet (a label that
  // cannot be made is logged, the card keeps the label it had).
  void initCardItem(vitrel::Framework* framework, bool rebuild);
  int32_t getBuildCount() const { return m_builds; }
  int32_t getRebuildCount() const { return m_rebuilds; }
  bool hasCard() const { return static_cast<bool>(m_data); }
  StandardCardData* getCardData() const { return m_data.Get(); }
  vitrel::SmartPtr<StandardCardData> takeCardData() {
    m_dirty = true;
    return std::move(m_data);
  }
  void setCardData(const vitrel::SmartPtr<StandardCardData>& data) {
    m_data = data;
    m_dirty = true;
  }

  void updatePosition(double lon, double lat, double height);
  // The position set, else (none set yet) the card item's.
  void getPosition(double& lon, double& lat, double& height) const override;
  void updateStyleState(int32_t state);
  int32_t getStyleState() const { return m_styleState; }
  void setCardState(int32_t state) { m_cardState = state; }
  int32_t getCardState() const { return m_cardState; }
  void setVisible(bool visible) { m_visible = visible; }
  bool isVisible() const { return m_visible; }
  void setNeedUpdate(bool on) { m_needUpdate = on; }
  bool isNeedUpdate() const { return m_needUpdate; }
  void setScale(float scale) { m_scale = scale; }
  float getScale() const { return m_scale; }
  void setDisplay(bool display) { m_display = display; }
  bool getDisplay() const { return m_display; }
  void setAnchorOffset(float x, float y) {
    m_anchorOffset[0] = x;
    m_anchorOffset[1] = y;
  }
  StandardCardOwnerData& owner() { return m_owner; }
  const StandardCardOwnerData& owner() const { return m_owner; }

  // Whether the view's active building (value state 43) is the card's and
  // its active floor (value state 42, not empty) one of the card's floors.
  bool isOnActiveFloor(vitrel::Framework* framework) const;
  // The card's anchor on the screen for this frame.
  void setScreenPoint(float x, float y) {
    m_screenX = x;
    m_screenY = y;
    m_hasScreenPoint = true;
  }
  bool isInView(float zoom) const override;
  // Smart-map collision: whether the card may have a collision item now
  // (its card built and shown with collision on, or a result still to
  // apply), whether it pops up by itself, and the label item that hears of
  // its collision results (null: none).
  bool isCollisionReady(vitrel::Framework* framework, bool inLevelRange) const;
  // Off: the card shows without collision (a pending shown result).
  void setCollisionEnabled(bool enabled);
  // What the card's collision item is made of: its box at its anchor
  // (false without card, while hidden by its immersive view or without
  // size; a built card fills the box even without size of its own). The
  // view's collision mediator fills the item from it.
  bool collisionBox(StandardCardBox& box) const;
  // The card's label lists its card boxes for the collision item: the
  // label's collision side takes this frame's card rectangles, posting its
  // card's build while it has none. False without card item or label,
  // while hidden by its immersive view, or while the label has no boxes
  // yet (its card still building): the owner asks again in a later frame.
  bool labelCollisionShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes);
  // Keeps a result; a changed shown flag makes the view test run again.
  // Each main pair (element id, value) is queued on the label as a
  // display-state change; the secondary pairs too while the label shows
  // the style state its boxes were last listed in.
  void takeCollisionResult(const StandardCardCollisionState& result);
  const StandardCardCollision& collision() const { return m_collision; }
  // True while the card's anchor lies above the view's horizon line (the
  // card is then not laid out).
  bool checkZoomThreshold(vitrel::Framework* framework) override;
  // The component's own display state wins over the style's; true when
  // that changed the state applied.
  bool UpdateStyleData(int32_t styleState) override;
  // Takes over the display state of the standard card it replaces, and
  // applies it (once).
  void copyStateFrom(MapComponent* previous) override;
  void commitState(vitrel::Framework* framework) override;
  void setAutoPop(bool autoPop) { m_autoPop = autoPop; }
  bool isAutoPop() const { return m_autoPop; }
  // The display state the card shows: set, and applied as its style state
  // when `apply` (with the card transition first when `animate`).
  void setDisplayState(int32_t state, bool apply, bool animate);
  void setSelected(bool selected) { m_selection.selected = selected; }
  void setSecondItemFlag(bool on) { m_selection.secondItem = on; }
  const CardSelectionState& getSelectionState() const { return m_selection; }
  // Closes one section of the card (the section's id and a close mode).
  void closeSection(const std::string& sectionId, int32_t mode);
  const std::vector<std::string>& getClosedSections() const { return m_closedSections; }
  void setLabelItem(const BaseLabelItemRef& label) { m_label = label; }
  BaseLabelItem* getLabelItem() const { return m_label.Get(); }
  // The card data when (x, y) lies on the card within the tolerance and
  // the card is clickable, shown (by its owner and by collision) and in
  // range at `zoom`, unless the view's click arbiter claims the click; the
  // id of the element hit goes to `elementId`.
  vitrel::SmartPtr<StandardCardData> hitTestCard(float zoom, int32_t code, float x, float y, std::string& elementId);
  // The card's rule states (alpha, clicks, state animations, filter,
  // immersive view, view test refresh).
  StandardCardStates& states() { return m_states; }
  const StandardCardStates& states() const { return m_states; }
  // Whether the card's rule states keep it off the map: hidden while its
  // POI's immersive view is ready, or filtered by the mode rule.
  bool hiddenByCardState() const { return m_states.immersiveHidden() || m_states.filtered(); }
  // Counts the layouts and lays the card's label out (made first when
  // there is none), stood at the card's position with the card's alpha.
  // Restores the saved priority once a lifting state animation ended; a
  // card hidden by its immersive view, filtered or above the horizon is
  // not laid out.
  void update(vitrel::LayoutParameter* layout) override;
  // Nothing: `update` lays the label out.
  void layout(vitrel::LayoutParameter* layout) override { (void)layout; }
  // Drops the card data (the next initCardItem builds it again).
  void clearData() override {
    m_data = nullptr;
    m_dirty = true;
  }
  int32_t getLayoutCount() const { return m_layouts; }

 private:
  // Asks the owner's label maker for a label; false without one.
  bool makeLabel(vitrel::Framework* framework);

  vitrel::SmartPtr<CardItemRecord> m_item;
  vitrel::SmartPtr<StandardCardData> m_data;
  std::shared_ptr<CardPositionConverter> m_converter;
  vitrel::Framework* m_framework = nullptr;
  bool m_positionSet = false;
  bool m_itemChanged = false;
  int32_t m_builds = 0;
  int32_t m_rebuilds = 0;
  double m_lon = 0.0;
  double m_lat = 0.0;
  double m_height = 0.0;
  int32_t m_styleState = 0;
  int32_t m_cardState = 0;
  bool m_visible = true;
  bool m_needUpdate = false;
  float m_scale = 1.0f;
  bool m_display = true;
  float m_anchorOffset[2] = {0.0f, 0.0f};
  StandardCardOwnerData m_owner;
  double m_labelHeight = kNoLabelHeight;
  // The world height the label was last stood at.
  double m_labelWorldHeight = 0.0;
  float m_screenX = 0.0f;
  float m_screenY = 0.0f;
  bool m_hasScreenPoint = false;
  int32_t m_layouts = 0;
  StandardCardStates m_states;
  mutable bool m_dirty = true;
  mutable bool m_lastInView = false;
  mutable int32_t m_lastZoom = -1;
  bool m_autoPop = true;
  CardSelectionState m_selection;
  std::vector<std::string> m_closedSections;
  BaseLabelItemRef m_label;
  StandardCardCollision m_collision;
  bool m_collisionEnabled = true;
  int32_t m_appliedState = -1;
};

}  // namespace veld
