// Map scene components: a scene data item (MapData) and the base of the
// components that lay content out and queue its drawing (MapComponent).
// Items and overlays create components over their data; the component
// layout node orders them by the data's sort key.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/animation_attribute.h"
#include "map_modules/components/placemark_data.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

namespace collision {
class MapCollisionItem;
struct MapCollisionResult;
}  // namespace collision

// Kind codes of map components, one bit per kind; owners compare a
// component's kind with them to pick kind-specific handling. Components
// made elsewhere keep kComponentKindNone.
enum ComponentKind : int32_t {
  kComponentKindNone = 0,
  kComponentKindLottie = 0x1,
  kComponentKindParticle = 0x2,
  kComponentKindSkeleton = 0x4,
  kComponentKindModel = 0x8,
  kComponentKindLine = 0x20,
  kComponentKindStandardCard = 0x100,
  kComponentKindLight = 0x200,
  // The smart-map scene's placemark groups.
  kComponentKindPlacemarkGroup = 0x400,
  kComponentKindPoint = 0x800,
  kComponentKindLightning = 0x1000,
  kComponentKindRipples = 0x2000,
  kComponentKindRaindrop = 0x4000,
};

// Log tag of the components' asynchronous resource lines.
inline constexpr char kComponentLogTagTextureAsync[] = "texture.async";
// What requireRefresh asks of the view: the render reason, the frame
// request (a negative count asks for that many frames at once) and the
// count its log line names.
inline constexpr int32_t kComponentRefreshRenderReason = 207;
inline constexpr int32_t kComponentRefreshFrameRequest = -10;
inline constexpr int32_t kComponentRefreshLoggedFrames = 30;

// What a component's pick answers: the level that orders picks (greater
// wins), and the name of the placemark picked.
class MapComponentPick : public vitrel::RefCounted {
 public:
  int32_t pickLevel = 0;
  std::string itemKey;
};

// A component's answer to a forwarded request.
struct MapComponentReply {
  int32_t first = 0;
  int32_t second = 0;
};

// The type codes of scene data items (MapData::GetType).
enum MapDataType : int32_t {
  kMapDataPoint = 0,
  kMapDataLine = 1,
  kMapDataLineSurface = 2,
  kMapDataArea = 3,
  kMapDataGroundOverlay = 4,
  kMapDataParticle = 5,
  kMapDataSkeleton = 6,
  kMapDataModel = 7,
  kMapDataVideo = 8,
  kMapDataLottie = 9,
  kMapDataLight = 10,
  kMapDataGroup = 11,
  kMapDataLightning = 12,
  kMapDataRipples = 13,
  kMapDataRaindrop = 14,
  kMapDataIndicativeArrow = 15,
};

// One piece of scene content (a point with its card, a line, an area, a
// ground image, an object, a light, a weather effect, a group): built by
// the scene record readers, shared by tiles, components and queries. The
// item kinds are in map_data_items.h.
class MapData : public vitrel::RefCounted {
 public:
  static constexpr int32_t kDefaultMinZoom = 3;
  static constexpr int32_t kDefaultMaxZoom = 20;
  static constexpr int32_t kDefaultPriority = 1000;
  static constexpr float kDefaultRank = 999999.0f;

  // Draws the item's object id from the process-wide id counter.
  explicit MapData(int32_t dataType);
  ~MapData() override {}

  // The type code (MapDataType), fixed at construction.
  virtual int32_t GetType() const { return m_dataType; }
  int32_t getDataType() const { return m_dataType; }
  // Sets the shown flag; groups and areas pass it on to their children, a
  // line surface to its attached object.
  virtual void SetShow(bool show) { this->show = show; }

  // The data key text: feature code + "," + placemark id.
  std::string GetDataKeyText() const { return featureCode + "," + placemarkId; }
  // The key that names the item across tiles: the stored key, else the
  // hash of the data key text (veld::StringToHashKey), stored on first use.
  uint64_t GetDataKey();

