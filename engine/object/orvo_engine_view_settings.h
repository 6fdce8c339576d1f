// OrvoEngineViewSettings: the settings an engine object makes on the view
// of an engine id. Each one looks up the hub's view entry of the id and turns
// the call into one request on the view: a business-data record, a view
// state, a controller state at the hub, a texture, a POI filter, hidden
// buildings or a gesture message. Without an entry it does nothing and
// answers its default.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/orvo_engine_interfaces.h"

class OrvoEngineViewBinding;

class OrvoEngineViewSettings {
 public:
  // Looks views up through `binding` and keeps the view size there; the
  // binding belongs to the same engine object and outlives this part.
  explicit OrvoEngineViewSettings(OrvoEngineViewBinding& binding);
  OrvoEngineViewSettings(const OrvoEngineViewSettings&) = delete;
  OrvoEngineViewSettings& operator=(const OrvoEngineViewSettings&) = delete;

  // What a new view of `engineId` gets once it exists: the frame-control and
  // engine-frame states off, the view size of `width` x `height`, and the
  // view-created business data.
  void applyNewViewDefaults(int32_t engineId, int32_t width, int32_t height);

  // ---- modes, parameters and states ----
  void getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which);
  bool setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag);
  void setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2, int32_t value3,
                    int32_t value4);
  void setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha);
  void setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value);
  void setControllerState(int32_t engineId, int32_t stateType, bool value);
  bool getSrvViewStateBoolValue(int32_t engineId, int32_t stateType);
  void setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect);
  void setRenderListenerStatus(int32_t engineId, int32_t status);

  // ---- content switches ----
  void setRoadArrowEnable(int32_t engineId, bool flag);
  void setLabelEnable(int32_t engineId, bool flag);
  void setIndoorEnable(int32_t engineId, bool flag);
  void setBuildingTextureEnable(int32_t engineId, bool flag);
  void setViewState105(int32_t engineId, bool flag);
  void setStyleChangeGradualEnable(int32_t engineId, bool flag);
  void setBuildingEnable(int32_t engineId, bool flag);
  void setAllContentEnable(int32_t engineId, bool flag);
  void setTrafficEnable(int32_t engineId, bool flag);
  void setOfflineDataEnable(int32_t engineId, bool flag);
  void setHighlightSubwayEnable(int32_t engineId, bool flag);
  void setOpenLayerEnable(int32_t engineId, bool flag);
  void setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b);
  void initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length);
  bool setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value, const char* textB);
  int32_t hideBuildings(const std::vector<veld::MapHidePoint>& polygon);
  void showHideBuildings(int32_t id);

  // ---- style data and textures ----
  void setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind);
  // Whether the bytes are a custom map style file of a version the engine
  // reads (orvo_common::kCustomStyleMinVersion or later, compared by
  // dotted numbers).
  // A file that does not parse prints "style file parse error", one
  // without a version "style file no version", to standard output; no
  // bytes answer false without a word.
  bool checkCustomStyleData(const uint8_t* bytes, int32_t length);
  void setVectorOverlayPath(int32_t engineId, const char* path);
  void setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length);
  void setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length);
  // Paints the five colour bands into the texture, then posts it.
  void setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1, const OrvoColor4f& c2,
                         const OrvoColor4f& c3, const OrvoColor4f& c4, const OrvoColor4f& c5);
  void setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length);
  void setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length);

  // ---- POI filters and gestures ----
  void addPoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword,
                    const OrvoPoiFilterRecord* record);
  void clearPoiFilter(int32_t engineId);
  void removePoiFilter(int32_t engineId, int32_t filterType, const std::string& keyword);
  void addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap);

 private:
  OrvoEngineViewBinding& m_binding;
};
