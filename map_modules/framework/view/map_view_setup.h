// What a map view does between its construction and its first frame: the
// map profile, the configuration pass (with the engine-state observers it
// adds), the scale application, the one-time GL-side initialisation, the
// map mode state a view starts with, the label language and the smart-map
// service.
//
// Threads: the profile, the configuration pass, the language and the scale
// application run on the logic thread during view creation; the one-time
// initialisation runs on the GL thread inside the device's init task,
// before the first frame.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

class IMapViewOwner;
class MapViewFacetSet;
class MapViewPosting;
struct DevicePerfConfig;

class MapViewSetup {
 public:
  MapViewSetup(IMapViewOwner& view, MapViewFacetSet& facets, MapViewPosting& posting);
  MapViewSetup(const MapViewSetup&) = delete;
  MapViewSetup& operator=(const MapViewSetup&) = delete;

  // Profile of the device performance configuration.
  void setupMapProfile(const DevicePerfConfig& config);
  // Configuration pass at view creation.
  void initMapState();
  // Scale application: recompute from the screen size or apply the stored
  // scales; `apply` hands them to the framework.
  void applyMapScale(bool apply, bool recompute, int32_t width, int32_t height);
  // Gives the framework its host value, starts it and loads the map
  // configuration: the resource directory's document, else
  // `builtinDocument` (a document text, never a path).
  void createFramework(const std::string& builtinDocument);
  // Once per view with a framework; `builtinDocument` is the configuration
  // document used when the view's resource directory holds none.
  void InitMapStateAndRes(std::string& builtinDocument);
  // The pending mode state of the message manager, when one was set before
  // initialisation.
  void initMapModeTimeState(MapModeState& state);
  // The current (or, resigned active, the restored) mode state.
  MapModeState getMapModeTimeState(bool resignActive);
  void InitLanguage(const std::string& language, int32_t langType);
  bool isNeedSmartMap();
  void createSmartMapController();
  // The view's engine-state observers go (destruction).
  void removeStateObservers();
  // Process-wide text-texture size (negative until the first view set it).
  static int32_t GetTextTextureSize();

 private:
  // Sends a business message through the business-data facet (nothing
  // without one).
  void sendBusinessMessage(int32_t type, const void* record);
  // Engine-state observers of the view.
  void onMapRunningChanged(bool* value);
  void onShowMaskChanged(bool* value);
  void onCardResourcesChanged(bool* value);
  // Card resources of the view (for a true value).
  void runCardResourceStep(bool on);

  IMapViewOwner& m_view;
  MapViewFacetSet& m_facets;
  MapViewPosting& m_posting;
};

}  // namespace veld
