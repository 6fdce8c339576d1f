// Resources shared by the map views of one map controller: among them the
// render system's description text (the render string) and the textures
// the views share.
#pragma once

#include <string>

#include "map_modules/framework/view_framework/binders/shared_texture_manager.h"

namespace veld {

class MapViewResourceManager {
 public:
  MapViewResourceManager() {}
  virtual ~MapViewResourceManager() {}
  MapViewResourceManager(const MapViewResourceManager&) = delete;
  MapViewResourceManager& operator=(const MapViewResourceManager&) = delete;

  // The render system's description text (empty until known).
  std::string& renderString() { return m_renderString; }
  // The textures the views share (off until switched on).
  SharedTextureManager& sharedTextures() { return m_sharedTextures; }

 private:
  std::string m_renderString;
  SharedTextureManager m_sharedTextures;
};

}  // namespace veld
