// Resources shared by the map views of one map controller: among them the
// render system's description text (the render string).
#pragma once

#include <string>

namespace veld {

class MapViewResourceManager {
 public:
  MapViewResourceManager() {}
  virtual ~MapViewResourceManager() {}
  MapViewResourceManager(const MapViewResourceManager&) = delete;
  MapViewResourceManager& operator=(const MapViewResourceManager&) = delete;

  // The render system's description text (empty until known).
  std::string& renderString() { return m_renderString; }

 private:
  std::string m_renderString;
};

}  // namespace veld
