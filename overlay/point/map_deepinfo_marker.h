// Card markers: the information card of a deep-info item or of a point item.
//
// A marker keeps one card per display state (a card key of marker state and
// sub-state), each built from a card description (CardMarkerInfo: XML,
// parameters, anchor, offset, options). On every layout it decides whether
// the card is rebuilt from its XML, only updated in its changed parameters,
// or left alone; it hands the card the textures of other overlay items,
// places it, draws a card given by a layout text (directly, or once into
// its frame buffer and then from that texture for a frame-layer card),
// answers hit tests against it and publishes a record of it
// (CardMarkerRecord) while it is shown.
//
// MapCardMarkerBase holds the common state, MapDeepInfoCardMarker the cards,
// MapDeepInfoMarker is the handle items hold. The marker reaches the view
// through its host (ICardMarkerHost), and its lock and display level limits
// through its owner overlay. Operations of a marker created thread-safe run
// under the owner overlay's mutex; without an owner they run unlocked.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_card_component.h"
#include "overlay/point/card_marker_host.h"
#include "overlay/point/deepinfo_card_placement.h"
#include "overlay/point/deepinfo_card_settings.h"
#include "overlay/point/point_card_marker.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace qtk {
class Mutex;
}  // namespace qtk

namespace zrc {
class IMapTextureCache;
}  // namespace zrc

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponentToken;
class MapBaseOverlay;
class MapOverlayProxy;
class ThemeHandlerFactory;

// The card event dispatcher of a marker: the card events the marker's
// cards send (an event for the views the values name) go through the view's
// card event bus to the views of the marker's current card. It keeps the
// last `capacity` events it was given and its flag: set when a view took
// one, cleared by the marker's next layout.
class CardEventDispatcher {
 public:
  CardEventDispatcher(void* owner, int32_t capacity) : m_owner(owner), m_capacity(capacity) {}
  void clear() {
    m_events.clear();
    m_flag = false;
  }
  void setContext(void* context) { m_context = context; }
  bool getFlag() const { return m_flag; }
  void setFlag(bool flag) { m_flag = flag; }
  void clearFlag() { m_flag = false; }
  // Sends `event` to the views of `card` that `values` name, through `bus`
  // (at once without one); true when a view took it. Without a card
  // nothing is sent.
  bool dispatch(const vitrel::SmartPtr<CardEventBus>& bus, const vitrel::SmartPtr<CMapCardComponent>& card,
                const std::string& event, const std::vector<std::string>& values, void* extra, int32_t kind);
  size_t queued() const { return m_events.size(); }
  const std::vector<std::string>& events() const { return m_events; }

 private:
  void* m_owner;
  int32_t m_capacity;
  void* m_context = nullptr;
  bool m_flag = false;
  std::vector<std::string> m_events;
};

// The anchor code of a card anchor (the collision core's anchor classes).
int32_t CardAnchorCode(float x, float y);

class MapCardMarkerBase : public vitrel::RefCounted {
 public:
  MapCardMarkerBase(int32_t id, bool threadSafe);
  ~MapCardMarkerBase() override = default;
  MapCardMarkerBase(const MapCardMarkerBase&) = delete;
  MapCardMarkerBase& operator=(const MapCardMarkerBase&) = delete;

  virtual int32_t getKind() const = 0;
  virtual void setOwner(MapBaseOverlay* owner) = 0;
  MapBaseOverlay* getOwner() const { return m_owner; }
  MapOverlayProxy* getOwnerProxy() const;
  qtk::Mutex* getLock() const;
  bool isThreadSafe() const { return (m_flags & 1u) != 0; }

