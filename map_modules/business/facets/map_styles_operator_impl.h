// The map controller's facet for map styles: finds the view of an engine id
// across the render devices, sets its map mode state, applies map themes and
// asks for and queries the availability of a theme's resources. Theme work
// is posted to the view's logic thread; the map mode state goes to the
// view's pending map-mode-state business object.
//
// Threads: called from the host's threads.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "map_modules/base_api/i_map_view.h"
#include "render/base/ref_counted.h"

namespace veld {

// Storage modes of a map theme: built in, or a custom resource path (other
// values come from the host).
inline constexpr int32_t kThemeStorageBuiltIn = 0;
inline constexpr int32_t kThemeStorageCustomPath = 2;

// A map theme the host selects.
struct MapThemeParameter {
  std::string themeId;
  std::string resPath;
  int32_t storageMode = kThemeStorageBuiltIn;
};

// Whether a theme's resources are available.
enum MapThemeResStatus : int32_t {
  kMapThemeResUnavailable = 0,
  kMapThemeResAvailable = 1,
};
// The cloud-resource state of a theme that makes its resources available.
inline constexpr int32_t kThemeResourceStateUsable = 2;

// Render devices searched for a view, in order.
inline constexpr int32_t kStylesFacetDeviceCount = 9;
// Switch types of setModeStyleSwitch: the style's first and second traffic
// switch, and its traffic mode.
inline constexpr int32_t kModeStyleSwitchTrafficFirst = 1;
inline constexpr int32_t kModeStyleSwitchTrafficSecond = 2;
inline constexpr int32_t kModeStyleSwitchTrafficMode = 3;

class CMapStylesOperatorImpl {
 public:
  // What the facet needs of the controller: the views of a device slot in
  // list order, the cloud-resource operator's theme state and request
  // counter, and the view operations its posted theme work runs.
  struct Services {
    std::function<std::vector<vitrel::SmartPtr<IMapView>>(int32_t deviceId)> viewsOfDevice;
    std::function<int32_t(const std::string& themeId)> themeResourceState;
    std::atomic<int32_t>* requestCounter = nullptr;
    // The counter's value before an increment, when there is no counter
    // above (the cloud-resource operator's request ids).
    std::function<int32_t()> nextRequestId;
    // Applies a switch of type 1 to 3 to the view's style.
    std::function<void(IMapView* view, int32_t switchType, bool on)> modeStyleSwitch;
    std::function<void(IMapView* view, const MapThemeParameter& theme)> setMapTheme;
    std::function<void(IMapView* view, const std::string& themeId, int32_t requestId, const std::string& data)>
        requestThemeRes;
  };

  explicit CMapStylesOperatorImpl(Services services) : m_services(std::move(services)) {}

  // Stores the request as the view's pending map mode state; false without
  // the view.
  bool setStyleByMapMode(int32_t engineId, const SetMapModeState& request);
  // Switch types 1 to 3 with `value` != 0 go to the view's style; any
  // other type, a null value or no view do nothing.
  void setModeStyleSwitch(int32_t engineId, int32_t switchType, const int32_t* value);
  // Posts the theme to the view's logic thread; false for an empty theme id
  // or without the view.
  bool setMapTheme(int32_t engineId, const MapThemeParameter& theme);
  MapThemeResStatus queryMapThemeResource(const std::string& themeId);
  // The request id (the counter before its increment), the request posted
  // to the current view; 0 for an empty id or without a current view (the
  // counter unchanged).
  int32_t requestMapThemeResource(const std::string& themeId, const std::string& callbackData);

  // The view of an engine id: the first found over devices 0 to 8.
  vitrel::SmartPtr<IMapView> findView(int32_t engineId) const;
  // The current view: the stored one while it exists, else the first main
  // view, whose engine id is stored (0 counts as none).
  vitrel::SmartPtr<IMapView> currentView();
  int32_t currentEngineId() const { return m_currentEngineId.load(); }

 private:
  Services m_services;
  std::atomic<int32_t> m_currentEngineId{0};
};

}  // namespace veld