  void setName(const std::string& name) { m_name = name; }
  const std::string& getName() const { return m_name; }
  void setSecondName(const std::string& name) { m_secondName = name; }
  const std::string& getSecondName() const { return m_secondName; }
  void setZoomRange(int32_t minZoom, int32_t maxZoom) {
    m_minZoom = minZoom;
    m_maxZoom = maxZoom;
  }
  int32_t getMinZoom() const { return m_minZoom; }
  int32_t getMaxZoom() const { return m_maxZoom; }
  void setScale(float x, float y) {
    m_scaleX = x;
    m_scaleY = y;
  }
  float getScaleX() const { return m_scaleX; }
  float getScaleY() const { return m_scaleY; }
  void setSortKey(uint64_t key) { m_sortKey = key; }
  uint64_t getSortKey() const { return m_sortKey; }
  uint32_t getObjectId() const { return m_objectId; }
  uint64_t getStoredDataKey() const { return m_dataKey; }
  // The style key of the rules: the main key in the high half, the sub key
  // in the low half.
  uint64_t getStyleRuleKey() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(mainKey)) << 32) | static_cast<uint32_t>(subKey);
  }
  // A point counts as visible only when both flags are set.
  bool isVisible() const { return show && showFlag2; }

  std::string placemarkId;
  std::string featureCode;
  // The key that selects the item (the view's selected key).
  std::string selectionKey;
  std::string extInfo;
  std::string secondaryId;
  int32_t priority = kDefaultPriority;
  // The second order value (lines 100, areas 200).
  int32_t secondOrder = 0;
  uint64_t userValue = 0;
  int64_t styleKey = 0;
  float rank = kDefaultRank;
  int32_t subKey = 0;
  int32_t mainKey = 0;
  int32_t styleState = 0;
  uint16_t displayFlag = 0;
  bool clickable = true;
  bool tracked = true;
  bool showFlag2 = true;
  bool show = true;
  // Set once the item's component was updated while shown; cleared while
  // it is out of view.
  bool shownOnce = false;
  bool alwaysShown = false;
  bool popped = false;
  bool autoPopped = false;
  // Set while the item's grid is coarser than the data level of the view;
  // the grid's tile tag; the display keys of the frame that showed it.
  bool coarse = false;
  uint16_t tileTag = 0;
  std::vector<uint64_t> frameKeys;

 private:
  const int32_t m_dataType;
  std::string m_name;
  std::string m_secondName;
  int32_t m_minZoom = kDefaultMinZoom;
  int32_t m_maxZoom = kDefaultMaxZoom;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  uint64_t m_sortKey = 0;
  uint32_t m_objectId;
  uint64_t m_dataKey = 0;
};

// The base of every map component (Lottie, particle, skeleton, model,
// light, line, point, weather and standard card kinds). Owners (overlay
// items, card places, smart-map scenes) create components, drive them from
// their layout pass through `update` and destroy them. The base keeps the
// kind code, the kind's resource holder and the animation attributes
// through which animation drivers change a component without knowing its
// kind; its virtual operations below are in slot order, each with the
// base answer. Components that order by scene data keep a MapData.
//
// Threads: the view's logic thread; the base takes no lock.
class MapComponent {
 public:
  explicit MapComponent(const vitrel::SmartPtr<MapData>& data) : m_data(data) {}
  MapComponent(int32_t kind, std::shared_ptr<ComponentResourceHolder> holder)
      : m_kind(kind), m_holder(std::move(holder)) {}
  // Releases the animation attributes (each record loses the set's
  // reference; records that drivers hold stay alive).
  virtual ~MapComponent();
  MapComponent(const MapComponent&) = delete;
  MapComponent& operator=(const MapComponent&) = delete;