  // Negative values are ignored.
  void setStateIndex(int32_t index) {
    if (index >= 0) m_stateIndex = index;
  }
  int32_t getStateIndex() const { return m_stateIndex; }
  void setFocusFlag(bool on);
  bool getFocusFlag() const;
  void setValue28(int32_t value);
  int32_t getValue28() const;
  void setId(int32_t id);
  int32_t getId() const;
  void setEnabled(bool on);
  bool isEnabled() const;
  void setFlag38(bool on);
  bool getFlag38() const;
  void setHittable(bool on);
  bool isHittable() const;
  // Narrowed to the owner overlay's range when there is an owner.
  void setDisplayLevel(double minimum, double maximum);
  void getDisplayLevel(double& minimum, double& maximum) const;
  void setPositionRaw(const vitrel::Vector3d& point);
  void getPositionRaw(vitrel::Vector3d& point) const;
  vitrel::Vector3d getPositionCopy() const { return m_position; }

 protected:
  // Takes the owner's mutex for a thread-safe marker with an owner, unless
  // an OwnerLockScope of the owner holds it on this thread.
  class Guard {
   public:
    explicit Guard(const MapCardMarkerBase& marker);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    qtk::Mutex* m_mutex = nullptr;
  };

  MapBaseOverlay* m_owner = nullptr;
  uint8_t m_flags = 0;
  int32_t m_value28 = -1;
  int32_t m_id = 0;
  bool m_enabled = true;
  bool m_visible = true;
  bool m_flag38 = true;
  bool m_hittable = true;
  double m_minZoom = 3.0;
  double m_maxZoom = 22.0;
  int32_t m_stateIndex = 0;
  vitrel::Vector3d m_position{0.0, 0.0, 0.0};
  float m_offsetX = 0.0f;
  float m_offsetY = 0.0f;
};

// One card of a marker and what it was built from.
struct DeepInfoCardEntry {
  DeepInfoCardEntry();
  vitrel::SmartPtr<CMapCardComponent> card;
  bool pending = false;
  float density = 1.0f;
  std::vector<MapCardUpdateParam> m_diffParams;
  std::map<std::string, uint8_t> parameterKinds;
  CardMarkerInfo info;
  std::unique_ptr<CardMarkerLayout> layout;
  std::map<int32_t, int32_t> textureSources;
  bool texturesReady = false;
  bool renderOption = true;
  float entryValue = 1.0f;
  uint64_t builtKey = 0;
  uint64_t builtKeyWithoutParams = 0;
};

class MapDeepInfoCardMarker : public MapCardMarkerBase, public ICardEventListener {
 public:
  MapDeepInfoCardMarker(int32_t id, bool threadSafe);
  ~MapDeepInfoCardMarker() override;

  int32_t getKind() const override { return 1; }
  void setOwner(MapBaseOverlay* owner) override;
  void setOwnerItem(void* item) { m_ownerItem = item; }
  void* getOwnerItem() const { return m_ownerItem; }
  // The view side; null detaches (nothing is drawn or published). Without
  // a host of its own, a marker whose owner overlay has a view uses that
  // view (CardMarkerViewHost).
  void setHost(ICardMarkerHost* host);
  ICardMarkerHost* getHost() const { return m_host; }

  // The current card's settings and answers.
  DeepInfoCardSettings& CardSettings() { return m_settings; }
  // The current card's place on the screen and the hit tests against it.
  DeepInfoCardPlacement& Placement() { return m_placement; }

