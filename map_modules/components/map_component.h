// Map scene components: a scene data item (MapData) and the component that
// lays it out and queues its drawing (MapComponent). Items and overlays
// create components over their data; the component layout node orders them
// by the data's sort key.
#pragma once

#include <stdint.h>

#include <string>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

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
// framework (no resource holders, no collision participation): the base
// lays out nothing, `updateAndLayout` only calls `layout`, and
// `CanCollision` answers false.
class MapComponent {
 public:
  explicit MapComponent(const vitrel::SmartPtr<MapData>& data) : m_data(data) {}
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

 private:
  vitrel::SmartPtr<MapData> m_data;
};

}  // namespace veld