  // Lays the component out and queues its drawing.
  virtual void layout(vitrel::LayoutParameter* layout) = 0;
  // Drops the kind's data.
  virtual void clearData() = 0;
  // The frame's update from the owner's layout pass: nothing in the base;
  // kinds apply their animation attributes and call `layout` here.
  virtual void update(vitrel::LayoutParameter* layout) { (void)layout; }
  // Whether the component shows at the view's zoom level (the base: no).
  virtual bool isInView(float zoom) const {
    (void)zoom;
    return false;
  }
  // Rebuilds the style for the style state; true when it changed (the base:
  // no).
  virtual bool UpdateStyleData(int32_t styleState) {
    (void)styleState;
    return false;
  }
  // The component under a tap at (x, y) for the view; null when none (the
  // base).
  virtual vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) {
    (void)framework;
    (void)value;
    (void)x;
    (void)y;
    return vitrel::SmartPtr<MapComponentPick>();
  }
  // Fills the collision item of the component for the view (the item's
  // identity and template are set by the caller); false when the component
  // takes no part (the base).
  virtual bool fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework* framework, bool inLevelRange) {
    (void)item;
    (void)framework;
    (void)inLevelRange;
    return false;
  }
  // A collision result of the component's item with its placement id.
  virtual void onCollisionResult(const collision::MapCollisionResult& result, int32_t placementId) {
    (void)result;
    (void)placementId;
  }
  virtual bool CanCollision(vitrel::Framework* framework) const {
    (void)framework;
    return false;
  }
  // Whether the component's content changed since its collision item was
  // made (the base: no).
  virtual bool isContentReady() const { return false; }
  virtual bool checkZoomThreshold(vitrel::Framework* framework) {
    (void)framework;
    return false;
  }
  // Whether the component is ready to be shown; a placemark group updates
  // its other members after its cards only when the last card is (true in
  // the base).
  virtual bool isDisplayReady() const { return true; }
  // Takes over the state of the component it replaces (same key); null or
  // the component itself is ignored by every kind.
  virtual void copyStateFrom(MapComponent* previous) { (void)previous; }
  virtual void DestroyGPUResource() {}
  // Writes pending display state into the kind's data object.
  virtual void commitState(vitrel::Framework* framework) { (void)framework; }
  // The position: longitude, latitude (degrees) and height (metres); zeros
  // in the base.
  virtual void getPosition(double& lon, double& lat, double& height) const {
    lon = 0.0;
    lat = 0.0;
    height = 0.0;
  }
  // Kinds that load by query ask the resource cache again.
  virtual void checkResourceUpdate() {}
  // The owner's call at the start of every frame's culling, before it
  // decides what is visible (nothing in the base).
  virtual void onFrame(vitrel::Framework* framework) { (void)framework; }
  // The view's style key changed since the last frame (nothing in the base).
  virtual void onStyleKeyChanged() {}
  // Whether the component keeps itself out of this frame's collision and
  // asks to be hidden (the base: no).
  virtual bool hideCheck(vitrel::Framework* framework) {
    (void)framework;
    return false;
  }
  // Closes the card of `cardId` that the component shows; false when it
  // shows none of that id (the base shows no cards).
  virtual bool closeCard(const std::string& cardId) {
    (void)cardId;
    return false;
  }
  // Kinds drop loaded data so that the next update builds it again.
  virtual void resetData() {}
  // Applies the changed animation attributes: nothing in the base.
  virtual void applyAnimationAttributes() {}
  // Creates the display-state record (id 1, state kAnimAttrStateInitial, no
  // change bit) when absent.
  virtual void createAnimationAttributes();

  // A request the component's owner forwards to it; the base answers zeros.
  virtual MapComponentReply forwardRequest(int32_t request) {
    (void)request;
    return MapComponentReply();
  }
  // Marks the properties for the next application.
  virtual void markPropertyDirty() { m_propertyDirty = true; }
  bool isPropertyDirty() const { return m_propertyDirty; }
  void clearPropertyDirty() { m_propertyDirty = false; }

  // Asks the view for redraws after an asynchronous resource arrived;
  // nothing without a framework or without its map-core user parameters.
  void requireRefresh(vitrel::Framework* framework);

  MapData* getData() const { return m_data.Get(); }
  int32_t getKind() const { return m_kind; }
  ComponentResourceHolder* getResourceHolder() const { return m_holder.get(); }
  void setResourceHolder(std::shared_ptr<ComponentResourceHolder> holder) { m_holder = std::move(holder); }
  // The holder's placemark data; null without one.
  PlacemarkData* getPlacemarkData() const { return m_holder ? m_holder->getData() : nullptr; }

  // The animation attributes; null until the first record is added.
  AnimationAttributeSet* getAnimationAttributes() const { return m_attributes.get(); }
  // The record of `id` (the set keeps it alive), or null.
  AnimationAttribute* findAnimationAttribute(int32_t id) const;
  // Files `record` under its key (the set is created on first use); false
  // for null or when the key is taken.
  bool addAnimationAttribute(AnimationAttribute* record);

 protected:
  void setKind(int32_t kind) { m_kind = kind; }
  // For kinds made by kind whose scene data item comes with them.
  void setData(const vitrel::SmartPtr<MapData>& data) { m_data = data; }
  // Turns an id-1 record in state kAnimAttrStateInitial into a pending
  // change to kAnimAttrStateReady; any other state, or no record, stays.
  void acceptInitialState();

 private:
  vitrel::SmartPtr<MapData> m_data;
  int32_t m_kind = kComponentKindNone;
  std::shared_ptr<ComponentResourceHolder> m_holder;
  std::unique_ptr<AnimationAttributeSet> m_attributes;
  bool m_propertyDirty = false;
};

}  // namespace veld