  void setVisible(bool visible, bool updateCard);
  bool isVisible() const;
  void setPosition(const vitrel::Vector3d& point, int32_t coordType);
  void getCardImageSlots(int32_t markerState, int32_t subState, std::vector<int32_t>& out);
  void setCardMarkerIds(int32_t markerState, int32_t subState, const std::map<int32_t, int32_t>& ids);
  void setCardMarkerInfo(const CardMarkerInfo& info, float density) { setCardMarkerInfoInternal(info, density, false); }
  void setCardMarkerInfoDeferred(const CardMarkerInfo& info, float density) {
    setCardMarkerInfoInternal(info, density, true);
  }
  void setCardMarkerLayouts(const CardMarkerLayout& layout, bool deferred);
  void setCardDisplayState(const CardDisplayStateRecord& record);
  // A card event to the current card through the view's card event bus
  // (CardEventBus: its views play the animations it names); the record
  // becomes dirty when a view took it. True when one did.
  bool sendCardEvent(const std::string& name, bool forced);
  // A view event, forced, to the current card (the record becomes dirty)
  // and to the card of the plain sub-state, through the view's card event
  // bus; true when a card took it.
  bool dispatchCardViewEvent(const std::string& name, const std::string& value);
  void setCardContextSource(void* source);
  void reserved(bool) {}
  void setPublishEnabled(bool on) { m_publishEnabled = on; }
  bool isPublishEnabled() const { return m_publishEnabled; }
  void setCardTemplateCache(ICardTemplateCache* cache);
  void updateTokenTheme(const std::string& theme, int32_t mode);
  void setSubStateOverride(bool on) { m_subStateOverride = on; }
  bool getSubStateOverride() const { return m_subStateOverride; }
  void setScaleWithDensity(bool on) { m_scaleWithDensity = on; }
  bool getCardEventFlag() const { return m_eventDispatcher != nullptr && m_eventDispatcher->getFlag(); }
  bool hasCardContent();
  bool getLayoutVariants(std::map<int32_t, CardLayoutVariant>& out);
  bool switchLayoutVariant(const std::map<std::string, std::string>& params, int32_t anchorCode,
                           const vitrel::Vector2f& offset, bool deferred);
  void getCardLayoutInfo(int32_t& anchorCode, int32_t& offsetX, int32_t& offsetY);
  void clearVariantApplied() { m_variantApplied = false; }
  // Withdraws the published record; the card sends it again at its next
  // publishing layout.
  void releaseCardResources(int32_t flags);

  // The frame's layout of the current card; its images go into the image
  // set of the owner's card batch while one is set (the owner's draw pass,
  // CardBatch), else the card draws them itself.
  void layout(vitrel::LayoutParameter* param, int32_t flags);
  void setFrameImageBatch(MapImageBatchSet* images) { m_frameImages = images; }
  bool renderedFlag() const { return m_renderedFlag; }
  void clearRenderedFlag() { m_renderedFlag = false; }
  bool isPublished() const { return m_published; }
  bool isDirty() const { return m_dirty; }
  const std::string& name() const { return m_name; }
  CMapCardComponentToken* tokenHandler() const { return m_tokenHandler.get(); }
  CardEventDispatcher* eventDispatcher() const { return m_eventDispatcher.get(); }
  // The current card (null without one).
  CMapCardComponent* currentCard();
  DeepInfoCardEntry* findEntry(int32_t markerState, int32_t subState);
  // The bus the marker's events go through (null without one).
  vitrel::SmartPtr<CardEventBus> eventBus() const;

  bool dispatchCardEvent(void* context, const std::string& event, const std::vector<std::string>& targets,
                         const std::map<std::string, std::string>& values, void* extra) override;

 private:
  friend class DeepInfoCardSettings;
  friend class DeepInfoCardPlacement;

  static uint64_t cardKey(int32_t markerState, int32_t subState);
  DeepInfoCardEntry* currentEntryLocked();
  DeepInfoCardEntry& findOrCreateEntry(int32_t markerState, int32_t subState);
  void setCardMarkerInfoInternal(const CardMarkerInfo& info, float density, bool deferred);
  void applyInfo(DeepInfoCardEntry& entry, bool useInfoAnchor, float density);
  void rebuildWhenKeyChanged(DeepInfoCardEntry& entry);
  bool genCardTextureResource(DeepInfoCardEntry& entry);
  void publish(DeepInfoCardEntry& entry);
  void releaseLocked();
  void ensureTokenHandler();

