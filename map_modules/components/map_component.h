// Map scene components: a scene data item (MapData) and the component that
// lays it out and queues its drawing (MapComponent). Items and overlays
// create components over their data; the component layout node orders them
// by the data's sort key.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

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

// Type codes of map components.
inline constexpr int32_t kMapComponentTypeNone = 0;
inline constexpr int32_t kMapComponentTypeLinePlacemark = 32;
inline constexpr int32_t kMapComponentTypeStandardCard = 256;
inline constexpr int32_t kMapComponentTypePlacemarkGroup = 1024;

// Bits of a component attribute's flags word.
inline constexpr uint32_t kMapComponentAttributeChanged = 1u;
// The property attribute that placemark groups hand to their children.
inline constexpr int32_t kMapComponentPropertyAttribute = 1;

// One animation attribute of a component: its flags word and its value.
struct MapComponentAttribute {
  uint32_t flags = 0;
  int32_t value = 0;
  bool isChanged() const { return (flags & kMapComponentAttributeChanged) != 0; }
  void markChanged() { flags |= kMapComponentAttributeChanged; }
  void clearChanged() { flags &= ~kMapComponentAttributeChanged; }
};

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

class MapData : public vitrel::RefCounted {
 public:
  static constexpr int32_t kDefaultMinZoom = 3;
  static constexpr int32_t kDefaultMaxZoom = 20;

  explicit MapData(int32_t dataType) : m_dataType(dataType) {}
  ~MapData() override {}

  int32_t getDataType() const { return m_dataType; }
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

 private:
  const int32_t m_dataType;
  std::string m_name;
  std::string m_secondName;
  int32_t m_minZoom = kDefaultMinZoom;
  int32_t m_maxZoom = kDefaultMaxZoom;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  uint64_t m_sortKey = 0;
};

// Placeholder: components are not yet registered with a scene's component
// framework: the base lays out nothing, `updateAndLayout` only calls
// `layout`, `CanCollision` answers false. The smart-map operations below
// (type code, placemark resource holder, attributes, update, style, pick,
// collision item, state hand-over) have their base answers: the base
// updates nothing, fills no collision item (false), picks nothing and
// reports no change.
class MapComponent {
 public:
  explicit MapComponent(const vitrel::SmartPtr<MapData>& data) : m_data(data) {}
  MapComponent(int32_t typeCode, std::shared_ptr<ComponentResourceHolder> holder)
      : m_typeCode(typeCode), m_holder(std::move(holder)) {}
  virtual ~MapComponent() {}
  MapComponent(const MapComponent&) = delete;
  MapComponent& operator=(const MapComponent&) = delete;

  // Lays the component out and queues its drawing.
  virtual void layout(vitrel::LayoutParameter* layout) { (void)layout; }
  virtual bool updateAndLayout(vitrel::LayoutParameter* layout) {
    this->layout(layout);
    return true;
  }
  // Inside the data's zoom range (both ends included).
  virtual bool isInZoomRange(float zoom) const {
    return m_data && zoom >= static_cast<float>(m_data->getMinZoom()) &&
           zoom <= static_cast<float>(m_data->getMaxZoom());
  }
  virtual bool CanCollision(vitrel::Framework* framework) const {
    (void)framework;
    return false;
  }
  MapData* getData() const { return m_data.Get(); }

  // --- smart-map components
  int32_t getTypeCode() const { return m_typeCode; }
  ComponentResourceHolder* getResourceHolder() const { return m_holder.get(); }
  void setResourceHolder(std::shared_ptr<ComponentResourceHolder> holder) { m_holder = std::move(holder); }
  // The holder's placemark data; null without one.
  PlacemarkData* getPlacemarkData() const { return m_holder ? m_holder->getData() : nullptr; }
  // The frame's update at the camera's zoom: nothing in the base.
  virtual void update(float zoom) { (void)zoom; }
  // Rebuilds the style for the style state; true when it changed (the base:
  // no).
  virtual bool UpdateStyleData(int32_t styleState) {
    (void)styleState;
    return false;
  }
  // The component under a tap at (x, y) for the view; null when none (the
  // base).
  virtual vitrel::SmartPtr<MapComponentPick> pickComponent(vitrel::Framework* framework, int32_t value, float x,
                                                           float y) {
    (void)framework;
    (void)value;
    (void)x;
    (void)y;
    return vitrel::SmartPtr<MapComponentPick>();
  }
  // Fills the collision item of the component for the view (the item's
  // identity and template are set by the caller); false when the component
  // takes no part (the base).
  virtual bool fillCollisionItem(collision::MapCollisionItem* item, vitrel::Framework* framework, bool inLevelRange) {
    (void)item;
    (void)framework;
    (void)inLevelRange;
    return false;
  }
  // A collision result of the component's item with its placement id.
  virtual void applyCollisionResult(const collision::MapCollisionResult& result, int32_t placementId) {
    (void)result;
    (void)placementId;
  }
  // Whether the component changed since its collision item was made.
  virtual bool hasChanged() const { return false; }
  // Whether other components may update after this one (true in the
  // base).
  virtual bool allowsFollowingUpdates() const { return true; }
  // Takes over the state of the component it replaces (same key).
  virtual void takeOverState(MapComponent* previous) { (void)previous; }
  // The position: longitude, latitude (degrees) and height (metres).
  virtual void getLonLatHeight(double& lon, double& lat, double& height) const {
    lon = m_lon;
    lat = m_lat;
    height = m_height;
  }
  void setLonLatHeight(double lon, double lat, double height) {
    m_lon = lon;
    m_lat = lat;
    m_height = height;
  }
  // A request the component's owner forwards to it; the base answers zeros.
  virtual MapComponentReply forwardRequest(int32_t request) {
    (void)request;
    return MapComponentReply();
  }
  // Applies changed attributes: nothing in the base.
  virtual void applyPropertyChanges() {}
  // Marks the properties for the next application.
  virtual void markPropertyDirty() { m_propertyDirty = true; }
  bool isPropertyDirty() const { return m_propertyDirty; }
  void clearPropertyDirty() { m_propertyDirty = false; }
  // The component's animation attributes by id; null when it has none of
  // the id.
  MapComponentAttribute* findAttribute(int32_t id) {
    auto found = m_attributes.find(id);
    return found != m_attributes.end() ? &found->second : nullptr;
  }
  MapComponentAttribute& setAttribute(int32_t id, int32_t value) {
    MapComponentAttribute& attribute = m_attributes[id];
    attribute.value = value;
    return attribute;
  }

 protected:
  void setTypeCode(int32_t typeCode) { m_typeCode = typeCode; }

 private:
  vitrel::SmartPtr<MapData> m_data;
  int32_t m_typeCode = kMapComponentTypeNone;
  std::shared_ptr<ComponentResourceHolder> m_holder;
  std::map<int32_t, MapComponentAttribute> m_attributes;
  bool m_propertyDirty = false;
  double m_lon = 0.0;
  double m_lat = 0.0;
  double m_height = 0.0;
};

}  // namespace veld
