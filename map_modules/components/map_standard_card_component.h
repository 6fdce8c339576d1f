// The standard card component: one card built from a card item record
// (template, size, parameters, position) and shown on the map, with its
// style state, visibility, scale, zoom range and tap test. Style-driven
// overlay items own one each.
//
// Placeholder: the card layout engine is not built, so the card is a box
// of the card item's size centred on the screen point its owner hands it,
// holding one element named by the card item's template text (its id text
// without template). initCardItem makes the card data from the card item
// and counts builds; update draws nothing and counts layouts; external
// parameters, click rectangles and cluster steps are kept as given. Card
// collision shapes and track information are not offered yet: the card
// fills no collision item, and it counts as ready for collision once its
// card data is built and it is visible.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/standard_card_states.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponentToken;

// Key and value pairs in the order they were given.
using CardParamList = std::vector<std::pair<std::string, std::string>>;

// What a card is built from.
class CardItemRecord : public vitrel::RefCounted {
 public:
  std::string idText;
  int32_t width = 0;
  int32_t height = 0;
  std::string templateText;
  std::string secondTemplateText;
  std::string trackName;
  // The display priority (collision).
  int32_t priorityCode = 0;
  // The collision sort key; 0 derives it from the rank (StandardCardSortKey).
  uint64_t sortKey = 0;
  float sortRank = 0.0f;
  // What the last accepted click reported: its result code and the
  // properties (the id of the element hit under kClickDivIdKey).
  int32_t clickResultCode = 0;
  CardParamList clickProperties;
  std::string poiId;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t state = 0;
  CardParamList params;
  double lon = 0.0;
  double lat = 0.0;
  double height3 = 0.0;
  double worldX = 0.0;
  double worldY = 0.0;
  float pairA[2] = {0.0f, 0.0f};
  float pairB[2] = {0.0f, 0.0f};
  int32_t extraInt = 0;
  std::string text;
};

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

class MapStandardCardComponent : public MapComponent {
 public:
  // The key under which a tapped card keeps the id of its clicked element.
  static constexpr const char* kClickDivIdKey = "smartmap_clickDivId";
  // How far outside its box a tap still hits the card, in pixels.
  static constexpr float kTapTolerance = 25.0f;
  // The transition an animated display state change runs, in ms.
  static constexpr int32_t kDisplayTransitionMs = 600;

  explicit MapStandardCardComponent(const vitrel::SmartPtr<CardItemRecord>& item);
  ~MapStandardCardComponent() override;
  MapStandardCardComponent(const MapStandardCardComponent&) = delete;
  MapStandardCardComponent& operator=(const MapStandardCardComponent&) = delete;

  // The card item, and taking a new one (built at the next initCardItem).
  CardItemRecord* getCardItem() const { return m_item.Get(); }
  void setCardItem(const vitrel::SmartPtr<CardItemRecord>& item) { m_item = item; }
  void markCardItemChanged() { m_itemChanged = true; }
  bool isCardItemChanged() const { return m_itemChanged; }
  // Builds the card data from the card item: new data when `rebuild` or
  // none yet, else the current data updated in place.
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
  void setOwnerObject(void* object) { m_ownerObject = object; }
  void setTokenHandler(CMapCardComponentToken* handler) { m_token = handler; }
  CMapCardComponentToken* getTokenHandler() const { return m_token; }
  void setCollisionRefresh(bool on) { m_collisionRefresh = on; }
  bool getCollisionRefresh() const { return m_collisionRefresh; }
  bool canCollision() const { return true; }
  void setExternalParam(const std::string& key, const std::string& value);
  const CardParamList& getExternalParams() const { return m_external; }
  int32_t getStepCount() const { return m_step; }
  void setStep(int32_t step) { m_step = step; }
  void setClickRects(const std::vector<float>& rects) { m_clickRects = rects; }
  void setClickBounds(const std::vector<float>& bounds) { m_clickBounds = bounds; }

  // The card's anchor on the screen for this frame.
  void setScreenPoint(float x, float y) {
    m_screenX = x;
    m_screenY = y;
    m_hasScreenPoint = true;
  }
  bool isInView(float zoom) const override;
  // Smart-map collision: whether the card may have a collision item now
  // (see above), whether it pops up by itself, and the label item that
  // hears of its collision results (null: none).
  bool isCollisionReady(vitrel::Framework* framework, bool inLevelRange) const;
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
  // the card is clickable, shown and in range at `zoom`; the id of the
  // element hit goes to `elementId`.
  vitrel::SmartPtr<StandardCardData> hitTestCard(float zoom, int32_t code, float x, float y, std::string& elementId);
  // The card's rule states (alpha, clicks, state animations, filter,
  // immersive view, view test refresh).
  StandardCardStates& states() { return m_states; }
  const StandardCardStates& states() const { return m_states; }
  // Placeholder: draws nothing; counts the layouts. Restores the saved
  // priority once a lifting state animation ended; a card hidden by its
  // immersive view or filtered is not laid out.
  void update(vitrel::LayoutParameter* layout) override;
  // Placeholder: the card is not drawn; `update` counts instead.
  void layout(vitrel::LayoutParameter* layout) override { (void)layout; }
  // Drops the card data (the next initCardItem builds it again).
  void clearData() override {
    m_data = nullptr;
    m_dirty = true;
  }
  int32_t getLayoutCount() const { return m_layouts; }

 private:
  vitrel::SmartPtr<CardItemRecord> m_item;
  vitrel::SmartPtr<StandardCardData> m_data;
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
  void* m_ownerObject = nullptr;
  CMapCardComponentToken* m_token = nullptr;
  bool m_collisionRefresh = false;
  CardParamList m_external;
  int32_t m_step = -1;
  std::vector<float> m_clickRects;
  std::vector<float> m_clickBounds;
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
};

}  // namespace veld