  std::map<uint64_t, std::unique_ptr<DeepInfoCardEntry>> m_entries;
  bool m_publishEnabled = true;
  bool m_dirty = true;
  float m_lastHeight = 0.0f;
  float m_lastZoom = 0.0f;
  CardMarkerRecord m_record;
  std::string m_name;
  ICardMarkerHost* m_host = nullptr;
  bool m_explicitHost = false;
  std::unique_ptr<ICardMarkerHost> m_viewHost;
  void* m_cardContextSource = nullptr;
  ICardTemplateCache* m_templateCache = nullptr;
  bool m_renderedFlag = false;
  bool m_subStateOverride = false;
  bool m_savedSubState = false;
  bool m_scaleWithDensity = false;
  CardDisplayStateRecord m_displayState;
  std::unique_ptr<CMapCardComponentToken> m_tokenHandler;
  DeepInfoCardEntry* m_currentEntry = nullptr;
  std::unique_ptr<CardEventDispatcher> m_eventDispatcher;
  uint64_t m_currentKey = 0;
  bool m_published = false;
  void* m_ownerItem = nullptr;
  bool m_variantApplied = false;
  MapImageBatchSet* m_frameImages = nullptr;
  DeepInfoCardSettings m_settings;
  DeepInfoCardPlacement m_placement;
};

// The handle items hold: one reference to its implementation. Point items
// hold it through the card marker interface of their kind; deep-info items
// own it directly.
class MapDeepInfoMarker : public IPointCardMarker {
 public:
  MapDeepInfoMarker(int32_t id, bool threadSafe);
  ~MapDeepInfoMarker() override = default;
  MapDeepInfoMarker(const MapDeepInfoMarker&) = delete;
  MapDeepInfoMarker& operator=(const MapDeepInfoMarker&) = delete;

  MapDeepInfoCardMarker* implementation() const { return m_impl.Get(); }
  int32_t getKind() const { return m_impl->getKind(); }
  MapOverlayProxy* getOwnerProxy() const { return m_impl->getOwnerProxy(); }
  qtk::Mutex* getLock() const { return m_impl->getLock(); }
  void setStateIndex(int32_t index) { m_impl->setStateIndex(index); }
  int32_t getStateIndex() const { return m_impl->getStateIndex(); }
  void releaseCardResources(int32_t flags) { m_impl->releaseCardResources(flags); }
  void setFocusFlag(bool on) { m_impl->setFocusFlag(on); }
  bool getFocusFlag() const { return m_impl->getFocusFlag(); }
  void setValue28(int32_t value) { m_impl->setValue28(value); }
  int32_t getValue28() const { return m_impl->getValue28(); }
  void setEnabled(bool on) override { m_impl->setEnabled(on); }
  bool isEnabled() const override { return m_impl->isEnabled(); }
  void setVisible(bool visible, bool updateCard) override { m_impl->setVisible(visible, updateCard); }
  bool isVisible() const override { return m_impl->isVisible(); }
  void setHittable(bool on) { m_impl->setHittable(on); }
  bool isHittable() const { return m_impl->isHittable(); }
  void setDisplayLevel(double minimum, double maximum) { m_impl->setDisplayLevel(minimum, maximum); }
  void getDisplayLevel(double& minimum, double& maximum) const { m_impl->getDisplayLevel(minimum, maximum); }
  void setPositionRaw(const vitrel::Vector3d& point) { m_impl->setPositionRaw(point); }
  void getPositionRaw(vitrel::Vector3d& point) const { m_impl->getPositionRaw(point); }
  vitrel::Vector3d getPositionCopy() const { return m_impl->getPositionCopy(); }
  void setPosition(const vitrel::Vector3d& point, int32_t coordType) { m_impl->setPosition(point, coordType); }
  PointCardMarkerBox getScreenBox() const override { return m_impl->Placement().getScreenBox(); }
  bool hitTest(const vitrel::Vector3d& point, float x, float y) { return m_impl->Placement().hitTest(point, x, y); }
  bool hitTestWithClickInfo(const vitrel::Vector3d& point, float x, float y, CardMarkerClickInfo& info) {
    return m_impl->Placement().hitTestWithClickInfo(point, x, y, info);
  }
  void setCardMarkerInfo(const CardMarkerInfo& info, float density) override {
    m_impl->setCardMarkerInfo(info, density);
  }
  void setCardMarkerInfoDeferred(const CardMarkerInfo& info, float density) override {
    m_impl->setCardMarkerInfoDeferred(info, density);
  }
  void setCardMarkerLayouts(const CardMarkerLayout& layout, bool deferred) {
    m_impl->setCardMarkerLayouts(layout, deferred);
  }
  bool getCollisionRects(std::vector<CardCollisionRect>& out) { return m_impl->Placement().getCollisionRects(out); }
  void setCardDisplayState(const CardDisplayStateRecord& record) { m_impl->setCardDisplayState(record); }
  bool dispatchCardViewEvent(const std::string& name, const std::string& value) {
    return m_impl->dispatchCardViewEvent(name, value);
  }
  bool queryCard(const std::string& name, std::string& result) {
    return m_impl->CardSettings().queryCard(name, result);
  }
  void setEntryValue(float value) override { m_impl->CardSettings().setEntryValue(value); }
  void setRotationAngle(double degrees) override {
    m_impl->CardSettings().setRotationAngle(static_cast<float>(degrees));
  }
  void setPublishEnabled(bool on) override { m_impl->setPublishEnabled(on); }
  bool isCardOnScreen(const float rect[4]) const override { return m_impl->Placement().isCardOnScreen(rect); }
  void setScale(float scale) override { m_impl->CardSettings().setScale(scale); }
  float getScale() const override { return m_impl->CardSettings().getScale(); }
  void setAutoScale(bool on) override { m_impl->CardSettings().setAutoScale(on); }
  void setRenderOption(bool on) override { m_impl->CardSettings().setRenderOption(on); }
  bool switchLayoutVariant(const std::map<std::string, std::string>& params, int32_t anchorCode,
                           const vitrel::Vector2f& offset, bool deferred) {
    return m_impl->switchLayoutVariant(params, anchorCode, offset, deferred);
  }

  // ---- What a point item asks of its card markers ---------------------------
  void setOwner(MapBaseOverlay* owner) override { m_impl->setOwner(owner); }
  bool hasOwner() const override { return m_impl->getOwner() != nullptr; }
  void setCardContextSource(void* context) override { m_impl->setCardContextSource(context); }
  bool hasCardContent() const override { return m_impl->hasCardContent(); }
  // The variants' XML texts by anchor code.
  bool getLayoutVariants(std::map<int32_t, std::string>& out) const override;
  // False without a current card.
  bool getCardLayoutInfo(int32_t& anchorCode, CardLayoutOffset& offset) const override;
  // `params` is a JSON object whose scalar members fill the variant's
  // placeholders; text that is no JSON object substitutes nothing.
  bool switchLayoutVariant(const std::string& params, int32_t anchorCode, const CardLayoutOffset& offset,
                           bool deferred) override;
  void setSubStateOverride(bool on) override { m_impl->setSubStateOverride(on); }
  bool getSubStateOverride() const override { return m_impl->getSubStateOverride(); }
  void clearVariantApplied() override { m_impl->clearVariantApplied(); }
  void updateTokenTheme(const std::string& key, int32_t mode) override { m_impl->updateTokenTheme(key, mode); }
  void setPosition(const Coord3D<double>& world, OverlayCoordType type) override {
    m_impl->setPosition(vitrel::Vector3d{world.x, world.y, world.z}, static_cast<int32_t>(type));
  }
  void setPositionRaw(const Coord3D<double>& point) override {
    m_impl->setPositionRaw(vitrel::Vector3d{point.x, point.y, point.z});
  }
  // A point item's pass hands no flags: the card is laid out (and, while
  // publishing is enabled, published) like a deep-info item's.
  void layout(vitrel::LayoutParameter* layout, void* extra) override;
  bool isRendered() const override { return m_impl->renderedFlag(); }
  void clearRendered() override { m_impl->clearRenderedFlag(); }
  // The card's own hit test at the marker's position.
  bool hitTestWithClickInfo(double x, double y) const override;

 private:
  vitrel::SmartPtr<MapDeepInfoCardMarker> m_impl;
};

// A card marker for a point item (the factory the card marker kind installs
// for point items at load time).
PointCardMarkerWrap MakeDeepInfoPointCardMarker(int32_t itemCode, bool threadSafe);

}  // namespace veld
